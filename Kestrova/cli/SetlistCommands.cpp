/*
 * Builds one Live set from a set-list JSON file. readSetlist turns each entry into a SetItem,
 * through songItem or clickLoopItem, and gathers the merge options beside them;
 * setlistBuildCommand moves both into a request and hands it to SetlistBuilder::build. A fault in
 * an entry is thrown as SetlistFileError, which names the item. InterruptWatch runs beside all
 * this on a thread of its own and shares the cancel token and the work folder's path with the
 * command, so it has to exist before the folder and before any other thread.
 */
#include "cli/Commands.h"
#include "cli/Host.h"
#include "cli/LiveVersionArgument.h"
#include "cli/JsonOutput.h"

#include "arrange/SongReaders.h"
#include "foundation/FileNames.h"
#include "foundation/FolderListing.h"
#include "foundation/JsonNumbers.h"
#include "foundation/Limits.h"
#include "foundation/Progress.h"
#include "foundation/TemporaryFolder.h"
#include "foundation/Uuid.h"
#include "importer/MultiTracksDetector.h"
#include "library/LibraryScan.h"
#include "library/SetTitles.h"
#include "music/ClickLoopValues.h"
#include "music/TimeSignature.h"
#include "merger/ALSMergerPipeline.h"
#include "merger/MergePlanFile.h"
#include "setlist/SetlistBuilder.h"
#include "songcard/SongCardFile.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace kestrova::cli {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
namespace SetlistBuilder = selvy::setlist::SetlistBuilder;

// The optional paths stay empty when their flags are absent; without a work folder the command
// makes a temporary one. The version given here is only a starting value, as parseSetlistArguments
// sets it from the arguments.
struct SetlistArguments {
    fs::path setlist;
    fs::path library;
    fs::path out;
    std::optional<fs::path> work;
    std::optional<fs::path> templateSet;
    selvy::LiveVersion version = selvy::LiveVersion::live12;
    std::optional<fs::path> userLibrary;
};

SetlistArguments parseSetlistArguments(const Arguments& args)
{
    SetlistArguments parsed;
    parsed.setlist = args.required("SETLIST.json");
    parsed.library = args.required("--library");
    parsed.out = args.required("--out");
    parsed.work = args.value("--work");
    parsed.templateSet = args.value("--template");
    parsed.userLibrary = args.userLibrary();
    parsed.version = liveVersionOf(args);
    // The extension is compared in lower case, so "Sunday.ALS" passes, while "Sunday" and
    // "Sunday.txt" are refused before any song is read.
    if (selvy::FileNames::lowerExtension(parsed.out) != "als") throw UsageError("--out names a Live set; give it the extension .als.");
    return parsed;
}

/// A fault of one entry of the set list file; what() names the entry and what to do.
class SetlistFileError : public std::runtime_error {
public:
    // index counts from 0 and the message from 1, so the first entry of the list is reported as
    // "Item 1".
    SetlistFileError(const fs::path& file, size_t index, const std::string& problem)
        : std::runtime_error("Item " + std::to_string(index + 1) + " of " + file.filename().string() + ": " + problem)
    {
    }
};

/// The set of a song path: the set file itself, a MultiTracks download's set in the folder, or
/// the best set of a song folder.
fs::path songSetOf(const fs::path& path, const fs::path& file, size_t index)
{
    // The error_code forms return false for a missing path instead of throwing, so such a path
    // falls through both tests and ends in the "does not exist" message with its item number.
    std::error_code error;
    if (fs::is_regular_file(path, error)) {
        if (selvy::FileNames::lowerExtension(path) != "als")
            throw SetlistFileError(file, index, "\"" + path.string() + "\" is no Live set. Give a song folder or its .als file.");
        return path;
    }
    if (!fs::is_directory(path, error))
        throw SetlistFileError(file, index, "\"" + path.string() + "\" does not exist. A relative song path is read from the --library folder.");
    // Finder order: with two downloads' sets in one folder, the same one is taken on every disk.
    const selvy::FolderListing::Options files{.skipHidden = false, .kinds = selvy::FolderListing::Kinds::files};
    // Downloads are looked for before findALS is asked, so a folder that holds a MultiTracks set
    // gives that set even when other sets lie beside it.
    for (const selvy::FolderListing::Entry& entry : selvy::FolderListing::entries(path, files))
        if (selvy::MultiTracksDetector::isMultiTracksSet(entry.path)) return entry.path;
    if (std::optional<fs::path> set = selvy::LibraryScanner::findALS(path)) return *set;
    throw SetlistFileError(file, index, "the folder \"" + path.string() + "\" holds no Live set. Give a built song folder or a MultiTracks download.");
}

