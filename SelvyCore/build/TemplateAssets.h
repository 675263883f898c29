#pragma once

#include <pugixml.hpp>

/// The built-in template's sample references and how a built set keeps them usable.
namespace selvy::TemplateSongBuilder {

/// Every `FileRef` below `root` whose `RelativePathType` is "3" and whose `Path` holds
/// "/LIVE PLAYING/Tracks Template Project/" becomes relative to the template project:
/// `RelativePathType` "1" and, when it has one, `RelativePath`
/// "../../../LIVE PLAYING/Tracks Template Project/" + the rest of the path after the first
/// occurrence of that folder. Other references stay as they are. Returns how many changed.
int rebaseTemplateSampleRefs(pugi::xml_node root);

}  // namespace selvy::TemplateSongBuilder
