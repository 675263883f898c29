/*
 * Builds MIDI clips, tempo clips and controller envelopes as XML and answers small questions about
 * a track's clips. New MIDI clips pass through namedClip, which refuses non-finite spans before
 * loopingMidiClip lays them out; makeMidiClip returns that document, while writeNamedClips copies
 * such documents into a track. Envelopes are assembled as plain text instead, one lane at a time.
 * No state is kept between calls.
 */
#include "racks/ClipWriters.h"

#include "foundation/NumberFormat.h"
#include "foundation/Text.h"
#include "liveset/MidiClipContent.h"
#include "music/SetNumbers.h"
#include "liveset/XMLElement.h"
#include "racks/detail/RackHelpers.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace selvy::racks {

namespace {

constexpr int64_t kTitleColor = 69;
constexpr double kCurveEpsilon = 0.000001;
// At a bend of 3 the first control point's X is 1/3 - 0.33 = 0.003333, still inside the segment;
// beyond about 3.03 it would fall below 0.
constexpr double kCurveLimit = 3.0;
constexpr std::string_view kBeginningOfTime = "-63072000";

std::optional<int64_t> integerValue(pugi::xml_node element)
{
    const auto value = XMLElement::attributeValue(element, "Value");
    return value ? music::parseInteger(*value) : std::nullopt;
}

int64_t clampedValue(int64_t value) { return std::clamp<int64_t>(value, 0, 127); }

// A point's beat as written: negatives (and what is not a number) at the clip start.
double writtenBeat(double beat) { return std::isfinite(beat) && beat > 0 ? beat : 0.0; }

std::string curveControl(double x) { return fmt::format("{:.6f}", std::clamp(x, 0.0, 1.0)); }

using detail::clipName;

// Both numbers are tested before they are added, so no NaN or infinity reaches the fields. Start 8
// and length 4 give end 12 and loop length 4.
std::unique_ptr<pugi::xml_document> namedClip(double start, double length, std::string_view name, int64_t color)
{
    if (!std::isfinite(start) || !std::isfinite(length)) throw liveset::BuildError::badClipXML();
    liveset::MidiClipFields fields;
    fields.start = start;
    fields.end = start + length;
    fields.loopLength = length;
    fields.name = std::string(name);
    fields.color = color;
    return liveset::loopingMidiClip(fields);
}

}  // namespace

std::unique_ptr<pugi::xml_document> makeMidiClip(std::string_view name, double length)
{
    return namedClip(0, length, name, kTitleColor);
}

void writeNamedClips(pugi::xml_node track, std::string_view trackName, const std::vector<NamedClip>& clips)
{
    pugi::xml_node container = XMLElement::arrangerEvents(track);
    if (!container) throw liveset::BuildError::clipContainerNotFound(std::string(trackName));
    // Read before the lane is emptied, because the colour may come from one of the arrangement
    // clips removed below.
    const int64_t color = clipColor(track, 0);

    // Pointers are sorted instead of entries, so the caller's vector keeps its order and no names
    // are copied for the sort.
    std::vector<const NamedClip*> order;
    order.reserve(clips.size());
    for (const NamedClip& clip : clips) order.push_back(&clip);
    // Unordered starts (NaN) are refused below before any sorting could go astray.
    for (const NamedClip* clip : order) {
        if (!std::isfinite(clip->start) || !std::isfinite(clip->length)) throw liveset::BuildError::badClipXML();
    }
    std::stable_sort(order.begin(), order.end(), [](const NamedClip* a, const NamedClip* b) { return a->start < b->start; });

    // Build every clip first: a clip that cannot be built must not leave half a lane behind.
    std::vector<std::unique_ptr<pugi::xml_document>> built;
    built.reserve(order.size());
    for (const NamedClip* clip : order) built.push_back(namedClip(clip->start, clip->length, clip->name, color));

    while (pugi::xml_node child = container.first_child()) container.remove_child(child);
    int64_t id = 1;
    for (const auto& holder : built) {
        pugi::xml_node clip = container.append_copy(holder->document_element());
        XMLElement::setAttributeValue(clip, "Id", std::to_string(id++));
    }
}

