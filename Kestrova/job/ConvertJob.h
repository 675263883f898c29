#pragma once

#include "job/CoreTypes.h"
#include "job/JobParts.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrova {

/// The default colour a section name has in the built-in template, as hex text; absent
/// when the template gives the name none.
using DefaultSectionColor = std::function<std::optional<std::string>(std::string_view sectionName)>;

/// One song while it waits to be converted, is edited, or is edited again after it was
/// built. A plain value identified by `id`; it has no equality of its own: two states of one
/// job are compared through `contentHash` and `editHash`. Optional fields mean "nothing was
/// chosen for this song": the application's setting applies. Per-stem maps are keyed by the
/// stem's own name.
struct ConvertJob {
    enum class Status { ready, working, done, failed };

    selvy::Uuid id = selvy::Uuid::random();
    std::filesystem::path sourceFolder;
    std::filesystem::path alsURL;
    Meta meta{"", "", "", 0, "4:4"};
    bool loaded = false;
    bool isManual = false;
    std::string guideVoice;
    std::optional<int64_t> guideModeRaw;
    std::optional<bool> loopGuideOn;
    std::optional<bool> jumpGuideOn;
    std::optional<std::vector<std::string>> tags;
    std::optional<bool> tagsInTitle;
    std::optional<std::string> color;
    std::optional<std::set<std::string>> mutedStems;
    std::optional<bool> keepClickStem;
    std::optional<bool> keepGuideStem;
    std::optional<bool> clickStemMuted;
    std::optional<bool> guideStemMuted;
    std::optional<std::map<std::string, int64_t>> trackColors;
    std::vector<std::string> stems;
    std::set<std::string> noShift;
    std::map<std::string, std::string> trackRenames;
    std::vector<ReturnBus> returns;
    std::map<std::string, std::string> trackReturns;
    std::string osc;
    std::vector<SongText> textTracks;
    std::vector<std::string> sectionNames;
    std::vector<double> sectionBeats;
    std::vector<std::string> sectionNotes;
    std::vector<std::string> sectionColors;
    std::vector<bool> sectionCueOn;
    std::vector<ManualCue> perfCues;
    std::vector<ManualCue> loopGuideCues;
    std::vector<ManualCue> jumpGuideCues;
    bool countInSectionsDuringPlayback = true;
    bool countInOn = false;
    int64_t countInBars = 1;
    bool countInBeforeSong = true;
    std::vector<MeterChange> meterChanges;
    std::vector<TempoPoint> tempoPoints;
    std::vector<WarpPoint> warpMarkers;
    std::map<std::string, int64_t> warpModes;
    std::optional<double> audioStartSec;
    std::optional<std::filesystem::path> clickImportURL;
    std::optional<std::filesystem::path> guideImportURL;
    std::optional<std::filesystem::path> copyFolder;
    std::map<std::string, float> cueConfirmations;
    std::vector<GuideCue> guideCues;
    bool guideCuesLoaded = false;
    std::map<std::string, bool> clickMutes;
    std::vector<CustomLaneModel> customLanes;
    // Runtime state: never in a draft.
    std::optional<std::filesystem::path> stemsDirOverride;
    bool loadedFromLibrary = false;
    bool libraryLoading = false;
    int64_t appliedHash = 0;
    int64_t appliedContentHash = 0;
    std::optional<std::vector<std::string>> libraryControlStems;
    bool appliedTagsInTitle = true;
    std::optional<std::string> appliedColor;
    /// The guide a song already built plays, as its set holds it; none for a song not built
    /// yet or one whose set has no guide lane. A built song's guide is no edit of the job.
    std::optional<GuideMode> builtGuideMode;
    Status status = Status::ready;
    std::string detail;
    bool alreadyConverted = false;
    /// The set the last Convert wrote for this job.
    std::optional<std::filesystem::path> builtSet;

    /// A job for a song already built: its song folder and set, `loadedFromLibrary`, and the
    /// set's "_MultiTracks" folder as the stems folder (whether or not it exists yet).
    static ConvertJob forLibrarySong(const std::filesystem::path& songFolder, const std::filesystem::path& setFile);