/// The library song of the set, with what its card says of colour and tags.
selvy::Song songOf(const fs::path& path, const fs::path& set, const selvy::Environment& environment)
{
    // path may be the song's folder or its set file. For a file the folder around it counts as the
    // song's: "Grace/Grace.als" gives "Grace".
    const fs::path folder = fs::is_directory(path) ? path : set.parent_path();
    selvy::Song song = selvy::LibraryScanner::songFromFolder(folder, set, environment.userLibrary);
    // A set without a card is no fault; the song then keeps the values songFromFolder gave it.
    if (const std::optional<selvy::songcard::SongCard> card = selvy::songcard::readSongCard(set, environment)) {
        song.cardColor = card->storedColor;
        song.cardTags = card->tags();
        song.tagsInTitle = card->tagsInTitle();
    }
    return song;
}

// The name must match exactly, and the first match wins. The result is a reference into the card,
// so the caller has to keep the card alive while using it.
const selvy::songcard::NamedArrangement& namedArrangement(const selvy::songcard::SongCard& card, const std::string& name,
                                                          const fs::path& file, size_t index)
{
    for (const selvy::songcard::NamedArrangement& arrangement : card.arrangements)
        if (arrangement.name == name) return arrangement;
    // Stays empty when the card holds no arrangement, which picks the message that tells the user
    // to save one first.
    std::string known;
    for (const selvy::songcard::NamedArrangement& arrangement : card.arrangements)
        known += (known.empty() ? "" : ", ") + arrangement.name;
    throw SetlistFileError(file, index, "the song's card holds no arrangement named \"" + name + "\". " +
                                            (known.empty() ? std::string("Save one in the song's arrangement sheet first.")
                                                           : "Use one of: " + known + "."));
}

// The caller must know that the key is there: at() throws the JSON library's own error for a
// missing key, and that error would not name the item.
std::string textField(const Json& object, const char* key, const fs::path& file, size_t index)
{
    const Json& value = object.at(key);
    if (!value.is_string()) throw SetlistFileError(file, index, std::string("\"") + key + "\" must be a text.");
    return value.get<std::string>();
}

// Only "bars" is required. Each other key is checked and set when present; when absent, the
// section keeps what ArrangedSection::clickLoop gave it.
selvy::SetItem clickLoopItem(const Json& loop, const fs::path& file, size_t index)
{
    if (!loop.is_object())
        throw SetlistFileError(file, index, "\"clickLoop\" must be an object such as {\"name\": \"Pad\", \"bars\": 4, \"bpm\": 90, \"time\": \"6/8\"}.");
    // Unknown keys are refused rather than skipped, so a slip such as "bmp" is reported instead of
    // quietly giving a loop without the wanted tempo.
    for (const auto& [key, value] : loop.items())
        if (key != "name" && key != "bars" && key != "bpm" && key != "time" && key != "countIn" && key != "key")
            throw SetlistFileError(file, index, "a click loop takes \"name\", \"bars\", \"bpm\", \"time\", \"countIn\" and \"key\", not \"" + key + "\".");
    namespace Values = selvy::music::ClickLoopValues;
    // This test has to come before loop["bars"] is read, because the operator does not allow a
    // missing key on a const object.
    if (!loop.contains("bars")) throw SetlistFileError(file, index, "a click loop needs \"bars\", which " + Values::barsRule());
    const std::optional<int64_t> bars = selvy::JsonNumbers::wholeNumber(loop["bars"]);
    if (!bars) throw SetlistFileError(file, index, "a click loop's \"bars\" " + Values::barsRule());
    if (const auto problem = Values::barsProblem(*bars)) throw SetlistFileError(file, index, "a click loop's \"bars\" " + *problem);
    selvy::liveset::ArrangedSection section = selvy::liveset::ArrangedSection::clickLoop(*bars);
    if (loop.contains("name")) section.clickLoopName = textField(loop, "name", file, index);
    if (loop.contains("key")) section.clickLoopKey = textField(loop, "key", file, index);
    if (loop.contains("bpm")) {
        // Whole and fractional numbers both pass here, while the text "90" does not. The range is
        // checked next, before the value is stored.
        if (!loop["bpm"].is_number()) throw SetlistFileError(file, index, "a click loop's \"bpm\" " + Values::tempoRule());
        if (const auto problem = Values::tempoProblem(loop["bpm"].get<double>()))
            throw SetlistFileError(file, index, "a click loop's \"bpm\" " + *problem);
        section.clickLoopBPM = loop["bpm"].get<double>();
    }
    if (loop.contains("time")) {
        // The text "6/8" ends up as numerator 6 and denominator 8; a text that is no usable meter
        // gives nothing and is refused.
        const std::optional<selvy::TimeSignature> meter = Values::meter(textField(loop, "time", file, index));
        if (!meter) throw SetlistFileError(file, index, "a click loop's \"time\" " + Values::meterRule());
        section.clickLoopNumerator = meter->numerator;
        section.clickLoopDenominator = meter->denominator;
    }
    if (loop.contains("countIn")) {
        const Json& countIn = loop["countIn"];
        if (countIn.is_boolean()) {
            // true or false switches the count-in without touching its number of bars.
            section.clickLoopCountIn = countIn.get<bool>();
        } else if (const std::optional<int64_t> countInBars = selvy::JsonNumbers::wholeNumber(countIn); countInBars && *countInBars >= 0) {
            // 0 means no count-in, yet the bar count is still held at 1 or more: 0 gives false and
            // 1, 2 gives true and 2. A negative number fails the condition above and is refused
            // below.
            section.clickLoopCountIn = *countInBars > 0;
            section.clickLoopCountInBars = std::max<int64_t>(1, *countInBars);
        } else {
            throw SetlistFileError(file, index, "a click loop's \"countIn\" must be true, false or a number of bars.");
        }
    }
    // Each loop gets a fresh random id, so two entries with the same values remain two separate
    // items.
    return selvy::SetItem::clickLoopItem(section, selvy::Uuid::random());
}

