#pragma once

#include <QString>

#include <string>

namespace selvy::ui {

/// The core's UTF-8 text as Qt's text.
inline QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

}  // namespace selvy::ui
