/*
 * Finds, reads, changes and writes the song card that belongs to a set file, and fingerprints the
 * audio folder a song came from. Reads go from the card's location through readCardFile to the
 * JSON decoder; changes load the whole card, alter it in memory and pass through storeCard to
 * writeSongCard. Since the loaded card carries its leftovers along, a small change keeps what the
 * fields could not hold. No lock spans the read and the write, so callers must not change the same
 * card at the same time.
 */
#include "songcard/SongCardFile.h"

#include "audio/AudioKinds.h"
#include "foundation/Environment.h"
#include "songcard/SongCardJSON.h"
#include "library/SongCardLocation.h"
#include "songcard/detail/CardValues.h"
#include "foundation/AtomicFile.h"
#include "foundation/FileError.h"
#include "foundation/Text.h"
#include "library/SessionName.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <fmt/format.h>

namespace selvy::songcard {

namespace fs = std::filesystem;

namespace {

// The standard 64-bit FNV parameters. Signatures are stored in cards, so other values would make
// every stored one differ from a fresh one.
constexpr uint64_t kFnvOffsetBasis = 14695981039346656037ULL;
constexpr uint64_t kFnvPrime = 1099511628211ULL;

std::optional<fs::file_time_type> modificationDate(const fs::path& file)
{
    std::error_code error;
    const fs::file_time_type date = fs::last_write_time(file, error);
    if (error) return std::nullopt;
    return date;
}

std::optional<SongCard> readCardFile(const fs::path& card)
{
    // Only the file read is expected to throw; text that does not decode comes back as an absent
    // card, so both failures look the same to the caller.
    try {
        return decodeSongCard(readFile(card));
    } catch (const FileError&) {
        return std::nullopt;
    }
}

/// Encodes and writes the card; false when it cannot be encoded or written.
bool storeCard(const SongCard& card, const fs::path& setFile, const Environment& environment)
{
    // Encoding comes first, so a card that cannot be encoded leaves the disk untouched.
    const auto bytes = encodeSongCard(card);
    return bytes && writeSongCard(*bytes, setFile, environment);
}

}  // namespace

std::string sourceSignature(const fs::path& folder)
{
    std::error_code error;
    const fs::path stems = fs::is_directory(folder / "MultiTracks", error) ? folder / "MultiTracks" : folder;
    std::vector<std::string> entries;
    // The iterator sets the error code anew, so a failed look for the subfolder does not stop the
    // loop. A folder that cannot be listed gives no entries and so the empty signature.
    for (fs::directory_iterator it(stems, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        if (!audio::hasKind(it->path(), &audio::AudioKind::cardStem)) continue;
        std::error_code sizeError;
        // A file whose size cannot be read still counts, with size 0.
        const uintmax_t size = fs::file_size(it->path(), sizeError);
        // Composed form, so that a copy of the download on a file system that decomposes names
        // keeps its signature.
        entries.push_back(Text::nfc(name) + ":" + std::to_string(sizeError ? 0 : size));
    }
    if (entries.empty()) return "";
    // Directory order is unspecified, so sorting makes the hash repeatable: Kick.wav of 1200 bytes
    // and Bass.wav of 900 are hashed as "Bass.wav:900;Kick.wav:1200" whichever is listed first.
    std::sort(entries.begin(), entries.end());
    uint64_t hash = kFnvOffsetBasis;
    // Bytes are taken unsigned, as a negative char from a non-ASCII name would flip the upper bits
    // of the hash. The multiplication wraps modulo 2^64, as FNV expects.
    for (unsigned char byte : Text::join(entries, ";")) {
        hash ^= byte;
        hash *= kFnvPrime;
    }
    return fmt::format("{:x}", hash);
}

std::string cardTimestamp(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(text, length);
}

fs::path cardURLForWriting(const fs::path& setFile, const Environment& environment)
{
    if (auto existing = library::existingSongCardURL(setFile, environment)) return *existing;
    return library::songCardURL(setFile, environment);
}

bool writeSongCard(std::string_view bytes, const fs::path& setFile, const Environment& environment)
{
    const fs::path target = library::songCardURL(setFile, environment);
    std::error_code error;
    // The result is not checked here: without the folder the write below fails and reports it.
    fs::create_directories(target.parent_path(), error);
    try {
        writeFileAtomically(target, bytes);
    } catch (const FileError&) {
        return false;
    }
    // Runs only after the new card is in place, so a failed write never costs the set its old
    // card. The target itself is skipped, and a removal that fails does not change the result.
    for (const fs::path& stale : {library::legacyCardURL(setFile), library::sidecarCardURL(setFile)}) {
        if (stale == target || !fs::is_regular_file(stale, error)) continue;
        fs::remove(stale, error);
    }
    return true;
}

std::optional<SongCard> readSongCard(const fs::path& setFile, const Environment& environment)
{
    const auto card = library::existingSongCardURL(setFile, environment);
    if (!card) return std::nullopt;
    return readCardFile(*card);
}

std::optional<SongCard> readSongCardWithDate(const fs::path& setFile, int64_t minimumVersion, const Environment& environment)
{
    DatedSongCard dated = readDatedSongCard(setFile, minimumVersion, environment);
    if (!dated.current) return std::nullopt;
    return std::move(dated.card);
}

DatedSongCard readDatedSongCard(const fs::path& setFile, int64_t minimumVersion, const Environment& environment,
                                const std::vector<FolderListing::Entry>* setFolder)
{
    // The card found is the one dated: looking for it again would ask the disk the same
    // questions twice.
    const auto found = setFolder ? library::existingSongCardURL(setFile, environment, *setFolder)
                                 : library::existingSongCardURL(setFile, environment);
    DatedSongCard dated;
    if (!found) return dated;
    dated.card = readCardFile(*found);
    // An old card is still handed out, only not marked current; readSongCardWithDate then turns it
    // into none.
    if (!dated.card || dated.card->version < minimumVersion) return dated;
    const auto cardDate = modificationDate(*found);
    const auto setDate = modificationDate(setFile);
    // Equal dates count as current; a date that cannot be read does not.
    dated.current = cardDate && setDate && *cardDate >= *setDate;
    return dated;
}

CardTags readCardTags(const fs::path& cardFile)
{
    using namespace detail;
    CardTags result;
    std::string text;
    try {
        text = readFile(cardFile);
    } catch (const FileError&) {
        return result;
    }
    // Parsing without exceptions yields a discarded value for bad text, which is not an object
    // either, so one check covers both cases.
    const CardJSON json = CardJSON::parse(text, nullptr, false);
    if (!json.is_object()) return result;

    // Unlike the whole card, the quick read forgives no wrong type: one bad key and the song
    // shows no tags rather than half of them.
    bool wrongType = false;
    // A missing or null key gives an empty value without complaint; only a present value that does
    // not read sets wrongType.
    auto optionalValue = [&](std::string_view key, auto read) {
        const auto found = json.find(key);
        using Value = decltype(read(*found));
        if (found == json.end() || found->is_null()) return Value{};
        Value value = read(*found);
        if (!value) wrongType = true;
        return value;
    };
    const auto tags = optionalValue("tags", [](const CardJSON& value) { return readWholeList<std::string>(value, readText); });
    const auto inTitle = optionalValue("tagsInTitle", readBool);
    const auto color = optionalValue("color", readText);
    if (wrongType) return result;
    result.tags = SessionName::clean(tags.value_or(std::vector<std::string>{}));
    result.tagsInTitle = inTitle.value_or(true);
    result.color = color;
    return result;
}

bool saveArrangementToCard(const fs::path& setFile, const NamedArrangement& arrangement, const Environment& environment)
{
    auto card = readSongCard(setFile, environment);
    if (!card || card->version < 12 || card->songMap.empty()) return false;
    // Trimming serves this test only. The name is stored as given, so "Short" and "Short " are two
    // arrangements.
    if (Text::trimHorizontal(arrangement.name).empty()) return false;
    NamedArrangement stored{arrangement.name, arrangement.sections, cardTimestamp(std::chrono::system_clock::now()),
                            arrangement.viaAbleSet};
    auto same = std::find_if(card->arrangements.begin(), card->arrangements.end(),
                             [&](const NamedArrangement& existing) { return existing.name == arrangement.name; });
    if (same != card->arrangements.end())
        *same = std::move(stored);
    else
        card->arrangements.push_back(std::move(stored));
    return storeCard(*card, setFile, environment);
}

bool removeArrangementFromCard(const fs::path& setFile, std::string_view name, const Environment& environment)
{
    auto card = readSongCard(setFile, environment);
    if (!card) return false;
    const auto removed = std::erase_if(card->arrangements, [&](const NamedArrangement& entry) { return entry.name == name; });
    if (removed == 0) return false;
    return storeCard(*card, setFile, environment);
}

std::vector<NamedArrangement> savedArrangements(const fs::path& setFile, const Environment& environment)
{
    auto card = readSongCard(setFile, environment);
    if (!card || card->version < 12) return {};
    return card->arrangements;
}

bool writeCardTags(const fs::path& setFile, const std::vector<std::string>& tags, std::optional<bool> tagsInTitle,
                   const Environment& environment)
{
    auto card = readSongCard(setFile, environment);
    if (!card) return false;
    const auto existing = library::existingSongCardURL(setFile, environment);
    if (!existing) return false;

    std::vector<std::string> wanted = SessionName::clean(tags);
    const bool wantedInTitle = tagsInTitle.value_or(card->tagsInTitle());
    // The comparison uses cleaned tags, so input that differs only in what cleaning removes causes
    // no write.
    if (card->tags() == wanted && card->tagsInTitle() == wantedInTitle) return true;
    card->setTags(std::move(wanted));
    card->setTagsInTitle(wantedInTitle);

    // Taken before storing, which replaces this file or may remove it from an older location.
    const auto date = modificationDate(*existing);
    if (!storeCard(*card, setFile, environment)) return false;
    // The card now lies at songCardURL, so the old date goes there. A card from 9:00 beside a set
    // from 10:00 thus stays out of date after a tag change instead of passing for a fresh one.
    if (date) {
        std::error_code error;
        fs::last_write_time(library::songCardURL(setFile, environment), *date, error);
    }
    return true;
}

}  // namespace selvy::songcard
