// A finished song read back into the data of an editable job.
#include "songlibrary/LibraryJobData.h"

#include "cards/SetFacts.h"
#include "convert/TemplateSongBuilder.h"
#include "cues/GuideFamilyChoice.h"
#include "foundation/Environment.h"
#include "foundation/Text.h"
#include "liveset/ALSDocument.h"
#include "liveset/SetClips.h"
#include "liveset/SetTracks.h"
#include "liveset/TempoAutomation.h"
#include "merger/ALSMergerTracks.h"
#include "common/Palette.h"
#include "music/SetNumbers.h"
#include "music/TimeSignature.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "songbuild/TemplateAssets.h"
#include "songcard/SongCardFile.h"

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace fs = std::filesystem;
namespace Text = selvy::Text;

namespace {

constexpr std::string_view kSectionsLane = "SECTIONS +CC";
// Written in lower case because it is searched for in lowered names. Its leading blank is cut away
// with it, so no blank is left at the end of the name.
constexpr std::string_view kNoShiftTag = " [noshift]";
/// The card version from which a card names the song's guide family and cue confirmations.
constexpr int64_t kFamilyCardVersion = 18;
/// Nearer than this to beat 0, a meter is the song's first.
constexpr double kSameBeat = 0.000001;

/// A track name without its no-shift tag, found in any letter case.
std::string withoutNoShift(const std::string& name)
{
    // Everything from the tag on is dropped: "Bass [NoShift] L" gives "Bass".
    const size_t at = Text::lower(name).find(kNoShiftTag);
    return at == std::string::npos ? name : name.substr(0, at);
}

bool hasNoShift(const std::string& name) { return Text::lower(name).find(kNoShiftTag) != std::string::npos; }

/// The guide choice a set's guide lane answers to: a guide track of audio (with clips or none)
/// plays the recording; none without a guide lane.
std::optional<GuideMode> guideModeOfSet(pugi::xml_node root)
{
    // An audio lane without clips still counts as audio. Only a set with no guide lane falls
    // through to the empty result, which fillLibraryJob hands on as the built guide mode.
    switch (selvy::liveset::guideLaneKind(root)) {
    case selvy::liveset::GuideLaneKind::audio:
    case selvy::liveset::GuideLaneKind::audioEmpty: return GuideMode::audio;
    case selvy::liveset::GuideLaneKind::drumRack: return GuideMode::rack;
    case selvy::liveset::GuideLaneKind::ableSetCues: return GuideMode::cues;
    case selvy::liveset::GuideLaneKind::none: break;
    }
    return std::nullopt;
}

/// A section clip's name and note: "Verse 1 {softly}" gives ("Verse 1", "softly").
std::pair<std::string, std::string> sectionNameAndNote(const std::string& clipName)
{
    // Takes the first opening and the last closing brace, so "A {b} {c}" gives the note "b} {c",
    // and text after the last brace is dropped. Braces that are missing or in the wrong order
    // leave the whole name as it is, with an empty note.
    const size_t open = clipName.find('{');
    const size_t close = clipName.rfind('}');
    if (open != std::string::npos && close != std::string::npos && open < close)
        return {std::string(Text::trimBlanks(std::string_view(clipName).substr(0, open))),
                std::string(Text::trimBlanks(std::string_view(clipName).substr(open + 1, close - open - 1)))};
    return {std::string(Text::trimBlanks(clipName)), ""};
}

/// The job's output code of a return's routing target; none for a target that routes nowhere
/// the job can name.
int64_t returnOutputCode(const std::string& target) { return Output::fromRoutingTarget(target).code(); }

/// The MIDI note that plays a click part.
std::optional<int64_t> clickRoleNote(const std::string& role)
{
    // readIfSet looks these notes up among the keys the click clips play; a role not listed here
    // gets no mute entry.
    if (role == "accents") return 36;
    if (role == "quarter") return 37;
    if (role == "eighth") return 38;
    if (role == "sixteenth") return 39;
    return std::nullopt;
}

}  // namespace

