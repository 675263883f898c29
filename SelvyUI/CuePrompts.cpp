/*
 * Builds the modal one-line text prompts and turns what the user leaves in them into an optional
 * string. CuePrompts::dialogs() supplies two callbacks; each puts a CueTextPrompt on the stack,
 * blocks in exec(), and passes the result and the field's text to the static answer(), which
 * decides what counts as an answer. The constructor creates either the combo box or the line edit,
 * and lineEdit() hides which one from the rest of the class.
 */
#include "SelvyUI/CuePrompts.h"

#include "cuenames/KnownCueNames.h"

#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace selvy::ui {

CueTextPrompt::CueTextPrompt(Field field, const QString& title, const QString& message, const QString& initial, const QString& acceptTitle,
                             QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    setModal(true);
    auto* column = new QVBoxLayout(this);
    // The prompt is as big as its contents and no smaller: the explanation is never clipped.
    column->setSizeConstraint(QLayout::SetFixedSize);
    auto* heading = new QLabel(title, this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    auto* info = new QLabel(message, this);
    info->setWordWrap(true);
    column->addWidget(info);
    if (field == Field::cueName) {
        m_combo = new QComboBox(this);
        // Comes first: a combo box has no line edit and no completer until it is editable, and
        // both are used below.
        m_combo->setEditable(true);
        // Return on an unknown name must not add it to the list.
        m_combo->setInsertPolicy(QComboBox::NoInsert);
        m_combo->addItems(cueNameItems());
        m_combo->completer()->setCompletionMode(QCompleter::InlineCompletion);
        m_combo->setFixedSize(240, 26);
        m_combo->setAccessibleName(tr("Cue name"));
        m_combo->lineEdit()->setAccessibleName(tr("Cue name"));
        // Set after the items, because filling an empty combo box selects its first entry and
        // would replace the initial text.
        m_combo->setEditText(initial);
        column->addWidget(m_combo);
    } else {
        m_line = new QLineEdit(initial, this);
        m_line->setFixedSize(240, 24);
        m_line->setAccessibleName(title);
        column->addWidget(m_line);
    }
    info->setBuddy(lineEdit());
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(acceptTitle, QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
    lineEdit()->setFocus();
}

QLineEdit* CueTextPrompt::lineEdit() const
{
    // The constructor sets exactly one of the two pointers, and this picks that one.
    return m_combo != nullptr ? m_combo->lineEdit() : m_line;
}

QString CueTextPrompt::text() const
{
    return lineEdit()->text();
}

void CueTextPrompt::setText(const QString& text)
{
    lineEdit()->setText(text);
}

// Cancelled and blank prompts both give none, so a caller can't tell them apart. Only spaces and
// tabs at the ends go: "\t Verse 2 " ends with from = 2 and to = 9, giving "Verse 2" with its
// inner space kept.
std::optional<std::string> CueTextPrompt::answer(bool accepted, const QString& text)
{
    if (!accepted) {
        return std::nullopt;
    }
    qsizetype from = 0;
    qsizetype to = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (from < to && blank(text[from])) {
        ++from;
    }
    // Stops at from, so a text of blanks alone leaves an empty range instead of crossing over.
    while (to > from && blank(text[to - 1])) {
        --to;
    }
    if (from == to) {
        return std::nullopt;
    }
    return text.mid(from, to - from).toStdString();
}

QStringList CueTextPrompt::cueNameItems()
{
    // UTF-8 byte order is code point order.
    std::vector<std::string> names = cuenames::knownCueNames();
    std::sort(names.begin(), names.end());
    QStringList items;
    for (const std::string& name : names) {
        items << QString::fromStdString(name);
    }
    return items;
}

CuePrompts CuePrompts::dialogs()
{
    CuePrompts prompts;
    prompts.askForText = [](QWidget* parent, const std::string& initial, const std::string& title, const std::string& message) {
        CueTextPrompt prompt(CueTextPrompt::Field::text, QString::fromStdString(title), QString::fromStdString(message),
                             QString::fromStdString(initial), QObject::tr("OK"), parent);
        // exec() runs its own event loop; the prompt is still alive after closing, so its text can
        // be read.
        const bool accepted = prompt.exec() == QDialog::Accepted;
        return CueTextPrompt::answer(accepted, prompt.text());
    };
    prompts.askForCueName = [](QWidget* parent, const std::string& initial) {
        CueTextPrompt prompt(CueTextPrompt::Field::cueName, QObject::tr("Name this cue"),
                             QObject::tr("Pick a known cue so songs auto-place it, or type your own."), QString::fromStdString(initial),
                             QObject::tr("Add"), parent);
        const bool accepted = prompt.exec() == QDialog::Accepted;
        return CueTextPrompt::answer(accepted, prompt.text());
    };
    return prompts;
}

}  // namespace selvy::ui
