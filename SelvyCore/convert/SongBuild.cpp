#include "convert/SongBuild.h"

#include "cards/SongCardRebuild.h"
#include "foundation/FileNames.h"
#include "foundation/FolderListing.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "importer/MultiTracksDetector.h"
#include "importer/MultiTracksImporter.h"
#include "library/LibraryConverter.h"
#include "library/SongLayout.h"
#include "liveset/TempoMap.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "packs/StockPacks.h"
#include "songbuild/BuildChecks.h"
#include "songbuild/BuildGuideAnalysis.h"
#include "songbuild/DownloadBuild.h"
#include "songbuild/FolderBuild.h"
#include "songbuild/PlaceholderPlacement.h"
#include "songcard/SongCardFile.h"
#include "sources/KeptSets.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

namespace selvy::convert {


namespace {

/// True when the folder holds an audio file a stem-folder build places.
bool holdsStems(const fs::path& folder)
{
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string extension = Text::lower(it->path().extension().string());
        if (!extension.empty()) extension.erase(0, 1);
        if (!it->path().filename().string().starts_with(".") && songbuild::stemFolderExtensions().count(extension)) return true;
    }
    return false;
}

/// The folder's name without a trailing separator.
std::string folderTitle(const fs::path& folder)
{
    return FileNames::standardizedFolder(fs::absolute(folder)).filename().string();
}

/// The folder's visible sets, by name.
std::vector<fs::path> setsIn(const fs::path& folder)
{
    return FolderListing::paths(folder, {.extensions = {"als"}, .order = FolderListing::Order::codePoint});
}

void tell(const SongRequest& request, const std::string& sentence)
{
    if (request.notice) request.notice(sentence);
}

/// The guide-stem analysis a build runs by default: listening with the stock guide family's
/// recordings (and, with speech, transcribing). Without that family the build goes on
/// unanalysed, or with speech recognition alone, and says so.
songbuild::GuideStemAnalyzer stockGuideAnalyzer(const SongRequest& request, const fs::path& userLibrary,
                                                std::shared_ptr<const cues::GuideFingerprints> fingerprints)
{
    const std::optional<GuidePackIndex> pack = GuidePackIndex::build(GuidePack::guideSamplesFolderURL(userLibrary));
    std::vector<GuidePack::NamedFile> library;
    if (pack) library = pack->cueList(GuidePack::stockFamily);
    if (library.empty()) {
        tell(request, "The guide family \"" + std::string(GuidePack::stockFamily) + "\" is not installed; guide stems are " +
                          (request.speechRecognition ? "analysed by speech recognition alone." : "not analysed."));
        if (!request.speechRecognition) return {};
    }
    return songbuild::guideStemAnalyzer(std::move(library), std::move(fingerprints));
}

/// Work on a download's guide stem started before the build asked for it.
struct EarlyGuidePreparation {
    std::filesystem::path stem{};
    std::vector<std::future<void>> work{};  ///< moved out, in place, when the build takes it over
};

/// What a build starts before it has recognised its source.
struct EarlyWork {
    std::shared_ptr<songbuild::StartedTemplate> templateLoad;
    std::shared_ptr<EarlyGuidePreparation> guide;
    songbuild::GuideStemPreparer preparer;  ///< hands the build the early work on that stem
};

/// The track template the request builds from: the one chosen, else the built-in one.
fs::path templateOf(const SongRequest& request)
{
    return request.choices && request.choices->templateSet ? *request.choices->templateSet : MultiTracksImporter::tracksTemplateURL();
}

/// Reading the track template and decoding the guide stem each take longer than recognising
/// the source, and need nothing it decides, so both start first. The guide stem is the one a
/// download build of the folder would listen to, when its choices leave the analysis on.
EarlyWork startEarlyWork(const SongRequest& request, const Executor* executor,
                         std::shared_ptr<const cues::GuideFingerprints> fingerprints, const CancelToken& cancel)
{
    const Executor& background = executorOrInline(executor);
    EarlyWork early{.templateLoad = std::make_shared<songbuild::StartedTemplate>(),
                    .guide = std::make_shared<EarlyGuidePreparation>(),
                    .preparer = songbuild::guideStemPreparer(std::move(fingerprints))};
    try {
        early.templateLoad->file = templateOf(request);
        early.templateLoad->load = songbuild::startTemplateLoad(early.templateLoad->file, background, request.templates);
    } catch (const std::exception&) {
        // The build meets the missing template again where it always did.
    }
    std::error_code error;
    const fs::path folder = fs::is_regular_file(request.source, error) ? request.source.parent_path() : request.source;
    // The guide stem is listened to when the build writes the guide and has no cues given.
    const bool guideAnalysed = !request.choices || (request.choices->settings.controls.guide && request.choices->download.guideCues.empty());
    if (guideAnalysed)
        if (const std::optional<fs::path> stem = songbuild::downloadGuideStem(folder / "MultiTracks")) {
            early.guide->stem = *stem;
            early.guide->work = early.preparer(*stem, background, cancel);
        }
    early.preparer = [prepare = early.preparer, guide = early.guide](const fs::path& stem, const Executor& executorToUse,
                                                                     const CancelToken& buildCancel) {
        if (stem != guide->stem || guide->work.empty() || !guide->work.front().valid()) return prepare(stem, executorToUse, buildCancel);
        std::vector<std::future<void>> taken;
        for (std::future<void>& work : guide->work) taken.push_back(std::move(work));
        return taken;
    };
    return early;
}

void applyChoices(const SongRequest& request, LibraryConverter::Meta& meta)
{
    if (request.title) meta.title = *request.title;
    if (request.artist) meta.artist = *request.artist;
    if (request.key) meta.key = *request.key;
    if (request.bpm) meta.bpm = *request.bpm;
    if (request.timeSig) meta.timeSig = *request.timeSig;
    // A title or artist given for the song is what it reads back with: one its folder's name
    // would give back otherwise is refused before anything is made, naming what to write
    // instead. A title taken from a folder of stems alone is read as that folder's name reads.
    if (request.title || request.artist)
        if (std::vector<std::string> problems = LibraryConverter::readBackProblems(meta); !problems.empty())
            throw songbuild::NamingError(std::move(problems.front()));
    // A tempo asked for is one the song plays: 0 or below is refused here, where the build's
    // own check would read it as a tempo left to the source and build at another.
    if (request.bpm)
        if (std::optional<std::string> problem = songbuild::chosenNamingProblem(meta)) throw songbuild::NamingError(std::move(*problem));
}

}  // namespace