// Turns a lane's timed lines into one text body with a "{name}" heading per section, and lineBeats
// with one beat per lyric line. Headings have no beat, so whoever pairs the two must skip them.
SongText LibraryJobData::makeSongText(const selvy::racks::LyricLane& lane,
                                      const std::vector<std::pair<std::string, std::vector<double>>>& laneStops,
                                      const std::vector<std::string>& sectionNames, const std::vector<double>& sectionBeats)
{
    SongText text;
    text.name = lane.name.empty() ? "Lyrics" : lane.name;
    // Only a lane with "number" in its name, in any letter case, turns stripping off.
    text.strip = Text::lower(lane.name).find("number") == std::string::npos;
    for (const auto& [name, stops] : laneStops) {
        // Compared with the lane's own name, not the "Lyrics" fallback. The first match wins, and
        // without one the stops keep their default.
        if (name == lane.name) {
            text.stops = stops;
            break;
        }
    }

    struct Line {
        double beat;
        std::string text;
        bool pickup;
    };
    std::vector<Line> lines;
    for (const auto& clip : lane.lines) {
        std::string line(Text::trimBlanks(clip.text));
        bool pickup = false;
        // "[>] Oh" becomes "Oh" with the pickup flag set. The marker is not kept in the text; it
        // only decides the section the line goes to.
        if (line.starts_with("[>]")) {
            line = std::string(Text::trimBlanks(std::string_view(line).substr(3)));
            pickup = true;
        }
        lines.push_back({clip.beat, std::move(line), pickup});
    }

    // The shorter list sets the count, so neither is read past its end.
    const size_t sections = std::min(sectionNames.size(), sectionBeats.size());
    // Without sections there are no headings, and body lines and lineBeats match one to one.
    if (sections == 0) {
        for (size_t i = 0; i < lines.size(); ++i) {
            text.body += (i ? "\n" : "") + lines[i].text;
            text.lineBeats.push_back(lines[i].beat);
        }
        return text;
    }

    constexpr double tolerance = 0.000001;
    // Holds pointers into `lines`, which must not grow from here on.
    std::vector<std::vector<const Line*>> bySection(sections);
    for (const Line& line : lines) {
        // The tolerance lets a line stored a hair early still count as on the section's start:
        // 15.9999995 becomes 16.0000005 and belongs to the section at 16.
        const double beat = line.beat + tolerance;
        size_t target = 0;
        if (line.pickup) {
            // A pickup belongs to the section it leads into, the first one starting after it. With
            // sections at 0, 16 and 32, a pickup at 15 goes to the one at 16, while a plain line
            // at 15 stays with the one at 0. After the last start it stays in the last section.
            target = sections - 1;
            for (size_t s = 0; s < sections; ++s) {
                if (sectionBeats[s] > beat) {
                    target = s;
                    break;
                }
            }
        } else {
            // The last section starting at or before the line wins, which relies on the beats
            // being in ascending order. A line before the first section goes to the first.
            for (size_t s = 0; s < sections; ++s)
                if (sectionBeats[s] <= beat) target = s;
        }
        bySection[target].push_back(&line);
    }
    std::vector<std::string> body;
    for (size_t s = 0; s < sections; ++s) {
        // A section without lines still gets its heading, so the body names every section.
        body.push_back("{" + sectionNames[s] + "}");
        for (const Line* line : bySection[s]) {
            body.push_back(line->text);
            // Added in the order of the body, section by section, so the beats follow the lines as
            // written there.
            text.lineBeats.push_back(line->beat);
        }
    }
    for (size_t i = 0; i < body.size(); ++i) text.body += (i ? "\n" : "") + body[i];
    return text;
}

