#pragma once

#include "liveset/ALSDocument.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace selvy {

/// Sets read once and handed out as copies: a batch of builds parses the track template once
/// and fills a copy of it for each song. Safe to use from several threads; a set that fails to
/// load is not kept, so the next call reads it again (and throws again).
class ParsedSetCache {
public:
    /// A copy of the set at `file`, loaded on the first call for that path. Throws the load's
    /// error (`FileError`, `GzipError`, `XMLParseError`), naming the file.
    ALSDocument copyOf(const std::filesystem::path& file);

private:
    std::mutex m_mutex;
    std::map<std::filesystem::path, std::shared_ptr<const ALSDocument>> m_sets;
};

}  // namespace selvy
