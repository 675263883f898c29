#include "library/SongCardStamps.h"

#include "library/SongCardLocation.h"

namespace selvy::TemplateSongBuilder {

namespace {

namespace fs = std::filesystem;

fs::path cardOf(const fs::path& setFile, const UserDefaults& defaults)
{
    if (auto existing = existingSongCardURL(setFile, defaults)) return *existing;
    return songCardURL(setFile, defaults);
}

}  // namespace

void markCardCurrent(const fs::path& setFile, const UserDefaults& defaults)
{
    const fs::path card = cardOf(setFile, defaults);
    std::error_code error;
    if (!fs::is_regular_file(card, error)) return;
    fs::last_write_time(card, fs::file_time_type::clock::now(), error);
}

bool cardIsBehind(const fs::path& setFile, const UserDefaults& defaults)
{
    std::error_code error;
    const fs::file_time_type card = fs::last_write_time(cardOf(setFile, defaults), error);
    if (error) return false;
    const fs::file_time_type set = fs::last_write_time(setFile, error);
    if (error) return false;
    return card < set;
}

}  // namespace selvy::TemplateSongBuilder
