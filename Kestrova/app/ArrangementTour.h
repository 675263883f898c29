#pragma once

#include <functional>
#include <string>

class QWidget;

namespace kestrova {

class AppShell;

/// How a screenshot tour block adds its steps: `then` queues a step (run once `ready` answers
/// true, when given), `save` writes a widget's picture under a name.
struct TourSteps {
    std::function<void(std::function<void()>, std::function<bool()>)> then;
    std::function<void(QWidget*, const std::string&)> save;
};

/// The arrangement sheet's pictures over the first converted song of the tour, with a saved
/// arrangement that drops a section, repeats one, holds a two-bar click loop and has a trim
/// being edited: the sheet, and its add-section, click-loop, seam, loop-count and trim views.
void addArrangementTour(AppShell& shell, const TourSteps& steps);

}  // namespace kestrova