/// The value as the merge plan's reader takes it (the set list is read keeping its key order).
nlohmann::json plainJson(const Json& value) { return nlohmann::json::parse(value.dump()); }

/// An item's value as the merge plan's reader `read` reads it (given where the value stands);
/// its refusal becomes the item's.
template <typename Read>
auto itemPlanValue(const fs::path& file, size_t index, const Read& read)
{
    // Stands in for the place the plan reader puts at the front of its messages. Its exact text
    // does not reach the user, but its length is used to cut it off again.
    const std::string where = "the item";
    try {
        return read(where);
    } catch (const selvy::ALSMerger::PlanFileError& error) {
        // The reader's message is expected to start with where and ": ". For "the item" that is 8
        // + 2 = 10 characters, which are dropped so that SetlistFileError can put "Item 3 of ..."
        // in their place. Other kinds of exception pass through unchanged.
        throw SetlistFileError(file, index, std::string(error.what()).substr(where.size() + std::string_view(": ").size()));
    }
}

/// The item's own "transition"; the default one-bar gap when it has none.
selvy::SongTransition itemTransition(const Json& entry, const fs::path& file, size_t index)
{
    if (!entry.contains("transition")) return selvy::SongTransition::defaultGap();
    return itemPlanValue(file, index, [&](const std::string& where) { return selvy::ALSMerger::planTransition(plainJson(entry["transition"]), where); });
}

