#pragma once

namespace selvy::ui {

/// Has the application's accessibility interface list every open popup (a menu, a submenu, a
/// combo box's list) beside the top-level windows, each with its items, so a screen reader that
/// walks the tree finds an open menu, not only one that follows focus. Qt leaves popups out of
/// the application's children. Call once the application object exists; later calls do
/// nothing. Main thread.
void exposeOpenPopups();

}  // namespace selvy::ui
