#pragma once

#include "liveset/ALSDocument.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace selvy {

/// Sets read once and handed out as fresh trees: a batch of builds reads and inflates the track
/// template once and fills a tree of its own for each song. The text is kept, not a parsed
/// tree: parsing the text again takes a fraction of what copying a parsed tree node by node
/// takes. Safe to use from several threads; a set that fails to load is not kept, so the next
/// call reads it again (and throws again).
class ParsedSetCache {
public:
    /// The set at `file` as a tree of its own, read on the first call for that path. Throws the
    /// load's error (`FileError`, `GzipError`, `XMLParseError`), naming the file.
    ALSDocument copyOf(const std::filesystem::path& file);

private:
    std::mutex m_mutex;
    std::map<std::filesystem::path, std::shared_ptr<const std::string>> m_texts;
};

}  // namespace selvy
