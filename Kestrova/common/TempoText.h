#pragma once

#include <QString>

#include <optional>

/// How a tempo field shows a song's tempo and reads what is typed into it, in the user's
/// locale. Every field that edits a song's tempo in place goes through these two.
namespace kestrova::TempoText {

/// The tempo with at most two fraction digits and the locale's decimal point, never grouped
/// (1000 shows as "1000", not "1,000"; 98.256 as "98.26"; 120 as "120").
QString shown(double bpm);

/// The tempo the text gives, blanks around it ignored; none for text that is no finite number.
std::optional<double> typed(const QString& text);

}  // namespace kestrova::TempoText
