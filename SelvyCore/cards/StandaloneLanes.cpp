/*
 * Renders a single click or guide lane by opening the built-in track template, editing it in
 * memory and copying the one finished track out. Each render works on a template of its own, which
 * is dropped when the call returns, so nothing is shared between calls and the template file is
 * not written here. An exception thrown while rendering is turned into an empty result. Only the
 * insertion function changes a tree owned by the caller: it shifts the meters to the start of its
 * range, renders a click track of that length, then grafts it at the start beat.
 */
#include "cards/StandaloneLanes.h"

#include "songbuild/GuideCueLanes.h"
#include "songbuild/SongBuilder.h"
#include "songbuild/StructureWriters.h"
#include "foundation/Text.h"
#include "importer/MultiTracksImporter.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "packs/GuidePack.h"
#include "racks/ClickRack.h"
#include "racks/CueKeys.h"
#include "racks/GuidePadOrder.h"
#include "racks/GuideSamples.h"
#include "songbuild/TrackGrafting.h"

#include <algorithm>

namespace selvy::cards {

namespace fs = std::filesystem;

namespace {

// Tolerance in beats, so a meter change a rounding error away from a window edge counts as lying
// on it.
constexpr double kEpsilon = 1e-6;
// Meter code used wherever the caller gives no meters.
constexpr int64_t kFourFour = 201;

std::optional<songbuild::SongBuilder> openTemplate()
{
    try {
        songbuild::SongBuilder builder(MultiTracksImporter::tracksTemplateURL());
        if (!builder.root()) return std::nullopt;
        return builder;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

/// A deep copy of the track in a document of its own.
std::unique_ptr<pugi::xml_document> detachedCopy(pugi::xml_node track)
{
    // A pugixml node is only a handle into its document, and the template's document ends with the
    // caller's builder, so the track has to be copied before it can be returned.
    auto holder = std::make_unique<pugi::xml_document>();
    holder->append_copy(track);
    return holder;
}

}  // namespace

// With changes at beats 0, 16 and 32, a window starting at 20 with length 20 gives the meter of
// beat 16 at offset 0 and the meter of beat 32 at offset 12.
std::vector<liveset::TimeSignatureEvent> metersInWindow(std::vector<liveset::TimeSignatureEvent> meters, double start, double length)
{
    // The stable sort keeps events on the same beat in their given order, so the later one wins
    // below.
    std::stable_sort(meters.begin(), meters.end(), [](const auto& a, const auto& b) { return a.beat < b.beat; });
    int64_t inForce = meters.empty() ? kFourFour : meters.front().code;
    for (const liveset::TimeSignatureEvent& meter : meters)
        if (meter.beat <= start + kEpsilon) inForce = meter.code;
    std::vector<liveset::TimeSignatureEvent> window{{0, inForce}};
    for (const liveset::TimeSignatureEvent& meter : meters) {
        const double offset = meter.beat - start;
        // A change at the start is already covered by the entry at beat 0, and one at the end
        // would have no beats left to govern.
        if (offset > kEpsilon && offset < length - kEpsilon) window.push_back({offset, meter.code});
    }
    return window;
}

std::unique_ptr<pugi::xml_document> makeClickTrack(const std::vector<liveset::TimeSignatureEvent>& meters, std::string_view clickFamily,
                                                   const std::map<std::string, int64_t>& pitches,
                                                   const std::map<std::string, bool>& mutes, double length, const fs::path& userLibrary)
{
    // Written as a negation so that a NaN length is refused too.
    if (!(length > 0)) return nullptr;
    std::optional<songbuild::SongBuilder> builder = openTemplate();
    if (!builder) return nullptr;
    const pugi::xml_node root = builder->root();
    try {
        songbuild::writeClickClips(root, meters.empty() ? std::vector<liveset::TimeSignatureEvent>{{0, kFourFour}} : meters, std::nullopt, {},
                                   music::BeatPosition::fromBeats(length));

        // Every named pad gets the same family, keyed by its upper-cased name; pads without a name
        // are left out of the map.
        std::map<std::string, std::string> padFamilies;
        // The template is read once: its pads are taken from the open copy.
        for (pugi::xml_node track : liveset::tracksWithPrefix(root, "CLICK"))
            for (pugi::xml_node pad : XMLElement::descendantsNamed(track, "DrumBranch"))
                if (const std::string name = racks::padName(pad); !name.empty()) padFamilies[Text::upper(name)] = std::string(clickFamily);
        racks::repointClickSamples(root, GuidePack::appFolder(userLibrary) / "Click Samples", padFamilies, userLibrary);
        racks::relinkMissingClickSamples(root, userLibrary);
        // Without pitches the step is skipped and the pads keep the tuning they have at this
        // point.
        if (!pitches.empty()) racks::setClickPitch(root, pitches);
        racks::setSimplerVolumes(root, {"CLICK"}, 0.0);
        racks::setClickPadMutes(root, mutes);
        // Copied last, so the detached track carries all the edits above.
        return detachedCopy(builder->requireTrack("CLICK"));
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Works like the click renderer, but hands the cue writer section names rather than finished cues,
// unlike the song update, which passes its own cue list.
std::unique_ptr<pugi::xml_document> renderGuideLaneTrack(std::string_view lane, const std::vector<liveset::TimedName>& sections,
                                                         std::string_view family, const std::vector<liveset::TimeSignatureEvent>& meters,
                                                         const std::vector<std::string>& cueOrder, double length,
                                                         const fs::path& userLibrary)
{
    if (!(length > 0)) return nullptr;
    std::optional<songbuild::SongBuilder> builder = openTemplate();
    if (!builder) return nullptr;
    const pugi::xml_node root = builder->root();
    try {
        racks::applyGuidePadOrder(root, cueOrder, true);
        songbuild::GuideLaneCues write;
        write.lane = std::string(lane);
        write.sections = sections;
        write.meters = meters.empty() ? std::vector<liveset::TimeSignatureEvent>{{0, kFourFour}} : meters;
        // Only this exact name selects loop behaviour; any other lane name is written as a plain
        // guide.
        write.loopGuide = lane == "+LOOPGUIDE";
        write.length = length;
        songbuild::writeGuideCueClips(root, write);
        racks::healGuidePads(root, family, userLibrary);
        return detachedCopy(builder->requireTrack(lane));
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::unique_ptr<pugi::xml_document> renderGuideTrack(const std::vector<liveset::TimedName>& sections, std::string_view family,
                                                     const std::vector<liveset::TimeSignatureEvent>& meters,
                                                     const std::vector<std::string>& cueOrder, double length, const fs::path& userLibrary)
{
    return renderGuideLaneTrack("+GUIDE", sections, family, meters, cueOrder, length, userLibrary);
}

std::unique_ptr<pugi::xml_document> renderLoopGuideTrack(const std::vector<liveset::TimedName>& sections, std::string_view family,
                                                         const std::vector<liveset::TimeSignatureEvent>& meters,
                                                         const std::vector<std::string>& cueOrder, double length,
                                                         const fs::path& userLibrary)
{
    return renderGuideLaneTrack("+LOOPGUIDE", sections, family, meters, cueOrder, length, userLibrary);
}

// For the range 64 to 96 the track is 32 beats long, and a meter change at beat 80 lands at beat
// 16 within it.
bool insertClickTrack(pugi::xml_node targetRoot, const std::vector<liveset::TimeSignatureEvent>& meters, std::string_view clickFamily,
                      const std::map<std::string, int64_t>& pitches, double start, double end, const fs::path& userLibrary)
{
    if (!(start < end)) return false;
    const double length = end - start;
    const std::unique_ptr<pugi::xml_document> track =
        makeClickTrack(metersInWindow(meters, start, length), clickFamily, pitches, {}, length, userLibrary);
    // The target has not been touched up to here, so a failed render leaves it as it was.
    if (!track) return false;
    // The holder document must stay alive during the graft, since the element passed in points
    // into it.
    return static_cast<bool>(songbuild::graftLane(track->document_element(), targetRoot, start));
}

}  // namespace selvy::cards
