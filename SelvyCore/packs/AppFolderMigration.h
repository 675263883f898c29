#pragma once

#include <filesystem>

/// Bringing an installation of an older layout into the system folder of the User Library
/// Live uses. Silent: nothing throws and nothing asks, so it runs at every start.
namespace selvy::GuidePack {

/// Moves the system folder of the default User Library (when Live uses another one) and the
/// legacy folders ("Samples/Imported/Click and Guide Samples", "MT Click Tracks", "Tavisort
/// My Cues", "Click Guide Drum Racks.als") into the system folder, where nothing is there
/// yet; tidies the guide library; relinks the Drum Rack set; and points the sound library's
/// pack at the system folder's "Guide Samples" whenever something is there and the pack path
/// is any other (none, a legacy place, a folder elsewhere).
void migrateToAppFolder(const std::filesystem::path& userLibrary);

/// Points each sample reference of "Click Guide Drum Racks.als" at the recording the current
/// Guide Samples index finds for its sample name (any voice); rewrites the set only when a
/// reference changed.
void relinkDrumRacksSet(const std::filesystem::path& userLibrary);

}  // namespace selvy::GuidePack
