#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {
class UserDefaults;
}

/// Where the user's Ableton User Library is and the system's own folder inside it. None of
/// these throws: every failure falls through to the next source or is ignored. Callable from
/// any thread.
namespace selvy::GuidePack {

/// The defaults key under which the companion app stores a chosen User Library path.
inline constexpr std::string_view userLibraryDefaultsKey = "CorvantaUserLibraryPath";

/// The path stored under `userLibraryDefaultsKey`, taken literally, when it is not empty and
/// something exists there; none otherwise (a stale path stays stored).
std::optional<std::filesystem::path> userLibraryFromDefaults(const UserDefaults& defaults);
/// Stores the folder's path under the key, or removes the key for none.
void setUserLibraryFromDefaults(UserDefaults& defaults, const std::optional<std::filesystem::path>& folder);

/// The User Library named by the newest "Library.cfg" under `home`/Library/Preferences/Ableton
/// (its first `ProjectPath Value="…"` after "<UserLibrary>"): P/"User Library" when that
/// exists, else P when it holds "Presets", else P/"User Library" although missing. None when
/// no readable file names a non-empty path. Reads the disk on every call.
std::optional<std::filesystem::path> userLibraryFromConfig(const std::filesystem::path& home);

/// The User Library at Live's standard place: ~/Music/Ableton/User Library, existing or not.
std::filesystem::path standardUserLibraryURL();

/// The user's User Library: the defaults' path, else Library.cfg (read on every call), else
/// ~/Music/Ableton/User Library. Always a folder path; it need not exist. Hosts call it once
/// per run through `environmentFor`; the core takes the answer from its `Environment`.
std::filesystem::path userLibraryURL(const UserDefaults& defaults);

/// The system's folder "SelvyCore" in the User Library. When it is missing and an older
/// "Corvanta" folder exists there, that folder is first renamed to it (a failed rename is
/// ignored and tried again next time). Never creates the folder.
std::filesystem::path appFolder(const std::filesystem::path& userLibrary);
/// Another name of `appFolder`, used by the set code.
inline std::filesystem::path homeFolder(const std::filesystem::path& userLibrary) { return appFolder(userLibrary); }

/// The system folder with `name` appended as a folder ("My Cues", "Tools"); not created.
std::filesystem::path appSubfolderURL(const std::filesystem::path& userLibrary, std::string_view name);

/// "Guide Samples" in the system folder: the usual root of a guide pack index; not created.
std::filesystem::path guideSamplesFolderURL(const std::filesystem::path& userLibrary);

/// The folder names of a family path ("Stock/English" gives "Stock" and "English"; empty
/// pieces between "/" are dropped). Throws `PackNameError` naming the family when a piece
/// cannot be a folder name ("..", ".", control characters) or when no piece is left.
std::vector<std::string> familyPathComponents(std::string_view family);

/// Guide Samples/{family} in the system folder, one folder per level of the family path.
/// Throws `PackNameError` for a family path that `familyPathComponents` refuses.
std::filesystem::path familyFolderURL(std::string_view family, const std::filesystem::path& userLibrary);
/// Guide Samples/{family}/{subfolder}. Throws `PackNameError` when the family path or the
/// subfolder name cannot be used.
std::filesystem::path familySubfolderURL(std::string_view family, const std::filesystem::path& userLibrary,
                                         std::string_view subfolder);
/// The family's "MAIN" folder, its own recordings. Throws like `familyFolderURL`.
std::filesystem::path mainFolderURL(std::string_view family, const std::filesystem::path& userLibrary);
/// The family's "_Imported" folder, the user's recordings. Throws like `familyFolderURL`.
std::filesystem::path importedFolderURL(std::string_view family, const std::filesystem::path& userLibrary);

/// The "Tools" folder of the system's folder; not created.
std::filesystem::path toolsFolderURL(const std::filesystem::path& userLibrary);

/// "Blank Audio File (Tempo).aif" in the Tools folder: one second of stereo silence, 44.1 kHz,
/// 16-bit AIFF. An existing file is answered as it is; a missing one is created (with its
/// folders, atomically). None when it cannot be made.
std::optional<std::filesystem::path> blankAudioFileURL(const std::filesystem::path& userLibrary);
/// Another name of `blankAudioFileURL`, used by the set code.
inline std::optional<std::filesystem::path> ensureBlankTempo(const std::filesystem::path& userLibrary)
{
    return blankAudioFileURL(userLibrary);
}

}  // namespace selvy::GuidePack
