#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>

/// What tells one song's set from another's, and whether a set found beside a song (its ".bak")
/// is that song's. Judged from what the sets hold and what the song folder holds now, so that a
/// library moved or copied to another disk, whose sets name stems by paths that went stale, is
/// judged as it was before.
namespace selvy {
class ALSDocument;
}

namespace selvy::SongBackup {

/// The files a set's arrangement's audio clips play (a built song's stems, by the absolute path
/// the set stores) and the title of its title locator (upper-cased, without its braces part,
/// bracketed groups and "#" tags).
struct SetIdentity {
    std::set<std::filesystem::path> stems;
    std::optional<std::string> title;
    /// False when no set was there to say what the song plays (`identityOfSongFolder`).
    bool fromSet = true;
    bool operator==(const SetIdentity&) const = default;
};

/// The identity of a readable Live set.
SetIdentity identityOf(const ALSDocument& set);

/// The identity of the song whose set `file` is missing or unreadable: no stems, and the title
/// its song folder's name gives. No file is read.
SetIdentity identityOfSongFolder(const std::filesystem::path& file);

/// Why `theirs`, a set found beside the set `file` of the song whose identity is `ours`, is
/// another song's set; none when it may be this song's. In order:
/// - it plays a file of this song's folder, where the path it stores says or where that path
///   lies once its song folder is taken to be in this library under the same name (a library
///   moved since): this song's;
/// - it plays a file on disk outside this song's folder (there, or in a song folder of this
///   library of the name its path gives) that this song's set does not play: another song's,
///   whatever its title; without this song's set, only a file of another song's folder counts;
/// - it plays stems of a song folder that is nowhere now: this song's when its title is this
///   song's or each stem's part before " | " is the part of a stem this song's folder holds
///   (a rename changes only the name after the bar), another song's otherwise;
/// - neither set plays anything and their titles differ: another song's.
/// Reads only folder listings and whether files exist; never throws.
std::optional<std::string> anotherSongsSet(const std::filesystem::path& file, const SetIdentity& ours, const SetIdentity& theirs);

}  // namespace selvy::SongBackup