    /// The draft JSON: every required key, the optional keys only when present.
    nlohmann::json draftJSON() const;
    /// The job of a draft, with a fresh id and runtime fields at their initial values.
    /// Throws `strict::DecodeError` for a missing required key, null, a wrong type, a list or
    /// map of more than `Limits::maxSongEditListEntries` entries at any depth, or a value no
    /// song can hold (`rangeProblem`).
    static ConvertJob fromDraftJSON(const nlohmann::json& draft);
    /// What no song can hold, as "field: why" for the first field found: a beat farther than
    /// `Limits::maxSongEditBeat` from the song's start, a section before the song's start
    /// (beat 0), or a count-in outside 1 to `Limits::maxCountInBars` bars. Absent when every
    /// field is in range.
    std::optional<std::string> rangeProblem() const;
    /// The draft's bytes (compact JSON). Throws only for a value JSON cannot hold.
    std::string draftBytes() const;
    /// The job of draft bytes; absent when they are not JSON or do not decode.
    static std::optional<ConvertJob> decodeDraft(std::string_view bytes);
    /// Why draft bytes are not JSON, as "field: the value … is …" naming the field (its path,
    /// "tempoPoints[2].bpm") and the text that stopped the parse (NaN, Infinity, 1e400, a
    /// stray character); absent when the bytes are JSON.
    static std::optional<std::string> draftSyntaxProblem(std::string_view bytes);

    /// `stemsDirOverride`, else `sourceFolder` for a stem-folder job, else "MultiTracks" beside
    /// `alsURL`; absent when no folder exists there.
    std::optional<std::filesystem::path> stemsFolder() const;
    /// The folder `stemsFolder` looks for, whether or not it exists: to name it when it is missing.
    std::filesystem::path stemsFolderPath() const;

    /// The song's own click and guide stems (`libraryControlStems` when present, as given).
    std::vector<std::string> controlStems() const;
    /// `stems` without the click and guide stems.
    std::vector<std::string> playbackStems() const;
    /// The text lanes with a name, as the builder's lanes.
    std::vector<TextTrack> lyricLanes() const;
    /// The return tracks to make, with their routing.
    std::vector<std::pair<std::string, BuilderOutput>> returnBusSpecs() const;
    /// Track name → index of the return each stem is sent to (0 when unrouted).
    std::map<std::string, int64_t> returnIndexByStem() const;
    /// Section start beat → its note, for notes that are not blank (the first at a beat wins).
    std::map<double, std::string> sectionNotesByBeat() const;
    /// Section start beat → palette index, for colours that differ from the name's default.
    std::map<double, int64_t> sectionColorIndexByBeat(const DefaultSectionColor& defaultColor) const;
    /// The meter changes as (beat, Live meter code), leaving out changes whose numerator or
    /// denominator is not a positive number (they have no code).
    std::vector<std::pair<double, int64_t>> meterCodes() const;

    /// Hash of the song content a built song holds (see the edit-detection rules).
    int64_t contentHash(const DefaultSectionColor& defaultColor) const;
    /// `contentHash` with the tags, the effective tags-in-title and the colour.
    int64_t editHash(const DefaultSectionColor& defaultColor) const;

    /// Whether the song's stems hold a guide recording.
    bool hasGuideStemFile() const;
    /// Whether the folder directly holds a file whose name contains "guide" (any case), with
    /// one of the lower-case extensions; hidden names are skipped.
    static bool folderHasGuideFile(const std::filesystem::path& folder, const std::set<std::string>& extensions);
    /// The lanes' builder forms, leaving out lanes without usable clips.
    static std::vector<BuilderLane> customLaneSpecs(const std::vector<CustomLaneModel>& lanes);
};

/// The builder lane of one custom lane; absent when no spot has a name or MIDI.
std::optional<BuilderLane> builderLane(const CustomLaneModel& lane);

}  // namespace kestrova
