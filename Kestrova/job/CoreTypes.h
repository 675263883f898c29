#pragma once

#include "library/LibraryConverter.h"
#include "racks/ClipWriters.h"
#include "songbuild/BuildOptions.h"
#include "songbuild/CommandLanes.h"
#include "songbuild/LyricTracks.h"

/// The core's builder input types under the names the app's model uses, so the model names
/// the core's namespaces in one place.
namespace kestrova {

using Meta = selvy::LibraryConverter::Meta;
using TextTrack = selvy::songbuild::TextTrack;
using BuilderOutput = selvy::songbuild::AudioOutput;
using BuilderLane = selvy::songbuild::CustomLane;
using BuilderClip = selvy::racks::CustomClip;
using ControlTracks = selvy::songbuild::ControlTracks;
using StemKeep = selvy::songbuild::StemKeep;

}  // namespace kestrova
