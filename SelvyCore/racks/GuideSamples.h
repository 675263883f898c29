#pragma once

#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {
class GuidePackIndex;
}

/// Repairs of the spoken-cue samples and samplers of a set that leave its racks as they are:
/// pointing the guide samples at another voice, finding missing samples again in the guide
/// library, and one gain for every sampler of the guide or click lanes. The guide tracks are
/// the "+GUIDE" tracks, then the "+LOOPGUIDE" tracks; the jump-guide lane is not touched.
/// Each returns a count and saves nothing; nothing here throws.
namespace selvy::racks {

/// Points every sample of the guide tracks at the family's recording of the cue its file name
/// names (the text after the first " - " of the base name, a "-digits" suffix dropped):
/// "Voice A - Chorus-2.wav" is looked up as "Chorus". Samples the family has no recording for
/// stay as they are. Returns the number of references pointed.
int repointGuideSamples(pugi::xml_node root, const GuidePackIndex& pack, std::string_view voice);

/// Finds every guide-track sample whose file is missing again in the family's folder of the
/// guide library of `userLibrary` (the whole guide library when the family is empty or has no
/// folder): by its full upper-cased base name, then its cue part, then the number word of a
/// digit ("3" finds "Three.wav"). What is still not found points at the blank tempo file. A
/// reference whose file exists is never touched. Returns the number of references pointed,
/// the blank ones included.
int healGuidePads(pugi::xml_node root, std::string_view voice, const std::filesystem::path& userLibrary);

/// Writes the gain in decibels into every sampler volume ("OriginalSimpler" › the first
/// `Volume` with a `Manual`) of the tracks whose names start with one of the prefixes.
/// Returns the number of volumes written.
int setSimplerVolumes(pugi::xml_node root, const std::vector<std::string>& prefixes, double dB);

/// `setSimplerVolumes` on the "+GUIDE" and "+LOOPGUIDE" tracks.
int normalizeGuidePadGain(pugi::xml_node root, double dB);
/// `setSimplerVolumes` on the "CLICK" tracks.
int normalizeClickPadGain(pugi::xml_node root, double dB);

}  // namespace selvy::racks
