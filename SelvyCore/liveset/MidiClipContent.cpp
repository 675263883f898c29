/*
 * Writes looping MIDI clips as XML, chiefly the one-bar click loop, and repairs the notes of clips
 * that already exist. For a click loop, the meter is turned into notes on a grid, the notes into
 * key tracks, and these with the other fields into the text of a clip, which is parsed and checked
 * before it is handed out. The repair functions change the given clip in place: one merges key
 * tracks of the same key, one makes note ids unique, and one moves the clip's notes to a single
 * key. Times and lengths are in quarter notes.
 */
#include "liveset/MidiClipContent.h"

#include "foundation/Text.h"
#include "liveset/ALSDocument.h"
#include "liveset/BuildError.h"
#include "liveset/SetFileError.h"
#include "music/SetNumbers.h"
#include "liveset/XMLElement.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

namespace selvy::liveset {

namespace {

// Steps of the click grid land on exact quarters; these tolerances only absorb the
// division by the pulse.
constexpr double kStepTolerance = 0.000000001;
// Wide enough for rounding, yet far below any real distance: a step divided by 1.5 is a multiple
// of one sixth, so a step off the pulse misses a whole number by at least that much.
constexpr double kWholeTolerance = 0.000001;
// A sixteenth note. 0.25 is exact in binary, so its multiples are exact too.
constexpr double kStep = 0.25;
// Index 0 is the plain quarter, index 1 the dotted quarter used for compound meters.
constexpr double kPulses[2] = {1.0, 1.5};

// The bar's length in quarters: 4/4 gives 4 and 6/8 gives 3. A denominator below 2 counts as 1,
// which also keeps zero out of the division.
double barLength(int64_t numerator, int64_t denominator)
{
    const double divisor = denominator < 2 ? 1.0 : static_cast<double>(denominator);
    return static_cast<double>(numerator) * 4.0 / divisor;
}

bool nearWhole(double value) { return std::fabs(value - std::round(value)) < kWholeTolerance; }

int64_t padForStep(double t, double pulse)
{
    // The order of the tests matters: the start of the bar also lies on a pulse, and in simple
    // meters each pulse also lies on an eighth. With a pulse of 1.5, time 0.5 is an eighth, 1.5 a
    // quarter and 0.25 a sixteenth.
    if (std::fabs(t) < kStepTolerance) return kAccentPad;
    if (nearWhole(t / pulse)) return kQuarterPad;
    if (nearWhole(2 * t)) return kEighthPad;
    return kSixteenthPad;
}

// Writes the clip one element per line, four spaces per level.
class ClipWriter {
public:
    // Open and close must be paired by the caller. Names are not checked against each other, and
    // m_level must not fall below zero because line() casts it to an unsigned count.
    void open(std::string_view name, std::string_view attributes = {})
    {
        line("<" + std::string(name) + withSpace(attributes) + ">");
        ++m_level;
    }
    void close(std::string_view name)
    {
        --m_level;
        line("</" + std::string(name) + ">");
    }
    void empty(std::string_view name, std::string_view attributes = {})
    {
        line("<" + std::string(name) + withSpace(attributes) + " />");
    }
    // The value goes between the quotes as it is, so free text has to pass through
    // escapedAttributeValue first.
    void value(std::string_view name, std::string_view value)
    {
        empty(name, "Value=\"" + std::string(value) + "\"");
    }
    // Only the start of the text is indented; line breaks inside it are kept as they are.
    void raw(std::string_view text) { line(std::string(text)); }
    // Moves the text out, so this is the last call on a writer.
    std::string take() { return std::move(m_text); }

private:
    static std::string withSpace(std::string_view attributes)
    {
        return attributes.empty() ? std::string() : " " + std::string(attributes);
    }
    void line(const std::string& text)
    {
        m_text.append(static_cast<size_t>(m_level) * 4, ' ');
        m_text += text;
        m_text += '\n';
    }
    std::string m_text;
    int m_level = 0;
};

// The list holds views, so strings built for it must outlive the call; temporaries made in the
// call expression itself do.
void writeValues(ClipWriter& w, std::string_view parent,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> children)
{
    w.open(parent);
    for (const auto& [name, value] : children) w.value(name, value);
    w.close(parent);
}

}  // namespace

std::string_view clickPadName(int64_t note)
{
    switch (note) {
    case kAccentPad: return "ACCENT";
    case kQuarterPad: return "QUARTER";
    case kEighthPad: return "EIGHTH";
    default: return "SIXTEENTH";
    }
}

std::vector<std::string> clickPadNames()
{
    std::vector<std::string> names;
    // Walks the note numbers one by one, so the pads have to be consecutive, from accent to
    // sixteenth, for each name to appear once.
    for (int64_t note = kAccentPad; note <= kSixteenthPad; ++note) names.emplace_back(clickPadName(note));
    return names;
}

std::vector<ClipNote> clickNotesForBar(int64_t numerator, int64_t denominator, const std::set<std::string>& mutedPads)
{
    // The tolerance keeps out a step that falls on the end of the bar, which is already the accent
    // of the next pass of the loop.
    const double limit = barLength(numerator, denominator) - kStepTolerance;
    std::vector<ClipNote> notes;
    // A numerator of 0 or less gives no positive length and so no notes.
    if (!(limit > 0)) return notes;
    // 3/8, 6/8 and 12/8 count as compound, 3/4 and 7/8 do not. Unmuted 4/4 gives 16 notes: 1
    // accent, 3 quarters, 4 eighths and 8 sixteenths. 6/8 gives 12: 1 accent, 1 quarter at 1.5, 4
    // eighths and 6 sixteenths.
    const bool compound = denominator == 8 && numerator % 3 == 0;
    const double pulse = kPulses[compound ? 1 : 0];
    // Count steps instead of adding 0.25 repeatedly so long bars do not drift.
    for (int64_t step = 0;; ++step) {
        const double t = static_cast<double>(step) * kStep;
        if (!(t < limit)) break;
        const int64_t pad = padForStep(t, pulse);
        // Muting works by name, so the set must hold the exact spelling that clickPadName returns.
        if (mutedPads.count(std::string(clickPadName(pad))) != 0) continue;
        notes.push_back({pad, t});
    }
    return notes;
}

KeyTracksText keyTracksXML(const std::vector<ClipNote>& notes)
{
    // The map groups the notes by key and puts the tracks in ascending key order, whatever order
    // the notes came in.
    std::map<int64_t, std::vector<double>> timesByNote;
    for (const ClipNote& n : notes) timesByNote[n.note].push_back(n.time);

    KeyTracksText result;
    std::string& xml = result.xml;
    xml = "<KeyTracks>";
    int64_t keyTrackId = 1;
    // Note ids run on across all tracks, while key tracks have a count of their own. A track of
    // one note followed by one of three takes ids 1, then 2 to 4, and nextNoteId is 5; without
    // notes it is 1.
    int64_t noteId = 1;
    for (auto& [note, times] : timesByNote) {
        std::stable_sort(times.begin(), times.end());
        xml += "<KeyTrack Id=\"" + std::to_string(keyTrackId++) + "\"><Notes>";
        for (double time : times) {
            xml += "<MidiNoteEvent Time=\"" + music::xmlNumber(time) +
                   "\" Duration=\"0.25\" Velocity=\"100\" OffVelocity=\"64\" NoteId=\"" + std::to_string(noteId++) + "\" />";
        }
        xml += "</Notes><MidiKey Value=\"" + std::to_string(note) + "\" /></KeyTrack>";
    }
    xml += "</KeyTracks>";
    result.nextNoteId = noteId;
    return result;
}

// Folds later key tracks into the first one with the same MidiKey, separately for each KeyTracks
// list, and returns how many tracks were removed.
int mergeRepeatedKeyTracks(pugi::xml_node clip)
{
    int removed = 0;
    for (pugi::xml_node list : XMLElement::descendantsNamed(clip, "KeyTracks")) {
        std::map<std::string, pugi::xml_node> firstByKey;
        std::vector<pugi::xml_node> grown;
        for (pugi::xml_node keyTrack : XMLElement::childrenNamed(list, "KeyTrack")) {
            // Keys are compared as text, and tracks without a key value share the empty text, so
            // they are merged with each other.
            const std::string key = XMLElement::valueAtPath(keyTrack, "MidiKey").value_or("");
            const auto [first, fresh] = firstByKey.emplace(key, keyTrack);
            if (fresh) continue;
            pugi::xml_node notes = XMLElement::firstChildNamed(first->second, "Notes");
            // Placed at the front so that Notes comes before MidiKey, the order keyTracksXML
            // writes.
            if (!notes) notes = first->second.prepend_child("Notes");
            if (const pugi::xml_node moving = XMLElement::firstChildNamed(keyTrack, "Notes"))
                for (pugi::xml_node event : XMLElement::childElements(moving)) notes.append_move(event);
            // The events have to be moved out before this, since removing the track destroys
            // whatever is still in it.
            list.remove_child(keyTrack);
            grown.push_back(notes);
            ++removed;
        }
        // With three tracks of one key the same Notes element is listed twice; sorting it again
        // changes nothing.
        for (pugi::xml_node notes : grown) {
            std::vector<pugi::xml_node> events = XMLElement::childElements(notes);
            // A stable sort keeps the first track's event ahead of a later track's at the same
            // time. A missing Time reads as 0 and sorts to the front.
            std::stable_sort(events.begin(), events.end(), [](pugi::xml_node a, pugi::xml_node b) {
                return a.attribute("Time").as_double() < b.attribute("Time").as_double();
            });
            // Moving each event to the end in sorted order leaves the whole list in that order.
            for (pugi::xml_node event : events) notes.append_move(event);
        }
    }
    return removed;
}

// Gives each note a distinct, non-negative id and keeps the clip's NextId above them all; returns
// whether anything was changed. Ids 3, 3 and a missing one with NextId 4 become 3, 4 and 5 with
// NextId 6.
bool conformNoteIds(pugi::xml_node clip)
{
    const std::vector<pugi::xml_node> events = XMLElement::descendantsNamed(clip, "MidiNoteEvent");
    if (events.empty()) return false;
    // The largest id is found in a pass of its own, so that a new id cannot collide with that of a
    // note further on. Starting at 0 makes the first new id 1 when no usable id exists.
    int64_t largest = 0;
    for (pugi::xml_node event : events)
        if (const std::optional<int64_t> id = music::parseInteger(event.attribute("NoteId").value())) largest = std::max(largest, *id);
    bool changed = false;
    std::set<int64_t> seen;
    for (pugi::xml_node event : events) {
        const std::optional<int64_t> id = music::parseInteger(event.attribute("NoteId").value());
        // The first note with an id keeps it; repeated, negative and unreadable ids fall through
        // and get a new one.
        if (id && *id >= 0 && seen.insert(*id).second) continue;
        seen.insert(++largest);
        XMLElement::setAttributeValue(event, "NoteId", std::to_string(largest));
        changed = true;
    }
    const pugi::xml_node next = XMLElement::elementAtPath(clip, "Notes/NoteIdGenerator/NextId");
    if (!next) return changed;
    const std::optional<int64_t> nextId = music::parseInteger(next.attribute("Value").value());
    // A NextId already above the largest id is left alone, even when there is a gap; an unreadable
    // one is rewritten.
    if (nextId && *nextId > largest) return changed;
    XMLElement::setAttributeValue(next, "Value", std::to_string(largest + 1));
    return true;
}

void keyClipTo(pugi::xml_node clip, int64_t note)
{
    for (pugi::xml_node keyTrack : XMLElement::descendantsNamed(clip, "KeyTrack")) {
        // Tracks without notes keep their key. With notes on 36 and 38 and an empty track on 40,
        // keying to 60 leaves one track on 60 and the empty one on 40.
        if (XMLElement::descendantsNamed(keyTrack, "MidiNoteEvent").empty()) continue;
        if (pugi::xml_node key = XMLElement::firstChildNamed(keyTrack, "MidiKey")) XMLElement::setAttributeValue(key, "Value", std::to_string(note));
    }
    // Several tracks may now share the new key, so they are merged into one per list.
    mergeRepeatedKeyTracks(clip);
}

std::string escapedAttributeValue(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char32_t c : Text::codePoints(text)) {
        // Each continue moves on to the next code point and so skips the plain append below. Tabs
        // and line breaks become references because an XML reader turns raw ones in an attribute
        // into spaces.
        switch (c) {
        case U'&': out += "&amp;"; continue;
        case U'<': out += "&lt;"; continue;
        case U'>': out += "&gt;"; continue;
        case U'"': out += "&quot;"; continue;
        case U'\t': out += "&#9;"; continue;
        case U'\n': out += "&#10;"; continue;
        case U'\r': out += "&#13;"; continue;
        default: break;
        }
        // XML 1.0 has no way to carry the other C0 controls or these two non-characters,
        // not even as references; a set holding them would not open.
        if (c < 0x20 || c == 0xFFFE || c == 0xFFFF) continue;
        out += Text::fromCodePoints(std::u32string_view(&c, 1));
    }
    return out;
}

