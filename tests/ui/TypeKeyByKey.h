#pragma once

// Text typed into a field one key at a time, the two ways a user's keys reach it: the keyboard,
// and a screen reader editing the field through Qt's accessibility interface. A field that acts
// on each change sees every half-typed value on the way, as it does in use.
#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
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

/// Replaces `replaced` characters at `position` of the text box with `text`, key by key: the
/// keyboard selects them and types (Return for a line break, Backspace when nothing is typed);
/// a screen reader deletes them and inserts each character after the last.
inline void typeAt(QPlainTextEdit* box, int position, int replaced, const QString& text, KeyArrival arrival)
{
    ASSERT_TRUE(box);
    if (arrival == KeyArrival::keyboard) {
        box->setFocus();
        QTextCursor cursor(box->document());
        cursor.setPosition(position);
        cursor.setPosition(position + replaced, QTextCursor::KeepAnchor);
        box->setTextCursor(cursor);
        if (replaced > 0 && text.isEmpty()) QTest::keyClick(box, Qt::Key_Backspace);
        for (const QChar key : text) {
            if (key == u'\n')
                QTest::keyClick(box, Qt::Key_Return);
            else
                QTest::keyClicks(box, QString(key));
        }
        return;
    }
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(box);
    ASSERT_TRUE(node && node->editableTextInterface());
    if (replaced > 0) node->editableTextInterface()->deleteText(position, position + replaced);
    for (int i = 0; i < text.size(); ++i) node->editableTextInterface()->insertText(position + i, QString(text[i]));
}

}  // namespace kestrova::testing
