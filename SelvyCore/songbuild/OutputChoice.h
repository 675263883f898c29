#pragma once

#include "songbuild/BuildOptions.h"
#include "liveset/AudioOutput.h"

/// The stored output choices of the converter (main, a stereo pair, a single output) as the
/// routings a build writes.
namespace selvy::songbuild {

/// The routing Live stores for the choice: main, "AudioOut/External/S" + pair, or
/// "AudioOut/External/M" + channel, with the display strings Live shows.
inline songbuild::AudioOutput routingOf(const selvy::AudioOutput& choice)
{
    return {choice.target(), choice.upperDisplay(), choice.lowerDisplay()};
}

}  // namespace selvy::songbuild
