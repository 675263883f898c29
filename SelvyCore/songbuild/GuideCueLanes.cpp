/*
 * Writes the arrangement clips of a guide lane, using the lane's session clips as templates.
 * Sections are placed first and explicit cues second, and both passes skip a beat that already has
 * a clip close by, so a section's callout wins over a cue on the same spot. Both passes share one
 * set of used pad notes, which is consulted when a user's own recording needs a pad. At the end
 * the clips are put in time order and numbered afresh. A second entry point feeds the same writer
 * a plain list of cues to make a set that plays them one after another.
 */
#include "songbuild/GuideCueLanes.h"

#include "songbuild/BuildNames.h"
#include "songbuild/SongBuilder.h"
#include "songbuild/TempoAndMeterWriters.h"
#include "songbuild/detail/ClipModels.h"
#include "foundation/Text.h"
#include "liveset/BuildError.h"
#include "cuenames/CueNames.h"
#include "liveset/MidiClipContent.h"
#include "music/SetNumbers.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "packs/GuidePackIndex.h"
#include "cuenames/CueVocabulary.h"
#include "racks/GuideCueClips.h"
#include "racks/GuideSamples.h"
#include "racks/PadSamples.h"
#include "songbuild/detail/BuildHelpers.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace selvy::songbuild {

namespace {

// Length of a cue clip in beats, and also the distance within which two clips count as being on
// the same spot.
constexpr double kCueLength = 0.25;

// The search resumes after the inserted text, so a replacement is not matched again. `from` must
// not be empty, as an empty text matches at each step and the loop would not end.
void replaceAll(std::string& text, std::string_view from, std::string_view to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
}

// Disabled names are looked up in this form, so the set must hold them trimmed and upper-cased, as
// `cueLabel` makes them.
std::string disabledKey(std::string_view name) { return Text::upper(Text::trimHorizontal(name)); }

std::vector<cuenames::MeterChange> meterChanges(const std::vector<liveset::TimeSignatureEvent>& meters)
{
    std::vector<cuenames::MeterChange> changes;
    changes.reserve(meters.size());
    for (const liveset::TimeSignatureEvent& meter : meters) changes.push_back({meter.beat, meter.code});
    return changes;
}

/// The template key a section's name is called out with; absent when no template answers.
std::optional<std::string> sectionTemplateKey(const std::string& name, const cuenames::NameSet& keys, const GuidePackIndex* pack,
                                              std::string_view family)
{
    // Three readings are tried in turn: the base of the upper-cased name, the canonical cue, then
    // the pack's spelling. The hyphen is put in first, so "Prechorus" is looked up as
    // "PRE-CHORUS".
    std::string spelled = Text::upper(name);
    for (const auto& [from, to] : {std::pair<std::string_view, std::string_view>{"PRE CHORUS", "PRE-CHORUS"},
                                   {"PRECHORUS", "PRE-CHORUS"},
                                   {"POST CHORUS", "POST-CHORUS"},
                                   {"POSTCHORUS", "POST-CHORUS"}})
        replaceAll(spelled, from, to);
    if (std::string base = cueBaseName(spelled); keys.count(base)) return base;
    if (std::string cue = cuenames::canonicalCueName(name); keys.count(cue)) return cue;
    std::string resolved = name;
    if (pack && !family.empty()) {
        const std::map<std::string, std::string> spellings = pack->spellingMap(family);
        if (const auto found = spellings.find(GuidePack::normalizedCueName(name)); found != spellings.end()) resolved = found->second;
    }
    return cuenames::paletteCueName(resolved, keys);
}

/// `Time` of a clip; -999 when missing or unreadable, so it never counts as near a cue.
double placedTime(pugi::xml_node clip)
{
    const std::optional<std::string> text = XMLElement::attributeValue(clip, "Time");
    const std::optional<double> time = text ? music::parseNumber(*text) : std::nullopt;
    // NaN is refused too, because it has no place in an order and would break the later sort by
    // time.
    return time && !std::isnan(*time) ? *time : -999;
}

bool clipNear(pugi::xml_node container, double beat)
{
    for (pugi::xml_node clip : XMLElement::childrenNamed(container, "MidiClip"))
        if (std::fabs(placedTime(clip) - beat) < kCueLength) return true;
    return false;
}

/// A copy of `base` at `beat` playing `note`: the clip of a user's own recording.
void appendCustomClip(pugi::xml_node container, pugi::xml_node base, const std::string& name, int64_t note, double beat,
                      int64_t& nextId, const std::vector<SoundLibrary::CueGroup>& groups)
{
    pugi::xml_node clip = container.append_copy(base);
    // This number only lasts until the writer's closing pass, which renumbers the clips in time
    // order.
    XMLElement::setAttributeValue(clip, "Id", std::to_string(nextId++));
    XMLElement::setAttributeValue(clip, "Time", music::xmlNumber(beat));
    detail::setValueIfPresent(clip, "CurrentStart", music::xmlNumber(beat));
    detail::setValueIfPresent(clip, "CurrentEnd", music::xmlNumber(beat + kCueLength));
    detail::setValueIfPresent(clip, "Name", name);
    liveset::keyClipTo(clip, note);
    racks::colorClipByCueGroup(clip, groups);
}

}  // namespace

