#pragma once

// Text typed into a field one key at a time, the two ways a user's keys reach it: the keyboard,
// and a screen reader editing the field through Qt's accessibility interface. A field that acts
// on each change sees every half-typed value on the way, as it does in use.
#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

namespace kestrova::testing {

enum class KeyArrival { keyboard, screenReader };

inline const char* arrivalName(KeyArrival arrival) { return arrival == KeyArrival::keyboard ? "keyboard" : "screen reader"; }

inline void PrintTo(KeyArrival arrival, std::ostream* out) { *out << arrivalName(arrival); }

/// A suite's name for each way: "keyboard", "screen_reader".
struct ArrivalName {
    std::string operator()(const ::testing::TestParamInfo<KeyArrival>& info) const
    {
        return info.param == KeyArrival::keyboard ? "keyboard" : "screen_reader";
    }
};

/// Replaces the field's text with `text` key by key: the keyboard selects all and types, its
/// first key replacing the selection (Backspace empties it for no text); a screen reader deletes the text and inserts each
/// character at the end, as its editing commands do.
inline void typeOver(QLineEdit* field, const QString& text, KeyArrival arrival)
{
    ASSERT_TRUE(field);
    if (arrival == KeyArrival::keyboard) {
        field->setFocus();
        field->selectAll();
        if (text.isEmpty()) QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        return;
    }
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(field);
    ASSERT_TRUE(node && node->editableTextInterface());
    if (!field->text().isEmpty()) node->editableTextInterface()->deleteText(0, static_cast<int>(field->text().size()));
    for (const QChar key : text) node->editableTextInterface()->insertText(static_cast<int>(field->text().size()), QString(key));
}

}  // namespace kestrova::testing
