#pragma once

#include <cstdint>
#include <memory>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/// MIDI clips the builder writes itself: the click pattern of one bar, the `KeyTracks` text
/// that carries notes inside a Live MIDI clip, and whole looping arrangement clips.
///
/// Writers of other arrangement MIDI clips (the SECTIONS lane among them) build their clips
/// through `loopingMidiClip`, so that every clip the system writes has the one element
/// layout Live expects and the same escaping of outside text.
namespace selvy::liveset {

/// Note numbers of the click Drum Rack's pads.
inline constexpr int64_t kAccentPad = 36;     ///< "ACCENT": the first step of the bar
inline constexpr int64_t kQuarterPad = 37;    ///< "QUARTER": every pulse after the first
inline constexpr int64_t kEighthPad = 38;     ///< "EIGHTH": half-beat steps that are not pulses
inline constexpr int64_t kSixteenthPad = 39;  ///< "SIXTEENTH": the remaining quarter-beat steps

/// The pad name of a click note: "ACCENT", "QUARTER" and "EIGHTH" for the first three pads,
/// "SIXTEENTH" for every other note.
std::string_view clickPadName(int64_t note);
/// The four click pad names in note order, the first being the bar's first step: every list of
/// click pads shown or played is made from these.
std::vector<std::string> clickPadNames();

/// One MIDI note of a clip: its note number and its time in beats from the clip start.
struct ClipNote {
    int64_t note = 0;
    double time = 0;
    bool operator==(const ClipNote&) const = default;
};

/// The click notes of one bar of the meter, in time order, one per quarter-beat step.
/// The pulse is 1.5 beats for 3/8, 6/8, 9/8, 12/8 (and any n/8 with n divisible by 3), else
/// 1 beat. Steps whose pad name is in `mutedPads` are left out. Empty for a numerator of 0
/// or less; a denominator below 2 counts as 1.
std::vector<ClipNote> clickNotesForBar(int64_t numerator, int64_t denominator, const std::set<std::string>& mutedPads);

/// The `KeyTracks` element text of a note list and the id the next note would get.
struct KeyTracksText {
    std::string xml;          ///< one `KeyTracks` element, no white space between elements
    int64_t nextNoteId = 1;   ///< 1 + the number of notes written
    bool operator==(const KeyTracksText&) const = default;
};

/// One key track per distinct note (ascending, ids from 1), its events sorted by time with
/// note ids counting from 1 across the whole text. An empty list gives
/// "<KeyTracks></KeyTracks>" and next id 1. Never fails.
KeyTracksText keyTracksXML(const std::vector<ClipNote>& notes);

/// Folds the key tracks of the clip (every `KeyTracks` list below it) that share a `MidiKey`
/// into the first of them, its notes in time order, as Live writes one key track per key.
/// Returns how many key tracks went.
int mergeRepeatedKeyTracks(pugi::xml_node clip);

/// Gives every key track of the clip that holds notes the key `note`, then folds them into
/// one (`mergeRepeatedKeyTracks`). Key tracks without notes keep their keys.
void keyClipTo(pugi::xml_node clip, int64_t note);

/// Keeps the clip's note Ids as Live hands them out: unique within the clip and below its
/// `Notes` › `NoteIdGenerator` › `NextId`, which Live gives the next note it adds. A repeated
/// or unreadable `NoteId` gets a fresh one above the others, and `NextId` is raised past the
/// largest. A clip without notes or without a generator keeps its generator as it is.
/// Returns whether anything changed.
bool conformNoteIds(pugi::xml_node clip);

/// The values of a looping arrangement MIDI clip; everything else of the clip is fixed.
struct MidiClipFields {
    double start = 0;       ///< `Time` and `CurrentStart`
    double end = 0;         ///< `CurrentEnd` and the scroller's `RightTime`
    double loopLength = 0;  ///< `LoopEnd`, `OutMarker` and `HiddenLoopEnd` (loop from 0)
    std::string name;       ///< plain text from anywhere; escaped when written
    int64_t color = 0;      ///< colour index, written as is
    int64_t numerator = 4;
    int64_t denominator = 4;
    /// One `KeyTracks` element as XML text, written verbatim (e.g. `keyTracksXML(...).xml`).
    std::string keyTracks = "<KeyTracks />";
    int64_t nextNoteId = 1;  ///< `NoteIdGenerator` › `NextId`
    /// `ClipEnvelope` elements as XML text, written verbatim inside "Envelopes/Envelopes"
    /// (see `clipEnvelopesXML`); empty for a clip without controller automation.
    std::string envelopes;
};

/// The XML text of the clip: one element per line, four spaces of indentation per level,
/// attribute values in double quotes, empty elements self-closing. Numbers are written with
/// `xmlNumber`, colour and meter as decimal integers.
std::string midiClipText(const MidiClipFields& fields);

/// The clip parsed into a holder document whose document element is the `MidiClip`
/// (`Id` "0"); attach it with `append_copy`/`insert_copy_*`. Throws `BuildError::badClipXML()`
/// when the text does not parse into exactly one `MidiClip` element (a malformed
/// `keyTracks` text, say).
std::unique_ptr<pugi::xml_document> loopingMidiClip(const MidiClipFields& fields);

/// The one-bar click loop of the meter, named "N/D Acc", spanning `start` to `end` and
/// looping its bar. Throws `BuildError::badClipXML()` as `loopingMidiClip` does.
std::unique_ptr<pugi::xml_document> clickLoopClip(int64_t numerator, int64_t denominator, int64_t colorIndex,
                                                  const std::set<std::string>& mutedPads, double start, double end);

/// Text made safe for a double-quoted XML attribute value that reads back unchanged:
/// "&", "<", ">" and the double quote become entities, tab, line feed and carriage return
/// become character references (a parser would otherwise turn them into spaces), other
/// control characters XML cannot hold are dropped and invalid UTF-8 becomes U+FFFD.
std::string escapedAttributeValue(std::string_view text);

}  // namespace selvy::liveset
