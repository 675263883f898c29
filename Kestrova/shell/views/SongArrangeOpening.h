#pragma once

#include <filesystem>
#include <functional>

class QWidget;

namespace kestrova {

class AppShell;
class SongArrangeSheet;

/// The arrangement sheet of the built song whose set is `set`, over the app's song cards and
/// preview mixes; its stems are looked up on a worker first. Calls `opened` with the sheet (on
/// the main thread), unless `parent` has gone meanwhile.
void openSongArrangeSheet(AppShell& shell, const std::filesystem::path& set, QWidget* parent,
                          std::function<void(SongArrangeSheet*)> opened = {});
/// Asks for a built song's set and opens its arrangement sheet.
void chooseSongToArrange(AppShell& shell, QWidget* parent);

}  // namespace kestrova
