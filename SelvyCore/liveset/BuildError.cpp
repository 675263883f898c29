/*
 * Pairs each kind of build failure with its payload and finished sentence in one place, so a
 * caller can show what() as it is or branch on kind() and payload().
 */
#include "liveset/BuildError.h"

namespace selvy::liveset {

BuildError BuildError::trackNotFound(const std::string& trackName)
{
    return BuildError(Kind::trackNotFound, trackName, "Template track \u201C" + trackName + "\u201D not found.");
}

BuildError BuildError::clipContainerNotFound(const std::string& detail)
{
    return BuildError(Kind::clipContainerNotFound, detail, "Clip container for track \u201C" + detail + "\u201D not found.");
}

BuildError BuildError::badClipXML()
{
    return BuildError(Kind::badClipXML, {}, "Failed to build clip XML.");
}

}  // namespace selvy::liveset
