/*
 * Locates the set files the program ships with and words the import's own failures. The path
 * functions only ask Resources for a file, while clipTemplate also reads its file, checks it and
 * keeps the text. Each ImportError function pairs a Kind with its sentence, so code can branch on
 * kind() and leave what() to the user.
 */
#include "importer/MultiTracksImporter.h"

#include "foundation/FileError.h"
#include "foundation/NumberFormat.h"
#include "foundation/Resources.h"
#include "foundation/Text.h"

#include <cstdlib>
#include <iostream>

namespace selvy::MultiTracksImporter {

std::filesystem::path tracksTemplateURL() { return Resources::require("TracksTemplate", "als"); }

std::filesystem::path skeletonURL(bool live12) { return Resources::require(live12 ? "Skeleton" : "Skeleton11", "als"); }

const std::string& clipTemplate()
{
    // Read once per process; the static's initialisation is the once-only guard.
    static const std::string text = [] {
        const std::filesystem::path file = Resources::require("ClipTemplate", "xml");
        std::string bytes;
        bool readable = true;
        try {
            bytes = readFile(file);
        } catch (const FileError&) {
            readable = false;
        }
        // A failed read and text that is not UTF-8 leave by this one exit. An exception escaping
        // the initialiser would leave the static unset and make the next call run it again; abort
        // ends the process instead.
        if (!readable || !Text::isValidUtf8(bytes)) {
            std::cerr << "SelvyCore bundle is missing its ClipTemplate.xml resource." << std::endl;
            std::abort();
        }
        return bytes;
    }();
    return text;
}

ImportError ImportError::noStemsFolder(const std::string& path)
{
    return ImportError(Kind::noStemsFolder, "no MultiTracks stems folder at " + path);
}

ImportError ImportError::skeletonMissingModelTrack()
{
    return ImportError(Kind::skeletonMissingModelTrack, "skeleton has no model AudioTrack with a clip");
}

ImportError ImportError::skeletonMissingGroupTrack()
{
    return ImportError(Kind::skeletonMissingGroupTrack, "skeleton has no GroupTrack");
}

ImportError ImportError::unusableTempo(double tempo)
{
    return ImportError(Kind::unusableTempo, "tempo " + NumberFormat::shortestTrimmed(tempo) + " cannot be written into a set");
}

ImportError ImportError::unusableTitle(const std::string& title, const std::string& reason)
{
    return ImportError(Kind::unusableTitle, "the song title \"" + title + "\" cannot name a set file: " + reason);
}

}  // namespace selvy::MultiTracksImporter
