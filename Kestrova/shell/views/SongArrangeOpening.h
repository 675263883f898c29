#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace kestrova {

class AppShell;
class SongArrangeSheet;

/// How the arrangement sheet names a song and finds the stems it previews.
struct ArrangeSheetSong {
    std::string title;  ///< empty: the set's file name
    /// Finds the stems; runs on a worker. None: the audio files the set's tracks play.
    std::function<std::vector<std::filesystem::path>()> stems;
};

/// The arrangement sheet of the built song whose set is `set`, over the app's song cards and
/// preview mixes; its stems are looked up on a worker first. Calls `opened` with the sheet (on
/// the main thread), unless `parent` has gone meanwhile.
void openSongArrangeSheet(AppShell& shell, const std::filesystem::path& set, QWidget* parent, ArrangeSheetSong song = {},
                          std::function<void(SongArrangeSheet*)> opened = {});
/// Asks for a built song's set and opens its arrangement sheet.
void chooseSongToArrange(AppShell& shell, QWidget* parent);

}  // namespace kestrova
