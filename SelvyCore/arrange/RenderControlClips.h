#pragma once

#include "arrange/RenderPlan.h"

#include <optional>
#include <pugixml.hpp>
#include <string>

/// The TEMPO and TIME SIG control clips of a rendered set, inside the click loops that carry a
/// tempo or meter of their own. Edits in place; never throws.
namespace selvy::arrange {

/// Renames every clip of a "TIME SIG…" track that starts inside a control-only segment with a
/// meter override to that meter ("7/8").
void renameTimeSignatureClips(pugi::xml_node root, const Plan& plan);

/// The control clips of the click loops: TIME SIG names (`renameTimeSignatureClips`), the
/// count-bar cues of the guide (`writeCountBarCues` with `guideTemplate`), then every
/// `AudioClip` of a "TEMPO…" track inside a control-only segment with a tempo override: its
/// warp markers after the first are re-timed to that tempo and it is named after it
/// ("100 BPM"); a clip with fewer than two readable markers instead stops leading the song's
/// tempo (`IsSongTempoLeader`, `IsSongTempoMaster` "false").
void rewriteTempoClips(pugi::xml_node root, const Plan& plan, const std::optional<std::string>& guideTemplate);

}  // namespace selvy::arrange
