#include "cards/GuideLaneRebuild.h"

#include "foundation/Environment.h"
#include "songbuild/CueLookups.h"
#include "songbuild/GuideCueLanes.h"
#include "songbuild/LaneTracks.h"
#include "songbuild/SongBuilder.h"
#include "songbuild/TemplateAssets.h"
#include "songbuild/TemplateLanes.h"
#include "cards/GuideHostSwitch.h"
#include "cards/detail/CardRefresh.h"
#include "songcard/detail/CueRecordings.h"
#include "foundation/Text.h"
#include "library/SongBackup.h"
#include "racks/SetForms.h"
#include "liveset/ControlLanes.h"
#include "liveset/SetClips.h"
#include "music/SetNumbers.h"
#include "liveset/SetSelections.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "packs/SoundLibrary.h"
#include "racks/AbleSetCuesRecordings.h"
#include "racks/GuideCueClips.h"
#include "racks/GuidePadOrder.h"
#include "racks/GuideRack.h"
#include "racks/GuideSamples.h"
#include "racks/ReadSet.h"
#include "songbuild/TrackGrafting.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

namespace selvy::cards {

namespace X = XMLElement;
namespace fs = std::filesystem;

namespace {

constexpr double kExtraLength = 64;
constexpr double kCueLength = 0.25;

/// A cue to put back on a lane.
struct CueToRestore {
    std::string name;
    double beat = 0;
    bool disabled = false;
};

/// What a song's guide holds, read before anything changes.
struct SongGuide {
    std::vector<liveset::TimedName> sections;
    std::set<std::string> sectionNames;  ///< cut before "{", trimmed, upper-cased
    std::vector<liveset::TimeSignatureEvent> meters;
    std::vector<liveset::TimedName> cues;         ///< "+GUIDE"
    std::vector<liveset::TimedName> loopCues;     ///< "+LOOPGUIDE"
    std::vector<liveset::TimedName> jumpCues;     ///< "+JUMPGUIDE"
    std::vector<songcard::detail::CustomCueRecording> ownRecordings;
    double length = kExtraLength;
};

std::vector<liveset::TimedName> namedCues(pugi::xml_node root, liveset::ControlLane lane)
{
    std::vector<liveset::TimedName> cues;
    for (liveset::TimedName& clip : liveset::clipsOnTrack(root, lane))
        if (!Text::trimHorizontal(clip.name).empty()) cues.push_back(std::move(clip));
    std::stable_sort(cues.begin(), cues.end(), [](const liveset::TimedName& a, const liveset::TimedName& b) { return a.beat < b.beat; });
    return cues;
}

std::string sectionKey(std::string_view name)
{
    return Text::upper(Text::trimHorizontal(name.substr(0, name.find('{'))));
}

/// What the song's guide holds, read from the set before its lanes change.
SongGuide readSongGuide(pugi::xml_node root, const fs::path& appFolder)
{
    SongGuide guide;
    guide.sections = liveset::clipsOnTrack(root, liveset::ControlLane::sections);
    for (const liveset::TimedName& section : guide.sections) guide.sectionNames.insert(sectionKey(section.name));
    guide.meters = liveset::timeSignatureEvents(root);
    guide.cues = namedCues(root, liveset::ControlLane::guide);
    guide.loopCues = namedCues(root, liveset::ControlLane::loopGuide);
    guide.jumpCues = namedCues(root, liveset::ControlLane::jumpGuide);
    guide.ownRecordings = songcard::detail::customCueRecordings(root, appFolder);

    double last = -1;
    for (const auto* list : {&guide.sections, &guide.cues, &guide.loopCues, &guide.jumpCues})
        for (const liveset::TimedName& item : *list) last = std::max(last, item.beat.beats());
    guide.length = last >= 0 ? last + kExtraLength : kExtraLength;
    return guide;
}

double clipTime(pugi::xml_node clip)
{
    return music::parseNumber(X::attributeValue(clip, "Time").value_or("")).value_or(0);
}

/// Puts back the cues the lane writer left out, cues without a clip template of the lane
/// (the song's own recordings among them), each a copy of the lane's INTRO slot clip (else
/// its first) named after the cue. A cue with a clip starting less than a cue's length away
/// is taken as placed: another clip there would overlap it. The lane's clips end up in time
/// order with Ids 1, 2, ….
void placeMissingCues(pugi::xml_node root, std::string_view lane, const std::vector<CueToRestore>& cues)
{
    const pugi::xml_node track = liveset::trackNamed(root, lane);
    pugi::xml_node container = X::arrangerEvents(track);
    const racks::SlotClipMap slots = racks::sessionGuideClips(track);
    if (!container || slots.empty()) return;
    const pugi::xml_node base = slots.count("INTRO") ? slots.at("INTRO") : slots.begin()->second;

    std::vector<double> starts;
    int64_t nextId = 1;
    for (pugi::xml_node clip : X::childElements(container)) {
        starts.push_back(clipTime(clip));
        nextId = std::max<int64_t>(nextId, clip.attribute("Id").as_llong() + 1);
    }
    bool placed = false;
    std::set<int64_t> usedNotes;
    for (const CueToRestore& cue : cues) {
        if (std::any_of(starts.begin(), starts.end(), [&](double start) { return std::fabs(start - cue.beat) < kCueLength; })) continue;
        racks::placeGuideCueClip(base, cue.disabled, cue.name, nextId, usedNotes, cue.beat, kCueLength, {}, container);
        starts.push_back(cue.beat);
        placed = true;
    }
    if (!placed) return;

    std::vector<pugi::xml_node> clips;
    for (pugi::xml_node clip : X::childElements(container))
        if (liveset::isClipElement(clip)) clips.push_back(clip);
    std::stable_sort(clips.begin(), clips.end(), [](pugi::xml_node a, pugi::xml_node b) { return clipTime(a) < clipTime(b); });
    int64_t id = 1;
    for (pugi::xml_node clip : clips) {
        container.append_move(clip);
        X::setAttributeValue(clip, "Id", std::to_string(id++));
    }
}

/// Writes the cues to the lane at their beats and puts back any the writer left out.
void writeLaneCues(pugi::xml_node root, std::string_view lane, const std::vector<liveset::TimedName>& cues, const std::vector<liveset::TimeSignatureEvent>& meters,
                   bool loopGuide, double length, const std::set<std::string>& deactivated,
                   const std::function<bool(const liveset::TimedName&)>& placeDisabled)
{
    songbuild::GuideLaneCues write;
    write.lane = std::string(lane);
    write.meters = meters;
    write.loopGuide = loopGuide;
    write.cues = songbuild::cueEntries(cues);
    write.length = length;
    write.disabledNames = deactivated;
    songbuild::writeGuideCueClips(root, write);

    std::vector<CueToRestore> missing;
    for (const liveset::TimedName& cue : cues)
        missing.push_back({cue.name, cue.beat.beats(), deactivated.count(Text::upper(Text::trimHorizontal(cue.name))) > 0 || placeDisabled(cue)});
    placeMissingCues(root, lane, missing);
}

// The loop lane keeps its own cues at their beats; a song without any gets section callouts.
void writeLoopGuideLane(pugi::xml_node root, const SongGuide& guide, const std::function<bool(const liveset::TimedName&)>& switchedOff)
{
    if (!guide.loopCues.empty()) {
        writeLaneCues(root, "+LOOPGUIDE", guide.loopCues, guide.meters, true, guide.length, {}, switchedOff);
        return;
    }
    songbuild::GuideLaneCues loop;
    loop.lane = "+LOOPGUIDE";
    loop.sections = guide.sections;
    loop.meters = guide.meters;
    loop.loopGuide = true;
    loop.length = guide.length;
    songbuild::writeGuideCueClips(root, loop);
}

/// A copy of the template's lane of that exact name grafted into the song at beat 0; false
/// when the template has no such lane.
bool graftTemplateLane(pugi::xml_node templateRoot, std::string_view name, pugi::xml_node songRoot)
{
    for (pugi::xml_node track : X::childElements(X::firstChildNamed(X::firstChildNamed(templateRoot, "LiveSet"), "Tracks")))
        if (X::valueAtPath(track, "Name/EffectiveName") == name) return static_cast<bool>(songbuild::graftLane(track, songRoot, 0));
    return false;
}

/// The song's set opened once for the conversion: its guide as it stands, then its guide
/// lanes removed.
struct OpenSong {
    songbuild::SongBuilder builder;
    SongGuide guide;
};

OpenSong openWithoutGuideLanes(const fs::path& setFile, const fs::path& appFolder)
{
    songbuild::SongBuilder builder(setFile);
    if (!builder.liveSet()) throw liveset::BuildError::trackNotFound("LiveSet");
    SongGuide guide = readSongGuide(builder.root(), appFolder);
    songbuild::removeTracksWithPrefixes(builder.root(), {"+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE", "Cues +OSC"});
    return {std::move(builder), std::move(guide)};
}

/// What the conversion reads besides the song: given by a batch, else read here.
class Sources {
public:
    Sources(const ConversionSources& given, const fs::path& templateSet, const std::optional<fs::path>& guidePack)
        : m_given(given)
    {
        if (!m_given.templateLanes) {
            m_lanes = songbuild::TemplateLanes::load(templateSet);
            m_given.templateLanes = m_lanes.get();
        }
        if (!m_given.guidePack && guidePack) {
            m_pack = GuidePackIndex::build(*guidePack);
            if (m_pack) m_given.guidePack = &*m_pack;
        }
    }
    pugi::xml_node lanes(songbuild::TemplateLanes::Variant variant) const { return m_given.templateLanes->root(variant); }
    const GuidePackIndex* pack() const { return m_given.guidePack; }
    const GuidePackIndex* guideSamples() const { return m_given.guideSamples; }

private:
    ConversionSources m_given;
    std::shared_ptr<const songbuild::TemplateLanes> m_lanes;
    std::optional<GuidePackIndex> m_pack;
};

bool isCountName(const std::string& upper)
{
    static const std::set<std::string, std::less<>> counts = {"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT"};
    return counts.count(upper) || upper.starts_with("COUNTIN") || upper.starts_with("COUNT-IN") || upper.starts_with("COUNT OF");
}

}  // namespace

CueRecordingReport rebuildGuideLanes(const fs::path& setFile, const AbleSetCuesLanes& conversion, const Environment& environment)
{
    const fs::path userLibrary = environment.userLibrary;
    const std::optional<CardInputs::HeardCues> heard = detail::heardCuesOfCard(setFile, environment);
    OpenSong song = openWithoutGuideLanes(setFile, GuidePack::appFolder(userLibrary));
    songbuild::SongBuilder& builder = song.builder;
    const SongGuide& guide = song.guide;
    const pugi::xml_node root = builder.root();
    const Sources sources(conversion.sources, conversion.templateSet, conversion.guidePack);
    const pugi::xml_node model = sources.lanes(songbuild::TemplateLanes::Variant::ableSetCues);

    // A song with jump cues keeps its jump lane, asked for or not.
    const bool jumpLane = conversion.jumpLane || !guide.jumpCues.empty();
    graftTemplateLane(model, pluginLaneName("+GUIDE"), root);
    if (conversion.loopLane) graftTemplateLane(model, pluginLaneName("+LOOPGUIDE"), root);
    if (jumpLane) graftTemplateLane(model, pluginLaneName("+JUMPGUIDE"), root);

    std::set<std::string> deactivated;
    if (conversion.calloutsOff) {
        deactivated = guide.sectionNames;
        for (const char* countIn : {"COUNT-IN", "COUNT OFF", "COUNTIN"}) deactivated.erase(countIn);
    }
    const auto active = [](const liveset::TimedName&) { return false; };
    writeLaneCues(root, "+GUIDE", guide.cues, guide.meters, false, guide.length, deactivated, active);
    if (conversion.loopLane) {
        writeLoopGuideLane(root, guide, active);
    }
    if (jumpLane && !guide.jumpCues.empty()) writeLaneCues(root, "+JUMPGUIDE", guide.jumpCues, guide.meters, false, guide.length, {}, active);
    songbuild::moveGuideLanesAfterSections(root);

    const std::string family = conversion.family.value_or("");
    const GuidePackIndex* pack = sources.pack();
    songbuild::setUpGuideLanes(root, pack, pack ? family : "", SoundLibrary::read(userLibrary).guideCueGroups);
    songbuild::relinkTemplateAssets(root, family, userLibrary, setFile.parent_path());

    (void)SongBackup::ensure(setFile);
    racks::conformToSetForm(root);
    builder.save(setFile);
    detail::refreshSongCard(SetView(builder.doc(), setFile), {family, conversion.loopLane, jumpLane, heard, sources.guideSamples()}, environment);
    songcard::detail::storeCustomCueRecordings(guide.ownRecordings, setFile.parent_path());

    CueRecordingReport report;
    if (!pack || !conversion.family) return report;
    // Every lane the plugin plays speaks from the folder: the loop and jump lanes' cues too.
    racks::copyCueRecordings(setFile.parent_path(), racks::spokenCueNames(root), *conversion.family, *pack, true);

    std::set<std::string> seen;
    for (const liveset::TimedName& cue : guide.cues) {
        const std::string upper = Text::upper(Text::trimHorizontal(cue.name));
        if (guide.sectionNames.count(upper) || isCountName(upper) || !seen.insert(upper).second) continue;
        if (const std::optional<fs::path> recording = pack->sampleURL(cue.name, *conversion.family)) {
            report.recordings.push_back(recording->stem().string());
            report.recordingByCue[cue.name] = recording->stem().string();
        } else {
            report.missingCues.push_back(cue.name);
        }
    }
    return report;
}

void rebuildLoopAndJumpGuides(const fs::path& setFile, const DrumRackLanes& conversion, const Environment& environment)
{
    const fs::path userLibrary = environment.userLibrary;
    const std::optional<CardInputs::HeardCues> heard = detail::heardCuesOfCard(setFile, environment);
    OpenSong song = openWithoutGuideLanes(setFile, GuidePack::appFolder(userLibrary));
    songbuild::SongBuilder& builder = song.builder;
    const SongGuide& guide = song.guide;
    const pugi::xml_node root = builder.root();
    const Sources sources(conversion.sources, conversion.templateSet, conversion.guidePack);
    // Drum Rack songs are built without a jump lane; a song with jump cues keeps one.
    const bool jumpLane = !guide.jumpCues.empty() && graftTemplateLane(sources.lanes(songbuild::TemplateLanes::Variant::asIs), "+JUMPGUIDE", root);
    const pugi::xml_node model = sources.lanes(songbuild::TemplateLanes::Variant::drumRack);
    graftTemplateLane(model, "+GUIDE", root);
    if (conversion.loopLane) graftTemplateLane(model, "+LOOPGUIDE", root);

    if (!conversion.padOrder.empty()) racks::applyGuidePadOrder(root, conversion.padOrder, true);

    // A cue without a pad of its own and without a recording would play another cue's pad: it
    // comes back switched off. The song's own recordings played from pads of the racks the
    // template's lanes replace; they come back on pads of the new racks.
    std::set<std::string> recorded = songcard::detail::customCueRecordingNames(setFile.parent_path());
    for (const songcard::detail::CustomCueRecording& own : guide.ownRecordings) recorded.insert(Text::upper(racks::cueVoiceFileStem(own.cue)));
    const auto unplayable = [&](const liveset::TimedName& cue) { return !recorded.count(Text::upper(racks::cueVoiceFileStem(cue.name))); };
    writeLaneCues(root, "+GUIDE", guide.cues, guide.meters, false, guide.length, {}, unplayable);
    if (conversion.loopLane) {
        writeLoopGuideLane(root, guide, unplayable);
    }
    if (jumpLane) writeLaneCues(root, "+JUMPGUIDE", guide.jumpCues, guide.meters, false, guide.length, {}, unplayable);
    songbuild::moveGuideLanesAfterSections(root);

    if (const GuidePackIndex* pack = sources.pack()) {
        const std::string voice = conversion.family ? *conversion.family : pack->defaultVoice();
        racks::setSimplerVolumes(root, {"+GUIDE", "+LOOPGUIDE"}, 0.0);
        racks::healGuidePads(root, voice, userLibrary);
        racks::buildGuideRack(root, *pack, voice, SoundLibrary::read(userLibrary).guideCueGroups, userLibrary);
    }
    songcard::detail::adoptCustomCueRecordings(root, setFile.parent_path(), guide.ownRecordings);
    songbuild::relinkTemplateAssets(root, conversion.family.value_or(""), userLibrary, setFile.parent_path());

    (void)SongBackup::ensure(setFile);
    racks::conformToSetForm(root);
    builder.save(setFile);
    detail::refreshSongCard(SetView(builder.doc(), setFile), {conversion.family.value_or(""), conversion.loopLane, jumpLane, heard, sources.guideSamples()},
                            environment);
}

}  // namespace selvy::cards
