/*
 * Each reader of a file hands `readSet` a function over the parsed root, and
 * `timeSignatureLabelsOf` serves both a file and a set already open, so the two give the same
 * labels.
 */
#include "songbuild/SetReaders.h"

#include "songbuild/SetFiles.h"
#include "liveset/SetClips.h"
#include "liveset/SetLocators.h"

namespace selvy::TemplateSongBuilder {

std::vector<TimedName> readLocators(const std::filesystem::path& setFile) { return readSet(setFile, locatorList); }

std::vector<TimedName> readSectionsClips(const std::filesystem::path& setFile)
{
    return readSet(setFile, [](pugi::xml_node root) { return clipsOnTrack(root, "SECTIONS +CC"); });
}

std::vector<TimeSignatureLabel> readTimeSignatureLabels(const std::filesystem::path& setFile)
{
    return readSet(setFile, timeSignatureLabelsOf);
}

std::vector<TimeSignatureLabel> timeSignatureLabelsOf(pugi::xml_node root) { return timeSignatureLabels(timeSignatureEvents(root)); }

}  // namespace selvy::TemplateSongBuilder
