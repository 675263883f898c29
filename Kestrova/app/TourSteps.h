#pragma once

#include <functional>
#include <string>

class QWidget;

namespace kestrova {

/// The steps the screenshot tour hands a window's own block: `then` adds a step (run once
/// `ready` holds, when given), `save` writes a widget's picture under a name.
struct TourSteps {
    std::function<void(std::function<void()> step, std::function<bool()> ready)> then;
    std::function<void(QWidget* widget, const std::string& name)> save;
};

}  // namespace kestrova
