/*
 * Shows an OSC command being composed, above a searchable list of commands to append to it. The
 * service holds the command and the saved presets; this window holds only widgets. Edits and
 * clicks call the service, and its two change signals lead back to refreshCommand and refreshList,
 * which redraw from what the service then reports. The search text is the one input that stays
 * here, so a change to it rebuilds the list directly.
 */
#include "osc/views/OSCLibraryWindow.h"

#include "SelvyUI/FieldText.h"
#include "SelvyUI/Symbols.h"
#include "foundation/Text.h"
#include "common/views/ViewParts.h"
#include "osc/CommandCatalog.h"
#include "osc/OscService.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrova {

namespace {

using selvy::ui::Theme::TextStyle;
using ViewParts::Tone;

// Takes the system's fixed-width face but the theme's caption size, so command text matches the
// captions around it in height.
QFont monoCaption()
{
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(selvy::ui::Theme::font(TextStyle::caption).pointSizeF());
    return mono;
}

/// A command row: the whole row appends its command on a single click.
class CommandRow : public QWidget {
public:
    // `append` must hold a callable, as it is called unchecked: an empty std::function would throw
    // on the first click.
    CommandRow(std::function<void()> append) : m_append(std::move(append)) { setCursor(Qt::PointingHandCursor); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Acting on release, and only inside the row, lets the user cancel by dragging off before
        // letting go. A left click on a button within the row is taken by that button, so pressing
        // Append does not also run the row's own append.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) m_append();
    }

private:
    std::function<void()> m_append;
};

}  // namespace

// Qt::Window keeps this a separate window even when it has a parent, which still owns and deletes
// it. The service is held by reference and must outlive the window.
OSCLibraryWindow::OSCLibraryWindow(OscService& osc, QWidget* parent) : QWidget(parent, Qt::Window), m_osc(osc)
{
    setObjectName("oscLibraryWindow");
    setWindowTitle("OSC Command Library");
    setMinimumSize(520, 460);
    resize(560, 560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* commandBar = new QHBoxLayout;
    commandBar->setContentsMargins(10, 10, 10, 10);
    commandBar->setSpacing(8);
    commandBar->addWidget(ViewParts::label("Command", TextStyle::caption, Tone::secondary));
    m_command = new QLineEdit;
    m_command->setObjectName("oscCommand");
    m_command->setPlaceholderText("Click commands below to append\u2026");
    m_command->setAccessibleName("Command");
    m_command->setFont(monoCaption());
    // The field passes its text on and is not the place where the command is kept; refreshCommand
    // writes the service's text back into it.
    selvy::ui::onFieldText(m_command, this, [this](const QString& text) { m_osc.setOscCommand(text.toStdString()); });
    commandBar->addWidget(m_command, 1);
    m_clear = new QPushButton("Clear");
    m_clear->setObjectName("clearCommand");
    // Only the service is told. The field and this button follow in refreshCommand, the same path
    // as for every other change of the command.
    connect(m_clear, &QPushButton::clicked, this, [this] { m_osc.setOscCommand(""); });
    commandBar->addWidget(m_clear);
    column->addLayout(commandBar);
    column->addWidget(ViewParts::divider());

    auto* searchBar = new QHBoxLayout;
    searchBar->setContentsMargins(12, 8, 12, 8);
    searchBar->setSpacing(6);
    auto* glass = new QLabel;
    glass->setPixmap(selvy::ui::Symbols::pixmap("magnifyingglass", selvy::ui::Theme::secondary(palette()), 14));
    searchBar->addWidget(glass);
    m_search = new QLineEdit;
    m_search->setObjectName("search");
    m_search->setPlaceholderText("Search commands");
    m_search->setAccessibleName("Search commands");
    m_search->setFrame(false);
    connect(m_search, &QLineEdit::textChanged, this, &OSCLibraryWindow::refreshList);
    searchBar->addWidget(m_search, 1);
    column->addLayout(searchBar);
    column->addWidget(ViewParts::divider());

    auto* scroll = new QScrollArea;
    // Lets the list widget follow the width of the view and grow as refreshList adds rows.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget;
    m_list->setObjectName("commandList");
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(12, 8, 12, 8);
    m_listLayout->setSpacing(4);
    scroll->setWidget(m_list);
    column->addWidget(scroll, 1);
    column->addWidget(ViewParts::divider());

    auto* addBar = new QHBoxLayout;
    addBar->setContentsMargins(10, 10, 10, 10);
    addBar->setSpacing(8);
    m_newPreset = new QLineEdit;
    m_newPreset->setObjectName("newPreset");
    m_newPreset->setPlaceholderText("Add your own command (e.g. /notify/big all Ready)");
    m_newPreset->setAccessibleName("Your own command");
    m_newPreset->setFont(monoCaption());
    connect(m_newPreset, &QLineEdit::returnPressed, this, &OSCLibraryWindow::addPreset);
    addBar->addWidget(m_newPreset, 1);
    m_add = new QPushButton("Add");
    m_add->setObjectName("addPreset");
    connect(m_add, &QPushButton::clicked, this, &OSCLibraryWindow::addPreset);
    // Blanks alone do not enable the button. Clearing the field after a successful add also emits
    // textChanged, which disables it again. Return reaches addPreset without this check, so there
    // the service's answer decides.
    connect(m_newPreset, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_add->setEnabled(!selvy::Text::trimBlanks(text.toStdString()).empty()); });
    // The field starts empty without emitting textChanged, so the first state has to be set by
    // hand.
    m_add->setEnabled(false);
    addBar->addWidget(m_add);
    column->addLayout(addBar);

    // With `this` as context, Qt drops both connections when the window goes, so a service that
    // lives on never calls into a deleted window.
    connect(&m_osc, &OscService::oscCommandChanged, this, [this] { refreshCommand(); });
    connect(&m_osc, &OscService::oscUserPresetsChanged, this, [this] { refreshList(); });
    // The signals tell only of later changes, so the first fill is done here, once the widgets
    // that both methods use exist.
    refreshCommand();
    refreshList();
}