SongSource SongSource::recognise(const fs::path& source, sources::KeptSets* kept)
{
    std::error_code error;
    if (fs::is_regular_file(source, error)) return SongSource(source.parent_path(), kept ? kept->take(source) : OpenSet::open(source));
    if (!fs::is_directory(source, error)) throw SourceError(source);
    for (const fs::path& set : setsIn(source)) {
        std::optional<OpenSet> open;
        try {
            open.emplace(OpenSet::open(set));
        } catch (const std::exception&) {
            // A set named as a download's that cannot be read is a damaged download: its error
            // names the file. Any other unreadable set is not the download's.
            if (MultiTracksDetector::isMultiTracksSet(set)) throw;
            continue;
        }
        if (MultiTracksDetector::isMultiTracksSet(open->view())) return SongSource(source, std::move(open));
    }
    if (!holdsStems(source)) throw SourceError(source);
    return SongSource(source, std::nullopt);
}

BuiltSong buildSong(const SongRequest& request, const Environment& environment, const Progress& progress)
{
    // The guide stem is listened to twice: for its cues while the set is built, and to
    // confirm the cues of the set written; the second time finds the first's analysis.
    const auto fingerprints = std::make_shared<const cues::GuideFingerprints>();
    const EarlyWork early = startEarlyWork(request, environment.executor, fingerprints, progress.cancel);
    songbuild::BackgroundWorkWait waitForEarlyWork;  // what the build did not take over
    waitForEarlyWork.add(early.templateLoad->load);
    for (const std::future<void>& work : early.guide->work) waitForEarlyWork.add(work);

    const SongSource source = SongSource::recognise(request.source, request.keptSets.get());

    // The song's card is read from the set being saved, still in memory, while it is written,
    // with what only the build knows: where the song came from and when.
    cards::CardInputs card;
    if (request.choices) static_cast<cards::CardChoices&>(card) = request.choices->card;
    card.source = folderTitle(source.folder());
    card.sourceSig = songcard::sourceSignature(source.folder());
    card.guideFingerprints = fingerprints;
    bool cardMade = false;
    std::optional<songcard::SongCard> madeCard;
    std::vector<packs::MissingSample> missingSamples;
    const auto makeCard = [&](const SetView& set) {
        card.updated = songcard::cardTimestamp(std::chrono::system_clock::now());
        cardMade = true;
        madeCard = cards::songCardFromSet(set, card, environment);
        missingSamples = packs::missingSamples(set.root(), set.file().parent_path());
    };

    const songbuild::BuildServices services{.userLibrary = environment.userLibrary,
                                      .defaults = environment.defaults,
                                      .analyzeGuideStem = source.downloadSet() ? stockGuideAnalyzer(request, environment.userLibrary, fingerprints)
                                                                               : songbuild::GuideStemAnalyzer{},
                                      .executor = environment.executor,
                                      .progress = progress,
                                      .templates = request.templates,
                                      .startedTemplate = early.templateLoad,
                                      .prepareGuideStem = early.preparer,
                                      .besideWrite = makeCard};
    songbuild::SongSettings settings;
    if (request.choices) static_cast<songbuild::SongChoices&>(settings) = request.choices->settings;
    settings.templateSet = templateOf(request);
    settings.libraryFolder = request.libraryFolder;
    // A folder of stems says nothing of its tempo: it plays at the tempo a new song starts with,
    // and its folder is named after that tempo too.
    settings.meta = source.downloadSet()
                        ? LibraryConverter::inspect(source.downloadSet()->view())
                        : LibraryConverter::Meta{.title = folderTitle(source.folder()), .bpm = TempoMap::fallbackBPM, .timeSig = "4/4"};
    if (!request.lyricLanes.empty()) {
        settings.lyricLanes = request.lyricLanes;
        settings.controls.lyrics = true;
    }
    if (request.ableSetTemplate) settings.ableSetTemplate = request.ableSetTemplate;
    if (source.downloadSet() && settings.meta.title.empty()) settings.meta.title = folderTitle(source.folder());
    applyChoices(request, settings.meta);

    std::optional<OpenSet> built;
    if (const OpenSet* download = source.downloadSet()) {
        songbuild::DownloadBuild job;
        if (request.choices) static_cast<songbuild::DownloadCues&>(job) = request.choices->download;
        job.downloadSet = download->file();
        job.settings = settings;
        job.speechRecognition = request.speechRecognition;
        built.emplace(songbuild::buildFromMultiTracks(job, download->view(), services));
    } else {
        songbuild::FolderBuild job;
        if (request.choices) static_cast<songbuild::FolderTiming&>(job) = request.choices->folder;
        job.sourceFolder = source.folder();
        job.settings = settings;
        if (request.speechRecognition) tell(request, "A folder of stems has no guide stem to analyse; --speech changes nothing.");
        built.emplace(songbuild::buildSongFromStemFolder(job, services));
    }

    if (!cardMade) makeCard(built->view());
    // A card that cannot be written leaves the song as built.
    cards::storeRebuiltCard(madeCard, built->file(), environment);
    BuiltSong song;
    song.set = built->file();
    song.songFolder = SongLayout::songFolder(song.set);
    song.kind = source.kind();
    song.missingSamples = std::move(missingSamples);
    return song;
}

}  // namespace selvy::convert
