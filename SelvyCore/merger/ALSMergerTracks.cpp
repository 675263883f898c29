/*
 * Reads a set's routing, sends and names into plain values without changing the document. Sends
 * are tied to returns by position alone: the holder at index i on a track feeds the i-th
 * `ReturnTrack`, and `returnsInUse` and `songTracks` both rest on that. Output targets are taken
 * from the first routing element below a track, then turned into a label or, for a target inside
 * another track, into an Id that is looked up among the set's tracks.
 */
#include "merger/ALSMergerTracks.h"

#include "foundation/Regex.h"
#include "music/SetNumbers.h"
#include "liveset/XMLElement.h"
#include "liveset/ALSMergerElements.h"

#include <optional>

namespace selvy::ALSMerger {

namespace X = XMLElement;

namespace {

pugi::xml_node trackList(pugi::xml_node root)
{
    return X::firstChildNamed(X::firstChildNamed(root, "LiveSet"), "Tracks");
}

size_t returnCount(pugi::xml_node tracks)
{
    return X::childrenNamed(tracks, "ReturnTrack").size();
}

/// The send levels of the track's "DeviceChain/Mixer/Sends" holders, in order; absent for a
/// holder without "Send/Manual" `Value`.
std::vector<std::optional<std::string>> sendLevels(pugi::xml_node track)
{
    std::vector<std::optional<std::string>> levels;
    for (pugi::xml_node holder : X::childrenNamed(X::elementAtPath(track, "DeviceChain/Mixer/Sends"), "TrackSendHolder"))
        levels.push_back(X::valueAtPath(holder, "Send/Manual"));
    return levels;
}

/// The natural number the whole text spells (ASCII digits only); absent otherwise.
std::optional<int64_t> naturalNumber(std::string_view text)
{
    // Empty text and a leading sign are turned away before parsing, so "AudioOut/External/S+1" is
    // not read as pair 1.
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    return music::parseInteger(text);
}

}  // namespace

std::string trackGroupId(pugi::xml_node track)
{
    return X::valueAtPath(track, "TrackGroupId").value_or("-1");
}

std::string outputTarget(pugi::xml_node track)
{
    const auto routings = X::descendantsNamed(track, "AudioOutputRouting");
    if (routings.empty()) return "";
    return X::valueAtPath(routings.front(), "Target").value_or("");
}

std::string outputLabel(std::string_view target)
{
    if (target == "AudioOut/Main" || target == "AudioOut/Master") return "Main";
    if (target == "AudioOut/None") return "Sends Only";
    if (target == "AudioOut/GroupTrack") return "Group";
    constexpr std::string_view stereo = "AudioOut/External/S";
    constexpr std::string_view mono = "AudioOut/External/M";
    if (target.starts_with(stereo)) {
        // Pairs count from 0, so "S1" gives "Ext. Out 3/4". The bound keeps 2 * pair + 2 within
        // int64_t; a suffix that is no number or is too large falls through to the unchanged
        // target.
        if (auto pair = naturalNumber(target.substr(stereo.size())); pair && *pair < INT64_MAX / 2 - 2)
            return "Ext. Out " + std::to_string(2 * *pair + 1) + "/" + std::to_string(2 * *pair + 2);
    }
    if (target.starts_with(mono)) {
        // The bound leaves room for the + 1, as channels count from 0 as well.
        if (auto channel = naturalNumber(target.substr(mono.size())); channel && *channel < INT64_MAX)
            return "Ext. Out " + std::to_string(*channel + 1);
    }
    return std::string(target);
}

std::optional<std::string> routedTrackId(std::string_view target)
{
    constexpr std::string_view prefix = "AudioOut/Track.";
    if (!target.starts_with(prefix)) return std::nullopt;
    const std::string_view rest = target.substr(prefix.size());
    const std::string_view id = rest.substr(0, rest.find('/'));
    // When there is no slash, `id` is the whole rest and the sizes are equal, so
    // "AudioOut/Track.12" is refused while "AudioOut/Track.12/TrackIn" gives "12". The Id stays
    // text because it is later compared with the `Id` attribute as text.
    if (id.empty() || id.size() == rest.size() || !naturalNumber(id)) return std::nullopt;
    return std::string(id);
}

std::vector<ReturnInfo> returnInfos(pugi::xml_node root)
{
    // The lookahead asks for a visible character right after the dash: "A-Reverb" becomes
    // "Reverb", while "A- Reverb" and a bare "A-" keep their whole name. It is compiled once and
    // shared between calls.
    static const Regex letterPrefix("^[A-L]-(?=\\S)");
    const pugi::xml_node tracks = trackList(root);
    std::vector<ReturnInfo> returns;
    for (pugi::xml_node track : X::childrenNamed(tracks, "ReturnTrack")) {
        ReturnInfo info;
        info.outputTarget = outputTarget(track);
        info.outputLabel = outputLabel(info.outputTarget);
        info.hasDevice = !X::childElements(X::elementAtPath(track, "DeviceChain/DeviceChain/Devices")).empty();
        const std::string name = effectiveName(track).value_or("Return");
        std::string stripped = name;
        if (auto match = letterPrefix.search(name)) stripped = name.substr(0, match->start) + name.substr(match->end);
        info.name = stripped.empty() ? name : stripped;
        returns.push_back(std::move(info));
    }
    return returns;
}

std::optional<std::string> routedTrackName(pugi::xml_node root, size_t returnIndex)
{
    const pugi::xml_node tracks = trackList(root);
    const std::vector<pugi::xml_node> returns = X::childrenNamed(tracks, "ReturnTrack");
    if (returnIndex >= returns.size()) return std::nullopt;
    const pugi::xml_node track = returns[returnIndex];
    const auto id = routedTrackId(outputTarget(track));
    if (!id) return std::nullopt;
    // Live names such an output by the track: its name now, else the name Live stored with the
    // routing, never the routing's code.
    std::optional<std::string> named;
    for (pugi::xml_node other : X::childElements(tracks)) {
        if (std::string_view(other.attribute("Id").value()) != *id) continue;
        named = effectiveName(other);
        break;
    }
    // A track that is gone and a track whose name is empty are handled alike: both fall back to
    // the text stored with the routing.
    if (!named || named->empty()) {
        const auto routings = X::descendantsNamed(track, "AudioOutputRouting");
        if (!routings.empty()) named = X::valueAtPath(routings.front(), "UpperDisplayString");
    }
    return named && !named->empty() ? *named : "Another track";
}

std::vector<bool> returnsInUse(pugi::xml_node root)
{
    const pugi::xml_node tracks = trackList(root);
    std::vector<bool> used(returnCount(tracks), false);
    for (pugi::xml_node track : X::childElements(tracks)) {
        // Sends from one return to another do not count as use.
        if (X::isNamed(track, "ReturnTrack")) continue;
        const auto levels = sendLevels(track);
        for (size_t i = 0; i < levels.size() && i < used.size(); ++i) {
            // The level is compared as text, so only this exact spelling is off. A holder without
            // a level marks nothing, and levels beyond the last return are ignored.
            if (levels[i] && *levels[i] != kSendOffLevel) used[i] = true;
        }
    }
    return used;
}

std::vector<SongTrack> songTracks(pugi::xml_node root)
{
    const pugi::xml_node tracks = trackList(root);
    const size_t returns = returnCount(tracks);
    std::vector<SongTrack> result;
    for (pugi::xml_node track : X::childElements(tracks)) {
        if (!X::isNamed(track, "AudioTrack") && !X::isNamed(track, "MidiTrack")) continue;
        // Only tracks inside a group belong to the song; top-level ones are passed over.
        if (trackGroupId(track) == "-1") continue;
        SongTrack song;
        song.name = effectiveName(track).value_or("Track");
        if (isClickOrGuideName(song.name)) continue;
        const auto levels = sendLevels(track);
        for (size_t i = 0; i < levels.size() && i < returns; ++i) {
            // The first send that is on wins: with levels off, "1", "1" the index is 1. A track
            // that feeds nothing keeps 0, so 0 alone does not prove a send to the first return.
            if (levels[i] && *levels[i] != kSendOffLevel) {
                song.returnIndex = static_cast<int64_t>(i);
                break;
            }
        }
        song.color = music::parseInteger(X::valueAtPath(track, "Color").value_or("")).value_or(-1);
        song.kind = track.name();
        result.push_back(std::move(song));
    }
    return result;
}

}  // namespace selvy::ALSMerger
