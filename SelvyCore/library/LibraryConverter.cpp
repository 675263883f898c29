#include "library/LibraryConverter.h"

#include "foundation/Text.h"
#include "importer/MultiTracksImporter.h"
#include "library/ArtistInitials.h"
#include "library/LibraryScanner.h"
#include "music/MusicalKey.h"
#include "music/TimeSignature.h"
#include "library/detail/NameText.h"
#include "liveset/ALSDocument.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace selvy::LibraryConverter {

namespace {

constexpr size_t kMaxComponentBytes = 255;

/// Makes text safe inside one path component: invalid UTF-8 becomes U+FFFD, "/" becomes "_"
/// (as `sanitize` does, so `displayTitle` shows it again), control characters become spaces.
std::string componentSafe(std::string_view text)
{
    std::u32string points = Text::codePoints(text);
    for (char32_t& c : points) {
        if (c == U'/') c = U'_';
        else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) c = U' ';
    }
    return Text::fromCodePoints(points);
}

/// The longest start of the text that ends on a character boundary and holds at most
/// `maxBytes` bytes, without trailing spaces.
std::string truncated(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes) return std::string(text);
    size_t end = 0;
    for (size_t boundary : Text::graphemeBoundaries(text)) {
        if (boundary > maxBytes) break;
        end = boundary;
    }
    std::string out(text.substr(0, end));
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

const nlohmann::json& member(const nlohmann::json& json, const char* name)
{
    if (!json.is_object()) throw MetaDecodeError("Song naming data is not a JSON object.");
    const auto it = json.find(name);
    if (it == json.end()) throw MetaDecodeError(fmt::format("Song naming data has no \"{}\".", name));
    return *it;
}

std::string stringMember(const nlohmann::json& json, const char* name)
{
    const nlohmann::json& value = member(json, name);
    if (!value.is_string()) throw MetaDecodeError(fmt::format("Song naming data has a \"{}\" that is not text.", name));
    return value.get<std::string>();
}

std::optional<int64_t> parseSignedInteger(std::string_view text)
{
    if (text.starts_with("+")) text.remove_prefix(1);
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

pugi::xml_node firstDescendantNamed(pugi::xml_node element, const char* name)
{
    return element.find_node([name](pugi::xml_node node) { return node.type() == pugi::node_element && std::string_view(node.name()) == name; });
}

/// The meter of a set's master track as "n:d"; "4:4" when the value is missing.
std::string setMeter(pugi::xml_node liveSet)
{
    if (!liveSet) return "4:4";
    pugi::xml_node track = firstDescendantNamed(liveSet, "MasterTrack");
    if (!track) track = firstDescendantNamed(liveSet, "MainTrack");
    const pugi::xml_node event = firstDescendantNamed(firstDescendantNamed(track, "TimeSignature"), "EnumEvent");
    const pugi::xml_attribute value = event.attribute("Value");
    if (!value) return "4:4";
    const std::optional<int64_t> code = parseSignedInteger(value.value());
    if (!code) return "4:4";
    const TimeSignature meter = TimeSignature::fromAbletonEncoded(*code);
    return fmt::format("{}:{}", meter.numerator, meter.denominator);
}

/// The naming data the folder's name gives, the meter left empty.
Meta namingFromFolder(const std::filesystem::path& setFile)
{
    const MultiTracksImporter::ParsedName download = MultiTracksImporter::parseDownloadName(setFile.parent_path().filename().string());
    Meta meta;
    meta.title = download.title;
    if (download.key) {
        const auto key = MusicalKey::parse(*download.key);
        meta.key = key ? key->description() : *download.key;
    }
    meta.bpm = download.tempo.value_or(120);
    return meta;
}

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

/// The title with each hyphen the folder's reader takes for the artist's start written as a
/// dash: one with a blank beside it, or the last character when an artist follows.
std::string withDashes(std::string_view title, bool artistFollows)
{
    const std::u32string points = Text::codePoints(title);
    std::u32string out = points;
    for (size_t index = 0; index < points.size(); ++index) {
        if (points[index] != U'-') continue;
        const bool blankBefore = index > 0 && Text::isWhitespace(points[index - 1]);
        const bool blankAfter = index + 1 < points.size() && Text::isWhitespace(points[index + 1]);
        const bool last = index + 1 == points.size();
        if (blankBefore || blankAfter || (last && artistFollows)) out[index] = U'\u2013';
    }
    return Text::fromCodePoints(out);
}

}  // namespace

void to_json(nlohmann::json& json, const Meta& meta)
{
    json = nlohmann::json{
        {"title", meta.title}, {"artist", meta.artist}, {"key", meta.key}, {"bpm", meta.bpm}, {"timeSig", meta.timeSig},
    };
}

void from_json(const nlohmann::json& json, Meta& meta)
{
    Meta read;
    read.title = stringMember(json, "title");
    read.artist = stringMember(json, "artist");
    read.key = stringMember(json, "key");
    const nlohmann::json& bpm = member(json, "bpm");
    if (!bpm.is_number()) throw MetaDecodeError("Song naming data has a \"bpm\" that is not a number.");
    read.bpm = bpm.get<double>();
    read.timeSig = stringMember(json, "timeSig");
    meta = std::move(read);
}

namespace {

/// The pieces of a song folder's name, each one safe in a path component.
struct FolderPieces {
    std::string title;
    std::string artist;  ///< empty when the artist is blank
    std::string tail;    ///< " | " key " | " tempo " BPM | " meter

