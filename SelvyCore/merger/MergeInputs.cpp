/*
 * Names songs and builds and splits the text keys of the merge. Joining puts one separator between
 * parts and escapes nothing, while splitting searches from the end, so a separator inside a part
 * would move the split. The return readers work on a parsed root, which `withSetRoot` supplies
 * when only a path is given.
 */
#include "merger/MergeInputs.h"

#include "foundation/Text.h"
#include "merger/ALSMergerReaders.h"

namespace selvy::ALSMerger {

std::string SongSpec::displayName() const
{
    // "Opener/MultiTrack.als" and "Opener.als" are both named "Opener".
    if (Text::lower(url.filename().string()) == "multitrack.als") return url.parent_path().filename().string();
    return url.stem().string();
}

std::string joinKey(std::string_view first, std::string_view second)
{
    std::string key(first);
    key += kKeySeparator;
    key += second;
    return key;
}

std::string joinKey3(std::string_view first, std::string_view second, std::string_view third)
{
    return joinKey(joinKey(first, second), third);
}

std::string promoteKey(int64_t songNumber, std::string_view name, std::string_view elementName)
{
    return joinKey3(std::to_string(songNumber), name, elementName);
}

std::string lastKeyPart(std::string_view key)
{
    const size_t at = key.rfind(kKeySeparator);
    return std::string(at == std::string_view::npos ? key : key.substr(at + 1));
}

std::string keyNamePart(std::string_view key)
{
    const size_t last = key.rfind(kKeySeparator);
    if (last == std::string_view::npos) return std::string(key);
    // A separator at position 0 has nothing before it, and `last - 1` would wrap around. Both the
    // three-part key of "2", "Pads" and "MidiTrack" and the two-part key of "Pads" and "MidiTrack"
    // give "Pads".
    const size_t before = last == 0 ? std::string_view::npos : key.rfind(kKeySeparator, last - 1);
    const size_t from = before == std::string_view::npos ? 0 : before + 1;
    return std::string(key.substr(from, last - from));
}

std::optional<std::string> keyedSongName(std::string_view name, const std::optional<std::string>& key)
{
    if (!key) return std::nullopt;
    return std::string(name) + " {Key: " + *key + "}";
}

std::string stripReturnPrefix(std::string_view name)
{
    // "A-Reverb" becomes "Reverb"; "M-Reverb" and a bare "A-" stay.
    const bool lettered = name.size() >= 3 && name[0] >= 'A' && name[0] <= 'L' && name[1] == '-';
    if (!lettered) return std::string(name);
    // Live writes the letter only directly before the name; a blank after the dash is the
    // user's own spelling.
    const char next = name[2];
    if (next == ' ' || next == '\t' || next == '\n' || next == '\r' || next == '\f' || next == '\v') return std::string(name);
    return std::string(name.substr(2));
}

std::vector<ReturnInfo> returnInfosOfSet(const std::filesystem::path& setFile)
{
    return withSetRoot<ReturnInfo>(setFile, [](pugi::xml_node root) { return returnInfos(root); });
}

std::vector<ReturnInfo> returnInfosOfSet(pugi::xml_node root) { return returnInfos(root); }

}  // namespace selvy::ALSMerger