std::vector<SongText> LibraryJobData::readTextLanes(pugi::xml_node root, const std::vector<std::string>& sectionNames,
                                                    const std::vector<double>& sectionBeats)
{
    std::vector<SongText> texts;
    const std::vector<selvy::racks::LyricLane> lanes = selvy::racks::lyricLanes(root);
    if (lanes.empty()) return texts;
    // Read once for all lanes; makeSongText picks out each lane's own stops by name.
    const auto stops = selvy::songbuild::lyricLaneStops(root);
    for (const auto& lane : lanes) texts.push_back(makeSongText(lane, stops, sectionNames, sectionBeats));
    return texts;
}

// Builds the message of a custom lane's clip. Controller lanes win over notes; a clip with both
// keeps only the controllers.
std::optional<MidiMsg> LibraryJobData::clipMidiMessage(const std::vector<int64_t>& notes,
                                                      const std::vector<selvy::racks::ReadCCLane>& ccLanes, double lengthBeats)
{
    // At least a quarter beat: 0.1 becomes 0.25 and 4 stays 4. A length that is infinite or not a
    // number also becomes 0.25.
    const double length = std::isfinite(lengthBeats) ? std::max(lengthBeats, 0.25) : 0.25;
    if (!ccLanes.empty()) {
        std::vector<CCLane> lanes;
        for (const auto& read : ccLanes) {
            CCLane lane;
            lane.controller = read.controller;
            for (const auto& point : read.points) lane.points.push_back(CCPoint{point.beat, point.value, point.curve});
            // The lane's own value is what it starts at, as the set stores it.
            lane.value = read.points.empty() ? 0 : read.points.front().value;
            lanes.push_back(std::move(lane));
        }
        MidiMsg message;
        message.isCC = true;
        // The single number and value repeat the first lane, while ccLanes carries all of them.
        message.number = ccLanes.front().controller;
        message.value = ccLanes.front().points.empty() ? 0 : ccLanes.front().points.front().value;
        message.lengthBeats = length;
        message.ccLanes = std::move(lanes);
        return message;
    }
    if (!notes.empty()) {
        MidiMsg message;
        // Only the first note is kept, and the value is a fixed 100 rather than one read from the
        // clip.
        message.number = notes.front();
        message.value = 100;
        // The clip keeps its own length: a note clip read back and written again stays as long.
        message.lengthBeats = length;
        return message;
    }
    // A clip with neither notes nor controllers keeps its spot in the lane, but without a message.
    return std::nullopt;
}

LibraryJobData LibraryJobData::read(const fs::path& alsURL, const std::vector<std::string>& clickPadNames, const std::string& guideVoice,
                                    const selvy::Environment& environment)
{
    // Gives empty data for a set that cannot be loaded. A caller that must tell this from an empty
    // song uses readIfSet.
    return readIfSet(alsURL, clickPadNames, guideVoice, environment).value_or(LibraryJobData{});
}

