#pragma once

class QWidget;

/// A thin line around a window that is shown over another one (a confirmation over the song
/// list): with the same background as the window under it, nothing else would tell where it
/// ends. Main thread only.
namespace selvy::ui::WindowEdge {

/// Draws the edge around `window` from now on, over its children and at every size.
void add(QWidget* window);

}  // namespace selvy::ui::WindowEdge
