/*
 * Finds the session clip for a cue, works out where bars begin and writes copies of clips into an
 * arrangement container. sessionGuideClips maps a track's slot clips by name, sessionClip picks
 * one for a cue, and placeGuideCueClip copies a clip, rewrites its id, span and loop and colours
 * it by cue group. The map holds node handles, not copies, so it must not be used after the set's
 * document is gone. The bar functions only calculate and touch no clip.
 */
#include "racks/GuideCueClips.h"

#include "foundation/Text.h"
#include "music/TimeSignature.h"
#include "cuenames/CueNames.h"
#include "music/SetNumbers.h"
#include "liveset/XMLElement.h"
#include "packs/GuidePackIndex.h"
#include "racks/CueKeys.h"
#include "cuenames/detail/CueText.h"
#include "foundation/Regex.h"
#include "racks/detail/RackHelpers.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace selvy::racks {

namespace X = XMLElement;

namespace {

// Bounds the loop in barLines to the line at 0 plus one million more, even when the end is
// infinite.
constexpr size_t kMaxBarLines = 1'000'000;

// Spellings some guide recordings use for a cue, tried when a lane has no clip of the cue's
// own name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kSlotSpellings{{
    {"ACAPELA", "ACAPELLA"},
    {"EXHORTATION", "EXHORTAION"},
    {"KEY CHANGE UP", "KC UP"},
    {"KEY CHANGE DOWN", "KC DOWN"},
    {"WORSHIP FREELY", "WORSHIP FREE"},
}};

std::string withoutBlanks(std::string_view text)
{
    return cuenames::detail::without(text, ' ');
}

std::optional<std::pair<std::string, pugi::xml_node>> entry(const SlotClipMap& clips, std::string_view name)
{
    const auto found = clips.find(name);
    if (found == clips.end()) return std::nullopt;
    return std::pair<std::string, pugi::xml_node>{found->first, found->second};
}

void setValueAtPath(pugi::xml_node element, std::string_view path, std::string_view value)
{
    if (const pugi::xml_node node = X::elementAtPath(element, path)) X::setAttributeValue(node, "Value", value);
}

}  // namespace

SlotClipMap sessionGuideClips(pugi::xml_node track)
{
    SlotClipMap clips;
    const pugi::xml_node list = X::elementAtPath(track, "DeviceChain/MainSequencer/ClipSlotList");
    if (!list) return clips;
    for (const pugi::xml_node clip : X::descendantsNamed(list, "MidiClip")) {
        const auto name = X::attributeValue(X::firstChildNamed(clip, "Name"), "Value");
        if (name) clips.emplace(*name, clip);
    }
    return clips;
}

std::optional<std::pair<std::string, pugi::xml_node>> sessionClip(std::string_view cue, const SlotClipMap& clips,
                                                                  const cuenames::NameSet& names)
{
    const std::string upper = Text::upper(cue);
    // Map keys keep the clip's own spelling, so this finds only names stored in upper case; "Verse
    // 1" is left to the scan below.
    if (auto found = entry(clips, upper)) return found;

    // Case and blanks are ignored on both sides: the cue "Pre Chorus" becomes "PRECHORUS" and
    // matches a clip named "PreChorus". The clip's own spelling is returned.
    const std::string compact = withoutBlanks(upper);
    for (const auto& [name, clip] : clips)
        if (withoutBlanks(Text::upper(name)) == compact) return std::pair<std::string, pugi::xml_node>{name, clip};

    // The table is read one way: the cue "KEY CHANGE UP" finds a clip named "KC UP", but not the
    // reverse. Coming after the direct matches, it cannot displace a clip with the cue's own name.
    if (!clips.empty())
        for (const auto& [from, to] : kSlotSpellings)
            if (upper == from)
                if (auto found = entry(clips, to)) return found;

    if (const auto word = numberWord(upper))
        if (auto found = entry(clips, *word)) return found;
    if (const auto palette = cuenames::paletteCueName(cue, names))
        if (auto found = entry(clips, *palette)) return found;
    return std::nullopt;
}

