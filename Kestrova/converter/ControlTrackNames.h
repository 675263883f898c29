#pragma once

#include "job/ConvertJob.h"

#include <optional>
#include <string>
#include <vector>

namespace kestrova {

class PlacesService;

/// Why `name` cannot name the control track `key`: another control track is called so
/// (`PlacesService::trackNameProblem`), or a song on the Convert screen holds a track of that
/// name besides its control tracks: a stem (as the song names it) or a return; letter case and
/// blanks around it aside. Each set built would hold two tracks of that name. The sentence
/// names the track and its song. None for a name no track has, for the track's own name as the
/// template writes it, or a blank one (the track keeps its own name).
std::optional<std::string> controlTrackNameProblem(const PlacesService& places, const std::vector<ConvertJob>& songs, const std::string& name,
                                                   const std::string& key);

}  // namespace kestrova
