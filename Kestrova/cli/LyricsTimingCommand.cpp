// `kestrova lyrics timing`: the rows the lyric timing sheet shows for one lane of a job draft,
// with their marks as beats and bars, read as the sheet opens them. Nothing is written.
#include "cli/Commands.h"
#include "cli/JsonOutput.h"

#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "importer/StemLocator.h"
#include "job/ConvertJob.h"
#include "lyrics/LyricsTiming.h"
#include "common/JsonFields.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>
#include <sstream>

namespace kestrova::cli {

namespace fs = std::filesystem;

namespace {

/// A lane name without its bracketed tags and "+LYRICS", trimmed and lower-cased: "Lyrics" finds
/// "Lyrics +LYRICS [top+2] [small]".
std::string laneKey(std::string_view name)
{
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '[') {
            const size_t close = name.find(']', i);
            if (close != std::string_view::npos) {
                i = close;
                continue;
            }
        }
        out += name[i];
    }
    std::string lowered = selvy::Text::lower(out);
    for (size_t at = lowered.find("+lyrics"); at != std::string::npos; at = lowered.find("+lyrics")) lowered.erase(at, 7);
    return std::string(selvy::Text::trimBlanks(lowered));
}

/// The lane the command times: the first without a name; else the one named exactly, else the
/// first whose key matches.
std::optional<int> laneIndex(const std::vector<SongText>& lanes, const std::optional<std::string>& name)
{
    if (lanes.empty()) return std::nullopt;
    if (!name) return 0;
    for (size_t i = 0; i < lanes.size(); ++i)
        if (lanes[i].name == *name) return static_cast<int>(i);
    const std::string key = laneKey(*name);
    for (size_t i = 0; i < lanes.size(); ++i)
        if (laneKey(lanes[i].name) == key) return static_cast<int>(i);
    return std::nullopt;
}

}  // namespace

int lyricsTimingCommand(const Arguments& args)
{
    const fs::path draftFile = args.required("JOB.json");
    const std::optional<std::string> laneName = args.value("--lane");

    std::optional<ConvertJob> job = readJobDraft(draftFile);
    if (!job) return 1;

    const std::optional<int> index = laneIndex(job->textTracks, laneName);
    if (!index) {
        if (job->textTracks.empty()) {
            std::cerr << "The song has no lyric lanes to time." << std::endl;
        } else {
            std::cerr << "The song has no lyric lane \u201c" << *laneName << "\u201d. Its lanes:";
            for (const SongText& lane : job->textTracks) std::cerr << " \u201c" << lane.name << "\u201d";
            std::cerr << std::endl;
        }
        return 1;
    }

    // The sheet opens without audio too, so what is missing is said and the rows still printed.
    const selvy::FileDefaults settings(selvy::FileDefaults::appDomainFile());
    const LyricsTimingSource source = lyricsTimingSource(*job, selvy::StemLocator::previewSkipWords(settings));
    for (const std::string& problem : source.problems()) std::cerr << problem << std::endl;

    const LyricsTiming timing(job->textTracks[static_cast<size_t>(*index)], source.song);
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (size_t i = 0; i < timing.rows().size(); ++i) {
        const LyricsTiming::TimedLine& row = timing.rows()[i];
        const std::optional<double> mark = timing.mark(static_cast<int>(i));
        nlohmann::ordered_json entry;
        entry["section"] = row.section;
        entry["text"] = row.text;
        entry["blank"] = row.isBlank;
        entry["beat"] = mark ? nlohmann::ordered_json(*mark) : nlohmann::ordered_json(nullptr);
        entry["bar"] = mark ? nlohmann::ordered_json(timing.barLabel(*mark)) : nlohmann::ordered_json(nullptr);
        entry["pickup"] = timing.isPickup(static_cast<int>(i));
        rows.push_back(std::move(entry));
    }
    nlohmann::ordered_json out;
    out["lane"] = timing.trackName();
    out["rows"] = std::move(rows);
    printJson(out);
    return 0;
}

}  // namespace kestrova::cli
