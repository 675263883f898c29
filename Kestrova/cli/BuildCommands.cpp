#include "cli/Commands.h"
#include "cli/Host.h"
#include "songcard/SongCardFile.h"
#include "cards/SongCardRebuild.h"

#include "songbuild/BuildChecks.h"
#include "songbuild/DownloadBuild.h"
#include "songbuild/FolderBuild.h"
#include "songbuild/PlaceholderPlacement.h"
#include "foundation/FileError.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "importer/MultiTracksDetector.h"
#include "importer/MultiTracksImporter.h"
#include "library/LibraryConverter.h"
#include "library/SongLayout.h"
#include "liveset/ALSDocument.h"
#include "packs/FileRefs.h"
#include "music/SetNumbers.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "packs/StockPacks.h"
#include "songbuild/BuildGuideAnalysis.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>

namespace kestrova::cli {

namespace {

namespace fs = std::filesystem;
namespace TSB = selvy::TemplateSongBuilder;

struct BuildArguments {
    fs::path source;
    std::optional<fs::path> library;
    std::optional<std::string> title, artist, key, time;
    std::optional<double> bpm;
    std::optional<fs::path> userLibrary;
    std::optional<fs::path> ableSet;  ///< the AbleSet folder to copy pieces from
    std::optional<fs::path> lyrics;   ///< a lyrics chart: one "Lyrics +LYRICS" lane
    bool speech = false;              ///< guide stems are also transcribed
};

BuildArguments parse(const std::vector<std::string>& args)
{
    BuildArguments parsed;
    bool haveSource = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError(arg + " needs a value.");
            return args[++i];
        };
        if (arg == "--library") parsed.library = value();
        else if (arg == "--title") parsed.title = value();
        else if (arg == "--artist") parsed.artist = value();
        else if (arg == "--key") parsed.key = value();
        else if (arg == "--time") {
            parsed.time = value();
            if (const std::optional<std::string> problem = TSB::meterProblem(*parsed.time))
                throw UsageError("--time needs a meter such as 4/4 or 6/8: " + *problem + ".");
        }
        else if (arg == "--user-library") parsed.userLibrary = value();
        else if (arg == "--ableset") parsed.ableSet = value();
        else if (arg == "--lyrics") parsed.lyrics = value();
        else if (arg == "--speech") parsed.speech = true;
        else if (arg == "--bpm") {
            const std::optional<double> bpm = selvy::TemplateSongBuilder::parseNumber(value());
            if (!bpm) throw UsageError("--bpm needs a tempo in beats per minute, such as 120.");
            if (const std::optional<std::string> problem = TSB::tempoProblem(*bpm))
                throw UsageError("--bpm needs a tempo Live plays: " + *problem + ".");
            parsed.bpm = bpm;
        } else if (!haveSource && !arg.starts_with("--")) {
            parsed.source = arg;
            haveSource = true;
        } else {
            throw UsageError("build takes one source and the options --library, --title, --artist, --key, --bpm, --time, --user-library, "
                             "--ableset, --lyrics, --speech.");
        }
    }
    if (!haveSource) throw UsageError("build needs a source.");
    if (!parsed.library) throw UsageError("build needs --library DIR.");
    std::error_code error;
    if (parsed.ableSet && !fs::is_directory(*parsed.ableSet, error))
        throw UsageError("--ableset needs a folder; \"" + parsed.ableSet->string() + "\" is none.");
    return parsed;
}

/// The lyric lanes of the build: the lyrics chart as one "Lyrics +LYRICS" lane; none without one.
/// A chart that cannot be read is a usage error naming the file.
std::vector<TSB::TextTrack> lyricLanesOf(const BuildArguments& arguments)
{
    if (!arguments.lyrics) return {};
    try {
        return {TSB::TextTrack{"Lyrics +LYRICS", selvy::readFile(*arguments.lyrics), false, {}, {}}};
    } catch (const std::exception& error) {
        throw UsageError(std::string("--lyrics: ") + error.what());
    }
}

/// The download's own set: the source itself, or the MultiTracks set in the source folder.
std::optional<fs::path> downloadSetOf(const fs::path& source)
{
    std::error_code error;
    if (fs::is_regular_file(source, error)) return source;
    if (!fs::is_directory(source, error)) return std::nullopt;
    std::vector<fs::path> sets;
    for (fs::directory_iterator it(source, error), end; !error && it != end; it.increment(error)) {
        const fs::path& entry = it->path();
        if (selvy::Text::lower(entry.extension().string()) == ".als" && !entry.filename().string().starts_with("."))
            sets.push_back(entry);
    }
    std::sort(sets.begin(), sets.end());
    for (const fs::path& set : sets)
        if (selvy::MultiTracksDetector::isMultiTracksSet(set)) return set;
    return std::nullopt;
}

void applyOverrides(const BuildArguments& arguments, selvy::LibraryConverter::Meta& meta)
{
    if (arguments.title) meta.title = *arguments.title;
    if (arguments.artist) meta.artist = *arguments.artist;
    if (arguments.key) meta.key = *arguments.key;
    if (arguments.bpm) meta.bpm = *arguments.bpm;
    if (arguments.time) meta.timeSig = *arguments.time;
}