void OSCLibraryWindow::refreshCommand()
{
    const QString text = QString::fromStdString(m_osc.oscCommand());
    selvy::ui::showFieldText(m_command, text);
    // Clear is shown only while there is a command to clear.
    m_clear->setVisible(!m_osc.oscCommand().empty());
}

void OSCLibraryWindow::refreshList()
{
    // takeAt hands over the layout item but not its widget, so each is freed separately. Widgets
    // go through deleteLater because a rebuild can start inside the click of a row's own trash
    // button, which must survive until its signal has returned. The stretch at the end has no
    // widget, only an item.
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    const auto sections = OSCLibrary::sections(m_osc.oscUserPresets(), m_search->text().toStdString());
    for (const OSCLibrary::Section& section : sections) {
        auto* header = ViewParts::label(QString::fromStdString(section.category), TextStyle::headline, Tone::secondary);
        header->setObjectName("section");
        header->setContentsMargins(0, 8, 0, 2);
        m_listLayout->addWidget(header);
        // Only rows of the user's own section get a trash button; built-in commands cannot be
        // deleted.
        const bool mine = section.category == OSCLibrary::myCommandsCategory;
        for (const OSCCommand& command : section.rows) {
            // The click handlers outlive `sections`, which ends with this method, so each one
            // captures its own copy of the text.
            const std::string snippet = command.snippet;
            auto* row = new CommandRow([this, snippet] { m_osc.appendOSCCommand(snippet); });
            row->setObjectName("commandRow");
            row->setProperty("snippet", QString::fromStdString(snippet));
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 2, 0, 2);
            line->setSpacing(10);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(1);
            auto* snippetLabel = new QLabel(QString::fromStdString(snippet));
            snippetLabel->setFont(monoCaption());
            texts->addWidget(snippetLabel);
            texts->addWidget(ViewParts::label(QString::fromStdString(command.description), TextStyle::caption2, Tone::secondary));
            line->addLayout(texts, 1);
            if (mine) {
                auto* trash = ViewParts::symbolButton("trash", "Delete this command of yours", Tone::secondary, 14);
                trash->setObjectName("deletePreset");
                connect(trash, &QToolButton::clicked, this, [this, snippet] { m_osc.removeOSCPreset(snippet); });
                line->addWidget(trash);
            }
            auto* append = new QPushButton("Append");
            append->setObjectName("append");
            // One per command: a screen reader hears which command it appends.
            append->setAccessibleName("Append " + QString::fromStdString(snippet));
            connect(append, &QPushButton::clicked, this, [this, snippet] { m_osc.appendOSCCommand(snippet); });
            line->addWidget(append);
            m_listLayout->addWidget(row);
        }
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading its rows
    // over the view.
    m_listLayout->addStretch(1);
}

void OSCLibraryWindow::addPreset()
{
    // The field is emptied only when the service accepts the command; a refused text stays there
    // to be edited. The new row comes through oscUserPresetsChanged.
    if (m_osc.addOSCPreset(m_newPreset->text().toStdString())) m_newPreset->clear();
}

}  // namespace kestrova
