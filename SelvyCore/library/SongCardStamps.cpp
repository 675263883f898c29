/*
 * Keeps a song card's modification time in step with its set's; the times on disk are the only
 * state, and both operations find the card through the same lookup.
 */
#include "library/SongCardStamps.h"

#include "foundation/Environment.h"
#include "library/SongCardLocation.h"

namespace selvy::library {

namespace {

namespace fs = std::filesystem;

// Falls back to the place a card would have, so the path returned may not exist.
fs::path cardOf(const fs::path& setFile, const Environment& environment)
{
    if (auto existing = existingSongCardURL(setFile, environment)) return *existing;
    return songCardURL(setFile, environment);
}

}  // namespace

void markCardCurrent(const fs::path& setFile, const Environment& environment)
{
    const fs::path card = cardOf(setFile, environment);
    std::error_code error;
    if (!fs::is_regular_file(card, error)) return;
    fs::last_write_time(card, fs::file_time_type::clock::now(), error);
}

bool cardIsBehind(const fs::path& setFile, const Environment& environment)
{
    std::error_code error;
    const fs::file_time_type card = fs::last_write_time(cardOf(setFile, environment), error);
    if (error) return false;
    const fs::file_time_type set = fs::last_write_time(setFile, error);
    if (error) return false;
    // Strictly older: equal times count as current.
    return card < set;
}

}  // namespace selvy::library
