/*
 * Lists the stored artist initials, reading them from the User Library and marking those that
 * differ from the derived rule, and serves the add row with its hint and its check. Nothing is
 * cached: each read goes to the store again, so a list made before a `store` call does not show
 * it.
 */
#include "settings/ArtistInitialsList.h"

#include "foundation/Text.h"
#include "library/ArtistInitials.h"
#include "library/LibraryConverter.h"

#include <algorithm>

namespace kestrova::ArtistInitialsList {

namespace {

// The result is a view into the caller's text, so that text must outlive it. A line break is not
// trimmed.
std::string_view trimmedBlanks(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::vector<Row> rows(const std::map<std::string, std::string>& stored)
{
    std::vector<Row> listed;
    listed.reserve(stored.size());
    for (const auto& [artist, initials] : stored) {
        Row row{artist, initials, std::nullopt};
        const std::string rule = selvy::LibraryConverter::derivedArtistInitial(artist);
        if (rule != initials) row.ruleSays = rule;
        listed.push_back(std::move(row));
    }
    // The map hands its keys over in byte order, capitals first. The stable sort keeps that order
    // among spellings differing only in case, so "ABBA" stays before "abba".
    std::stable_sort(listed.begin(), listed.end(), [](const Row& a, const Row& b) {
        return selvy::Text::lower(a.artist) < selvy::Text::lower(b.artist);
    });
    return listed;
}

std::vector<Row> read(const std::filesystem::path& userLibrary)
{
    return rows(selvy::ArtistInitials::all(userLibrary));
}

std::string ruleHint(std::string_view artist)
{
    if (trimmedBlanks(artist).empty()) return {};
    return "rule: " + selvy::LibraryConverter::derivedArtistInitial(artist);
}

bool canAdd(std::string_view artist, std::string_view initials)
{
    return !trimmedBlanks(artist).empty() && !trimmedBlanks(initials).empty();
}

bool store(std::string_view artist, const std::optional<std::string>& initials, const std::filesystem::path& userLibrary)
{
    return selvy::ArtistInitials::set(artist, initials, userLibrary);
}

}  // namespace kestrova::ArtistInitialsList
