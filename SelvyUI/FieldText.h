#pragma once

#include <QLineEdit>
#include <QObject>
#include <QString>

class QPlainTextEdit;

#include <type_traits>
#include <utility>

namespace selvy::ui {

/// True while `showFieldText` is putting the model's own text into the field.
bool showingFieldText(const QLineEdit* field);

/// Shows `text` in the field without handing it back to the field's `onFieldText` handler (the
/// model writing its value into the view); nothing when the field already shows it, so the
/// caret stays where the user left it.
void showFieldText(QLineEdit* field, const QString& text);

/// What typing in a field that hands every change on may take back. Entering the field starts
/// afresh: undo reaches no further back than the text the field held then, since what was
/// there had been handed on and left. Escape puts that text back, handed on like typing, and
/// keeps the key from the window; with nothing typed since, Escape goes on to the window (a
/// dialog still closes). Installing it twice on a field changes nothing. Main thread.
void keepEnteredText(QLineEdit* field);
void keepEnteredText(QPlainTextEdit* box);

/// For a field that stores what it shows only when told (Return): the text it shows now is the
/// one Escape puts back and undo reaches back to, as if the field had just been entered.
/// Nothing for a field without `keepEnteredText`. Main thread.
void restartEnteredText(QLineEdit* field);

/// Calls `taken` (with the text, or with nothing) on every change of the field's text that
/// `showFieldText` did not make: typing, pasting, undo, and text set by a screen reader through
/// the accessibility interface, which reaches the field as a plain `setText` and never as an
/// edit. The field keeps its entered text (`keepEnteredText`). Runs in `context`'s thread and
/// ends with it.
template <class Taken>
QMetaObject::Connection onFieldText(QLineEdit* field, const QObject* context, Taken taken)
{
    keepEnteredText(field);
    return QObject::connect(field, &QLineEdit::textChanged, context, [field, taken = std::move(taken)](const QString& text) mutable {
        if (showingFieldText(field)) return;
        if constexpr (std::is_invocable_v<Taken&, const QString&>)
            taken(text);
        else
            taken();
    });
}

}  // namespace selvy::ui
