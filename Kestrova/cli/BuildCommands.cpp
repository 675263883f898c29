#include "cli/Commands.h"
#include "cli/Host.h"
#include "cli/JsonOutput.h"
#include "convert/SongBuild.h"
#include "foundation/FileError.h"
#include "library/LibraryConverter.h"
#include "foundation/UserDefaults.h"
#include "music/SetNumbers.h"
#include "packs/FileRefs.h"
#include "packs/GuidePack.h"
#include "songbuild/BuildChecks.h"
#include "songbuild/LyricTracks.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>

namespace kestrova::cli {

namespace {

namespace fs = std::filesystem;

struct BuildArguments {
    fs::path source;
    fs::path library;
    std::optional<std::string> title, artist, key, time;
    std::optional<double> bpm;
    std::optional<fs::path> userLibrary;
    std::optional<fs::path> ableSet;  ///< the AbleSet folder to copy pieces from
    std::optional<fs::path> lyrics;   ///< a lyrics chart: one "Lyrics +LYRICS" lane
    bool speech = false;              ///< guide stems are also transcribed
};

BuildArguments parse(const Arguments& args)
{
    BuildArguments parsed;
    parsed.source = args.required("SOURCE");
    parsed.library = args.required("--library");
    parsed.title = args.value("--title");
    // A title of blanks names no song: its folder would hold no title the library lists.
    if (parsed.title && selvy::LibraryConverter::isBlankTitle(*parsed.title)) throw UsageError("--title takes a title that is not blank.");
    parsed.artist = args.value("--artist");
    parsed.key = args.value("--key");
    // The library reads the song's name back from its folder's: a title, artist or key it would
    // read otherwise is refused here, before anything is made. Neither a download nor a folder
    // of stems gives the song an artist of its own.
    if (parsed.title || parsed.artist || parsed.key) {
        const std::vector<std::string> problems = selvy::LibraryConverter::readBackProblems(
            {.title = parsed.title.value_or(""), .artist = parsed.artist.value_or(""), .key = parsed.key.value_or("")});
        if (!problems.empty()) throw UsageError(problems.front());
    }
    parsed.time = args.value("--time");
    if (parsed.time)
        if (const std::optional<std::string> problem = selvy::songbuild::meterProblem(*parsed.time))
            throw UsageError("--time needs a meter such as 4/4 or 6/8: " + *problem + ".");
    parsed.userLibrary = args.userLibrary();
    parsed.ableSet = args.value("--ableset");
    parsed.lyrics = args.value("--lyrics");
    parsed.speech = args.has("--speech");
    if (const std::optional<std::string> text = args.value("--bpm")) {
        const std::optional<double> bpm = selvy::music::parseNumber(*text);
        if (!bpm) throw UsageError("--bpm needs a tempo in beats per minute, such as 120.");
        if (const std::optional<std::string> problem = selvy::songbuild::tempoProblem(*bpm))
            throw UsageError("--bpm needs a tempo Live plays: " + *problem + ".");
        parsed.bpm = bpm;
    }
    std::error_code error;
    if (parsed.ableSet && !fs::is_directory(*parsed.ableSet, error))
        throw UsageError("--ableset needs a folder; \"" + parsed.ableSet->string() + "\" is none.");
    return parsed;
}

/// The lyric lanes of the build: the lyrics chart as one "Lyrics +LYRICS" lane; none without one.
/// A chart that cannot be read is a usage error naming the file.
std::vector<selvy::songbuild::TextTrack> lyricLanesOf(const BuildArguments& arguments)
{
    if (!arguments.lyrics) return {};
    try {
        return {selvy::songbuild::TextTrack{"Lyrics +LYRICS", selvy::readFile(*arguments.lyrics), false, {}, {}}};
    } catch (const std::exception& error) {
        throw UsageError(std::string("--lyrics: ") + error.what());
    }
}

}  // namespace

int buildCommand(const Arguments& args)
{
    const BuildArguments arguments = parse(args);
    const Host host(arguments.userLibrary);
    const selvy::convert::BuiltSong song = selvy::convert::buildSong(
        {
            .source = arguments.source,
            .libraryFolder = arguments.library,
            .title = arguments.title,
            .artist = arguments.artist,
            .key = arguments.key,
            .bpm = arguments.bpm,
            .timeSig = arguments.time,
            .lyricLanes = lyricLanesOf(arguments),
            .ableSetTemplate = arguments.ableSet,
            .speechRecognition = arguments.speech,
            .notice = [](const std::string& sentence) { std::cerr << sentence << std::endl; },
        },
        host.environment());
    // A sample the set cannot find is silence on stage: every one is named, pad and file.
    for (const selvy::packs::MissingSample& missing : song.missingSamples)
        std::cerr << "warning: " << selvy::packs::describe(missing) << "; the song will not play it." << std::endl;
    printJson(nlohmann::json{{"songFolder", song.songFolder.string()}, {"set", song.set.string()}});
    return 0;
}

}  // namespace kestrova::cli
