#pragma once

#include <QLineEdit>
#include <QObject>
#include <QString>

#include <type_traits>
#include <utility>

namespace selvy::ui {

/// True while `showFieldText` is putting the model's own text into the field.
bool showingFieldText(const QLineEdit* field);

/// Shows `text` in the field without handing it back to the field's `onFieldText` handler (the
/// model writing its value into the view); nothing when the field already shows it, so the
/// caret stays where the user left it.
void showFieldText(QLineEdit* field, const QString& text);

/// Calls `taken` (with the text, or with nothing) on every change of the field's text that
/// `showFieldText` did not make: typing, pasting, undo, and text set by a screen reader through
/// the accessibility interface, which reaches the field as a plain `setText` and never as an
/// edit. Runs in `context`'s thread and ends with it.
template <class Taken>
QMetaObject::Connection onFieldText(QLineEdit* field, const QObject* context, Taken taken)
{
    return QObject::connect(field, &QLineEdit::textChanged, context, [field, taken = std::move(taken)](const QString& text) mutable {
        if (showingFieldText(field)) return;
        if constexpr (std::is_invocable_v<Taken&, const QString&>)
            taken(text);
        else
            taken();
    });
}

}  // namespace selvy::ui
