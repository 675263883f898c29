/*
 * Builds a richly filled ConvertJob for tests and strips identifiers from JSON so that two such
 * values can be compared. The job lives in memory only: its paths are plain text and nothing here
 * opens them. Each call draws new random ids, so two jobs differ in those while the rest is the
 * same. To compare the JSON of two jobs, pass both through the id filter first.
 */
#pragma once

#include "job/ConvertJob.h"
#include "support/StoredTimeValues.h"

#include <nlohmann/json.hpp>

namespace kestrova::testing {

/// A job with every optional field present and at least one of each record.
inline ConvertJob fullJob()
{
    ConvertJob job;
    job.sourceFolder = "/music/Downloads/Song A";
    job.alsURL = "/music/Downloads/Song A/MultiTrack.als";
    job.meta = Meta{"Song A", "North Choir", "F#m", 72, "6:8"};
    job.loaded = true;
    job.guideVoice = "Stock/English";
    job.guideModeRaw = 1;
    job.loopGuideOn = false;
    job.jumpGuideOn = true;
    job.tags = std::vector<std::string>{"opener", "fast"};
    job.tagsInTitle = false;
    job.color = "#FF0000";
    job.mutedStems = std::set<std::string>{"Pad"};
    job.keepClickStem = true;
    job.keepGuideStem = false;
    job.clickStemMuted = true;
    job.guideStemMuted = false;
    job.trackColors = std::map<std::string, int64_t>{{"Drums", 14}};
    job.stems = {"Click", "Drums", "Bass", "Pad"};
    job.noShift = {"Drums"};
    job.trackRenames = {{"Bass", "+G:BASS"}};
    job.returns = {ReturnBus{selvy::Uuid::random(), "TRACKS +G:TRACKS", 1005}};
    job.trackReturns = {{"Bass", "TRACKS +G:TRACKS"}};
    job.osc = "/global/play";
    job.textTracks = {SongText{selvy::Uuid::random(), "Lyrics +LYRICS", "{Verse}\nline one\nline two", true, {0.0, std::nullopt, 8.0}, {12.0}}};
    // The five section lists are parallel by index: row 0 is Intro at beat 0 with a note and no
    // colour, row 1 is Verse at beat 16 with a colour and no note. Add or remove a row in all of
    // them together.
    job.sectionNames = {"Intro", "Verse"};
    job.sectionBeats = {0, 16};
    job.sectionNotes = {"soft", ""};
    job.sectionColors = {"", "22A5EB"};
    job.sectionCueOn = {true, false};
    job.perfCues = {ManualCue{selvy::Uuid::random(), storedBeat(8), "BUILD"}};
    job.loopGuideCues = {ManualCue{selvy::Uuid::random(), storedBeat(32), "LOOP"}};
    job.jumpGuideCues = {ManualCue{selvy::Uuid::random(), storedBeat(40), "JUMP"}};
    job.countInSectionsDuringPlayback = false;
    job.countInOn = true;
    job.countInBars = 2;
    job.countInBeforeSong = false;
    job.meterChanges = {MeterChange{selvy::Uuid::random(), storedBeat(0), 6, 8}};
    job.tempoPoints = {TempoPoint{selvy::Uuid::random(), storedBeat(0), 72}};
    job.warpMarkers = {WarpPoint{selvy::Uuid::random(), storedSeconds(0.5), storedBeat(0)}};
    job.warpModes = {{"Drums", 0}, {"Pad", 6}};
    job.audioStartSec = 0.5;
    job.clickImportURL = "/music/Click Track.wav";
    job.guideImportURL = "/music/Guide 100%.wav";
    job.copyFolder = "/music/AbleSet Project";
    job.guideCues = {GuideCue{selvy::Uuid::random(), storedSeconds(1.0), storedSeconds(1.5), storedBeat(4), "VERSE", true, "speech", 0.75f}};
    job.guideCuesLoaded = true;
    job.clickMutes = {{"SIXTEENTH", true}};
    CCLane lane{selvy::Uuid::random(), 7, {CCPoint{0, 64, 0.25}}, 64};
    // Number 7 and value 64 match the lane above, but the message's own point ends in 0 and the
    // lane's in 0.25, so swapping the two point lists shows.
    MidiMsg cc{true, 7, 64, {CCPoint{0, 64, 0}}, 2, std::vector<CCLane>{lane}};
    job.customLanes = {CustomLaneModel{selvy::Uuid::random(), "AbleSet", {CustomSpot{selvy::Uuid::random(), storedBeat(4), "/loop/enable", std::nullopt},
                                                                        CustomSpot{selvy::Uuid::random(), storedBeat(8), "", cc}}}};
    return job;
}

/// The JSON with every "id" key removed, at any depth.
inline nlohmann::json withoutIds(nlohmann::json value)
{
    if (value.is_object()) {
        // Erased before the loop, because removing a key while items() is walked would invalidate
        // the iteration. Without an "id" key this does nothing.
        value.erase("id");
        for (auto& [key, element] : value.items()) element = withoutIds(element);
    } else if (value.is_array()) {
        for (auto& element : value) element = withoutIds(element);
    }
    return value;
}

}  // namespace kestrova::testing
