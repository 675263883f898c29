#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

/// Small symbols the views name ("checkmark.circle.fill", "folder", ...), drawn by our own code
/// so that every platform shows the same marks. Main thread only (they paint pixmaps).
namespace selvy::ui::Symbols {

/// A square pixmap of the named symbol in the colour, `size` device-independent pixels wide;
/// a filled dot for a name it does not know.
QPixmap pixmap(std::string_view name, const QColor& color, int size);
/// The same as an icon.
QIcon icon(std::string_view name, const QColor& color, int size = 16);
/// True when the name has a drawing of its own (false: it would show as a dot).
bool drawn(std::string_view name);
/// The names asked of `pixmap` or `icon` so far that have no drawing, in the order first asked.
std::vector<std::string> undrawnAsked();

}  // namespace selvy::ui::Symbols
