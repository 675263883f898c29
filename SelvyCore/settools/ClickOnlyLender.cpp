/*
 * Turns the built-in tracks template into a set that plays one click loop. `lend` works on a
 * single document in memory: it settles meter and tempo, strips guide tracks and spare stems, adds
 * a click clip and a section clip, holds tempo and meter at one value, then replaces the locators.
 * The order matters towards the end, because new Ids are counted once the old locators are gone
 * and the Live 11 conversion has to see the finished set. Writing the file is the last step.
 */
#include "settools/ClickOnlyLender.h"

#include "foundation/NumberFormat.h"
#include "foundation/Text.h"
#include "importer/LiveVersionConform.h"
#include "importer/MultiTracksImporter.h"
#include "liveset/ALSDocument.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/MidiClipContent.h"
#include "liveset/XMLElement.h"
#include "merger/ALSMergerTimeline.h"
#include "merger/MergeError.h"
#include "music/SetNumbers.h"
#include "music/TimeSignature.h"
#include "settools/detail/TrackRemoval.h"

#include <bit>
#include <cmath>
#include <string>
#include <vector>

namespace selvy::ClickOnlyLender {

namespace {


// An unnamed track yields "", which neither begins with a lane prefix nor contains "GUIDE", so
// `lend` leaves it in place when it is top-level.
std::string trackName(pugi::xml_node track) { return ALSMerger::effectiveName(track).value_or(""); }

// Tries the `ClipTimeable` path first and falls back to the one under `Sample`; the result is an
// empty node when the track has neither.
pugi::xml_node clipContainer(pugi::xml_node track)
{
    if (pugi::xml_node events = XMLElement::elementAtPath(track, "DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events"))
        return events;
    return XMLElement::elementAtPath(track, "DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events");
}

// `prefix` must be upper-case, because `topLevelTrack` compares it with upper-cased names. When no
// clip list is found the clip is dropped silently and the rest of the set is still built.
void appendClip(pugi::xml_node tracks, std::string_view prefix, const liveset::MidiClipFields& fields)
{
    pugi::xml_node container = clipContainer(topLevelTrack(prefix, tracks));
    if (!container) return;
    const auto clip = liveset::loopingMidiClip(fields);
    // The copy belongs to the set's own document, so it stays valid after `clip` goes away at the
    // end of this function.
    pugi::xml_node added = container.append_copy(clip->document_element());
    XMLElement::setAttributeValue(added, "Id", "0");
}

// Removes every event of the list but the one that holds the value before the arrangement
// starts; an event whose time does not read goes too.
void keepInitialEventOnly(pugi::xml_node events, std::string_view eventName)
{
    // Collected first and removed afterwards, so that the walk over the list is not disturbed by
    // nodes vanishing from it.
    std::vector<pugi::xml_node> stray;
    for (const pugi::xml_node event : XMLElement::childrenNamed(events, eventName)) {
        const auto time = XMLElement::attributeValue(event, "Time");
        const auto beat = time ? music::parseNumber(*time) : std::nullopt;
        // The comparison is exact: an event even slightly off the initial time counts as a later
        // change and goes.
        if (!beat || *beat != ALSMerger::kInitialEventTime) stray.push_back(event);
    }
    for (const pugi::xml_node event : stray) events.remove_child(event);
}

// The caller picks an Id that the set does not hold yet. `time` is in beats, the same unit as a
// clip's end.
void appendLocator(pugi::xml_node list, int64_t id, double time, std::string_view name)
{
    pugi::xml_node locator = list.append_child("Locator");
    locator.append_attribute("Id").set_value(std::to_string(id).c_str());
    XMLElement::setAttributeValue(locator.append_child("LomId"), "Value", "0");
    XMLElement::setAttributeValue(locator.append_child("Time"), "Value", NumberFormat::shortest(time));
    XMLElement::setAttributeValue(locator.append_child("Name"), "Value", name);
    XMLElement::setAttributeValue(locator.append_child("Annotation"), "Value", "");
    XMLElement::setAttributeValue(locator.append_child("IsSongStart"), "Value", "false");
}

}  // namespace

bool isGrouped(pugi::xml_node track)
{
    // An empty group id counts as top-level, just as a missing one or "-1" does.
    const auto group = XMLElement::valueAtPath(track, "TrackGroupId");
    return group && !group->empty() && *group != "-1";
}

pugi::xml_node topLevelTrack(std::string_view prefix, pugi::xml_node tracks)
{
    // Grouped tracks are passed over, so a stem named "Click" inside a group is not mistaken for
    // the click lane.
    for (const pugi::xml_node track : XMLElement::childElements(tracks))
        if (!isGrouped(track) && Text::upper(trackName(track)).starts_with(prefix)) return track;
    return {};
}

void lend(const LendOptions& options, const std::filesystem::path& output)
{
    // A meter of n/0 or 0/d and a tempo that is no positive number have no bar length; they
    // would reach the integer meter code and the clip lengths as infinities.
    const bool meterReads = options.numerator >= 1 && options.denominator >= 1 && options.numerator <= 99 &&
                            options.denominator <= 64 && std::has_single_bit(static_cast<uint64_t>(options.denominator));
    // The meter is replaced as a whole, never one part alone: 3/5 fails because 5 is no power of
    // two, and it becomes 4/4, not 3/4.
    const int64_t numerator = meterReads ? options.numerator : 4;
    const int64_t denominator = meterReads ? options.denominator : 4;
    // The finite test is needed because infinity would pass the test for a positive number.
    const double bpm = std::isfinite(options.bpm) && options.bpm > 0 ? options.bpm : 120;

    ALSDocument document = ALSDocument::load(MultiTracksImporter::tracksTemplateURL());
    const pugi::xml_node root = document.root();
    const pugi::xml_node liveSet = XMLElement::firstChildNamed(root, "LiveSet");
    pugi::xml_node tracks = XMLElement::firstChildNamed(liveSet, "Tracks");
    pugi::xml_node locators = XMLElement::elementAtPath(liveSet, "Locators/Locators");
    // A lookup that finds nothing leaves an empty node, so the four can be tested together before
    // the first edit.
    if (!root || !liveSet || !tracks || !locators) throw ALSMerger::MergeError::badDocument();

    // A click-only set speaks no cues, and one stem is enough to keep each group well formed.
    std::vector<pugi::xml_node> removed;
    // Shared by all groups: the first grouped track that is not itself a group stays and each
    // later one goes. With stems A, B and C, only A is left.
    bool groupedKept = false;
    for (const pugi::xml_node track : XMLElement::childElements(tracks)) {
        if (!isGrouped(track)) {
            if (Text::upper(trackName(track)).find("GUIDE") != std::string::npos) removed.push_back(track);
            continue;
        }
        // A nested group track is neither removed nor counted as the stem that stays.
        if (XMLElement::isNamed(track, "GroupTrack")) continue;
        if (groupedKept) removed.push_back(track);
        groupedKept = true;
    }
    settools::detail::removeTracks(root, removed);

    // Bar length in quarter-note beats: 7/8 gives 4 * 7 / 8 = 3.5, so four bars make a total of
    // 14.
    const double barLength = 4.0 * static_cast<double>(numerator) / static_cast<double>(denominator);
    const double total = barLength * static_cast<double>(std::max<int64_t>(1, options.bars));

    liveset::MidiClipFields click;
    click.end = total;
    // The clip holds the notes of one bar and repeats them up to its end; at 3.5 beats a bar and
    // 14 beats in total the bar sounds four times.
    click.loopLength = barLength;
    click.name = std::to_string(numerator) + "/" + std::to_string(denominator) + " Acc";
    click.color = 13;
    click.numerator = numerator;
    click.denominator = denominator;
    const liveset::KeyTracksText notes = liveset::keyTracksXML(liveset::clickNotesForBar(numerator, denominator, {}));
    click.keyTracks = notes.xml;
    click.nextNoteId = notes.nextNoteId;
    appendClip(tracks, "CLICK", click);

    liveset::MidiClipFields section;
    section.end = total;
    // Unlike the click, the section clip has a loop as long as itself, so it runs through once.
    section.loopLength = total;
    section.name = "LOOP";
    section.color = 12;
    section.numerator = numerator;
    section.denominator = denominator;
    appendClip(tracks, "SECTIONS", section);

    const ALSMerger::TempoAndMeterEvents automation = ALSMerger::tempoAndMeterEvents(root);
    const std::string tempoText = NumberFormat::shortest(bpm);
    if (automation.tempo) {
        // Later events have to go, or the template's own tempo changes would still take effect
        // during the loop.
        keepInitialEventOnly(automation.tempo, "FloatEvent");
        ALSMerger::setInitialEvent(automation.tempo, "FloatEvent", tempoText);
    }
    // The tempo is also stored in the mixer's control, which must agree with the automation. The
    // main track goes by either of two element names, so both are tried.
    pugi::xml_node tempoControl = XMLElement::elementAtPath(liveSet, "MainTrack/DeviceChain/Mixer/Tempo/Manual");
    if (!tempoControl) tempoControl = XMLElement::elementAtPath(liveSet, "MasterTrack/DeviceChain/Mixer/Tempo/Manual");
    if (tempoControl) XMLElement::setAttributeValue(tempoControl, "Value", tempoText);
    if (automation.meter) {
        keepInitialEventOnly(automation.meter, "EnumEvent");
        // Meter automation holds one whole number for both parts of the meter, hence the encoding.
        ALSMerger::setInitialEvent(automation.meter, "EnumEvent",
                                   std::to_string(TimeSignature::abletonEncoded(numerator, denominator)));
    }

    for (const pugi::xml_node locator : XMLElement::childrenNamed(locators, "Locator")) locators.remove_child(locator);
    // If the highest Id left is 500, the locators get 501 and 502, and `NextPointeeId` has to be
    // at least 503.
    const int64_t next = ALSMerger::maxId(root) + 1;
    appendLocator(locators, next, 0, "Click {Click loop}");
    appendLocator(locators, next + 1, total, "SONG END");
    // Live hands out new Ids from NextPointeeId; it must stay above every Id the set holds,
    // the two locators' included, or Live would hand theirs out again.
    if (pugi::xml_node nextPointee = XMLElement::firstChildNamed(liveSet, "NextPointeeId")) {
        const auto current = music::parseInteger(XMLElement::attributeValue(nextPointee, "Value").value_or(""));
        // A value that is already high enough is kept; a missing or unreadable one is replaced.
        if (!current || *current <= next + 1) XMLElement::setAttributeValue(nextPointee, "Value", std::to_string(next + 2));
    }

    // Done after the last edit, so that the added clips and locators are conformed along with the
    // template's content.
    if (options.liveVersion == LiveVersion::live11) LiveVersionRules::conform(document, LiveVersion::live11, false);
    document.write(output);
}

}  // namespace selvy::ClickOnlyLender
