#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The artist initials the user set against the usual rule, as the Settings card lists them and
/// the command line prints them, over the store in the User Library.
namespace kestrova::ArtistInitialsList {

/// One stored override.
struct Row {
    std::string artist;
    std::string initials;
    /// The usual rule's initials when they differ from the stored ones (exactly, case counted).
    std::optional<std::string> ruleSays;
    bool operator==(const Row&) const = default;
};

/// The stored overrides by artist, ignoring letter case ("abba" before "Beatles").
std::vector<Row> rows(const std::map<std::string, std::string>& stored);
/// `rows` of the User Library's store. Reads the file: a worker's call.
std::vector<Row> read(const std::filesystem::path& userLibrary);
/// The hint beside the add row: "rule: " and the usual rule's initials; empty while the artist
/// is blank.
std::string ruleHint(std::string_view artist);
/// Whether "Add" can be pressed: neither field blank (spaces and tabs). Any initials can be
/// stored: where a short name becomes a file name, a "/" becomes "_".
bool canAdd(std::string_view artist, std::string_view initials);
/// Stores the artist's initials (none: back to the rule), replacing any spelling of the same
/// artist; false when the file could not be written. Writes the file: a worker's call.
bool store(std::string_view artist, const std::optional<std::string>& initials, const std::filesystem::path& userLibrary);

}  // namespace kestrova::ArtistInitialsList