    std::string assemble() const { return artist.empty() ? title + tail : title + " - " + artist + tail; }
};

FolderPieces folderPieces(const Meta& meta)
{
    // A meter written "6/8" cannot stand in a file name; "6:8" means the same to every reader.
    const std::string meter = detail::replaceAll(meta.timeSig, "/", ":");
    return {componentSafe(meta.title), Text::trimHorizontal(meta.artist).empty() ? std::string() : componentSafe(meta.artist),
            componentSafe(" | " + meta.key + " | " + bpmString(meta.bpm) + " BPM | " + meter)};
}

}  // namespace

size_t fullFolderNameBytes(const Meta& meta) { return folderPieces(meta).assemble().size(); }

std::string folderName(const Meta& meta)
{
    FolderPieces pieces = folderPieces(meta);
    std::string& title = pieces.title;
    std::string& artist = pieces.artist;
    const std::string& tail = pieces.tail;
    const auto assemble = [&] { return pieces.assemble(); };
    std::string name = assemble();
    if (name.size() <= kMaxComponentBytes) return name;

    // Too long for a file name: shorten title and artist, never the key, tempo and meter the
    // parser reads back. The artist gives way first; it keeps at most a third of the room.
    constexpr size_t separator = 3;  // " - "
    if (tail.size() + separator < kMaxComponentBytes) {
        const size_t room = kMaxComponentBytes - tail.size();
        if (artist.empty()) {
            title = truncated(title, room);
        } else {
            const size_t artistShare = std::min(artist.size(), (room - separator) / 3);
            title = truncated(title, room - separator - artistShare);
            artist = truncated(artist, room - separator - title.size());
            if (Text::trimHorizontal(artist).empty()) artist.clear();
        }
        name = assemble();
    }
    return truncated(name, kMaxComponentBytes);
}

std::string shortName(const Meta& meta, const std::filesystem::path& userLibrary)
{
    const std::string initials = artistInitial(meta.artist, userLibrary);
    return initials.empty() ? meta.title : meta.title + " - " + initials;
}

std::string bpmString(double bpm)
{
    const double r = std::round(bpm * 100) / 100;
    if (r == std::round(r)) {
        // Whole tempos print as integers; beyond the 64-bit range (and for infinities) the
        // fixed form is the only faithful text.
        if (std::fabs(r) < 9.2e18) return fmt::format("{}", static_cast<int64_t>(r));
        return fmt::format("{:.0f}", r);
    }
    std::string text = fmt::format("{:.2f}", r);
    if (text.find('.') != std::string::npos) {
        while (text.ends_with('0')) text.pop_back();
    }
    return text;
}

std::string derivedArtistInitial(std::string_view artist)
{
    std::string initials;
    size_t start = 0;
    while (start < artist.size()) {
        size_t end = artist.find_first_of(" \t", start);
        if (end == std::string_view::npos) end = artist.size();
        const std::string_view word = artist.substr(start, end - start);
        if (word == "&") {
            initials += '&';
        } else if (!word.empty()) {
            const std::vector<size_t> bounds = Text::graphemeBoundaries(word);
            initials += Text::upper(word.substr(0, bounds.size() > 1 ? bounds[1] : word.size()));
        }
        start = end + 1;
    }
    return initials;
}

std::string artistInitial(std::string_view artist, const std::filesystem::path& userLibrary)
{
    if (auto stored = ArtistInitials::initials(artist, userLibrary)) return *stored;
    return derivedArtistInitial(artist);
}

std::string sanitize(std::string_view text) { return Text::trimHorizontal(detail::replaceAll(text, "/", "_")); }

bool isBlankTitle(std::string_view title) { return Text::showsNothing(title); }

std::vector<std::string> readBackProblems(const Meta& meta)
{
    std::vector<std::string> problems;
    if (Text::trimHorizontal(meta.title).starts_with('.'))
        problems.push_back("The title " + inQuotes(meta.title) +
                           " begins with \".\", which would make the song's folder, set and card hidden files: leave out the leading \".\".");
    const std::pair<const char*, const std::string*> fields[] = {{"title", &meta.title}, {"artist", &meta.artist}, {"key", &meta.key}};
    for (const auto& [field, value] : fields)
        if (value->find('|') != std::string::npos)
            problems.push_back("The " + std::string(field) + " " + inQuotes(*value) +
                               " holds \"|\", which parts the song folder's name: leave it out.");
    if (!problems.empty()) return problems;

    // The head of the name as `folderName` writes it, read back by the library's own reader.
    const bool hasArtist = !Text::trimHorizontal(meta.artist).empty();
    const std::string title = componentSafe(meta.title);
    const std::string artist = hasArtist ? componentSafe(meta.artist) : std::string();
    const LibraryScanner::ParsedName read = LibraryScanner::parseName(hasArtist ? title + " - " + artist + " | " : title + " | ");
    if (read.title == Text::trimHorizontal(title) && read.artist == Text::trimHorizontal(artist)) return problems;
    problems.push_back("The title " + inQuotes(meta.title) + " would read back from the song folder's name as " + inQuotes(read.title) +
                       " by " + inQuotes(read.artist) + ": a hyphen with a blank beside it starts the artist there. Write it " +
                       inQuotes(withDashes(Text::trimHorizontal(meta.title), hasArtist)) +
                       ", with a dash, or leave out the blanks around the hyphen.");
    return problems;
}

std::string displayTitle(std::string_view text) { return detail::replaceAll(text, "_", "/"); }

Meta inspect(const std::filesystem::path& setFile)
{
    Meta meta = namingFromFolder(setFile);
    try {
        meta.timeSig = setMeter(ALSDocument::load(setFile).liveSet());
    } catch (const std::exception&) {
        meta.timeSig = "4:4";
    }
    return meta;
}

Meta inspect(const SetView& set)
{
    Meta meta = namingFromFolder(set.file());
    meta.timeSig = setMeter(set.liveSet());
    return meta;
}

}  // namespace selvy::LibraryConverter
