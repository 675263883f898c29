#pragma once

#include "foundation/Progress.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

/// Guide packs brought in by the user as a folder or a zip archive: a MultiTracks "Click and
/// Guide Samples" pack, a Loop Community cue pack or any folder of recordings. Archives are
/// unpacked in process into a temporary folder of their own, entry by entry with every path
/// checked, so nothing outside that folder, "Guide Samples" and "Click Samples" is written.
/// Runs on the caller's thread.
namespace selvy::GuidePack {

/// The kind of pack, told from the names at its top level.
enum class GuideVendor { multiTracks, loopCommunity, generic };
/// "multiTracks", "loopCommunity" or "generic".
std::string_view rawValue(GuideVendor vendor);
/// The vendor of a raw value; none for any other text.
std::optional<GuideVendor> guideVendorFromRawValue(std::string_view raw);

/// A pack import that cannot go on. `what()` is a sentence for the user; the unpacking
/// failure names the archive and the entry it refused.
class ImportError : public std::runtime_error {
public:
    enum class Kind {
        noAudio,      ///< a folder import found no recording
        emptyName,    ///< a folder import's family name is empty once cleaned
        unzipFailed,  ///< the archive could not be unpacked safely
    };
    ImportError(Kind kind, const std::string& message) : std::runtime_error(message), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

/// Imports a folder or a ".zip" archive into the User Library's Guide Samples (and, for a
/// MultiTracks pack, its clicks into Click Samples), tidies the guide library and answers the
/// family paths filled, in order; an empty list when a vendor pack held no usable audio.
/// Throws `ImportError`, `PackNameError` for a family name that cannot be a folder name, and
/// `FileError` for a folder that cannot be made or a copy that fails. The temporary folder of
/// an archive is removed in every case. Reports to `progress`; a cancel is taken while the
/// pack is read and unpacked (throwing `Cancelled`, nothing imported), never once copying in
/// has begun.
std::vector<std::string> importPack(const std::filesystem::path& source, const std::filesystem::path& userLibrary,
                                    const Progress& progress = {});

/// Unpacks a zip archive into `destination`, refusing absolute paths, "..", links leaving the
/// folder and archives past the entry and size caps. Throws `ImportError::unzipFailed` whose
/// message names the archive and the refused entry.
void unzip(const std::filesystem::path& archive, const std::filesystem::path& destination, const Progress& progress = {});

/// The folder that holds a pack's content: descends, at most four times, into the one folder
/// a folder holds when it holds no other folder ("__MACOSX" and hidden entries not counted),
/// no recording and none of a vendor's top-level folders ("WAV", "X Guides", "Click Tracks").
std::filesystem::path packContentRoot(const std::filesystem::path& folder);

/// MultiTracks when a top-level name ends with " Guides" or is "Click Tracks"; Loop Community
/// when one is "WAV" or holds "CUEPACK" or "CUE PACK" (any letter case); generic otherwise.
GuideVendor detectVendor(const std::filesystem::path& contentFolder);

/// Imports every recording below a folder (or the content folder of an archive) flat into the
/// MAIN folder of one family, named `family` or else after the folder (an archive without a
/// wrapping folder: after the archive), trimmed and with "/" made "-". Answers the family
/// path. Throws `ImportError::emptyName`, `PackNameError`, `ImportError::noAudio` (folders
/// this call made for the family are removed again) or `FileError`.
std::string importFolderFamily(const std::filesystem::path& source, const std::optional<std::string>& family,
                               const std::filesystem::path& userLibrary);

/// Imports each "X Guides" folder of a MultiTracks pack as the family "MultiTracks/X", each
/// recording stored under its canonical cue name. Answers the families that received files.
/// Throws `FileError` when a family folder cannot be made or a copy fails.
std::vector<std::string> importMultiTracksGuides(const std::filesystem::path& contentFolder,
                                                 const std::filesystem::path& userLibrary);

/// Copies the recordings of a MultiTracks pack's "Click Tracks" into Click Samples'
/// "Multitracks/Initial Pack", never replacing a file there. Answers how many were copied.
int importMultiTracksClicks(const std::filesystem::path& contentFolder, const std::filesystem::path& userLibrary);

/// Imports each language folder of a Loop Community pack (inside its "WAV" folder when it has
/// one) as the family "Loop Community/" + language. Answers the families that received files.
/// Throws `FileError` when a family folder cannot be made or a copy fails.
std::vector<std::string> importLoopCommunityGuides(const std::filesystem::path& contentFolder,
                                                   const std::filesystem::path& userLibrary);

/// "Loop Community/" + the language a folder name stands for ("ESPAÑOL" gives "Spanish"); an
/// unknown name is capitalised word by word.
std::string loopCommunityFamilyName(std::string_view folderName);

}  // namespace selvy::GuidePack
