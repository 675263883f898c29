#pragma once

#include <pugixml.hpp>

#include <filesystem>
#include <memory>
#include <string_view>

/// The track template's control lanes (guide, loop-guide, jump-guide and click tracks), read
/// once for a batch of songs: the template is a set of several megabytes, and a rewrite of a
/// song takes only these few tracks from it.
namespace selvy::songbuild {

class TemplateLanes {
public:
    /// Which of the template's guide lanes a lookup sees.
    enum class Variant {
        asIs,        ///< every lane the template holds
        ableSetCues, ///< the template after `keepGuideLaneVariant(…, true)`
        drumRack,    ///< the template after `keepGuideLaneVariant(…, false)`
    };

    /// Reads the template's lanes. Throws the set's load error.
    static std::shared_ptr<const TemplateLanes> load(const std::filesystem::path& templateSet);
    /// The lanes of a template already open.
    explicit TemplateLanes(pugi::xml_node templateRoot);

    TemplateLanes(const TemplateLanes&) = delete;
    TemplateLanes& operator=(const TemplateLanes&) = delete;

    /// A set root (`Ableton/LiveSet/Tracks`) holding only the lanes the variant keeps, in the
    /// template's order: what the set lookups (`tracksWithPrefix`, names) find in it is what
    /// they find in the whole template. Read only: grafting copies from it.
    pugi::xml_node root(Variant variant) const;

private:
    pugi::xml_document m_sets[3];
};

}  // namespace selvy::songbuild