/// True when the folder holds an audio file a stem-folder build places.
bool holdsStems(const fs::path& folder)
{
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string extension = selvy::Text::lower(it->path().extension().string());
        if (!extension.empty()) extension.erase(0, 1);
        if (!it->path().filename().string().starts_with(".") && TSB::stemFolderExtensions().count(extension)) return true;
    }
    return false;
}

/// The folder's name without a trailing separator.
std::string folderTitle(const fs::path& folder)
{
    fs::path normal = fs::absolute(folder).lexically_normal();
    if (normal.filename().empty()) normal = normal.parent_path();
    return normal.filename().string();
}

/// The guide-stem analysis a build runs by default: listening with the stock guide family's
/// recordings (and, with `speech`, transcribing). Without that family the build goes on
/// unanalysed, or with speech recognition alone, and says so.
TSB::GuideStemAnalyzer stockGuideAnalyzer(const fs::path& userLibrary, bool speech)
{
    const std::optional<selvy::GuidePackIndex> pack = selvy::GuidePackIndex::build(selvy::GuidePack::guideSamplesFolderURL(userLibrary));
    std::vector<selvy::GuidePack::NamedFile> library;
    if (pack) library = pack->cueList(selvy::GuidePack::stockFamily);
    if (library.empty()) {
        std::cerr << "The guide family \"" << selvy::GuidePack::stockFamily << "\" is not installed; guide stems are "
                  << (speech ? "analysed by speech recognition alone." : "not analysed.") << std::endl;
        if (!speech) return {};
    }
    return TSB::guideStemAnalyzer(std::move(library));
}

}  // namespace

int buildCommand(const std::vector<std::string>& args)
{
    const BuildArguments arguments = parse(args);
    const std::vector<TSB::TextTrack> lyricLanes = lyricLanesOf(arguments);
    const std::optional<fs::path> downloadSet = downloadSetOf(arguments.source);
    if (!downloadSet && !holdsStems(arguments.source)) {
        std::cerr << "\"" << arguments.source.string() << "\" is neither a MultiTracks download nor a folder of stems." << std::endl;
        return 1;
    }
    const Host host(arguments.userLibrary);
    TSB::BuildServices services;
    services.userLibrary = host.environment().userLibrary;
    services.defaults = &host.settings();
    if (downloadSet) services.analyzeGuideStem = stockGuideAnalyzer(services.userLibrary, arguments.speech);

    fs::path set;
    if (downloadSet) {
        TSB::DownloadBuild job;
        job.downloadSet = *downloadSet;
        job.templateSet = selvy::MultiTracksImporter::tracksTemplateURL();
        job.libraryFolder = *arguments.library;
        job.meta = selvy::LibraryConverter::inspect(*downloadSet);
        if (job.meta.title.empty()) job.meta.title = folderTitle(downloadSet->parent_path());
        applyOverrides(arguments, job.meta);
        job.controls.lyrics = !lyricLanes.empty();
        job.lyricLanes = lyricLanes;
        job.ableSetTemplate = arguments.ableSet;
        job.speechRecognition = arguments.speech;
        set = TSB::buildFromMultiTracks(job, services);
    } else {
        TSB::FolderBuild job;
        job.sourceFolder = arguments.source;
        job.templateSet = selvy::MultiTracksImporter::tracksTemplateURL();
        job.libraryFolder = *arguments.library;
        job.meta = {folderTitle(arguments.source), "", "", 0, "4/4"};
        applyOverrides(arguments, job.meta);
        job.controls.lyrics = !lyricLanes.empty();
        job.lyricLanes = lyricLanes;
        job.ableSetTemplate = arguments.ableSet;
        if (arguments.speech) std::cerr << "A folder of stems has no guide stem to analyse; --speech changes nothing." << std::endl;
        set = TSB::buildFromStemFolder(job, services);
    }
    // The song's card is read afresh from the saved set, with what only the build knows: where
    // the song came from and when. A card that cannot be written leaves the song as built.
    TSB::CardInputs card;
    const fs::path sourceFolder = downloadSet ? downloadSet->parent_path() : arguments.source;
    card.source = folderTitle(sourceFolder);
    card.sourceSig = TSB::sourceSignature(sourceFolder);
    card.updated = TSB::cardTimestamp(std::chrono::system_clock::now());
    TSB::rebuildSongCard(set, card, host.settings());
    // A sample the set cannot find is silence on stage: every one is named, pad and file.
    for (const TSB::MissingSample& missing : TSB::missingSamples(selvy::ALSDocument::load(set).root(), set.parent_path()))
        std::cerr << "warning: " << TSB::describe(missing) << "; the song will not play it." << std::endl;
    const fs::path songFolder = selvy::SongLayout::songFolder(set);
    std::cout << nlohmann::json{{"songFolder", songFolder.string()}, {"set", set.string()}}.dump(2) << std::endl;
    return 0;
}

}  // namespace kestrova::cli