// The lane is looked up before anything changes, so a missing track throws with the set untouched.
// Whatever the lane's clip container held before is replaced.
void writeGuideCueClips(pugi::xml_node root, const GuideLaneCues& write)
{
    const pugi::xml_node track = liveset::trackNamed(root, write.lane);
    if (!track) throw liveset::BuildError::trackNotFound(write.lane);
    pugi::xml_node container = detail::requireClipContainer(track, write.lane);

    const racks::SlotClipMap templates = racks::sessionGuideClips(track);
    cuenames::NameSet keys;
    // The keys are exactly the template names, so a name accepted against them has a clip to copy.
    for (const auto& [name, clip] : templates) keys.insert(name);
    const std::vector<cuenames::MeterChange> meters = meterChanges(write.meters);

    std::vector<liveset::TimedName> sections;
    // A section at beat 0 has no earlier bar to be announced in, and one at or past the end would
    // not be reached; both are left out, as are blank names.
    for (const liveset::TimedName& section : write.sections)
        if (section.beat.beats() > detail::kBeatTolerance && section.beat.beats() < write.length - detail::kBeatTolerance && !Text::trimHorizontal(section.name).empty())
            sections.push_back(section);
    std::stable_sort(sections.begin(), sections.end(), [](const liveset::TimedName& a, const liveset::TimedName& b) { return a.beat < b.beat; });

    detail::removeChildren(container);
    int64_t nextId = 1;
    std::set<int64_t> usedNotes;

    for (size_t i = 0; i < sections.size(); ++i) {
        // The loop guide names the section that is ending, not the coming one, so the first
        // section has nothing to call out. With Intro at 4 and Verse at 20 in 4/4, the bar line at
        // 16 says Verse on the guide and Intro on the loop guide.
        if (write.loopGuide && i == 0) continue;
        const std::string& spoken = write.loopGuide ? sections[i - 1].name : sections[i].name;
        const std::optional<std::string> key = sectionTemplateKey(spoken, keys, write.pack, write.family);
        if (!key) continue;
        const auto found = templates.find(*key);
        if (found == templates.end()) continue;
        // Sections that start within one bar share the bar line before them: the earlier
        // section's callout keeps it (on the loop guide, the one naming the section playing
        // there), as two clips over each other would play as Live likes.
        const double beat = racks::barLineBefore(meters, sections[i].beat.beats(), write.length);
        if (clipNear(container, beat)) continue;
        racks::placeGuideCueClip(found->second, write.disabledNames.count(disabledKey(spoken)) > 0,
                          racks::guideClipName(*key, write.pack, write.family), nextId, usedNotes, beat, kCueLength,
                          write.cueGroups, container);
    }

    std::vector<CueEntry> cues = write.cues;
    // Of two cues on one beat the first placed keeps it, so the stable sort lets the caller's list
    // order decide.
    std::stable_sort(cues.begin(), cues.end(), [](const CueEntry& a, const CueEntry& b) { return a.beat < b.beat; });
    // Remembers the pad note each recorded cue was given, so a cue used several times loads its
    // recording onto one pad only.
    std::map<std::string, int64_t> adoptedNotes;
    // Recorded cues have no template of their own, so their clips are copied from INTRO, or from
    // the first template in the map. With no templates this stays null and such cues get no clip.
    const pugi::xml_node baseTemplate =
        templates.count("INTRO") ? templates.at("INTRO") : (templates.empty() ? pugi::xml_node() : templates.begin()->second);
    for (const CueEntry& cue : cues) {
        const double beat = cue.beat;
        // The range test is written as a negation so that a NaN beat, which fails both
        // comparisons, is skipped as well.
        if (!(beat >= -detail::kBeatTolerance && beat < write.length - detail::kBeatTolerance) || clipNear(container, beat)) continue;
        auto found = racks::sessionClip(cue.name, templates, keys);
        // The pack's spelling is tried only after the cue's own name has found no template.
        if (!found && write.pack && !write.family.empty()) found = racks::sessionClip(write.pack->packSpelling(cue.name, write.family), templates, keys);
        if (found) {
            racks::placeGuideCueClip(found->second, write.disabledNames.count(disabledKey(cue.name)) > 0,
                              racks::guideClipName(found->first, write.pack, write.family), nextId, usedNotes, beat, kCueLength,
                              write.cueGroups, container);
            continue;
        }
        if (!write.allowCustom || !cue.recording) continue;
        const std::string name = Text::upper(cue.name);
        std::optional<int64_t> note;
        if (const auto adopted = adoptedNotes.find(name); adopted != adoptedNotes.end())
            note = adopted->second;
        else
            note = racks::assignCueToFreePad(name, *cue.recording, track, usedNotes);
        // Without a note there is no pad for the clip to play, so the cue is left out.
        if (!note) continue;
        adoptedNotes[name] = *note;
        if (!baseTemplate || beat < 0) continue;
        appendCustomClip(container, baseTemplate, name, *note, beat, nextId, write.cueGroups);
        usedNotes.insert(*note);
    }

    std::vector<pugi::xml_node> clips = XMLElement::childrenNamed(container, "MidiClip");
    std::vector<std::pair<double, pugi::xml_node>> timed;
    for (pugi::xml_node clip : clips) {
        const double time = placedTime(clip);
        // A clip without a readable time sorts as if at beat 0 instead of far before the others.
        timed.emplace_back(time == -999 ? 0 : time, clip);
    }
    std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Moving the very elements keeps them intact; whatever else the container held goes.
    for (pugi::xml_node child = container.first_child(); child;) {
        pugi::xml_node next = child.next_sibling();
        if (!XMLElement::isNamed(child, "MidiClip")) container.remove_child(child);
        child = next;
    }
    // Each move puts a clip at the container's end, so going through the sorted list leaves the
    // clips in time order, with ids counting up from 1.
    int64_t id = 1;
    for (const auto& [time, clip] : timed) {
        container.append_move(clip);
        XMLElement::setAttributeValue(clip, "Id", std::to_string(id++));
    }
}

