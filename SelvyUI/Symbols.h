#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <string_view>

/// Small symbols the views name ("checkmark.circle.fill", "folder", ...), drawn by our own code
/// so that every platform shows the same marks. Main thread only (they paint pixmaps).
namespace selvy::ui::Symbols {

/// A square pixmap of the named symbol in the colour, `size` device-independent pixels wide;
/// a filled dot for a name it does not know.
QPixmap pixmap(std::string_view name, const QColor& color, int size);
/// The same as an icon.
QIcon icon(std::string_view name, const QColor& color, int size = 16);

}  // namespace selvy::ui::Symbols
