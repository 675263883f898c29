#include "common/TempoText.h"

#include <QLocale>

#include <cmath>

namespace kestrova::TempoText {

QString shown(double bpm)
{
    // A tempo is read as typed: a group separator would show a 1000 the musician never typed.
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    const double rounded = std::round(bpm * 100) / 100;
    return locale.toString(rounded, 'f', QLocale::FloatingPointShortest);
}

std::optional<double> typed(const QString& text)
{
    bool ok = false;
    const double value = QLocale().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(value) ? std::optional(value) : std::nullopt;
}

}  // namespace kestrova::TempoText