// Lays out the guide's templates by name, except those starting with COUNTIN, then the custom
// recordings. Cues start at beat 4 and follow every two beats. No sections are given, so only the
// writer's cue pass places clips.
std::filesystem::path rewriteGuideCues(const std::filesystem::path& templateSet, const std::filesystem::path& outputSet,
                                       const std::vector<CustomCueRecording>& customCues,
                                       const std::vector<SoundLibrary::CueGroup>& cueGroups)
{
    SongBuilder builder(templateSet);
    const pugi::xml_node guide = builder.requireTrack("+GUIDE");
    std::vector<std::string> names;
    for (const auto& [name, clip] : racks::sessionGuideClips(guide))
        if (!Text::upper(name).starts_with("COUNTIN")) names.push_back(name);
    std::sort(names.begin(), names.end());

    GuideLaneCues write;
    write.lane = "+GUIDE";
    write.meters = {{0, 201}};
    write.cueGroups = cueGroups;
    double beat = 4;
    for (const std::string& name : names) {
        write.cues.push_back({name, beat, std::nullopt});
        beat += 2;
    }
    for (const CustomCueRecording& custom : customCues) {
        write.cues.push_back({custom.name, beat, custom.recording});
        beat += 2;
    }
    // `beat` already stands two past the last cue, so the set runs six beats beyond it: cues at 4,
    // 6 and 8 give 10 + 4 = 14.
    write.length = write.cues.empty() ? 8 : beat + 4;

    const pugi::xml_node root = builder.root();
    const music::BeatPosition end = music::BeatPosition::fromBeats(write.length);
    writeTempoTrack(root, {{0, 120}}, true, end, 120);
    writeTimeSignatureClips(root, {{0, 201}}, true, end);
    writeGuideCueClips(root, write);
    racks::setSimplerVolumes(root, {"+GUIDE", "+LOOPGUIDE"}, 0.0);
    // Saving comes last, so an error thrown by a writer above leaves no output set written.
    builder.save(outputSet);
    return outputSet;
}

}  // namespace selvy::songbuild
