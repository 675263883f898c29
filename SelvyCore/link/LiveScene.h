#pragma once

#include "music/TimeSignature.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// The companion's JSON description of the running Live set: the set, its tracks, return
/// tracks, songs and the sections of one song. The field names are the JSON keys. Decoding is
/// strict: a missing required key or a value of the wrong type anywhere fails the whole record;
/// an optional key that is missing or null is absent. Plain values, safe on any thread.
namespace selvy::link {

/// A reply is not a valid snapshot or section list; `what()` names the key path at fault.
class LiveSceneDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// One track of the set; identity `i`.
struct LiveTrackInfo {
    int64_t i = 0;
    std::string n;
    int64_t c = 0;
    std::string k;                        ///< "group" marks a group track
    std::string g;                        ///< the holding group's name; empty when none
    bool m = false;
    double v = 0;
    std::optional<double> db;
    std::vector<std::vector<double>> s;   ///< sends: [return index, level, ...]
    std::optional<int64_t> p;
    std::optional<std::string> loc;
    std::optional<bool> aup;

    int64_t id() const { return i; }
    bool inGroup() const { return !g.empty(); }
    /// (return index, level) of each send with at least two numbers, in order; the index is the
    /// first number truncated toward zero. A send whose first number is not finite or lies
    /// outside the 64-bit range is skipped.
    std::vector<std::pair<int64_t, double>> sends() const;
    int64_t pValue() const { return p.value_or(0); }
    bool operator==(const LiveTrackInfo&) const = default;
};

/// One return track; identity `i`.
struct LiveReturnInfo {
    int64_t i = 0;
    std::string n;

    int64_t id() const { return i; }
    bool operator==(const LiveReturnInfo&) const = default;
};

/// One song of the set; identity `n` "@" `t`.
struct LiveSongInfo {
    std::string n;
    std::string loc;
    double t = 0;
    double e = 0;
    std::string g;
    int64_t gi = -1;
    int64_t p = 0;
    bool aup = false;
    std::optional<double> se;

    /// `n`, "@" and `t` in its shortest round-trip form with ".0" for whole values ("Intro@16.0").
    std::string id() const;
    /// `gi` is 0 or more and `g` is not empty.
    bool hasGroup() const;
    /// `loc` holds "{Click loop" in any letter case.
    bool isClickLoop() const;
    /// The text after the first "Key:" in `loc` up to the next "}" or "/", trimmed; absent when
    /// that is empty.
    std::optional<std::string> keyText() const;
    /// (t, e) when t < e; absent otherwise (also for values that are not numbers).
    std::optional<std::pair<double, double>> span() const;
    bool operator==(const LiveSongInfo&) const = default;
};

/// One section of a song; identity `s`.
struct LiveSectionInfo {
    std::string n;                    ///< the section's name with its flags
    double s = 0;                     ///< start
    double e = 0;                     ///< end
    std::string loc;
    std::optional<int64_t> num;
    std::optional<int64_t> den;
    std::optional<double> bpm;
    std::optional<std::string> sig;   ///< "7/8"

    double id() const { return s; }
    /// `n` cut before its first "{", then before its first " +", then before its first ">>>",
    /// trimmed of spaces and tabs.
    std::string plainName() const;
    /// The loop count that "+LOOP" or "+LOOP:n" in `n` asks for; 0 without the marker.
    int64_t loopCount() const;
    /// The meter `sig` reads as; absent without `sig` or when it does not read.
    std::optional<TimeSignature> timeSignature() const;
    /// The trimmed text between the first "{" and the last "}" of `n`; empty when they are
    /// missing or out of order.
    std::string braceText() const;
    bool operator==(const LiveSectionInfo&) const = default;
};

/// One snapshot of the running set.
struct LiveScene {
    std::optional<std::string> version;
    std::optional<std::string> live;
    double tempo = 120;
    std::optional<std::string> name;
    std::optional<std::string> path;
    std::vector<LiveTrackInfo> tracks;
    std::vector<LiveReturnInfo> returns;
    std::optional<std::vector<LiveSongInfo>> songs;

    /// Reads a snapshot from its JSON text. Throws `LiveSceneDecodingError` for malformed JSON,
    /// a missing required key or a value of the wrong type anywhere.
    static LiveScene decode(std::string_view text);

    /// An integer version text gives that integer; a dotted version of integers ("1.2.3")
    /// gives 10; anything else, also an absent version, gives 0.
    static int64_t versionNumber(const std::optional<std::string>& version);
    int64_t versionNumber() const { return versionNumber(version); }
    /// The file name of `path`, else `name`, else "Untitled".
    std::string displayTitle() const;
    /// Tracks whose `k` is "group", in track order.
    std::vector<LiveTrackInfo> groupTracks() const;
    /// Tracks whose `g` is exactly `group`, in track order.
    std::vector<LiveTrackInfo> tracksInGroup(std::string_view group) const;
    /// `songs` when present and not empty; else one song per group track.
    std::vector<LiveSongInfo> songList() const;
    /// Some song of `songList` has no group.
    bool hasUngroupedSongs() const;
    /// A song's name from its locator text (the head before "{", without tags and attributes)
    /// or, when that gives nothing, from its group track's name (the text before its last " - ").
    static std::string songName(const std::optional<std::string>& locator, std::string_view trackName);

    bool operator==(const LiveScene&) const = default;
};

/// Reads a JSON array of section records with the snapshot's rules; throws
/// `LiveSceneDecodingError`.
std::vector<LiveSectionInfo> decodeSections(std::string_view text);

// JSON forms: exactly the keys above; an absent optional key is left out.
nlohmann::json toJSON(const LiveTrackInfo& track);
nlohmann::json toJSON(const LiveReturnInfo& ret);
nlohmann::json toJSON(const LiveSongInfo& song);
nlohmann::json toJSON(const LiveSectionInfo& section);
nlohmann::json toJSON(const LiveScene& scene);

}  // namespace selvy::link
