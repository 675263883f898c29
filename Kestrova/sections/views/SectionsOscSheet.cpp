/*
 * Shows a dialog with a command field and a suggestion list that narrows as the field's text
 * changes. Typing and clicking a suggestion both change the field, and that change makes refresh()
 * match its text against the suggestions given at construction and show either the list or a hint.
 * Cancel leaves the typed text in the field, so a caller has to check the dialog's result before
 * using text().
 */
#include "sections/views/SectionsOscSheet.h"

#include "SelvyUI/QtText.h"
#include "common/views/ViewParts.h"
#include "sections/SectionsOscCommand.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrova {

using ViewParts::Tone;
using TextStyle = selvy::ui::Theme::TextStyle;

namespace {

using selvy::ui::qs;

}  // namespace

SectionsOscSheet::SectionsOscSheet(QString text, std::vector<std::string> suggestions, QWidget* parent)
    : QDialog(parent), m_suggestions(std::move(suggestions))
{
    setObjectName("sectionsOscSheet");
    setWindowTitle("OSC command");
    setFixedWidth(460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addWidget(ViewParts::label("OSC command", TextStyle::headline, Tone::primary));
    column->addWidget(ViewParts::label("Chain several with “;”: the plugin runs each in order.", TextStyle::caption, Tone::secondary));
    m_field = new QLineEdit(text);
    m_field->setObjectName("oscField");
    m_field->setAccessibleName("OSC command");
    m_field->setPlaceholderText("/loop/enable; /global/play");
    column->addWidget(m_field);
    m_list = new QListWidget;
    m_list->setObjectName("oscSuggestions");
    m_list->setAccessibleName("Suggestions");
    m_list->setMaximumHeight(240);
    m_list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    column->addWidget(m_list);
    m_none = ViewParts::label("No matching commands: type a command, or add sources in Settings ▸ OSC Commands.", TextStyle::caption, Tone::secondary);
    m_none->setWordWrap(true);
    column->addWidget(m_none);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = ViewParts::button("Cancel", "oscCancel");
    auto* set = ViewParts::button("Set", "oscSet");
    // Return in the field presses this button, as QDialog passes the key to its default button.
    set->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(set);
    column->addLayout(buttons);
    connect(m_field, &QLineEdit::textChanged, this, &SectionsOscSheet::refresh);
    // Setting the field's text runs refresh(), which clears the list and deletes `item`, so the
    // item's text is read first and nothing may touch it afterwards.
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        m_field->setText(qs(sections::applyOscSuggestion(m_field->text().toStdString(), item->text().toStdString())));
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(set, &QPushButton::clicked, this, &QDialog::accept);
    // The field got its first text before textChanged was connected, so the list is filled here.
    refresh();
}

QString SectionsOscSheet::text() const
{
    return m_field->text();
}

void SectionsOscSheet::refresh()
{
    const std::vector<std::string> matches = sections::matchingOscSuggestions(m_suggestions, m_field->text().toStdString());
    m_list->clear();
    for (const std::string& match : matches) m_list->addItem(qs(match));
    m_list->setVisible(!matches.empty());
    m_none->setVisible(matches.empty());
}

}  // namespace kestrova
