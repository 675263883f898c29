/*
 * Builds the names sections carry for AbleSet and the errors that end a failed plan or render. The
 * constructor is private, so new errors come from the static factories; those that concern a file
 * put only its name into the user's sentence, while file() keeps the full path.
 */
#include "arrange/RenderPlan.h"

#include <algorithm>
#include <utility>

namespace selvy::arrange {

std::string PlacedSection::ableSetName() const
{
    const int64_t loops = std::max(flags.loopCount, loopCount);
    // The loop count alone is enough to leave this shortcut: with no flags and a loopCount of 2,
    // loops is 2 and the name is rewritten. Without loops, skip or jump the name passes through
    // untouched, whatever it already contains.
    if (!flags.skip && !flags.jump && loops == 0) return name;
    return AbleSetName::withFlags(name, loops, flags.skip, flags.jump);
}

RenderError::RenderError(Kind kind, const std::string& message, std::filesystem::path file)
    : std::runtime_error(message), m_kind(kind), m_file(std::move(file))
{
}

RenderError RenderError::unreadable(const std::filesystem::path& setFile)
{
    return RenderError(Kind::unreadable, "cannot read " + setFile.filename().string(), setFile);
}

RenderError RenderError::emptyMap()
{
    return RenderError(Kind::emptyMap, "the song has no default map (card older than v12?)", {});
}

RenderError RenderError::emptyArrangement()
{
    return RenderError(Kind::emptyArrangement, "the arrangement has no sections", {});
}

RenderError RenderError::missingCard(const std::filesystem::path& setFile)
{
    return RenderError(Kind::missingCard,
                       "the song of " + setFile.filename().string() +
                           " has no song card beside its set; build the song again to write one",
                       setFile);
}

RenderError RenderError::unreadableCard(const std::filesystem::path& cardFile, const std::string& reason)
{
    return RenderError(Kind::unreadableCard,
                       "cannot read the song card " + cardFile.filename().string() + " (" + reason +
                           "); build the song again to write it anew",
                       cardFile);
}

}  // namespace selvy::arrange