// Builds the text of a clip that loops from 0 to loopLength while it spans start to end. The name
// is escaped here, but envelopes and keyTracks go in verbatim and must already be well-formed XML.
std::string midiClipText(const MidiClipFields& f)
{
    const std::string start = music::xmlNumber(f.start);
    const std::string end = music::xmlNumber(f.end);
    const std::string length = music::xmlNumber(f.loopLength);

    ClipWriter w;
    w.open("MidiClip", "Id=\"0\" Time=\"" + start + "\"");
    w.value("LomId", "0");
    w.value("LomIdView", "0");
    w.value("CurrentStart", start);
    w.value("CurrentEnd", end);
    writeValues(w, "Loop",
                {{"LoopStart", "0"},
                 {"LoopEnd", length},
                 {"StartRelative", "0"},
                 {"LoopOn", "true"},
                 {"OutMarker", length},
                 {"HiddenLoopStart", "0"},
                 {"HiddenLoopEnd", length}});
    w.value("Name", escapedAttributeValue(f.name));
    w.value("Annotation", "");
    w.value("Color", std::to_string(f.color));
    w.value("LaunchMode", "0");
    w.value("LaunchQuantisation", "0");
    w.open("TimeSignature");
    w.open("TimeSignatures");
    w.open("RemoteableTimeSignature", "Id=\"0\"");
    w.value("Numerator", std::to_string(f.numerator));
    w.value("Denominator", std::to_string(f.denominator));
    w.value("Time", "0");
    w.close("RemoteableTimeSignature");
    w.close("TimeSignatures");
    w.close("TimeSignature");
    w.open("Envelopes");
    if (f.envelopes.empty())
        w.empty("Envelopes");
    else
        w.raw("<Envelopes>" + f.envelopes + "</Envelopes>");
    w.close("Envelopes");
    writeValues(w, "ScrollerTimePreserver", {{"LeftTime", "0"}, {"RightTime", end}});
    writeValues(w, "TimeSelection", {{"AnchorTime", "0"}, {"OtherTime", "0"}});
    w.value("Legato", "false");
    w.value("Ram", "false");
    writeValues(w, "GrooveSettings", {{"GrooveId", "-1"}});
    w.value("Disabled", "false");
    w.value("VelocityAmount", "0");
    writeValues(w, "FollowAction",
                {{"FollowTime", "4"},
                 {"IsLinked", "true"},
                 {"LoopIterations", "1"},
                 {"FollowActionA", "4"},
                 {"FollowActionB", "0"},
                 {"FollowChanceA", "100"},
                 {"FollowChanceB", "0"},
                 {"JumpIndexA", "1"},
                 {"JumpIndexB", "1"},
                 {"FollowActionEnabled", "false"}});
    writeValues(w, "Grid",
                {{"FixedNumerator", "1"},
                 {"FixedDenominator", "16"},
                 {"GridIntervalPixel", "20"},
                 {"Ntoles", "2"},
                 {"SnapToGrid", "true"},
                 {"Fixed", "true"}});
    w.value("FreezeStart", "0");
    w.value("FreezeEnd", "0");
    w.value("IsWarped", "true");
    w.value("TakeId", "1");
    w.value("IsInKey", "false");
    // The form LiveVersionRules.h describes for Live 12: a Root child and a Name that is a decimal
    // index.
    writeValues(w, "ScaleInformation", {{"Root", "0"}, {"Name", "0"}});
    w.open("Notes");
    w.raw(f.keyTracks);
    w.open("PerNoteEventStore");
    w.empty("EventLists");
    w.close("PerNoteEventStore");
    w.empty("NoteProbabilityGroups");
    writeValues(w, "ProbabilityGroupIdGenerator", {{"NextId", "1"}});
    // Must be above every NoteId in keyTracks; keyTracksXML returns a fitting number along with
    // its text.
    writeValues(w, "NoteIdGenerator", {{"NextId", std::to_string(f.nextNoteId)}});
    w.close("Notes");
    w.value("BankSelectCoarse", "-1");
    w.value("BankSelectFine", "-1");
    w.value("ProgramChange", "-1");
    w.value("NoteEditorFoldInZoom", "-1");
    w.value("NoteEditorFoldInScroll", "0");
    w.value("NoteEditorFoldOutZoom", "631");
    w.value("NoteEditorFoldOutScroll", "-271");
    w.value("NoteEditorFoldScaleZoom", "-1");
    w.value("NoteEditorFoldScaleScroll", "0");
    w.value("NoteSpellingPreference", "0");
    w.value("AccidentalSpellingPreference", "3");
    w.value("PreferFlatRootNote", "false");
    writeValues(w, "ExpressionGrid",
                {{"FixedNumerator", "1"},
                 {"FixedDenominator", "16"},
                 {"GridIntervalPixel", "20"},
                 {"Ntoles", "2"},
                 {"SnapToGrid", "false"},
                 {"Fixed", "false"}});
    w.close("MidiClip");
    return w.take();
}

