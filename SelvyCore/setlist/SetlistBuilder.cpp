#include "setlist/SetlistBuilder.h"

#include "arrange/AbleSetArrangement.h"
#include "arrange/Planner.h"
#include "arrange/Renderer.h"
#include "foundation/Environment.h"
#include "foundation/FileKind.h"
#include "foundation/FileNames.h"
#include "foundation/Limits.h"
#include "foundation/PathName.h"
#include "foundation/Progress.h"
#include "foundation/TemporaryFolder.h"
#include "foundation/Text.h"
#include "importer/MultiTracksImporter.h"
#include "importer/SetTemplates.h"
#include "library/AddOns.h"
#include "library/MergeServices.h"
#include "library/SetTitles.h"
#include "liveset/ALSDocument.h"
#include "merger/ALSMergerPipeline.h"
#include "music/ClickLoopValues.h"
#include "settools/ClickOnlyLender.h"

#include <cmath>
#include <set>
#include <system_error>
#include <utility>

namespace selvy::setlist::SetlistBuilder {

namespace {

namespace fs = std::filesystem;

/// The folder of this build's intermediate sets: the one asked for (created with its parents), or
/// a new private one in the temporary directory, held by `own` and removed with it.
fs::path prepareWorkFolder(const std::optional<fs::path>& asked, std::optional<TemporaryFolder>& own)
{
    if (asked) {
        fs::create_directories(*asked);
        return *asked;
    }
    own.emplace(kWorkFolderPrefix);
    return own->path();
}

/// The names this build has given out in its work folder, so that two items never share one: a
/// later file of the same name would replace the earlier before the merge reads it.
class WorkNames {
public:
    explicit WorkNames(fs::path folder) : m_folder(std::move(folder)) {}

    /// A path in the work folder named `base` + `suffix`, numbered " (2)", " (3)", … after `base`
    /// when an earlier item of this build took that name (letter case aside).
    fs::path claim(const std::string& base, const std::string& suffix, const std::string& fallback)
    {
        std::string name = workFileName(base, suffix, fallback);
        // The number goes with the suffix, which shortening keeps: on a base long enough to be
        // shortened, a number added to the base would be cut off again and never tell names apart.
        for (int n = 2; !m_taken.insert(Text::lower(name)).second; ++n)
            name = workFileName(base, " (" + std::to_string(n) + ")" + suffix, fallback);
        return m_folder / name;
    }