int64_t clipColor(pugi::xml_node track, int64_t fallback)
{
    const pugi::xml_node slots = XMLElement::elementAtPath(track, "DeviceChain/MainSequencer/ClipSlotList");
    const auto slotClips = XMLElement::descendantsNamed(slots, "MidiClip");
    if (!slotClips.empty()) {
        if (auto color = integerValue(XMLElement::firstChildNamed(slotClips.front(), "Color"))) return *color;
    }
    // This search covers the whole track, clip slots included, and yields only the first MidiClip.
    // If that one has no readable colour, later clips are not asked.
    const pugi::xml_node anyClip = track.find_node([](pugi::xml_node n) { return XMLElement::isNamed(n, "MidiClip"); });
    if (auto color = integerValue(XMLElement::firstChildNamed(anyClip, "Color"))) return *color;
    if (auto color = integerValue(XMLElement::firstChildNamed(track, "Color"))) return *color;
    return fallback;
}

std::string clipEnvelopeXML(const std::vector<CustomClip::CC::Point>& points)
{
    // Sorting compares the beats as written, not as stored: points at -2 and -1 both count as 0
    // and keep their given order. NaN counts as 0 too, which keeps the comparison valid for
    // stable_sort.
    std::vector<CustomClip::CC::Point> sorted = points;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return writtenBeat(a.beat) < writtenBeat(b.beat);
    });

    // Time before the first point holds that point's value; without points the envelope is this
    // single event with value 0.
    const int64_t first = sorted.empty() ? 0 : clampedValue(sorted.front().value);
    std::string events = "\n            <FloatEvent Id=\"0\" Time=\"" + std::string(kBeginningOfTime) + "\" Value=\"" +
                         std::to_string(first) + "\" />";
    for (size_t k = 0; k < sorted.size(); ++k) {
        const auto& point = sorted[k];
        events += "\n                    <FloatEvent Id=\"" + std::to_string(k + 1) + "\" Time=\"" +
                  music::xmlNumber(writtenBeat(point.beat)) + "\" Value=\"" + std::to_string(clampedValue(point.value)) + "\"";
        // A bend shapes the stretch up to the next point, so the last point's bend is not written.
        // NaN fails the comparison and gives a straight segment; an infinite bend is clamped.
        if (k + 1 < sorted.size() && std::fabs(point.curve) > kCurveEpsilon) {
            // A bend of 1 gives the control points (0.223333, 0.553333) and (0.556667, 0.886667),
            // bowing the curve above the straight line. At 3 the second Y would be 1.326667, and
            // curveControl cuts it to 1.000000.
            const double c = std::clamp(point.curve, -kCurveLimit, kCurveLimit);
            events += " CurveControl1X=\"" + curveControl(1.0 / 3 - 0.11 * c) + "\" CurveControl1Y=\"" +
                      curveControl(1.0 / 3 + 0.22 * c) + "\" CurveControl2X=\"" + curveControl(2.0 / 3 - 0.11 * c) +
                      "\" CurveControl2Y=\"" + curveControl(2.0 / 3 + 0.22 * c) + "\"";
        }
        events += " />";
    }

    return "<ClipEnvelope Id=\"0\">"
           "<EnvelopeTarget><PointeeId Value=\"0\" /></EnvelopeTarget>"
           "<Automation><Events>" +
           events +
           "\n        </Events>"
           "<AutomationTransformViewState><IsTransformPending Value=\"false\" /><TimeAndValueTransforms />"
           "</AutomationTransformViewState></Automation>"
           "<LoopSlot><Value /></LoopSlot>"
           "<ScrollerTimePreserver><LeftTime Value=\"0\" /><RightTime Value=\"0\" /></ScrollerTimePreserver>"
           "</ClipEnvelope>";
}

std::string clipEnvelopesXML(const std::vector<CustomClip::CC::Lane>& lanes)
{
    std::string text;
    for (const auto& lane : lanes) text += clipEnvelopeXML(lane.points);
    return text;
}

bool laneHasContent(pugi::xml_node track)
{
    const pugi::xml_node container = XMLElement::arrangerEvents(track);
    for (pugi::xml_node clip : XMLElement::childElements(container)) {
        if (!std::string_view(clip.name()).ends_with("Clip")) continue;
        if (!clipName(clip).empty()) return true;
        if (clip.find_node([](pugi::xml_node n) { return XMLElement::isNamed(n, "MidiNoteEvent"); })) return true;
        if (XMLElement::firstChildNamed(XMLElement::elementAtPath(clip, "Envelopes/Envelopes"), "ClipEnvelope")) return true;
    }
    return false;
}