std::unique_ptr<pugi::xml_document> loopingMidiClip(const MidiClipFields& fields)
{
    std::unique_ptr<pugi::xml_document> holder;
    try {
        holder = parseFragment(midiClipText(fields), "MIDI clip");
    } catch (const XMLParseError&) {
        // Callers see one error for bad clip text, whether it failed to parse or parsed into
        // something other than one clip.
        throw BuildError::badClipXML();
    }
    // The key tracks are written verbatim: text that closes the clip early and opens more
    // elements parses, but it is not one clip.
    size_t elements = 0;
    for (pugi::xml_node node : holder->children())
        if (node.type() == pugi::node_element) ++elements;
    // With exactly one element counted, document_element() is that element. The returned document
    // owns its nodes, so handles into it last only as long as it does.
    if (elements != 1 || std::string_view(holder->document_element().name()) != "MidiClip") throw BuildError::badClipXML();
    return holder;
}

std::unique_ptr<pugi::xml_document> clickLoopClip(int64_t numerator, int64_t denominator, int64_t colorIndex,
                                                  const std::set<std::string>& mutedPads, double start, double end)
{
    const KeyTracksText keyTracks = keyTracksXML(clickNotesForBar(numerator, denominator, mutedPads));
    MidiClipFields fields;
    fields.start = start;
    fields.end = end;
    // The loop is one bar long whatever the span: 4/4 from 8 to 16 loops 4 quarters and so plays
    // the bar twice.
    fields.loopLength = barLength(numerator, denominator);
    fields.name = std::to_string(numerator) + "/" + std::to_string(denominator) + " Acc";
    fields.color = colorIndex;
    fields.numerator = numerator;
    fields.denominator = denominator;
    fields.keyTracks = keyTracks.xml;
    fields.nextNoteId = keyTracks.nextNoteId;
    return loopingMidiClip(fields);
}

}  // namespace selvy::liveset