// Besides returning the item, this stores the entry's template map in options, under the path of
// the song's set. The caller must therefore pass the options the build will use. When two entries
// name the same set and both bring a map, the later map replaces the earlier one.
selvy::SetItem songItem(const Json& entry, const fs::path& library, const fs::path& file, size_t index,
                        const selvy::Environment& environment, selvy::MergeOptions& options)
{
    for (const auto& [key, value] : entry.items())
        if (key != "song" && key != "arrangement" && key != "transpose" && key != "titleOverride" && key != "transition" && key != "templateMap")
            throw SetlistFileError(file, index, "a song item takes \"song\", \"arrangement\", \"transpose\", \"titleOverride\", \"transition\" "
                                                "and \"templateMap\", not \"" + key + "\".");
    const fs::path given = textField(entry, "song", file, index);
    // Without this check an empty text would be joined to the library path and stand for the
    // library folder itself.
    if (given.empty()) throw SetlistFileError(file, index, "\"song\" is empty. Give the song's folder or set.");
    // With the library at "/music", the song "Hymns/Grace" becomes "/music/Hymns/Grace"; an
    // absolute path is used as it is.
    const fs::path path = given.is_absolute() ? given : library / given;
    const fs::path set = songSetOf(path, file, index);
    selvy::SetItem item(songOf(path, set, environment), 0, itemTransition(entry, file, index), "", {}, false, std::nullopt);
    // The builder looks a song's template map up by the path of its own set.
    if (entry.contains("templateMap"))
        options.templateSongMaps[set.string()] = itemPlanValue(file, index, [&](const std::string& where) {
            return selvy::ALSMerger::planTemplateMap(plainJson(entry["templateMap"]), where, "templateMap");
        });
    if (entry.contains("transpose")) {
        // Both ends of the range are allowed, and 48 semitones are four octaves. A value that is
        // no whole number gives nothing and gets the same message.
        const std::optional<int64_t> transpose = selvy::JsonNumbers::wholeNumber(entry["transpose"]);
        if (!transpose || *transpose < -48 || *transpose > 48)
            throw SetlistFileError(file, index, "\"transpose\" must be a whole number of semitones from -48 to 48.");
        item.transpose = *transpose;
    }
    if (entry.contains("titleOverride")) item.titleOverride = textField(entry, "titleOverride", file, index);
    if (entry.contains("arrangement")) {
        const std::string name = textField(entry, "arrangement", file, index);
        // Asked before the card is read, so the user is told to build the song first instead of
        // getting a message about a missing arrangement.
        if (selvy::MultiTracksDetector::isMultiTracksSet(set))
            throw SetlistFileError(file, index, "\"" + path.string() + "\" is a MultiTracks download, whose card holds no arrangements. "
                                                "Build the song into the library and name its folder instead.");
        // Declared outside the try block because namedArrangement returns a reference into it,
        // which is used until the sections have been copied into the item.
        selvy::songcard::SongCard card;
        try {
            card = selvy::arrange::readArrangeableCard(set, environment);
        } catch (const std::exception& error) {
            // Wrapped again so that the reader's reason comes with the number of the item it
            // belongs to.
            throw SetlistFileError(file, index, std::string(error.what()));
        }
        const selvy::songcard::NamedArrangement& arrangement = namedArrangement(card, name, file, index);
        // An arrangement without sections is refused here; otherwise the item would carry an
        // arrangement's name with nothing to play.
        if (arrangement.sections.empty())
            throw SetlistFileError(file, index, "the arrangement \"" + name + "\" has no sections. Add sections to it or leave \"arrangement\" out.");
        item.arrangement = arrangement.name;
        item.sections = arrangement.sections;
        item.viaAbleSet = arrangement.viaAbleSet;
    }
    return item;
}

/// A set-list file: its items, and the merge plan's keys it holds beside them.
struct SetlistFile {
    std::vector<selvy::SetItem> items;
    // Its options are filled from two sides: by the keys beside "items" and by the template maps
    // of single songs.
    selvy::ALSMerger::MergePlan plan;
};

