#include "library/SongRenamer.h"

#include "foundation/Environment.h"
#include "foundation/AtomicFile.h"
#include "library/SongCardLocation.h"
#include "foundation/FileError.h"
#include "foundation/FolderListing.h"
#include "foundation/PathName.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "library/SongBackup.h"
#include "library/SessionName.h"
#include "library/SetIdentity.h"
#include "library/SongLayout.h"
#include "library/SongNameRoom.h"
#include "library/detail/FileMoves.h"
#include "library/detail/RenameSteps.h"
#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"
#include "library/SetTitles.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fmt/format.h>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

namespace selvy::SongRenamer {

namespace fs = std::filesystem;

namespace {

std::string joinedNames(const std::vector<fs::path>& urls)
{
    std::vector<std::string> names;
    for (const fs::path& url : urls) names.push_back(url.filename().string());
    return Text::join(names, ", ");
}

/// A set that loaded but holds no root element.
class NoRootElement : public std::runtime_error {
public:
    NoRootElement() : std::runtime_error("no root element") {}
};

/// The song card's "storedTagsInTitle"; true when there is no card, it cannot be read or the
/// field holds no Boolean.
bool tagsInTitleOfCard(const fs::path& setFile, const Environment& environment)
{
    const std::optional<fs::path> card = library::existingSongCardURL(setFile, environment);
    if (!card) return true;
    try {
        const nlohmann::json json = nlohmann::json::parse(readFile(*card), nullptr, false);
        if (!json.is_object()) return true;
        const auto field = json.find("storedTagsInTitle");
        if (field == json.end() || !field->is_boolean()) return true;
        return field->get<bool>();
    } catch (const std::exception&) {
        return true;
    }
}

/// The clips of the first SONG TITLE track take the new title.
void renameTitleClips(pugi::xml_node liveSet, const std::string& title)
{
    const pugi::xml_node tracks = XMLElement::firstChildNamed(liveSet, "Tracks");
    for (const pugi::xml_node& track : XMLElement::childElements(tracks)) {
        if (!XMLElement::valueAtPath(track, "Name/EffectiveName").value_or("").starts_with("SONG TITLE")) continue;
        for (const pugi::xml_node& clip : XMLElement::childElements(XMLElement::arrangerEvents(track))) {
            if (!std::string_view(clip.name()).ends_with("Clip")) continue;
            const pugi::xml_node name = XMLElement::firstChildNamed(clip, "Name");
            if (name) XMLElement::setAttributeValue(name, "Value", title);
        }
        return;
    }
}

/// Title locators ("Old {Artist / Key: G}") take the new title, artist and key; jump
/// locators (">…") and names without a brace group keep theirs.
void renameTitleLocators(pugi::xml_node liveSet, const LibraryConverter::Meta& meta, const std::string& title)
{
    const pugi::xml_node list = XMLElement::elementAtPath(liveSet, "Locators/Locators");
    const std::string artist = Text::trimHorizontal(meta.artist);
    const std::string info = artist.empty() ? "Key: " + meta.key : artist + " / Key: " + meta.key;
    for (const pugi::xml_node& locator : XMLElement::childrenNamed(list, "Locator")) {
        const pugi::xml_node name = XMLElement::firstChildNamed(locator, "Name");
        if (!name) continue;
        const std::string value = XMLElement::attributeValue(name, "Value").value_or("");
        if (value.starts_with('>') || value.find('{') == std::string::npos) continue;
        XMLElement::setAttributeValue(name, "Value", title + " {" + info + "}");
    }
}

/// Points the set's stem links at the stems' names and place after the moves.
void relinkStems(pugi::xml_node root, std::string_view oldShort, std::string_view newShort, const fs::path& stemFolder)
{
    for (const pugi::xml_node& fileRef : XMLElement::descendantsNamed(root, "FileRef")) {
        const std::optional<std::string> relative = detail::stemRelativePath(fileRef);
        if (!relative) continue;
        const std::string fileName = detail::lastComponent(*relative);
        const std::string newName = detail::relinkedStemName(fileName, oldShort, newShort, stemFolder);
        if (newName != fileName) {
            XMLElement::setAttributeValue(XMLElement::firstChildNamed(fileRef, "RelativePath"), "Value",
                                          detail::withLastComponent(*relative, newName));
        }
        const pugi::xml_node path = XMLElement::firstChildNamed(fileRef, "Path");
        if (path) XMLElement::setAttributeValue(path, "Value", (stemFolder / newName).string());
    }
}

/// Whether `path` lies below `folder` (both absolute and lexically normal, or both canonical).
bool liesIn(const fs::path& path, const fs::path& folder)
{
    const auto [folderEnd, pathAt] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return folderEnd == folder.end() && pathAt != path.end();
}

/// The folders a set's own stems lie in: its song folder and its stem folder, as given and with
/// links resolved.
std::vector<fs::path> ownFolders(const fs::path& setFile)
{
    std::vector<fs::path> folders;
    for (const fs::path& folder : {SongLayout::librarySongFolder(setFile), SongLayout::stemsDir(setFile)}) {
        std::error_code error;
        folders.push_back(fs::absolute(folder, error).lexically_normal());
        const fs::path resolved = fs::canonical(folder, error);
        if (!error) folders.push_back(resolved);
    }
    return folders;
}

/// Whether a file at `file` is one of the set's own: it lies in one of `folders`.
bool isOwnFile(const fs::path& file, const std::vector<fs::path>& folders)
{
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return false;
    const fs::path normal = fs::absolute(file, error).lexically_normal();
    const fs::path resolved = fs::canonical(file, error);
    return std::any_of(folders.begin(), folders.end(),
                       [&](const fs::path& folder) { return liesIn(normal, folder) || (!error && liesIn(resolved, folder)); });
}

/// Whether a stem link leads to a file of the set's own song: at its relative path from the
/// set's folder, or at its path. A path that leads to a file of another song's folder (a song
/// that took this one's old name since) answers nothing.
bool leadsToAnOwnFile(pugi::xml_node fileRef, const std::string& relative, const fs::path& setFolder, const std::vector<fs::path>& own)
{
    if (isOwnFile(setFolder / relative, own)) return true;
    const std::string path = XMLElement::attributeValue(XMLElement::firstChildNamed(fileRef, "Path"), "Value").value_or("");
    return !path.empty() && isOwnFile(path, own);
}

/// The short name that the stem links in `links`, which lead to no file, were named after, as a
/// rename of the song since reads them: a stem of a link's part named after `shortName` with a
/// rest ("Pad | New - AB (alt).wav": " (alt).wav") that also ends the link's name says that the
/// link's name held the old short name before that rest. The name the most links say; among as
/// many, the shortest. Empty when no link says one. `stems` are sorted by their bytes.
std::string shortNameBefore(const std::vector<std::string>& links, const std::string& shortName, const std::vector<std::string>& stems)
{
    std::map<std::string, int> said;
    for (const std::string& link : links) {
        const size_t bar = link.rfind(detail::kBar);
        if (bar == std::string::npos) continue;
        const std::string_view tail = std::string_view(link).substr(bar + detail::kBar.size());
        const std::string named = link.substr(0, bar + detail::kBar.size()) + shortName;
        std::set<std::string> saidByThis;
        for (auto stem = std::lower_bound(stems.begin(), stems.end(), named); stem != stems.end() && stem->starts_with(named); ++stem) {
            const std::string_view rest = std::string_view(*stem).substr(named.size());
            if (stem->rfind(detail::kBar) != bar || rest.empty() || tail.size() <= rest.size() || !tail.ends_with(rest)) continue;
            saidByThis.insert(std::string(tail.substr(0, tail.size() - rest.size())));
        }
        for (const std::string& name : saidByThis) ++said[name];
    }
    std::string best;
    int most = 0;
    for (const auto& [name, count] : said)
        if (count > most || (count == most && name.size() < best.size())) {
            best = name;
            most = count;
        }
    return best;
}

/// The stem of the song's stem folder that a link naming `fileName`, a file no longer there,
/// stands for: the same name; else, for a name that begins with `oldShort` after its part, the
/// file a rename from `oldShort` to `shortName` made of it, and nothing when that file is gone;
/// else the part's stem named after `shortName`, else the one stem of that part with the same
/// extension. None when nothing there says so. A link `namedNow` names a file of the song as it
/// is named now, which no rename since explains: a stem named after `shortName` (another take of
/// the part) never stands for it. `stems` are sorted by their bytes, so each look-up is a
/// search, not a walk.
std::optional<std::string> stemNowNamed(const std::string& fileName, const std::string& shortName, const std::string& oldShort,
                                        const std::vector<std::string>& stems, bool namedNow)
{
    if (std::binary_search(stems.begin(), stems.end(), fileName)) return fileName;
    const size_t bar = fileName.rfind(detail::kBar);
    if (bar == std::string::npos) return std::nullopt;
    const std::string part = fileName.substr(0, bar + detail::kBar.size());
    const std::string tail = fileName.substr(bar + detail::kBar.size());
    if (namedNow) {
        const std::optional<std::string> found = stemNowNamed(fileName, shortName, oldShort, stems, false);
        if (found && std::string_view(*found).substr(bar + detail::kBar.size()).starts_with(shortName)) return std::nullopt;
        return found;
    }
    if (!oldShort.empty() && tail.starts_with(oldShort)) {
        // A second take ("… (alt).wav") stays the second take, never the part's main one.
        const std::string made = part + shortName + tail.substr(oldShort.size());
        if (std::binary_search(stems.begin(), stems.end(), made)) return made;
        return std::nullopt;
    }
    const std::string extension = fs::path(tail).extension().string();
    const std::string named = part + shortName + extension;
    if (std::binary_search(stems.begin(), stems.end(), named)) return named;
    std::optional<std::string> only;
    for (auto stem = std::lower_bound(stems.begin(), stems.end(), part); stem != stems.end() && stem->starts_with(part); ++stem) {
        if (stem->rfind(detail::kBar) != bar || fs::path(*stem).extension().string() != extension) continue;
        if (only) return std::nullopt;
        only = *stem;
    }
    return only;
}

/// Loads the set at its final place, relinks and renames, and saves it. Throws the load or
/// write error, or `NoRootElement`.
void rewriteSet(const fs::path& finalALS, std::string_view oldShort, std::string_view newShort,
                const LibraryConverter::Meta& meta, const Environment& environment)
{
    ALSDocument document = ALSDocument::load(finalALS);
    const pugi::xml_node root = document.root();
    if (!root) throw NoRootElement();

    relinkStems(root, oldShort, newShort, SongLayout::stemsDir(finalALS));
    repairDisplayNames(root);

    const std::string title = Text::trimHorizontal(meta.title);
    if (const pugi::xml_node liveSet = XMLElement::firstChildNamed(root, "LiveSet")) {
        renameTitleClips(liveSet, title);
        renameTitleLocators(liveSet, meta, title);
        // The title form the user chose in Settings, from the names now in the set.
        SetTitles::writeTitles(root, {.fields = SongTitleFields::current(environment.settings()),
                                      .songs = {},
                                      .tagsInTitles = tagsInTitleOfCard(finalALS, environment),
                                      .untaggedSongs = {},
                                      .laneMatchesTitle = SetTitles::laneMatchesTitle(environment.settings()),
                                      .colors = {}});
    }
    document.write(finalALS);
}

/// The plan's moves, with the set's backup moved along with the set, right before it: the plan
/// lists only a backup that existed when it was made, and the rename makes one before its first
/// move. Moved first, a backup that a stopped rename left under the new name while the set
/// keeps the old one is taken back by the set's next backup (`SongBackup::ensure`), so a rename
/// run again still moves the song's own backup with its set.
std::vector<Move> movesWithBackup(const Plan& plan)
{
    std::vector<Move> moves = plan.moves;
    const auto isSet = [&plan](const Move& move) { return move.from == plan.als; };
    const auto set = std::find_if(moves.begin(), moves.end(), isSet);
    if (set == moves.end()) return moves;
    const fs::path backup = SongBackup::url(plan.als);
    Move backupMove{backup, SongBackup::url(set->to), "session backup"};
    const auto planned = std::find_if(moves.begin(), moves.end(), [&backup](const Move& move) { return move.from == backup; });
    if (planned != moves.end()) {
        backupMove = *planned;
        moves.erase(planned);
    }
    moves.insert(std::find_if(moves.begin(), moves.end(), isSet), std::move(backupMove));
    return moves;
}

/// Where `item` is once the moves are done, each move taking what lies inside its folder along.
fs::path placeAfter(const std::vector<Move>& moves, fs::path item)
{
    for (const Move& move : moves) {
        if (item == move.from) {
            item = move.to;
            continue;
        }
        const fs::path inside = item.lexically_relative(move.from);
        if (!inside.empty() && *inside.begin() != ".." && *inside.begin() != ".") item = move.to / inside;
    }
    return item;
}

/// What a rename's record in the library is named: this prefix, a UUID, then ".json".
constexpr std::string_view kRecordPrefix = ".selvycore-rename-";
constexpr std::string_view kRecordSuffix = ".json";

/// A path as the record keeps it: inside the library relative to it, so that a library moved
/// as a whole still finishes its renames; otherwise as it is.
std::string recordedPath(const fs::path& library, const fs::path& path)
{
    const fs::path inside = path.lexically_relative(library);
    if (inside.empty() || *inside.begin() == "..") return path.string();
    return inside.string();
}

fs::path pathOfRecord(const fs::path& library, const std::string& text)
{
    const fs::path path(text);
    return path.is_absolute() ? path : library / path;
}

/// What a rename's record holds: the set, where it ends, the names and naming data its rewrite
/// takes, and every step in order with the hidden name it passes through.
struct Recorded {
    fs::path set;
    fs::path finalSet;
    std::string oldShort;
    std::string newShort;
    LibraryConverter::Meta meta;
    std::vector<detail::Step> steps;
};

std::string recordText(const fs::path& library, const Recorded& recorded)
{
    nlohmann::json steps = nlohmann::json::array();
    for (const detail::Step& step : recorded.steps) {
        nlohmann::json each{{"from", recordedPath(library, step.move.from)}, {"to", recordedPath(library, step.move.to)}, {"kind", step.move.kind}};
        if (!step.via.empty()) each["via"] = recordedPath(library, step.via);
        steps.push_back(std::move(each));
    }
    const LibraryConverter::Meta& meta = recorded.meta;
    const nlohmann::json json{{"set", recordedPath(library, recorded.set)},
                              {"finalSet", recordedPath(library, recorded.finalSet)},
                              {"oldShort", recorded.oldShort},
                              {"newShort", recorded.newShort},
                              {"meta", {{"title", meta.title}, {"artist", meta.artist}, {"key", meta.key}, {"bpm", meta.bpm}, {"timeSig", meta.timeSig}}},
                              {"steps", std::move(steps)}};
    return json.dump(1);
}

/// The record read back; none when it is not one written whole.
std::optional<Recorded> readRecord(const fs::path& library, const std::string& bytes)
{
    const nlohmann::json json = nlohmann::json::parse(bytes, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    try {
        Recorded recorded;
        recorded.set = pathOfRecord(library, json.at("set").get<std::string>());
        recorded.finalSet = pathOfRecord(library, json.at("finalSet").get<std::string>());
        recorded.oldShort = json.at("oldShort").get<std::string>();
        recorded.newShort = json.at("newShort").get<std::string>();
        const nlohmann::json& meta = json.at("meta");
        recorded.meta = {meta.at("title").get<std::string>(), meta.at("artist").get<std::string>(), meta.at("key").get<std::string>(),
                         meta.at("bpm").get<double>(), meta.at("timeSig").get<std::string>()};
        for (const nlohmann::json& each : json.at("steps")) {
            detail::Step step{{pathOfRecord(library, each.at("from").get<std::string>()), pathOfRecord(library, each.at("to").get<std::string>()),
                               each.at("kind").get<std::string>()},
                              {}};
            if (each.contains("via")) step.via = pathOfRecord(library, each.at("via").get<std::string>());
            recorded.steps.push_back(std::move(step));
        }
        return recorded;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

/// Closes a descriptor however the step that opened it ends.
struct OpenFile {
    int fd = -1;
    ~OpenFile()
    {
        if (fd >= 0) ::close(fd);
    }
};

/// The record of a rename at work: written whole and flushed before the first move, held locked
/// while the rename runs (so that no other command finishes it meanwhile), removed at its end.
class RunningRecord {
public:
    RunningRecord(const fs::path& library, const std::string& text)
        : m_library(library), m_path(library / (std::string(kRecordPrefix) + detail::newUUID() + std::string(kRecordSuffix)))
    {
        m_file.fd = createWriterLockedFile(m_path, 0644);
        std::error_code error(m_file.fd < 0 ? errno : 0, std::generic_category());
        if (!error) error = FileMoves::writeInto(m_path, text);
        if (error) {
            if (m_file.fd >= 0) ::unlink(m_path.c_str());
            throw RenameError::declined("Couldn't keep a record of the rename in \u201c" + library.string() + "\u201d (" + error.message() +
                                        "), so nothing was renamed. Check that the folder takes new files, then rename again.");
        }
        FileMoves::syncFolder(library);
    }

    void remove()
    {
        ::unlink(m_path.c_str());
        FileMoves::syncFolder(m_library);
    }

private:
    fs::path m_library;
    fs::path m_path;
    OpenFile m_file;
};

/// Finishes the rename one record in the library holds, when no rename is at work on it.
std::optional<FinishedRename> finishRecorded(const fs::path& library, const fs::path& record, const Environment& environment)
{
    OpenFile file{::open(record.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    if (file.fd < 0) return std::nullopt;
    if (::flock(file.fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return std::nullopt;  // its rename is at work
    // The record counts only while its name still leads to the file locked here.
    struct stat held {}, named {};
    if (::fstat(file.fd, &held) != 0 || ::lstat(record.c_str(), &named) != 0 || held.st_dev != named.st_dev || held.st_ino != named.st_ino)
        return std::nullopt;
    std::string bytes;
    try {
        bytes = readFile(record);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const std::optional<Recorded> recorded = readRecord(library, bytes);
    if (!recorded) {
        // Its rename stopped before the record was written whole, so before anything moved.
        ::unlink(record.c_str());
        return std::nullopt;
    }
    FinishedRename finished{recorded->set, recorded->finalSet, {}, {}};
    for (const detail::Step& step : recorded->steps) finished.moves.push_back(step.move);
    try {
        for (const detail::Step& step : recorded->steps) detail::finishStep(step);
    } catch (const RenameError& error) {
        finished.problem = error.description();
        return finished;
    }
    try {
        rewriteSet(recorded->finalSet, recorded->oldShort, recorded->newShort, recorded->meta, environment);
    } catch (const std::exception& error) {
        finished.problem = RenameError::sessionRewriteFailed(error.what()).description();
    }
    ::unlink(record.c_str());
    FileMoves::syncFolder(library);
    return finished;
}

}  // namespace

fs::path recordLibrary(const fs::path& setFile) { return SongLayout::librarySongFolder(setFile).parent_path(); }

std::vector<FinishedRename> finishStopped(const fs::path& library, const Environment& environment)
{
    std::vector<FinishedRename> finished;
    const std::optional<std::vector<FolderListing::Entry>> entries =
        FolderListing::tryEntries(library, {.skipHidden = false, .kinds = FolderListing::Kinds::files});
    if (!entries) return finished;
    for (const FolderListing::Entry& entry : *entries) {
        if (entry.isLink || !entry.name.starts_with(kRecordPrefix) || !entry.name.ends_with(kRecordSuffix)) continue;
        try {
            if (std::optional<FinishedRename> done = finishRecorded(library, library / entry.name, environment)) finished.push_back(std::move(*done));
        } catch (const std::exception&) {
        }
    }
    return finished;
}

std::optional<std::string> refusal(const Plan& plan, const LibraryConverter::Meta& meta)
{
    if (placeAfter(plan.moves, plan.als) != plan.finalALS)
        return "The set \"" + plan.als.filename().string() + "\" would not be moved to \"" + plan.finalALS.filename().string() +
               "\", where the rename writes the renamed set, so nothing is renamed. Give it a name that begins with the song's short name \"" +
               plan.oldShort + "\" and ends \".als\", then rename again.";
    std::vector<SongNameRoom::WrittenName> moved;
    for (const Move& move : plan.moves)
        if (move.kind == "stem" || move.kind == "stem analysis") moved.push_back({"the stem \"" + move.from.filename().string() + "\"", move.to.filename().string()});
    return SongNameRoom::problem(meta, plan.finalALS, plan.newShort, moved);
}

RenameError::RenameError(Kind kind, const std::string& text, std::vector<fs::path> urls, std::string message)
    : std::runtime_error(text), m_kind(kind), m_urls(std::move(urls)), m_message(std::move(message))
{
}

RenameError RenameError::collision(std::vector<fs::path> urls)
{
    const std::string text = "Already exists: " + joinedNames(urls);
    return RenameError(Kind::collision, text, std::move(urls), "");
}

RenameError RenameError::moveFailed(fs::path from, fs::path to, std::string message)
{
    const std::string text = "Couldn't rename “" + from.filename().string() + "”: " + message;
    return RenameError(Kind::moveFailed, text, {std::move(from), std::move(to)}, std::move(message));
}

RenameError RenameError::sessionRewriteFailed(std::string message)
{
    const std::string text =
        "Files were renamed, but the session's sample links couldn't be rewritten: " + message + ". Re-run the rename to finish.";
    return RenameError(Kind::sessionRewriteFailed, text, {}, std::move(message));
}

RenameError RenameError::declined(std::string message)
{
    const std::string text = message;
    return RenameError(Kind::declined, text, {}, std::move(message));
}

RenameError RenameError::notALibrarySong()
{
    return RenameError(Kind::notALibrarySong,
                       "This doesn't look like a converted song folder (expected “<Title> - <Artist> | …/<Short>.als”).", {}, "");
}

RenameError RenameError::backupFailed(fs::path file, std::string message)
{
    const std::string text = "Couldn't back up “" + file.filename().string() + "”, so nothing was renamed: " + message;
    return RenameError(Kind::backupFailed, text, {std::move(file)}, std::move(message));
}

fs::path apply(const Plan& plan, const LibraryConverter::Meta& meta, const Environment& environment)
{
    if (!plan.collisions.empty()) throw RenameError::collision(plan.collisions);
    if (std::optional<std::string> refused = refusal(plan, meta)) throw RenameError::declined(std::move(*refused));
    const std::vector<Move> moves = movesWithBackup(plan);

    // A name the file system cannot take is refused before the first file moves.
    for (const Move& move : moves) {
        if (const std::optional<std::string> problem = PathName::problem(move.to.filename().string())) {
            throw RenameError::moveFailed(move.from, move.to, *problem);
        }
    }
    detail::ensureBackup(plan.als);
    detail::recordBackupAcrossRename(plan.als, plan.finalALS);

    // Recorded before the first move, so that whatever stops the rename part way, the next
    // command that opens the library finishes it (`finishStopped`): no file of the song is ever
    // left under a name nothing leads back from.
    const std::vector<detail::Step> steps = detail::stepsOf(moves);
    const fs::path library = plan.songFolder.parent_path();
    RunningRecord record(library, recordText(library, {plan.als, plan.finalALS, plan.oldShort, plan.newShort, meta, steps}));
    bool undoneWhole = true;
    try {
        detail::performSteps(steps, &undoneWhole);
    } catch (const RenameError&) {
        // What could not be put back stays recorded, for the next command to take forward.
        if (undoneWhole) record.remove();
        throw;
    }
    detail::stopPointForTests();
    try {
        rewriteSet(plan.finalALS, plan.oldShort, plan.newShort, meta, environment);
    } catch (const std::exception& error) {
        record.remove();
        throw RenameError::sessionRewriteFailed(error.what());
    }
    record.remove();
    return plan.finalALS;
}

Relinked relinkMovedStems(pugi::xml_node root, const fs::path& setFile)
{
    struct Broken {
        pugi::xml_node fileRef;
        std::string relative;
        std::string fileName;
    };
    std::vector<Broken> broken;
    const std::vector<fs::path> own = ownFolders(setFile);
    for (const pugi::xml_node& fileRef : XMLElement::descendantsNamed(root, "FileRef")) {
        std::optional<std::string> relative = detail::stemRelativePath(fileRef);
        if (!relative || leadsToAnOwnFile(fileRef, *relative, setFile.parent_path(), own)) continue;
        std::string fileName = detail::lastComponent(*relative);
        broken.push_back({fileRef, std::move(*relative), std::move(fileName)});
    }
    Relinked relinked;
    if (broken.empty()) return relinked;

    const fs::path stemFolder = SongLayout::stemsDir(setFile);
    const std::string shortName = SessionName::stripTrailingTags(setFile.stem().string()).rest;
    std::vector<std::string> stems = FolderListing::names(stemFolder, {.kinds = FolderListing::Kinds::files, .order = FolderListing::Order::codePoint});
    std::sort(stems.begin(), stems.end());
    std::vector<std::string> links;
    for (const Broken& link : broken) links.push_back(link.fileName);
    const std::string oldShort = shortNameBefore(links, shortName, stems);

    // A link whose path names this song folder as it is named now, or names none, and whose file
    // was named after the song as it is named now: no rename explains that its file is gone.
    const std::string folderName = SongLayout::librarySongFolder(setFile).filename().string();
    const auto namedNow = [&](const Broken& link) {
        const size_t bar = link.fileName.rfind(detail::kBar);
        if (bar == std::string::npos || !std::string_view(link.fileName).substr(bar + detail::kBar.size()).starts_with(shortName)) return false;
        const std::string path = XMLElement::attributeValue(XMLElement::firstChildNamed(link.fileRef, "Path"), "Value").value_or("");
        const std::optional<fs::path> named = path.empty() ? std::nullopt : SongBackup::songFolderNamedBy(fs::path(path).lexically_normal());
        return !named || named->filename() == folderName;
    };
    std::set<std::string> notFound;
    for (const Broken& link : broken) {
        const std::optional<std::string> now = stemNowNamed(link.fileName, shortName, oldShort, stems, namedNow(link));
        if (!now) {
            notFound.insert(link.fileName);
            continue;
        }
        // Where the stem is now, from the set's folder, as Live writes it ("../" above a project folder).
        const std::string placed = SongLayout::relativePathFrom(setFile.parent_path().string(), (stemFolder / *now).string());
        if (placed != link.relative) XMLElement::setAttributeValue(XMLElement::firstChildNamed(link.fileRef, "RelativePath"), "Value", placed);
        if (const pugi::xml_node path = XMLElement::firstChildNamed(link.fileRef, "Path"))
            XMLElement::setAttributeValue(path, "Value", (stemFolder / *now).string());
        ++relinked.count;
    }
    relinked.notFound.assign(notFound.begin(), notFound.end());
    return relinked;
}

int repairDisplayNames(pugi::xml_node root)
{
    std::map<std::string, std::string> renames;
    int count = 0;
    for (const pugi::xml_node& fileRef : XMLElement::descendantsNamed(root, "FileRef")) {
        const std::optional<std::string> relative = detail::stemRelativePath(fileRef);
        if (!relative) continue;
        const std::string sample = fs::path(detail::lastComponent(*relative)).stem().string();
        pugi::xml_node clip = fileRef;
        while (clip && !(clip.type() == pugi::node_element && std::string_view(clip.name()).ends_with("Clip"))) {
            clip = clip.parent();
        }
        if (!clip) continue;
        const pugi::xml_node name = XMLElement::firstChildNamed(clip, "Name");
        if (!name) continue;
        const std::string old = XMLElement::attributeValue(name, "Value").value_or("");
        if (old == sample) continue;
        const size_t oldBar = old.rfind(" | ");
        const size_t sampleBar = sample.rfind(" | ");
        if (oldBar != std::string::npos && sampleBar != std::string::npos) {
            const std::string oldPart = old.substr(oldBar + 3);
            const std::string newPart = sample.substr(sampleBar + 3);
            if (oldPart != newPart) renames[oldPart] = newPart;
        }
        XMLElement::setAttributeValue(name, "Value", sample);
        ++count;
    }
    if (renames.empty()) return count;
    for (const std::string_view element : {"EffectiveName", "UserName"}) {
        for (const pugi::xml_node& node : XMLElement::descendantsNamed(root, element)) {
            const std::optional<std::string> value = XMLElement::attributeValue(node, "Value");
            const auto found = value ? renames.find(*value) : renames.end();
            if (found == renames.end()) continue;
            XMLElement::setAttributeValue(node, "Value", found->second);
            ++count;
        }
    }
    return count;
}

int repairDisplayNames(const fs::path& setFile)
{
    ALSDocument document = ALSDocument::load(setFile);
    if (!document.root()) throw RenameError::sessionRewriteFailed("no root element");
    const int count = repairDisplayNames(document.root());
    if (count >= 1) {
        detail::ensureBackup(setFile);
        document.write(setFile);
    }
    return count;
}

}  // namespace selvy::SongRenamer