// Reads the set once and fills the data from it. Sections come first because the guide family and
// the text lanes below depend on them.
std::optional<LibraryJobData> LibraryJobData::readIfSet(const fs::path& alsURL, const std::vector<std::string>& clickPadNames,
                                                        const std::string& guideVoice, const selvy::Environment& environment)
{
    // An optional, so that the document is built inside the try and lives to the end of the
    // method: the pugi nodes below are only handles into it.
    std::optional<selvy::ALSDocument> document;
    try {
        document.emplace(selvy::ALSDocument::load(alsURL));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const pugi::xml_node root = document->root();
    if (!root) return std::nullopt;
    LibraryJobData data;

    // Sections, their notes and colours.
    const auto sectionClips = selvy::liveset::clipsOnTrack(root, kSectionsLane);
    // Names, notes, beats and, further down, colours get one entry per clip, so the same index
    // means the same section in all four.
    for (const auto& clip : sectionClips) {
        auto [name, note] = sectionNameAndNote(clip.name);
        data.sectionNames.push_back(std::move(name));
        data.sectionNotes.push_back(std::move(note));
        data.sectionBeats.push_back(clip.beat.beats());
    }
    if (!sectionClips.empty()) {
        const auto colors = selvy::cards::sectionColorsByBeat(root);
        const std::vector<std::string>& palette = Palette::hexes();
        for (const auto& clip : sectionClips) {
            const auto found = colors.find(clip.beat);
            if (found == colors.end() || palette.empty()) {
                // An empty colour holds the section's place, or the colours after it would move to
                // the wrong sections.
                data.sectionColors.emplace_back();
                continue;
            }
            // Keeps a stored index inside the palette: with 10 colours, 12 becomes 9 and -1
            // becomes 0.
            const int64_t index = std::clamp<int64_t>(found->second, 0, static_cast<int64_t>(palette.size()) - 1);
            data.sectionColors.push_back(palette[static_cast<size_t>(index)]);
        }
    }

    // The song's timing, as its set plays it: the meter at beat 0 is the song's own (its job's
    // time signature), the changes after it are the song's meter changes.
    for (const selvy::TempoMap::Point& point : selvy::liveset::tempoEvents(root)) {
        TempoPoint tempo;
        tempo.beat = selvy::music::StoredBeatPosition::fromBeats(point.beat);
        tempo.bpm = point.bpm;
        data.tempoPoints.push_back(tempo);
    }
    // Kept apart from the tempo points, so the job's data can tell that one could not be read.
    data.unreadableTempoPoint = selvy::liveset::firstUnreadableTempoPoint(root);
    for (const selvy::liveset::TimeSignatureEvent& event : selvy::liveset::timeSignatureEvents(root)) {
        // Also skips events at negative beats, which come before the song's start.
        if (event.beat <= kSameBeat) continue;
        const selvy::TimeSignature meter = selvy::TimeSignature::fromAbletonEncoded(event.code);
        MeterChange change;
        change.beat = selvy::music::StoredBeatPosition::fromBeats(event.beat);
        change.num = meter.numerator;
        change.den = meter.denominator;
        data.meterChanges.push_back(change);
    }

    for (const auto& clip : selvy::liveset::clipsOnTrack(root, "+GUIDE")) {
        GuideCue cue;
        cue.beat = selvy::music::StoredBeatPosition(clip.beat);
        cue.label = clip.name;
        data.guideCues.push_back(std::move(cue));
    }

    // The card: guide family, confirmations, tags and colour.
    std::optional<selvy::songcard::SongCard> card;
    // A card that cannot be read counts as no card; the rest of the song is still read from the
    // set.
    try {
        card = selvy::songcard::readSongCard(alsURL, environment);
    } catch (const std::exception&) {
        card.reset();
    }
    // The card's own family wins if its version is 18 or later and it names one. Otherwise the
    // family is worked out from the guide pack, using the upper-cased section names, the cue
    // labels and the preferred voice. If no pack can be built either, it stays empty.
    if (card && card->version >= kFamilyCardVersion && !card->guideFamily.empty()) {
        data.guideFamily = card->guideFamily;
    } else if (const auto pack = selvy::GuidePackIndex::build(selvy::GuidePack::guideSamplesFolderURL(environment.userLibrary))) {
        std::vector<std::string> names;
        for (const std::string& name : data.sectionNames) names.push_back(Text::upper(name));
        for (const GuideCue& cue : data.guideCues) names.push_back(cue.label);
        data.guideFamily = selvy::GuidePack::familySpeaking(*pack, names, guideVoice);
    }
    if (card) {
        // Confirmations follow the same version limit as the family, while tags and colour are
        // taken from a card of any version. A card without stored tags gives an empty list, and
        // one without a title setting gives true.
        if (card->version >= kFamilyCardVersion) data.cueConfirmations = card->cueConfirmations;
        data.tags = card->storedTags.value_or(std::vector<std::string>{});
        data.tagsInTitle = card->storedTagsInTitle.value_or(true);
        data.color = card->storedColor;
    }

    // Stems, their tags, mutes, colours and routing.
    const std::vector<selvy::ALSMerger::SongTrack> tracks = selvy::ALSMerger::songTracks(root);
    for (const auto& track : tracks) {
        const std::string name = withoutNoShift(track.name);
        data.stems.push_back(name);
        if (hasNoShift(track.name)) data.noShift.insert(name);
        // A negative colour is left out. When two tracks share a name once the tag is cut, emplace
        // keeps the first one's colour.
        if (track.color >= 0) data.trackColors.emplace(name, track.color);
    }
    data.mutedStems = selvy::songbuild::mutedStemNames(root);
    data.guideMode = guideModeOfSet(root);
    data.controlStems = selvy::songbuild::controlStemStates(root, alsURL);

    const std::vector<selvy::ALSMerger::ReturnInfo> returns = selvy::ALSMerger::returnInfos(root);
    // One bus per return, in the set's order, because the tracks below find their return by this
    // index.
    for (size_t i = 0; i < returns.size(); ++i) {
        const auto& info = returns[i];
        ReturnBus bus;
        bus.name = info.name;
        bus.outputCode = returnOutputCode(info.outputTarget);
        // Only an output that goes to another track needs a name; if that track's name cannot be
        // found, the label stored in the set stands in.
        if (Output::fromCode(bus.outputCode).kind() == Output::Kind::track)
            bus.outputName = selvy::ALSMerger::routedTrackName(root, i).value_or(info.outputLabel);
        data.returns.push_back(std::move(bus));
    }
    // Without returns `last` would be -1, and a clamp whose upper limit lies below its lower one
    // is undefined.
    if (!returns.empty()) {
        const int64_t last = static_cast<int64_t>(returns.size()) - 1;
        // An index outside the list is moved to the nearest return: with three returns, 5 becomes
        // 2 and -1 becomes 0.
        for (const auto& track : tracks)
            data.trackReturns.emplace(withoutNoShift(track.name), data.returns[static_cast<size_t>(std::clamp<int64_t>(track.returnIndex, 0, last))].name);
    }

    // Click pads that the click clips never play.
    const std::set<int64_t> played = selvy::TemplateSongBuilder::clickLaneKeys(root);
    // With no click notes at all, no mutes are recorded, instead of every pad being shown as
    // muted.
    if (!played.empty()) {
        for (const std::string& pad : clickPadNames) {
            const auto role = selvy::TemplateSongBuilder::clickPadRole(pad);
            const auto note = role ? clickRoleNote(*role) : std::nullopt;
            if (!note) continue;
            // If the clips play only 36 and 37, a pad with the "eighth" role, note 38, is muted
            // and one with "quarter" is not. Keys are upper case, so lookups must be too.
            data.clickMutes[Text::upper(pad)] = played.count(*note) == 0;
        }
    }

    std::vector<double> sectionBeats = data.sectionBeats;
    data.textTracks = readTextLanes(root, data.sectionNames, sectionBeats);

    for (const auto& lane : selvy::racks::customControlLanes(root)) {
        CustomLaneModel model;
        model.name = lane.name;
        for (const auto& clip : lane.clips) {
            CustomSpot spot;
            spot.beat = selvy::music::StoredBeatPosition::fromBeats(clip.beat);
            spot.name = clip.name;
            // Controllers or the first note, whichever the clip has, with the clip's own length.
            spot.midi = clipMidiMessage(clip.notes, clip.ccLanes, clip.length);
            model.spots.push_back(std::move(spot));
        }
        data.customLanes.push_back(std::move(model));
    }

    for (const auto& clip : selvy::liveset::clipsOnTrack(root, "+LOOPGUIDE")) {
        ManualCue cue;
        cue.beat = selvy::music::StoredBeatPosition(clip.beat);
        cue.label = clip.name;
        data.loopGuideCues.push_back(std::move(cue));
    }
    return data;
}

// A job that can be listed before its set is read: it holds only what the scan knows and stays
// marked as loading until fillLibraryJob completes it.
ConvertJob placeholderLibraryJob(const selvy::LibraryScanner::FinishedSong& song)
{
    ConvertJob job = ConvertJob::forLibrarySong(song.folder, song.als);
    job.meta.title = song.title;
    job.meta.artist = song.artist;
    job.meta.key = song.key;
    // A tempo that does not parse as a number becomes 0.
    job.meta.bpm = selvy::music::parseNumber(song.bpm).value_or(0);
    // Folder names write "6/8" where a job's meta holds "6:8".
    if (!song.timeSig.empty()) {
        job.meta.timeSig = song.timeSig;
        std::replace(job.meta.timeSig.begin(), job.meta.timeSig.end(), '/', ':');
    }
    job.libraryLoading = true;
    return job;
}

// Copies the data read from the set into the job and then records that state as the applied one,
// against which later edits can be compared.
void fillLibraryJob(ConvertJob& job, const LibraryJobData& data, const DefaultSectionColor& defaultColor)
{
    job.sectionNames = data.sectionNames;
    job.sectionBeats = data.sectionBeats;
    job.sectionNotes = data.sectionNotes;
    job.sectionColors = data.sectionColors;
    job.meterChanges = data.meterChanges;
    job.tempoPoints = data.tempoPoints;
    job.guideCues = data.guideCues;
    job.guideCuesLoaded = true;
    job.stems = data.stems;
    job.returns = data.returns;
    job.trackReturns = data.trackReturns;
    job.clickMutes = data.clickMutes;
    job.textTracks = data.textTracks;
    job.customLanes = data.customLanes;
    job.loopGuideCues = data.loopGuideCues;
    job.noShift = data.noShift;
    job.builtGuideMode = data.guideMode;
    // An empty set is stored as no value, as with the track colours below.
    job.mutedStems = data.mutedStems.empty() ? std::nullopt : std::optional(data.mutedStems);

    std::map<std::string, int64_t> colors = data.trackColors;
    // The colour of a control stem present in the set replaces the one read from the track of the
    // same name.
    for (const auto& stem : data.controlStems)
        if (stem.present) colors[stem.name] = stem.color;
    job.trackColors = colors.empty() ? std::nullopt : std::optional(colors);

    std::vector<std::string> controlNames;
    // Absent control stems are named too; whether one is kept is told by the flags below.
    for (const auto& stem : data.controlStems) controlNames.push_back(stem.name);
    job.libraryControlStems = controlNames;
    // Finds the first click or guide stem. The pointer leads into `data`, so it holds only while
    // the caller's data does.
    const auto firstOf = [&](bool click) -> const selvy::songbuild::ControlStemState* {
        for (const auto& stem : data.controlStems)
            if (stem.click == click) return &stem;
        return nullptr;
    };
    // A click stem that is known but absent from the set counts as not kept and muted. With no
    // click entry at all, the job's own values stay; the guide stem below follows the same rule.
    if (const auto* click = firstOf(true)) {
        job.keepClickStem = click->present;
        job.clickStemMuted = click->present ? click->muted : true;
    }
    if (const auto* guide = firstOf(false)) {
        job.keepGuideStem = guide->present;
        job.guideStemMuted = guide->present ? guide->muted : true;
    }
    // A voice the job already has is not overwritten by the one found in the set.
    if (job.guideVoice.empty() && !data.guideFamily.empty()) job.guideVoice = data.guideFamily;
    job.cueConfirmations = data.cueConfirmations;
    job.tags = data.tags;
    job.tagsInTitle = data.tagsInTitle;
    job.appliedTagsInTitle = data.tagsInTitle;
    job.color = data.color;
    job.appliedColor = data.color;
    job.loaded = true;
    // Both hashes must come after the fields are filled; a field set later would make the freshly
    // loaded song look edited.
    job.appliedHash = job.editHash(defaultColor);
    job.appliedContentHash = job.contentHash(defaultColor);
    job.libraryLoading = false;
}

}  // namespace kestrova