// The first faulty entry ends the reading with an exception, so a caller gets either the complete
// list, in file order, or nothing.
SetlistFile readSetlist(const fs::path& file, const fs::path& library, const selvy::Environment& environment, const selvy::UserDefaults& settings)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("The set list \"" + file.string() + "\" cannot be read. Check the path.");
    std::ostringstream text;
    text << in.rdbuf();
    // Parsing with exceptions turned off gives a discarded value for broken JSON. One message can
    // then cover all the wrong forms: no JSON, no object, no "items", or "items" that is not a
    // list.
    const Json json = Json::parse(text.str(), nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains("items") || !json["items"].is_array())
        throw std::runtime_error("The set list \"" + file.string() +
                                 "\" is not of the form {\"items\": [...]}. Write each song as {\"song\": PATH} and each click loop as "
                                 "{\"clickLoop\": {...}}.");
    SetlistFile read;
    // The app's settings go in first and readPlanOptions works on the same plan afterwards, so
    // what it takes from the file has the last word.
    read.plan.options.tagsInTitles = selvy::SetTitles::tagsInTitles(settings);
    read.plan.options.laneMatchesTitle = selvy::SetTitles::laneMatchesTitle(settings);
    selvy::ALSMerger::readPlanOptions(plainJson(json), read.plan, file.filename().string(), {"items"}, file.parent_path());
    std::vector<selvy::SetItem>& items = read.items;
    const Json& entries = json["items"];
    // Refused before any song is looked at: each item is a song set to read and merge.
    if (entries.size() > selvy::Limits::maxSetlistItems) throw selvy::ALSMerger::MergeSizeError(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const Json& entry = entries[i];
        // The two tests are equal when an entry has both keys or neither, so this one comparison
        // refuses both cases and leaves exactly one kind of item.
        if (!entry.is_object() || entry.contains("song") == entry.contains("clickLoop"))
            throw SetlistFileError(file, i, "each item is either {\"song\": PATH} or {\"clickLoop\": {...}}.");
        if (entry.contains("clickLoop")) {
            for (const auto& [key, value] : entry.items())
                if (key != "clickLoop" && key != "transition" && key != "titleOverride")
                    throw SetlistFileError(file, i, "a click-loop item takes \"clickLoop\", \"transition\" and \"titleOverride\", not \"" + key + "\".");
            selvy::SetItem loop = clickLoopItem(entry["clickLoop"], file, i);
            // "transition" and "titleOverride" stand beside "clickLoop" in the entry, not inside
            // it, so they are added here; clickLoopItem sees just the inner object.
            loop.transition = itemTransition(entry, file, i);
            if (entry.contains("titleOverride")) loop.titleOverride = textField(entry, "titleOverride", file, i);
            items.push_back(std::move(loop));
        } else {
            // The plan's own options are passed, so the template maps of all songs collect in the
            // one object that goes to the build.
            items.push_back(songItem(entry, library, file, i, environment, read.plan.options));
        }
    }
    return read;
}

/// While a build runs, SIGINT, SIGTERM and SIGHUP cancel it instead of killing the process, so
/// the build takes back what it made (its work folder first of all) the way a failure does. A
/// build that does not reach its next step soon after has its work folder removed here and
/// the process ends at once.
class InterruptWatch {
public:
    // The token must be the one the build watches, since cancelling it is how a signal reaches the
    // build.
    explicit InterruptWatch(selvy::CancelToken token) : m_token(std::move(token))
    {
        sigemptyset(&m_signals);
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&m_signals, signal);
        // Blocked before any other thread starts, so every thread of the build inherits the
        // mask and the signals come only to the watcher.
        pthread_sigmask(SIG_BLOCK, &m_signals, &m_previous);
        // Started last, when the mask is in place and every member the thread reads has been
        // initialised.
        m_thread = std::thread([this] { watch(); });
    }
    ~InterruptWatch()
    {
        // The flag has to be set before the join, or the watcher would never leave its loop. An
        // idle watcher notices it within about a tenth of a second. The old signal mask comes back
        // only after the thread has ended.
        m_done = true;
        m_thread.join();
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    // The running thread holds a pointer to this object, so a copy could not take over its work.
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    /// The folder to remove when the build does not stop in time; none: nothing is removed.
    void setWorkFolder(const fs::path& folder)
    {
        // The watcher reads the path from its own thread, so both sides take the same lock.
        const std::lock_guard lock(m_mutex);
        m_workFolder = folder;
    }

    /// The signal that cancelled the build; 0 when none came.
    int signal() const { return m_signal; }

private:
    void watch()
    {
        // 100,000,000 nanoseconds are a tenth of a second. The wait must time out, because
        // otherwise the watcher would sleep on after m_done is set and the destructor's join would
        // hang.
        const timespec tick{0, 100'000'000};
        while (!m_done) {
            const int got = sigtimedwait(&m_signals, nullptr, &tick);
            // A timeout gives -1, which just leads to another look at m_done.
            if (got <= 0) continue;
            // Stored before the token is cancelled: once the build throws Cancelled, the command
            // asks signal() for the reason, and a 0 there would make it throw the exception on as
            // if no signal had come.
            m_signal = got;
            m_token.cancel();
            // Gives the build 30 waits of 100 ms, about three seconds, to stop by itself. m_done
            // turns true when the command leaves and destroys the watch, which ends the wait
            // early.
            for (int wait = 0; wait < 30 && !m_done; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // The command got out in time and does its own cleaning up and reporting, so nothing
            // is left to do here.
            if (m_done) return;
            const std::lock_guard lock(m_mutex);
            // Errors are ignored because the process ends anyway. At most five attempts are made,
            // and none at all when no folder was set, so a folder given with --work is left in
            // place.
            std::error_code ignored;
            // The build may still be adding a file while the folder goes: try again.
            for (int attempt = 0; attempt < 5 && !m_workFolder.empty() && fs::exists(m_workFolder, ignored); ++attempt)
                fs::remove_all(m_workFolder, ignored);
            std::cerr << "Interrupted; the set list was not built." << std::endl;
            // _Exit ends the process without running destructors, as the build may still be busy
            // on another thread; the folder therefore has to be removed before this. The exit code
            // follows the shell's custom: SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143.
            std::_Exit(128 + got);
        }
    }

    selvy::CancelToken m_token;
    std::mutex m_mutex;
    fs::path m_workFolder;
    sigset_t m_signals{};
    sigset_t m_previous{};
    // Both flags are atomic because the command's thread and the watcher use them without the
    // lock.
    std::atomic<bool> m_done{false};
    std::atomic<int> m_signal{0};
    std::thread m_thread;
};

/// Prints each step of the build on stderr.
class StepPrinter : public selvy::ProgressSink {
public:
    // The progress fraction is dropped, and endl flushes so that each step shows as soon as it is
    // reported.
    void report(double, std::string_view step) override { std::cerr << step << std::endl; }
};

}  // namespace

