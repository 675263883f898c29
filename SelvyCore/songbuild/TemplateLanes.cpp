/*
 * Copies a template set's control lanes into three small documents, one per variant, so the
 * template need not stay open. The constructor fills each with the same tracks in template order,
 * then trims two of them; `root` hands out a handle into the chosen document, valid only while
 * this object lives.
 */
#include "songbuild/TemplateLanes.h"

#include "liveset/ALSDocument.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "songbuild/LaneTracks.h"

namespace selvy::songbuild {

namespace X = XMLElement;

namespace {

constexpr std::string_view kLanePrefixes[] = {"+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE", "CLICK", "Cues"};

bool isLane(pugi::xml_node track)
{
    const std::string name = liveset::trackName(track);
    for (std::string_view prefix : kLanePrefixes)
        if (std::string_view(name).starts_with(prefix)) return true;
    return false;
}

}  // namespace

std::shared_ptr<const TemplateLanes> TemplateLanes::load(const std::filesystem::path& templateSet)
{
    // The template closes on return; the lanes outlive it because `append_copy` copies whole
    // subtrees.
    const ALSDocument document = ALSDocument::load(templateSet);
    return std::make_shared<const TemplateLanes>(document.root());
}

TemplateLanes::TemplateLanes(pugi::xml_node templateRoot)
{
    const pugi::xml_node tracks = X::firstChildNamed(X::firstChildNamed(templateRoot, "LiveSet"), "Tracks");
    for (pugi::xml_document& set : m_sets) {
        pugi::xml_node into = set.append_child("Ableton").append_child("LiveSet").append_child("Tracks");
        for (pugi::xml_node track : X::childElements(tracks))
            if (isLane(track)) into.append_copy(track);
    }
    // The variants leave out only lanes, so the lanes alone are filtered as the whole set is.
    keepGuideLaneVariant(m_sets[static_cast<int>(Variant::ableSetCues)].first_child(), true);
    // Enumerator values index `m_sets`, so their order and the array's size must change together.
    // `asIs` stays untrimmed.
    keepGuideLaneVariant(m_sets[static_cast<int>(Variant::drumRack)].first_child(), false);
}

pugi::xml_node TemplateLanes::root(Variant variant) const
{
    return m_sets[static_cast<int>(variant)].first_child();
}

}  // namespace selvy::songbuild