std::vector<double> barLines(const std::vector<cuenames::MeterChange>& meterChanges, double end)
{
    std::vector<cuenames::MeterChange> changes = meterChanges;
    // Both searches below need this order: meterAt keeps the last change at or before a beat, and
    // the cutting loop stops at the first change inside a bar. Of two changes at one beat the
    // later entry wins.
    std::stable_sort(changes.begin(), changes.end(), [](const cuenames::MeterChange& a, const cuenames::MeterChange& b) { return a.beat < b.beat; });

    std::vector<double> lines{0};
    if (!(end - detail::kBeatEpsilon > 0)) return lines;

    auto meterAt = [&](double beat) {
        if (changes.empty()) return int64_t{201};
        // Beats before the first change use that change's meter.
        int64_t code = changes.front().encoded;
        for (const cuenames::MeterChange& change : changes)
            if (change.beat <= beat + detail::kBeatEpsilon) code = change.encoded;
        return code;
    };

    double current = 0;
    while (lines.size() <= kMaxBarLines) {
        const double length = cuenames::barLength(meterAt(current));
        // A meter without a usable bar length would never reach the end.
        if (!(length > detail::kBeatEpsilon) || !std::isfinite(length)) break;
        double next = current + length;
        // A change inside a bar cuts it short. With 4-beat bars and a change at beat 6 the lines
        // run 0, 4, 6 and go on in the new meter. A change within the tolerance of a line cuts
        // nothing; meterAt picks it up there.
        for (const cuenames::MeterChange& change : changes) {
            if (change.beat > current + detail::kBeatEpsilon && change.beat < next - detail::kBeatEpsilon) {
                next = change.beat;
                break;
            }
        }
        lines.push_back(next);
        current = next;
        // Tested after the line is added, so the list runs to the first line at or past the end:
        // 4-beat bars up to beat 10 give 0, 4, 8, 12.
        if (current >= end - detail::kBeatEpsilon) break;
    }
    return lines;
}

double barLineBefore(const std::vector<cuenames::MeterChange>& meterChanges, double beat, double end)
{
    // The end is raised so that the lines reach the beat. For beat 8, end 5 and 4-beat bars it
    // becomes 9, the lines are 0, 4, 8, 12 and the answer is 4, since a line at the beat itself
    // does not count.
    const std::vector<double> lines = barLines(meterChanges, end <= beat + 1 ? beat + 1 : end);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        if (beat - detail::kBeatEpsilon > *line) return *line;

    // The line at 0 is in each list, so only a beat at or before the start, or NaN, gets here.
    // Going back a bar of usual length then lands below 0 and gives 0.
    const int64_t code = meterChanges.empty() ? 201 : meterChanges.front().encoded;
    const TimeSignature meter = TimeSignature::fromAbletonEncoded(code);
    const double before = beat - TimeSignature::barBeats(meter.numerator, meter.denominator);
    return before < 0 || std::isnan(before) ? 0 : before;
}

std::optional<std::string> guideClipName(std::string_view cue, const GuidePackIndex* pack, std::string_view family)
{
    if (!pack || family.empty()) return std::nullopt;
    const std::string canonical = cuenames::normalizedCueName(cue);
    if (const auto file = pack->sampleURL(canonical, family)) return file->stem().string();
    return canonical;
}