// Returns 0 after a finished build and 128 plus the signal's number after an interrupted one.
// Faults in the arguments, the set list or the build leave as exceptions.
int setlistBuildCommand(const Arguments& args)
{
    const SetlistArguments arguments = parseSetlistArguments(args);
    const Host host(arguments.userLibrary);
    const selvy::Environment& environment = host.environment();

    selvy::Progress progress;
    // The watch starts before the work folder exists: a signal before it kills a process that
    // has made nothing yet.
    InterruptWatch watch(progress.cancel);
    // Declared after watch and so destroyed before it, which keeps signals blocked while the
    // folder object is taken down.
    std::optional<selvy::TemporaryFolder> ownFolder;
    // With --work the watch is told of no folder, so it never removes one that belongs to the
    // user.
    if (!arguments.work) {
        // Made here rather than by the build so that the watch knows which folder is this run's.
        ownFolder.emplace(SetlistBuilder::kWorkFolderPrefix);
        watch.setWorkFolder(ownFolder->path());
    }

    SetlistBuilder::Request request;
    // The host's settings supply the title options the file may leave out. The parts of the result
    // are moved into the request below, so file is not to be read after that.
    SetlistFile file = readSetlist(arguments.setlist, arguments.library, environment, host.settings());
    request.items = std::move(file.items);
    request.options = std::move(file.plan.options);
    request.returnNames = std::move(file.plan.returnNames);
    request.returnPlan = std::move(file.plan.returnPlan);
    request.output = arguments.out;
    // Exactly one of the two is set at this point: ownFolder was filled only when --work was
    // missing.
    request.workFolder = arguments.work ? arguments.work : std::optional<fs::path>(ownFolder->path());
    request.liveVersion = arguments.version;
    // Comes after the options were moved in, so a template given on the command line replaces one
    // named in the set-list file.
    if (arguments.templateSet) request.options.setTemplate = arguments.templateSet;

    // progress holds just a pointer to the printer, so the printer has to live until the build
    // returns.
    StepPrinter printer;
    progress.sink = &printer;
    // Optional so that the report can be filled inside the try block and still be used after it.
    std::optional<SetlistBuilder::Report> built;
    try {
        built = SetlistBuilder::build(request, environment, progress);
    } catch (const selvy::Cancelled&) {
        // A cancellation without a signal is not this command's to explain and is passed on to the
        // caller.
        if (watch.signal() == 0) throw;
        // The folder goes before the message is printed, so by the time the user reads it the
        // clean-up has been done.
        ownFolder.reset();
        std::cerr << "Interrupted; the set list was not built." << std::endl;
        return 128 + watch.signal();
    }
    const SetlistBuilder::Report& report = *built;
    // "workFolder" is null when the command made its own, because that folder lasts no longer than
    // this run and its path would be of no use afterwards.
    const Json json{{"output", request.output.string()},
                    {"workFolder", arguments.work ? Json(report.workFolder.string()) : Json()},
                    {"converted", report.converted},
                    {"direct", report.direct},
                    {"arranged", report.arranged},
                    {"arrangementWarnings", report.arrangementWarnings}};
    printJson(json);
    return 0;
}

}  // namespace kestrova::cli