    const fs::path& folder() const { return m_folder; }

private:
    fs::path m_folder;
    std::set<std::string> m_taken;
};

/// The text a warning quotes for a failure.
std::string printedText(const std::exception& error)
{
    if (const auto* file = dynamic_cast<const fs::filesystem_error*>(&error)) return fileSystemSentence(*file);
    return error.what();
}

bool isBlank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

/// Counts the steps of a build so that progress never goes back.
class Steps {
public:
    Steps(const Progress& progress, size_t total) : m_progress(progress), m_total(static_cast<double>(total)) {}
    void next(const std::string& what)
    {
        m_progress.step(m_done / m_total, what);
        m_done += 1;
    }

private:
    const Progress& m_progress;
    double m_total;
    double m_done = 0;
};

/// A click loop's position among the prepared songs and its item.
struct PendingLoop {
    size_t position = 0;
    const SetItem* item = nullptr;
};

/// Refuses a click loop whose values no set can play. A tempo or meter part of 0 or below
/// stands for "none given" (lent as 120 BPM and 4/4) and passes.
void checkClickLoop(const liveset::ArrangedSection& loop, size_t index)
{
    namespace Values = music::ClickLoopValues;
    if (const auto problem = Values::barsProblem(loop.clickLoopBars)) throw ItemError(index, "the click loop's bars " + *problem);
    if (loop.clickLoopBPM > 0 || std::isnan(loop.clickLoopBPM))
        if (const auto problem = Values::tempoProblem(loop.clickLoopBPM)) throw ItemError(index, "the click loop's tempo " + *problem);
    if (loop.clickLoopNumerator >= 1 && loop.clickLoopDenominator >= 1 && !Values::isPlayableMeter(loop.clickLoopNumerator, loop.clickLoopDenominator))
        throw ItemError(index, "the click loop's meter " + Values::meterRule());
}

}  // namespace

ItemError::ItemError(size_t index, const std::string& problem)
    : std::runtime_error("Item " + std::to_string(index + 1) + " of the set list: " + problem)
{
}

OutputError::OutputError(const fs::path& songSet)
    : std::runtime_error("The set list would be written over the song's own set \"" + songSet.string() +
                         "\". Choose another output file for the set list.")
{
}

std::string workFileName(const std::string& base, const std::string& suffix, const std::string& fallback)
{
    std::string name = base;
    if (PathName::problem(name + suffix)) {
        std::u32string points = Text::codePoints(base);
        for (char32_t& c : points)
            if (c == U'/' || c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) c = U'_';
        // A component is at most 255 bytes: shorten the base, never the suffix that tells the
        // files of one item apart.
        name = Text::fromCodePoints(points);
        while (!points.empty() && name.size() + suffix.size() > 255) {
            points.pop_back();
            name = Text::fromCodePoints(points);
        }
        if (name.empty() || name == "." || name == ".." || PathName::problem(name + suffix)) name = fallback;
    }
    return name + suffix;
}

Report build(const Request& request, const Environment& environment, const Progress& progress)
{
    if (request.items.size() > Limits::maxSetlistItems) throw ALSMerger::MergeSizeError(request.items.size());
    for (size_t i = 0; i < request.items.size(); ++i)
        if (const SetItem& item = request.items[i]; item.isClickLoop()) checkClickLoop(*item.clickLoop, i);
    for (const SetItem& item : request.items)
        if (!item.isClickLoop() && FileNames::sameFile(item.song.id, request.output)) throw OutputError(item.song.id);

    const bool live12 = request.liveVersion == LiveVersion::live12;
    const fs::path skeleton = request.skeleton.value_or(MultiTracksImporter::skeletonURL(live12));
    // Declared before everything that writes into it, so it goes last, also when the build throws.
    std::optional<TemporaryFolder> ownFolder;
    WorkNames names(prepareWorkFolder(request.workFolder, ownFolder));
    const MergeOptions& options = request.options;
    const bool ableSetOn = AddOns::ableSetEnabled(environment.settings());

    Report report;
    if (!ownFolder) report.workFolder = names.folder();
    std::vector<ALSMerger::SongSpec> specs;
    std::vector<PendingLoop> clickLoops;
    std::vector<std::string> songWarnings;
    Steps steps(progress, request.items.size() + 2);

    for (const SetItem& item : request.items) {
        if (item.isClickLoop()) {
            clickLoops.push_back({specs.size(), &item});
            continue;
        }
        const Song& song = item.song;
        steps.next("Preparing " + song.title);
        fs::path source = song.id;
        if (MultiTracksDetector::isMultiTracksSet(song.id)) {
            MultiTracksImporter::BuildParameters parameters;
            parameters.downloadSet = song.id;
            parameters.skeleton = skeleton;
            parameters.outputFolder = names.claim(song.title, "", "Song");
            parameters.stemsFolder = std::string(MultiTracksDetector::kStemsFolderName);
            parameters.copySamples = false;
            source = MultiTracksImporter::build(parameters).alsURL;
            report.converted.push_back(song.title);
        } else {
            report.direct.push_back(song.title);
        }

        if (!item.sections.empty()) {
            const std::string name = item.arrangement.empty() ? std::string("custom") : item.arrangement;
            const bool viaAbleSet = item.viaAbleSet && ableSetOn;
            const std::vector<liveset::ArrangedSection> sections =
                viaAbleSet ? item.sections : arrange::AbleSetArrangement::clearLoopCounts(item.sections);
            const fs::path target = names.claim(song.title + " [" + name + "]", ".als", "Song");
            try {
                // One read of the song's set serves both the plan and the render.
                ALSDocument document = ALSDocument::load(source);
                const arrange::Plan plan = arrange::makePlan(document.root(), source, name, sections, viaAbleSet, environment);
                arrange::writeRendered(document, source, target, plan);
                source = target;
                bool skips = false;
                for (const arrange::PlacedSection& placed : plan.placed) skips = skips || placed.flags.skip;
                report.arranged.push_back(song.title + " (" + name + (skips ? ", skips via AbleSet)" : ")"));
                for (const std::string& warning : plan.warnings) songWarnings.push_back(song.title + ": " + warning);
            } catch (const Cancelled&) {
                throw;
            } catch (const std::exception& error) {
                songWarnings.push_back(song.title + ": could not render \"" + name + "\" (" + printedText(error) + "); merged as built");
            }
        }

        // A song without a key still opens with a title locator ("Title {Key: }", as a build
        // names one): the titles are written onto title locators only, and a song without one
        // would lend its title-lane clips to the song before it.
        ALSMerger::SongSpec spec(source, item.transpose, options.tagsInTitles && song.tagsInTitle ? song.setTitle() : song.titleWithAttributes(),
                                 song.keyDisplay(item.transpose).value_or(""), item.transition);
        if (const auto map = options.templateSongMaps.find(song.id.string()); map != options.templateSongMaps.end())
            spec.templateMap = map->second;
        specs.push_back(std::move(spec));
    }

    const bool clickOnly = specs.empty() && !clickLoops.empty();
    std::optional<fs::path> templateSet = options.setTemplate;
    if (clickOnly && !templateSet) templateSet = SetTemplate::defaultTemplateURL(live12);

    // Taken from the last to the first, each inserted at the place it was recorded with: every
    // loop lands where it stood among the songs, and loops in a row keep their order.
    std::vector<std::string> loopWarnings;
    for (auto entry = clickLoops.rbegin(); entry != clickLoops.rend(); ++entry) {
        const liveset::ArrangedSection& loop = *entry->item->clickLoop;
        const std::string name = loop.safeClickLoopName();
        const std::string position = std::to_string(entry->position);
        steps.next("Rendering the click loop " + name);
        fs::path donor;
        if (clickOnly) {
            ClickOnlyLender::LendOptions lend;
            const bool metered = loop.clickLoopNumerator >= 1 && loop.clickLoopDenominator >= 1;
            lend.numerator = metered ? loop.clickLoopNumerator : 4;
            lend.denominator = metered ? loop.clickLoopDenominator : 4;
            lend.bars = 4;
            lend.liveVersion = request.liveVersion;
            lend.bpm = loop.clickLoopBPM > 0 ? loop.clickLoopBPM : 120;
            donor = names.claim(name + " [click only " + position + "]", ".als", "LOOP");
            ClickOnlyLender::lend(lend, donor);
        } else {
            donor = specs[entry->position >= 1 ? entry->position - 1 : 0].url;
        }
        const fs::path target = names.claim(name + " [click loop " + position + "]", ".als", "LOOP");
        try {
            const arrange::Plan plan = arrange::renderSingleSection(donor, target, loop, name);
            ALSMerger::SongSpec spec(target, 0, name, std::nullopt, entry->item->transition);
            spec.isClickLoop = true;
            specs.insert(specs.begin() + static_cast<std::ptrdiff_t>(entry->position), std::move(spec));
            report.arranged.push_back(name + " (click loop)");
            for (const std::string& warning : plan.warnings) loopWarnings.push_back(name + ": " + warning);
        } catch (const Cancelled&) {
            throw;
        } catch (const std::exception& error) {
            loopWarnings.push_back(name + ": could not build the click loop (" + printedText(error) + "); left out");
        }
    }
    report.arrangementWarnings = std::move(songWarnings);
    report.arrangementWarnings.insert(report.arrangementWarnings.end(), loopWarnings.begin(), loopWarnings.end());

    SetTitles::WriteTitlesOptions titles;
    titles.fields = SongTitleFields::current(environment.settings());
    titles.tagsInTitles = options.tagsInTitles;
    titles.laneMatchesTitle = options.laneMatchesTitle;
    size_t index = 0;
    for (const SetItem& item : request.items) {
        if (item.isClickLoop()) continue;
        const Song& song = item.song;
        titles.songs.push_back({song.setTitle(), song.artist, song.keyDisplay(item.transpose)});
        if (!song.tagsInTitle) titles.untaggedSongs.insert(index);
        if (song.cardColor) titles.colors[index] = *song.cardColor;
        ++index;
    }

    steps.next("Merging the set");
    ALSMerger::MergeRequest merge;
    merge.songs = std::move(specs);
    merge.output = request.output;
    merge.version = request.liveVersion;
    merge.returnNames = request.returnNames;
    merge.returnPlan = request.returnPlan;
    merge.templateSet = templateSet;
    merge.options = options;
    ALSMerger::MergeHooks hooks = library::mergeHooks(environment.userLibrary);
    // The titles go into the merged document before its one write: reading the whole set back
    // and writing it again only for its locator names would cost a good part of the merge again.
    hooks.writeTitles = [&titles](pugi::xml_node root) { SetTitles::writeTitles(root, titles); };
    ALSMerger::merge(merge, hooks);

    steps.next("Writing the title overrides");
    bool overridden = false;
    for (const SetItem& item : request.items) overridden = overridden || !isBlank(item.titleOverride);
    if (overridden) SetTitles::applyToSetFile(request.output, request.items);

    progress.finish("Set list built");
    return report;
}

}  // namespace selvy::setlist::SetlistBuilder
