#pragma once

#include "job/ConvertJob.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace pugi {
class xml_node;
}

namespace selvy {
class ParsedSetCache;
}

namespace kestrova {

/// The track template's section colours, shared with the workers that read or use them: set
/// once, by whichever reads them first. Any thread.
class SectionColors {
public:
    /// The template's SECTIONS clip colours (palette indices) by upper-cased cue name.
    using Table = std::map<std::string, int64_t>;

    /// The table read so far; null until it is read.
    std::shared_ptr<const Table> table() const;
    /// Keeps `read` unless a table is there already; answers the table kept.
    std::shared_ptr<const Table> offer(Table read);
    /// The table, read from the template on the calling thread when it is not there yet; a
    /// template that cannot be read gives an empty table.
    std::shared_ptr<const Table> ensure(const std::filesystem::path& templateSet, selvy::ParsedSetCache* templates = nullptr);

    /// The template's table; empty when it can't be read.
    static Table readTable(const std::filesystem::path& templateSet);
    /// The same of a template already open.
    static Table tableOf(pugi::xml_node root);
    /// The colour (hex) the table gives a section name: by its cue name, else by the name.
    static std::optional<std::string> colorHexIn(const Table& table, std::string_view sectionName);
    /// `colorHexIn` over a table held by the answer, so it may be used on any thread; no
    /// colour for any name without a table.
    static DefaultSectionColor lookup(std::shared_ptr<const Table> table);

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const Table> m_table;
};

}  // namespace kestrova
