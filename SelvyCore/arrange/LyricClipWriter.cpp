/*
 * Puts one MIDI clip on a lyrics track over a span of beats, with the lyric text carried as the
 * clip's name. It first clears the span, removing clips that start inside it and shortening those
 * that run into it. The new clip is modelled on one the track already has, or on the built-in
 * template when there is none. It is edited as a detached element, then copied into the track's
 * events, which are sorted again afterwards.
 */
#include "arrange/LyricClipWriter.h"

#include "arrange/ClipEdits.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/XMLElement.h"
#include "music/SetNumbers.h"

#include <optional>
#include <string>
#include <vector>

namespace selvy::arrange {

namespace X = XMLElement;
using detail::kSlack;

namespace {

// An empty 4/4 clip of one bar, element for element as Live 12 saves an arrangement MIDI
// clip. Live 12 writes no `AutomationEnvelopesListWrapper` into a MIDI clip, so none is here.
constexpr std::string_view kMidiClipTemplate =
    "<MidiClip Id=\"0\" Time=\"0\">"
    "<LomId Value=\"0\" /><LomIdView Value=\"0\" />"
    "<CurrentStart Value=\"0\" /><CurrentEnd Value=\"4\" />"
    "<Loop><LoopStart Value=\"0\" /><LoopEnd Value=\"4\" /><StartRelative Value=\"0\" /><LoopOn Value=\"true\" />"
    "<OutMarker Value=\"4\" /><HiddenLoopStart Value=\"0\" /><HiddenLoopEnd Value=\"4\" /></Loop>"
    "<Name Value=\"\" /><Annotation Value=\"\" /><Color Value=\"0\" />"
    "<LaunchMode Value=\"0\" /><LaunchQuantisation Value=\"0\" />"
    "<TimeSignature><TimeSignatures><RemoteableTimeSignature Id=\"0\">"
    "<Numerator Value=\"4\" /><Denominator Value=\"4\" /><Time Value=\"0\" />"
    "</RemoteableTimeSignature></TimeSignatures></TimeSignature>"
    "<Envelopes><Envelopes /></Envelopes>"
    "<ScrollerTimePreserver><LeftTime Value=\"0\" /><RightTime Value=\"4\" /></ScrollerTimePreserver>"
    "<TimeSelection><AnchorTime Value=\"0\" /><OtherTime Value=\"0\" /></TimeSelection>"
    "<Legato Value=\"false\" /><Ram Value=\"false\" />"
    "<GrooveSettings><GrooveId Value=\"-1\" /></GrooveSettings>"
    "<Disabled Value=\"false\" /><VelocityAmount Value=\"0\" />"
    "<FollowAction><FollowTime Value=\"4\" /><IsLinked Value=\"true\" /><LoopIterations Value=\"1\" />"
    "<FollowActionA Value=\"4\" /><FollowActionB Value=\"0\" /><FollowChanceA Value=\"100\" />"
    "<FollowChanceB Value=\"0\" /><JumpIndexA Value=\"1\" /><JumpIndexB Value=\"1\" />"
    "<FollowActionEnabled Value=\"false\" /></FollowAction>"
    "<Grid><FixedNumerator Value=\"1\" /><FixedDenominator Value=\"16\" /><GridIntervalPixel Value=\"20\" />"
    "<Ntoles Value=\"2\" /><SnapToGrid Value=\"true\" /><Fixed Value=\"true\" /></Grid>"
    "<FreezeStart Value=\"0\" /><FreezeEnd Value=\"0\" /><IsWarped Value=\"true\" /><TakeId Value=\"1\" />"
    "<IsInKey Value=\"false\" />"
    "<ScaleInformation><Root Value=\"0\" /><Name Value=\"0\" /></ScaleInformation>"
    "<Notes><KeyTracks /><PerNoteEventStore><EventLists /></PerNoteEventStore><NoteProbabilityGroups />"
    "<ProbabilityGroupIdGenerator><NextId Value=\"1\" /></ProbabilityGroupIdGenerator>"
    "<NoteIdGenerator><NextId Value=\"1\" /></NoteIdGenerator></Notes>"
    "<BankSelectCoarse Value=\"-1\" /><BankSelectFine Value=\"-1\" /><ProgramChange Value=\"-1\" />"
    "<NoteEditorFoldInZoom Value=\"-1\" /><NoteEditorFoldInScroll Value=\"0\" />"
    "<NoteEditorFoldOutZoom Value=\"631\" /><NoteEditorFoldOutScroll Value=\"-271\" />"
    "<NoteEditorFoldScaleZoom Value=\"-1\" /><NoteEditorFoldScaleScroll Value=\"0\" />"
    "<NoteSpellingPreference Value=\"0\" /><AccidentalSpellingPreference Value=\"3\" />"
    "<PreferFlatRootNote Value=\"false\" />"
    "<ExpressionGrid><FixedNumerator Value=\"1\" /><FixedDenominator Value=\"16\" /><GridIntervalPixel Value=\"20\" />"
    "<Ntoles Value=\"2\" /><SnapToGrid Value=\"false\" /><Fixed Value=\"false\" /></ExpressionGrid>"
    "</MidiClip>";

// Sets the value only where the child already exists, so a model clip without one of these loop
// fields does not gain it.
void setPresentLoopValue(pugi::xml_node parent, std::string_view child, std::string_view value)
{
    if (const pugi::xml_node node = X::firstChildNamed(parent, child)) X::setAttributeValue(node, "Value", value);
}

}  // namespace

// Each call parses the text anew, so a caller can edit its element without changing what the next
// one gets.
detail::ParsedElement midiClipTemplate() { return detail::parseElement(kMidiClipTemplate); }

// Writing the same span again replaces the earlier clip instead of stacking a second one, because
// that clip starts inside the span and is removed first. This holds for spans longer than the
// slack.
void writeLyricClip(pugi::xml_node track, std::string_view text, double start, double end)
{
    pugi::xml_node events = X::arrangerEvents(track);
    if (!events) return;

    // The model is read out before the clearing below may remove it.
    std::optional<std::string> modelXml;
    std::vector<pugi::xml_node> doomed;
    for (const pugi::xml_node clip : detail::clipsIn(events)) {
        const std::optional<double> clipStart = detail::childNumber(clip, "CurrentStart");
        const std::optional<double> clipEnd = detail::childNumber(clip, "CurrentEnd");
        // A clip whose span cannot be read is neither moved, removed nor used as the model, since
        // its relation to the new span is unknown.
        if (!clipStart || !clipEnd) continue;
        // The first readable clip is the model, even when it lies outside the span. It is kept as
        // text, taken before its end may be changed, so it outlives the node.
        if (!modelXml) modelXml = detail::xmlText(clip);
        // For a span from 16 to 32, clips starting at 16 or 24 go, even when they end after 32,
        // and one starting at 32 stays. A clip from 8 to 20 now ends at 16, and so does one from 8
        // to 40. The slack lets a start that rounding put a hair before 16 still count as inside.
        if (start - kSlack <= *clipStart && *clipStart < end - kSlack)
            doomed.push_back(clip);
        else if (*clipStart < start - kSlack && *clipEnd > start + kSlack)
            ALSMerger::setChildValue(clip, "CurrentEnd", music::xmlNumber(start));
    }
    for (const pugi::xml_node clip : doomed) events.remove_child(clip);

    detail::ParsedElement clip;
    if (modelXml) {
        clip = detail::parseElement(*modelXml);
    } else if (const std::vector<pugi::xml_node> anywhere = X::descendantsNamed(track, "MidiClip"); !anywhere.empty()) {
        // Reached only when no arrangement clip was readable; a MIDI clip found elsewhere in the
        // track then serves as the model.
        clip = detail::parseElement(detail::xmlText(anywhere.front()));
    } else {
        clip = midiClipTemplate();
    }
    if (!clip) return;

    const std::string startText = music::xmlNumber(start);
    // The loop fields count from the clip's own beginning, not from the song's. A clip from 16 to
    // 32 has CurrentStart 16 and CurrentEnd 32, but LoopStart 0 and LoopEnd 16.
    const std::string lengthText = music::xmlNumber(end - start);
    // Asked for after the removals, so the Id is worked out from the clips that remain.
    X::setAttributeValue(clip.element, "Id", std::to_string(detail::nextChildId(events)));
    X::setAttributeValue(clip.element, "Time", startText);
    ALSMerger::setChildValue(clip.element, "CurrentStart", startText);
    ALSMerger::setChildValue(clip.element, "CurrentEnd", music::xmlNumber(end));
    ALSMerger::setChildValue(clip.element, "Name", text);
    if (const pugi::xml_node loop = X::firstChildNamed(clip.element, "Loop")) {
        for (const char* name : {"LoopStart", "StartRelative", "HiddenLoopStart"}) setPresentLoopValue(loop, name, "0");
        // All three ends take the full length, so the clip plays its span as a single pass even
        // when the model was shorter or longer.
        for (const char* name : {"LoopEnd", "OutMarker", "HiddenLoopEnd"}) setPresentLoopValue(loop, name, lengthText);
    }
    detail::resetLomIds(clip.element);
    // This stores a copy, so every edit to the element has to come before it. The copy lands
    // behind the existing clips, and the sort then moves it to its place by start.
    events.append_copy(clip.element);
    sortClips(events);
}

}  // namespace selvy::arrange