std::unique_ptr<pugi::xml_document> makeTempoClip(pugi::xml_node palette, double bpm, double start, double end)
{
    auto holder = std::make_unique<pugi::xml_document>();
    // The palette clip stays unchanged. The copy keeps the palette's Id, since only Time and the
    // child values below are rewritten.
    pugi::xml_node clip = holder->append_copy(palette);
    const std::string startText = music::xmlNumber(start);
    XMLElement::setAttributeValue(clip, "Time", startText);
    if (pugi::xml_node e = XMLElement::firstChildNamed(clip, "CurrentStart")) XMLElement::setAttributeValue(e, "Value", startText);
    if (pugi::xml_node e = XMLElement::firstChildNamed(clip, "CurrentEnd")) XMLElement::setAttributeValue(e, "Value", music::xmlNumber(end));
    if (pugi::xml_node e = XMLElement::firstChildNamed(clip, "Name")) XMLElement::setAttributeValue(e, "Value", music::bpmLabel(bpm));

    // 1.875 s is 1/32 beat at 1 BPM: the palette's second marker sits 1/32 beat in.
    const double secTime = 1.875 / bpm;
    // At 120 BPM secTime is 0.015625. A tempo of 0 gives infinity and a negative tempo a negative
    // time; both fail this test, as does NaN.
    if (std::isfinite(secTime) && secTime > 0) {
        const std::string secText = NumberFormat::shortest(secTime);
        for (pugi::xml_node marker : XMLElement::descendantsNamed(clip, "WarpMarker")) {
            const auto beat = music::parseNumber(XMLElement::attributeValue(marker, "BeatTime").value_or(""));
            // Each marker off beat 0 gets the same time, so the palette must have its non-zero
            // marker at 1/32 beat. The marker at beat 0 keeps its time.
            if (beat && *beat != 0) XMLElement::setAttributeValue(marker, "SecTime", secText);
        }
    }
    if (pugi::xml_node e = XMLElement::firstChildNamed(clip, "IsSongTempoLeader")) XMLElement::setAttributeValue(e, "Value", "true");
    return holder;
}

pugi::xml_node slotClip(pugi::xml_node track, std::string_view elementName)
{
    const pugi::xml_node slots = XMLElement::elementAtPath(track, "DeviceChain/MainSequencer/ClipSlotList");
    if (!slots) return {};
    return slots.find_node([elementName](pugi::xml_node n) { return XMLElement::isNamed(n, elementName); });
}

bool clipNamedIn(pugi::xml_node clip, const std::set<std::string, std::less<>>& upperNames)
{
    // Only the clip's side is upper-cased here, so the entries of upperNames must already be in
    // upper case to match.
    return upperNames.count(Text::upper(clipName(clip))) != 0;
}

// Dashes and blanks stay, unlike in cueKey: "CountIn 4-4" matches, "Count-In" does not.
bool isCountInClip(pugi::xml_node clip) { return Text::upper(clipName(clip)).starts_with("COUNTIN"); }

bool clipTimeOrder(pugi::xml_node a, pugi::xml_node b)
{
    const auto time = [](pugi::xml_node clip) {
        const auto t = music::parseNumber(XMLElement::attributeValue(clip, "Time").value_or(""));
        // NaN counts as 0 as well, because it compares false with everything and would break the
        // ordering a sort relies on.
        return t && !std::isnan(*t) ? *t : 0.0;
    };
    return time(a) < time(b);
}

std::string xmlSafeText(std::string_view text)
{
    // Characters are tested after decoding, so bytes inside a multi-byte character are not taken
    // for control characters. Escaping would not help the dropped ones: XML 1.0 forbids them even
    // as character references.
    std::u32string kept;
    kept.reserve(text.size());
    for (char32_t c : Text::codePoints(text)) {
        if ((c < 0x20 && c != U'\t' && c != U'\n' && c != U'\r') || c == 0xFFFE || c == 0xFFFF) continue;
        kept.push_back(c);
    }
    return Text::fromCodePoints(kept);
}

}  // namespace selvy::racks
