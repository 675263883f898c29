/*
 * Turns cue names into comparable keys, and reads and writes the names, colours and notes of clips
 * and Drum Rack pads. noteForCue searches a table whose keys must have been made by cueKey, so
 * both sides meet in the same form. Pad notes go through receivingNote, which picks the element
 * for reading and writing alike. The functions work directly on the caller's nodes; only the file
 * variant of guidePads loads a document itself.
 */
#include "racks/CueKeys.h"

#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "liveset/ALSDocument.h"
#include "liveset/ALSMergerElements.h"
#include "cuenames/CueNames.h"
#include "cuenames/KnownCueNames.h"
#include "music/SetNumbers.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "racks/GuideCueClips.h"
#include "cuenames/detail/CueText.h"

#include <algorithm>

namespace selvy::racks {

namespace X = XMLElement;

namespace {

// White space before the digits is required: "VERSE 2" matches, "VERSE2" and "COUNTIN 4-4" do not.
const Regex& trailingNumberPattern()
{
    static const Regex pattern("\\s+\\d+$");
    return pattern;
}

}  // namespace

std::string cueKey(std::string_view name)
{
    // The alias is looked up on the whole upper-cased text, before the number is split off and
    // while blanks and dashes are still there.
    const std::string text = cuenames::cueAlias(Text::upper(Text::trimHorizontal(name)));
    std::string stem = text;
    std::string suffix;
    if (const auto match = trailingNumberPattern().search(text)) {
        // Unless an alias changes it, "Pre-Chorus 2" splits into the stem "PRE-CHORUS" and the
        // suffix " 2" and gives "PRECHORUS 2". The digits stay text, so "Verse 02" and "Verse 2"
        // have different keys.
        suffix = " " + Text::trimWhitespace(match->group(0));
        stem = text.substr(0, match->start);
    }
    return cuenames::detail::without(cuenames::detail::without(stem, ' '), '-') + suffix;
}

int64_t cueNumber(std::string_view name)
{
    // The name is not trimmed first, unlike in cueKey, so a blank after the digits gives 0.
    const auto match = trailingNumberPattern().search(name);
    if (!match) return 0;
    return music::parseInteger(Text::trimWhitespace(match->group(0))).value_or(0);
}

std::optional<int64_t> noteForCue(std::string_view name, const std::map<std::string, int64_t>& notesByKey)
{
    if (const auto found = notesByKey.find(cueKey(name)); found != notesByKey.end()) return found->second;
    if (const auto word = numberWord(Text::upper(name)))
        if (const auto found = notesByKey.find(cueKey(*word)); found != notesByKey.end()) return found->second;
    return std::nullopt;
}

std::optional<int64_t> clipNoteKey(pugi::xml_node midiClip)
{
    for (const pugi::xml_node keyTrack : X::descendantsNamed(midiClip, "KeyTrack")) {
        // A KeyTrack without notes says nothing about what the clip plays. One with notes but an
        // unreadable key does not end the search either; the next is tried.
        if (X::descendantsNamed(keyTrack, "MidiNoteEvent").empty()) continue;
        const pugi::xml_node key = X::firstChildNamed(keyTrack, "MidiKey");
        if (!key) continue;
        if (const auto value = X::attributeValue(key, "Value"))
            if (const auto note = music::parseInteger(*value)) return note;
    }
    return std::nullopt;
}

pugi::xml_node clipSlotValue(pugi::xml_node clipSlot)
{
    return X::firstChildNamed(X::firstChildNamed(clipSlot, "ClipSlot"), "Value");
}

void setClipName(pugi::xml_node element, std::string_view name)
{
    if (element) ALSMerger::setChildValue(element, "Name", name);
}

void setClipColor(pugi::xml_node element, int64_t colorIndex)
{
    if (element) ALSMerger::setChildValue(element, "Color", std::to_string(colorIndex));
}

std::string stripNumberSuffix(std::string_view name)
{
    // Only the last group is cut: "VERSE-2-03" gives "VERSE-2", and "-3" alone gives an empty
    // string.
    const size_t dash = name.rfind('-');
    if (dash == std::string_view::npos) return std::string(name);
    const std::u32string after = Text::codePoints(name.substr(dash + 1));
    if (after.empty() || !std::all_of(after.begin(), after.end(), cuenames::detail::isNumberCharacter)) return std::string(name);
    return std::string(name.substr(0, dash));
}

namespace {

/// A pad sample's base name without its take number. A count-in's file writes its meter with a
/// dash ("COUNTIN 4-4"): those digits are the meter, not a take number, and stay.
std::string sampleName(const std::string& stem)
{
    const std::string stripped = stripNumberSuffix(stem);
    // True when shownCueName rewrites the full stem but leaves the shortened one alone, so the
    // digits were part of what it recognised. A stem it rewrites in both forms still loses its
    // number.
    const bool meterCut = cuenames::shownCueName(stem) != stem && cuenames::shownCueName(stripped) == stripped;
    return meterCut ? stem : stripped;
}

/// The pad's own note element: under its branch info (where Live reads a set's pad note) or
/// its zone settings (a preset's pad, and the pads of sets built before they moved); only
/// failing both, the first anywhere below it. Looking there first also keeps a rack nested
/// inside the pad from lending its note, and spares a walk of the pad's devices.
pugi::xml_node receivingNote(pugi::xml_node drumBranch)
{
    // When both elements exist the first path wins for readers and setPadNote alike, so a note
    // just written is the one read back.
    for (const char* path : {"BranchInfo/ReceivingNote", "ZoneSettings/ReceivingNote"})
        if (const pugi::xml_node note = X::elementAtPath(drumBranch, path)) return note;
    return drumBranch.find_node([](pugi::xml_node node) { return X::isNamed(node, "ReceivingNote"); });
}

}  // namespace

std::optional<int64_t> padNote(pugi::xml_node drumBranch)
{
    const pugi::xml_node receiving = receivingNote(drumBranch);
    if (!receiving) return std::nullopt;
    const auto value = X::attributeValue(receiving, "Value");
    if (!value) return std::nullopt;
    const auto stored = music::parseInteger(*value);
    if (!stored) return std::nullopt;
    // Note 36 is stored as 92. The result is not limited to 0 to 127: a stored 200 gives -72.
    return 128 - *stored;
}

void setPadNote(pugi::xml_node drumBranch, int64_t note)
{
    if (const pugi::xml_node receiving = receivingNote(drumBranch)) X::setAttributeValue(receiving, "Value", std::to_string(128 - note));
}

std::string padName(pugi::xml_node drumBranch)
{
    return X::valueAtPath(drumBranch, "Name/EffectiveName").value_or("");
}

void setPadName(pugi::xml_node drumBranch, std::string_view name)
{
    for (const char* path : {"Name/EffectiveName", "Name/UserName"})
        if (const pugi::xml_node element = X::elementAtPath(drumBranch, path)) X::setAttributeValue(element, "Value", name);
}

std::vector<GuidePad> guidePads(pugi::xml_node root)
{
    const pugi::xml_node track = liveset::trackNamed(root, "+GUIDE");
    if (!track) return {};
    std::vector<GuidePad> pads;
    for (const pugi::xml_node pad : X::descendantsNamed(track, "DrumBranch")) {
        GuidePad entry;
        entry.name = X::valueAtPath(pad, "Name/EffectiveName").value_or("?");
        const pugi::xml_node receiving = receivingNote(pad);
        const auto stored = receiving ? X::attributeValue(receiving, "Value") : std::nullopt;
        // An unreadable value is taken as 0 and gives 128, one above the highest MIDI note, so
        // such pads sort behind those with valid notes.
        entry.note = 128 - (stored ? music::parseInteger(*stored).value_or(0) : 0);
        if (const pugi::xml_node sampleRef = pad.find_node([](pugi::xml_node node) { return X::isNamed(node, "SampleRef"); })) {
            const std::string relative =
                X::valueAtPath(X::firstChildNamed(sampleRef, "FileRef"), "RelativePath").value_or("");
            // stem() drops the folders and the last extension: "Samples/CHORUS-03.wav" reaches
            // sampleName as "CHORUS-03".
            entry.sample = sampleName(std::filesystem::path(relative).stem().string());
        }
        pads.push_back(std::move(entry));
    }
    std::stable_sort(pads.begin(), pads.end(), [](const GuidePad& a, const GuidePad& b) { return a.note < b.note; });
    return pads;
}

std::vector<GuidePad> guidePads(const std::filesystem::path& setFile)
{
    try {
        const ALSDocument document = ALSDocument::load(setFile);
        // The pads hold copied text and numbers, no nodes, so they outlive this local document.
        return guidePads(document.root());
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace selvy::racks