void placeGuideCueClip(pugi::xml_node slotClip, bool disabled, const std::optional<std::string>& name, int64_t& nextId,
                       std::set<int64_t>& usedKeys, double start, double length,
                       const std::vector<SoundLibrary::CueGroup>& groups, pugi::xml_node container)
{
    // A negative or NaN start is refused before anything changes, so no id is used up.
    if (!(start >= 0) || !slotClip || !container) return;
    pugi::xml_node clip = container.append_copy(slotClip);
    X::setAttributeValue(clip, "Id", std::to_string(nextId));
    ++nextId;
    // Must come before colorClipByCueGroup, which reads the name back from the clip. Without a
    // name the copy keeps its own.
    if (name && !name->empty()) setClipName(clip, *name);

    X::setAttributeValue(clip, "Time", music::xmlNumber(start));
    setValueAtPath(clip, "CurrentStart", music::xmlNumber(start));
    setValueAtPath(clip, "CurrentEnd", music::xmlNumber(start + length));
    // The flag is only switched on; when disabled is false the copy keeps what the session clip
    // had.
    if (disabled) {
        pugi::xml_node flag = X::firstChildNamed(clip, "Disabled");
        if (!flag) flag = X::addChildNamed(clip, "Disabled");
        X::setAttributeValue(flag, "Value", "true");
    }
    // Loop positions count from the clip's own start: start 16 and length 4 give CurrentEnd 20 but
    // LoopEnd 4.
    for (const char* path : {"Loop/LoopStart", "Loop/HiddenLoopStart"}) setValueAtPath(clip, path, "0");
    for (const char* path : {"Loop/LoopEnd", "Loop/OutMarker", "Loop/HiddenLoopEnd"}) setValueAtPath(clip, path, music::xmlNumber(length));

    if (const auto key = firstMidiKey(clip)) usedKeys.insert(*key);
    colorClipByCueGroup(clip, groups);
}

std::optional<int64_t> firstMidiKey(pugi::xml_node clip)
{
    return clipNoteKey(clip);
}

void colorClipByCueGroup(pugi::xml_node clip, const std::vector<SoundLibrary::CueGroup>& groups)
{
    const auto name = X::attributeValue(X::firstChildNamed(clip, "Name"), "Value");
    if (!name) return;
    if (const auto color = cueGroupColor(*name, groups)) setClipColor(clip, *color);
}

std::optional<int64_t> cueGroupColor(std::string_view name, const std::vector<SoundLibrary::CueGroup>& groups)
{
    const std::string key = cueGroupKey(name);
    // The first match decides, so a cue listed in two groups takes the earlier group's colour.
    for (const SoundLibrary::CueGroup& group : groups)
        for (const std::string& cue : group.cues)
            if (cueGroupKey(cue) == key) return group.color;
    return std::nullopt;
}

// Unlike cueKey this drops the trailing number but keeps inner blanks and dashes: "Verse 2" and
// "Verse" share "VERSE", and "Pre-Chorus 1" gives "PRE-CHORUS".
std::string cueGroupKey(std::string_view name)
{
    static const Regex trailingNumber("\\s+\\d+$");
    const std::string key = Text::upper(Text::trimHorizontal(name));
    if (const auto match = trailingNumber.search(key)) return Text::trimHorizontal(std::string_view(key).substr(0, match->start));
    return key;
}

std::optional<std::string> numberWord(std::string_view text)
{
    const auto& words = cuenames::digitWords();
    const auto found = words.find(Text::trimHorizontal(text));
    if (found == words.end()) return std::nullopt;
    return found->second;
}

bool hasGuidePad(std::string_view text)
{
    const std::string upper = Text::upper(Text::trimHorizontal(text));
    if (upper.empty()) return false;
    const cuenames::NameSet& palette = cuenames::guidePaletteNames();
    if (palette.count(upper) || palette.count(cuenames::normalizedCueName(upper))) return true;
    if (const auto word = numberWord(upper); word && palette.count(*word)) return true;
    // Palette names are compared without changing their case, so they must be in upper case. With
    // "KEY CHANGE UP" in the palette, "KeyChange Up" matches here at the latest.
    const std::string compact = withoutBlanks(upper);
    return std::any_of(palette.begin(), palette.end(), [&](const std::string& name) { return withoutBlanks(name) == compact; });
}

}  // namespace selvy::racks
