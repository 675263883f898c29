/*
 * Maps each Live release to its texts and root attribute values, and stamps those values on a
 * document.
 */
#include "liveset/LiveVersion.h"

#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"

namespace selvy {

// Whatever is not live11 takes the live12 text, here as in label, shortLabel and header, so a
// third release would need all four changed.
std::string_view rawValue(LiveVersion version) { return version == LiveVersion::live11 ? "live11" : "live12"; }

std::optional<LiveVersion> liveVersionFromRaw(std::string_view raw)
{
    if (raw == "live11") return LiveVersion::live11;
    if (raw == "live12") return LiveVersion::live12;
    return std::nullopt;
}

std::string_view label(LiveVersion version) { return version == LiveVersion::live11 ? "Ableton Live 11" : "Ableton Live 12"; }

std::string_view shortLabel(LiveVersion version) { return version == LiveVersion::live11 ? "11" : "12"; }

const LiveHeader& header(LiveVersion version)
{
    // Both rows are static, so the returned reference stays valid for callers that keep it.
    static const LiveHeader live11{"5", "11.0_11300", "3", "Ableton Live 11.3.22", "86c4913d7978d564614e61d7105424edb3d2ee4b"};
    static const LiveHeader live12{"5", "12.0_12402", "2", "Ableton Live 12.4.2", "a687113d716f39a6a38af4d25e05391da53174c6"};
    return version == LiveVersion::live11 ? live11 : live12;
}

void ALSDocument::stamp(LiveVersion version)
{
    pugi::xml_node r = root();
    if (!r) return;
    // All five attributes come from one row, so a stamp never mixes the values of two releases.
    const LiveHeader& h = header(version);
    XMLElement::setAttributeValue(r, "MajorVersion", h.majorVersion);
    XMLElement::setAttributeValue(r, "MinorVersion", h.minorVersion);
    XMLElement::setAttributeValue(r, "SchemaChangeCount", h.schemaChangeCount);
    XMLElement::setAttributeValue(r, "Creator", h.creator);
    XMLElement::setAttributeValue(r, "Revision", h.revision);
}

}  // namespace selvy
