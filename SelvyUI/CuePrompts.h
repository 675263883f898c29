#pragma once

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

class QComboBox;
class QLineEdit;

namespace selvy::ui {

/// A small modal prompt for one line of text: a free field, or an editable list of the known cue
/// names that completes what is typed. The answer is the text with spaces and tabs trimmed from
/// both ends, and none when the prompt was cancelled or nothing is left.
class CueTextPrompt : public QDialog {
    Q_OBJECT
public:
    enum class Field { text, cueName };
    CueTextPrompt(Field field, const QString& title, const QString& message, const QString& initial, const QString& acceptTitle,
                  QWidget* parent = nullptr);

    /// The field's text as typed.
    QString text() const;
    void setText(const QString& text);
    QLineEdit* lineEdit() const;
    QComboBox* comboBox() const { return m_combo; }
    /// The answer the prompt gives for a closing with `accepted` and the field's `text`.
    static std::optional<std::string> answer(bool accepted, const QString& text);
    /// The known cue names in code point order, as the cue name list offers them.
    static QStringList cueNameItems();

private:
    QComboBox* m_combo = nullptr;
    QLineEdit* m_line = nullptr;
};

/// The prompts the guide library views ask; tests hand in answers instead of dialogs.
struct CuePrompts {
    /// (parent, initial, title, message) → the trimmed text, or none.
    std::function<std::optional<std::string>(QWidget*, const std::string&, const std::string&, const std::string&)> askForText{};
    /// (parent, initial) → the trimmed cue name, or none.
    std::function<std::optional<std::string>(QWidget*, const std::string&)> askForCueName{};
    /// The modal dialogs.
    static CuePrompts dialogs();
};

}  // namespace selvy::ui
