/*
 * Shows the active place's returns and routing rules as rows of widgets and keeps them in step
 * with the places service. Edits go straight to PlacesEdits or the service, whose change signals
 * lead to refresh(). That rewrites the menu and titles, has rebuild() make new rows when the place
 * or its set of rows differs, and then runs one updater per row to fill in the values. Row
 * handlers carry an id and no reference, since the lists can change between building a row and
 * using it. The name and delete prompts open without blocking and report back through signals.
 */
#include "tracks/views/ReturnDefaultsSheet.h"

#include "SelvyUI/FieldText.h"
#include "SelvyUI/MenuButton.h"
#include "SelvyUI/QtText.h"
#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"
#include "tracks/views/OutputChoices.h"
#include "common/views/ViewParts.h"
#include "defaults/PlacesService.h"
#include "tracks/ReturnsEdits.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrova {

namespace {

using selvy::ui::Theme::TextStyle;
using ViewParts::Tone;

using selvy::ui::qs;

// Returned without a parent; the layout the caller adds it to gives it an owner.
QToolButton* addButton(const QString& text, const char* name)
{
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setText(text);
    button->setAccessibleName(text);
    button->setIcon(selvy::ui::Symbols::icon("plus", selvy::ui::Theme::primary(button->palette())));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

// An icon alone has no words for a screen reader, hence the accessible name. Both callers later
// replace it with one that tells the rows apart.
QToolButton* trashButton(const QString& accessibleName)
{
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setAccessibleName(accessibleName);
    button->setIcon(selvy::ui::Symbols::icon("trash", selvy::ui::Theme::secondary(button->palette())));
    return button;
}

// A refresh can follow typing in this very field, so the text goes through the shared field helper
// and not a plain setText().
void showText(QLineEdit* field, const std::string& text)
{
    selvy::ui::showFieldText(field, qs(text));
}

}  // namespace

// Builds the lasting frame: header, caption and two empty boxes. refresh() comes last because it
// writes to the menu, caption, boxes and layouts made before it.
ReturnDefaultsSheet::ReturnDefaultsSheet(PlacesService& places, QWidget* parent) : QDialog(parent), m_places(places)
{
    setObjectName("returnDefaultsSheet");
    setWindowTitle("Return Rules");
    setMinimumSize(560, 420);
    resize(640, 560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget;
    auto* headerRow = ViewParts::row(header, 10);
    headerRow->setContentsMargins(10, 10, 10, 10);
    headerRow->addWidget(ViewParts::label("Return Rules", TextStyle::headline, Tone::primary));
    m_placeMenu = new selvy::ui::MenuButton;
    m_placeMenu->setObjectName("placeMenu");
    m_placeMenu->setPopupMode(QToolButton::InstantPopup);
    m_placeMenu->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_placeMenu->setToolTip("The place you play whose returns these are");
    // The button owns the menu and keeps it for the sheet's life; refresh() empties and refills
    // it.
    m_placeMenu->setMenu(new QMenu(m_placeMenu));
    headerRow->addWidget(m_placeMenu);
    headerRow->addStretch(1);
    auto* done = new QPushButton("Done");
    done->setObjectName("done");
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    headerRow->addWidget(done);
    column->addWidget(header);
    column->addWidget(ViewParts::divider());

    auto* scroll = new QScrollArea;
    scroll->setObjectName("placesScroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(16, 16, 16, 16);
    bodyColumn->setSpacing(16);
    m_caption = ViewParts::label({}, TextStyle::body, Tone::secondary);
    m_caption->setWordWrap(true);
    bodyColumn->addWidget(m_caption);

    m_returnsBox = new QGroupBox;
    m_returnsBox->setObjectName("returnsBox");
    m_returns = new QVBoxLayout(m_returnsBox);
    m_returns->setContentsMargins(6 + 6, 6 + 6, 6 + 6, 6 + 6);
    m_returns->setSpacing(8);
    bodyColumn->addWidget(m_returnsBox);

    m_rulesBox = new QGroupBox;
    m_rulesBox->setObjectName("rulesBox");
    m_rules = new QVBoxLayout(m_rulesBox);
    m_rules->setContentsMargins(6 + 6, 6 + 6, 6 + 6, 6 + 6);
    m_rules->setSpacing(8);
    bodyColumn->addWidget(m_rulesBox);
    // Takes up the spare height, so a short list stays at the top and does not spread out.
    bodyColumn->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    // An edited place and a switch to another place both end in the same refresh(), which works
    // out by itself whether rows must be remade.
    connect(&m_places, &PlacesService::returnPlacesChanged, this, &ReturnDefaultsSheet::refresh);
    connect(&m_places, &PlacesService::activePlaceIDChanged, this, &ReturnDefaultsSheet::refresh);
    refresh();
}

ReturnDefaultsSheet::~ReturnDefaultsSheet() = default;

// Opens the prompt and returns at once. The name arrives through textValueSelected when the user
// accepts; a cancel changes nothing. Adding starts with an empty field, renaming with the present
// name.
void ReturnDefaultsSheet::askName(Naming naming)
{
    // Must come before the new prompt is stored: closing the old one emits finished, whose handler
    // sets m_prompt to null and would otherwise wipe the new pointer.
    if (m_prompt) m_prompt->close();
    const std::string active = m_places.activePlace().name;
    m_prompt = new QInputDialog(this);
    m_prompt->setObjectName("placeNamePrompt");
    m_prompt->setAttribute(Qt::WA_DeleteOnClose);
    const bool adding = naming == Naming::newPlace;
    m_prompt->setWindowTitle(adding ? "Add a place you play" : "Rename");
    m_prompt->setLabelText(adding ? qs("It starts as a copy of " + active + "'s returns and rules.") : QString());
    m_prompt->setOkButtonText(adding ? "Add" : "Rename");
    m_prompt->setCancelButtonText("Cancel");
    m_prompt->setTextValue(adding ? QString() : qs(active));
    // QInputDialog has no setters for these two, so they go on the line edit inside it. If none is
    // found, the prompt works without them.
    if (auto* field = m_prompt->findChild<QLineEdit*>()) {
        field->setPlaceholderText("Name, like the church");
        field->setAccessibleName("Place name");
    }
    connect(m_prompt, &QInputDialog::textValueSelected, this, [this, adding](const QString& text) {
        if (adding) PlacesEdits::addPlace(m_places, text.toStdString());
        else PlacesEdits::renameActivePlace(m_places, text.toStdString());
    });
    // The prompt deletes itself once closed, so the pointer is dropped here and namePrompt() gives
    // null from then on.
    connect(m_prompt, &QDialog::finished, this, [this] { m_prompt = nullptr; });
    m_prompt->open();
}

// Does nothing with fewer than two places, the same limit at which refresh() leaves out the Delete
// entry, so this prompt cannot remove the last place.
void ReturnDefaultsSheet::askDelete()
{
    if (m_places.returnPlaces().size() < 2) return;
    if (m_confirm) m_confirm->close();
    const ReturnPlace& active = m_places.activePlace();
    m_confirm = new QMessageBox(this);
    m_confirm->setObjectName("deletePlacePrompt");
    m_confirm->setAttribute(Qt::WA_DeleteOnClose);
    m_confirm->setWindowTitle("Return Rules");
    m_confirm->setText(qs("Delete \u201c" + active.name + "\u201d?"));
    m_confirm->setInformativeText("Its returns and routing rules. Songs already made keep theirs.");
    QPushButton* remove = m_confirm->addButton("Delete", QMessageBox::DestructiveRole);
    m_confirm->addButton("Cancel", QMessageBox::RejectRole);
    // The id is copied while the prompt is made, so the click removes the place named in the
    // question even if another has become active since.
    const selvy::Uuid id = active.id;
    // Tied to the Delete button alone; cancelling just closes the prompt.
    connect(remove, &QPushButton::clicked, this, [this, id] { m_places.removePlace(id); });
    connect(m_confirm, &QDialog::finished, this, [this] { m_confirm = nullptr; });
    m_confirm->open();
}

void ReturnDefaultsSheet::refresh()
{
    const ReturnPlace& place = m_places.activePlace();
    const QString name = qs(place.name);
    m_placeMenu->setText(name);
    m_placeMenu->setAccessibleName("Place: " + name);
    m_placeMenu->setIcon(selvy::ui::Symbols::icon("building.columns", selvy::ui::Theme::primary(palette())));
    QMenu* menu = m_placeMenu->menu();
    // Deletes the old actions and with them their connections, so repeated refreshes do not pile
    // up handlers.
    menu->clear();
    for (const ReturnPlace& each : m_places.returnPlaces()) {
        QAction* action = menu->addAction(qs(each.name));
        if (each.id == place.id) action->setIcon(selvy::ui::Symbols::icon("checkmark", selvy::ui::Theme::primary(palette())));
        // Copied because each refers into the service's list, which may have changed by the time
        // the action is triggered.
        const selvy::Uuid id = each.id;
        connect(action, &QAction::triggered, this, [this, id] { m_places.setActivePlaceID(id); });
    }
    menu->addSeparator();
    connect(menu->addAction("Add a Place…"), &QAction::triggered, this, [this] { askName(Naming::newPlace); });
    connect(menu->addAction(qs("Rename \u201c" + place.name + "\u201d…")), &QAction::triggered, this, [this] { askName(Naming::rename); });
    if (m_places.returnPlaces().size() >= 2)
        connect(menu->addAction(qs("Delete \u201c" + place.name + "\u201d…")), &QAction::triggered, this, &ReturnDefaultsSheet::askDelete);

    m_caption->setText("New songs get " + name + "'s returns. On a song's Tracks tab, Apply Return Rules puts any place's on it.");
    m_returnsBox->setTitle("Returns at " + name);
    m_rulesBox->setTitle("Routing rules at " + name);

    // Spells out which rows exist: the place, then every return and rule id in order, one per
    // line. Place P with returns A and B and rule X gives P, r:A, r:B, u:X. Adding, removing or
    // moving an entry changes the text. Renaming A does not, so the rows stay and the field being
    // typed in keeps its focus.
    std::string structure = place.id.text() + '\n';
    for (const ReturnBus& bus : place.returns) structure += "r:" + bus.id.text() + '\n';
    for (const RenameRule& rule : place.rules) structure += "u:" + rule.id.text() + '\n';
    if (structure != m_structure) {
        m_structure = structure;
        rebuild();
    }
    // Comes after the possible rebuild, since new rows start without their values and the old
    // updaters point at rows that were taken out.
    for (const auto& update : m_updaters) update();
}

// Empties both boxes, then makes a row for each return and rule of the active place. Handlers and
// fixed parts are set here; what can change later is left to the updaters.
void ReturnDefaultsSheet::rebuild()
{
    // The updaters hold plain pointers to the row widgets, so they are dropped before those
    // widgets go.
    m_updaters.clear();
    for (QVBoxLayout* layout : {m_returns, m_rules}) {
        // The rows leave now and are deleted later: a row's own trash button may be in its click.
        while (QLayoutItem* item = layout->takeAt(0)) {
            if (QWidget* widget = item->widget()) {
                // A widget without a parent counts as a window of its own, so it is hidden before
                // it is cut loose.
                widget->hide();
                widget->setParent(nullptr);
                widget->deleteLater();
            }
            // takeAt() hands the layout item to the caller, and deleting the item does not delete
            // its widget; each needs its own delete.
            delete item;
        }
    }
    const ReturnPlace& place = m_places.activePlace();

    for (const ReturnBus& bus : place.returns) {
        const selvy::Uuid id = bus.id;
        auto* row = new QWidget;
        row->setObjectName(qs("placeReturn:" + id.text()));
        auto* layout = ViewParts::row(row, 8);
        auto* name = new QLineEdit;
        name->setObjectName("returnName");
        name->setPlaceholderText("Return name");
        name->setAccessibleName("Return name");
        name->setFixedWidth(180);
        selvy::ui::onFieldText(name, this, [this, id](const QString& text) { PlacesEdits::renameReturn(m_places, id, text.toStdString()); });
        layout->addWidget(name);
        auto* output = new QComboBox;
        output->setObjectName("returnOutput");
        output->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        // The activated signal is sent for a user's choice and not for setCurrentIndex(), so
        // filling the box in an updater is not taken for an edit. The output travels as its code
        // in the item data, apart from the label shown.
        connect(output, &QComboBox::activated, this, [this, id, output](int index) {
            PlacesEdits::setReturnOutput(m_places, id, Output::fromCode(output->itemData(index).toLongLong()));
        });
        layout->addWidget(output);
        layout->addStretch(1);
        QToolButton* remove = trashButton("Remove return");
        remove->setObjectName("removeReturn");
        connect(remove, &QToolButton::clicked, this, [this, id] { PlacesEdits::removeReturn(m_places, id); });
        layout->addWidget(remove);
        m_returns->addWidget(row);
        // Looks the return up again by id on each run, so a row shows the present name and output
        // without being remade.
        m_updaters.push_back([this, id, name, output, remove] {
            const std::string busName = PlacesEdits::returnName(m_places, id);
            showText(name, busName);
            output->setAccessibleName(qs("Output of " + busName));
            remove->setAccessibleName(qs("Remove return " + busName));
            // With two returns both rows show the trash button; with one left it disappears, so
            // the last return cannot be removed here.
            remove->setVisible(m_places.activePlace().returns.size() >= 2);
            const Output current = PlacesEdits::returnOutput(m_places, id);
            // The list is refilled on every run because its first entry may be a current output
            // outside the standard ones. Signals are held back while it is briefly empty.
            QSignalBlocker blocker(output);
            output->clear();
            for (const Output& choice : OutputChoices::hardwareChoicesIncluding(current))
                output->addItem(qs(choice.label()), QVariant::fromValue<qlonglong>(choice.code()));
            // Finds the entry by code. The current output is in the list by construction, so its
            // code has an entry to match.
            output->setCurrentIndex(output->findData(QVariant::fromValue<qlonglong>(current.code())));
        });
    }
    QToolButton* addReturn = addButton("Add Return", "addPlaceReturn");
    connect(addReturn, &QToolButton::clicked, this, [this] { PlacesEdits::addReturn(m_places); });
    m_returns->addWidget(addReturn, 0, Qt::AlignLeft);

    auto* about = ViewParts::label("Route tracks to a return by name: \u201cKEYS _\u201d sends every Keys track to that return. Unmatched "
                                   "tracks go to the first return.",
                                   TextStyle::body, Tone::secondary);
    about->setWordWrap(true);
    m_rules->addWidget(about);
    // Without rules the headings would stand over nothing. Their width of 160 matches the field
    // and the picker in the rows below.
    if (!place.rules.empty()) {
        auto* heads = new QWidget;
        auto* layout = ViewParts::row(heads, 8);
        QLabel* match = ViewParts::label("Match (stem)", TextStyle::caption2, Tone::secondary);
        match->setFixedWidth(160);
        layout->addWidget(match);
        // Keeps room for the arrow that stands between field and picker in each rule row.
        layout->addSpacing(16);
        QLabel* send = ViewParts::label("Send to return", TextStyle::caption2, Tone::secondary);
        send->setFixedWidth(160);
        layout->addWidget(send);
        layout->addStretch(1);
        m_rules->addWidget(heads);
    }
    // Numbers the rules from 1 in list order. A change in the set of rules remakes the rows, so
    // the numbers stay true: once rule 2 of 3 is removed, the old rule 3 is read out as rule 2.
    int ruleNumber = 0;
    for (const RenameRule& rule : place.rules) {
        const selvy::Uuid id = rule.id;
        ++ruleNumber;
        auto* row = new QWidget;
        row->setObjectName(qs("placeRule:" + id.text()));
        auto* layout = ViewParts::row(row, 8);
        auto* pattern = new QLineEdit;
        pattern->setObjectName("rulePattern");
        pattern->setPlaceholderText("KEYS _");
        pattern->setAccessibleName("Match (stem)");
        pattern->setFixedWidth(160);
        selvy::ui::onFieldText(pattern, this, [this, id](const QString& text) { PlacesEdits::setRulePattern(m_places, id, text.toStdString()); });
        layout->addWidget(pattern);
        auto* arrow = new QLabel;
        arrow->setPixmap(selvy::ui::Symbols::pixmap("arrow.right", selvy::ui::Theme::tertiary(palette()), 12));
        layout->addWidget(arrow);
        auto* target = new QComboBox;
        target->setObjectName("ruleReturn");
        target->setAccessibleName("Send to return");
        target->setFixedWidth(160);
        // Index 0 is the dash, stored as an empty return name. Any other index passes the name
        // shown: with returns A and B, index 2 stores B.
        connect(target, &QComboBox::activated, this, [this, id, target](int index) {
            PlacesEdits::setRuleReturn(m_places, id, index == 0 ? std::string() : target->itemText(index).toStdString());
        });
        layout->addWidget(target);
        layout->addStretch(1);
        QToolButton* remove = trashButton("Remove rule");
        remove->setObjectName("removeRule");
        // One per row: a screen reader hears which rule goes.
        remove->setAccessibleName(QString("Remove rule %1").arg(ruleNumber));
        connect(remove, &QToolButton::clicked, this, [this, id] { PlacesEdits::removeRule(m_places, id); });
        layout->addWidget(remove);
        m_rules->addWidget(row);
        // Searches the active place for the rule by id. If it is no longer there, nothing matches
        // and the row is left as it was.
        m_updaters.push_back([this, id, pattern, target] {
            const ReturnPlace& active = m_places.activePlace();
            for (const RenameRule& each : active.rules) {
                if (each.id != id) continue;
                showText(pattern, each.pattern);
                QSignalBlocker blocker(target);
                target->clear();
                target->addItem("\u2014");
                // Filled in again on each run because a return can be renamed without the rows
                // being remade. The order is that of the returns, after the dash.
                for (const ReturnBus& bus : active.returns) target->addItem(qs(bus.name));
                const std::optional<size_t> chosen = PlacesEdits::ruleReturnChoice(active, each);
                // The choice is used as a picker index unshifted, so it has to count the dash as 0
                // and the first return as 1. Without a choice the picker shows no selection.
                target->setCurrentIndex(chosen ? static_cast<int>(*chosen) : -1);
            }
        });
    }
    QToolButton* addRule = addButton("Add Rule", "addRule");
    // The handler adds no row itself. The new rule's id alters the structure text, and the refresh
    // that follows the service's signal makes the row.
    connect(addRule, &QToolButton::clicked, this, [this] { PlacesEdits::addRule(m_places); });
    m_rules->addWidget(addRule, 0, Qt::AlignLeft);
}

}  // namespace kestrova
