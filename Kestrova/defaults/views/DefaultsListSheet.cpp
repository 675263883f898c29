/*
 * Runs two list-editing dialogs with one set of code, steered by a constant Look that holds the
 * texts, sizes, object names and fields of each. The public constructors pair a service's
 * DefaultsList with its Look, and the private one lays out the parts that Look asks for. Edits go
 * to the model by entry id and field index; its rowsChanged signal remakes the rows, and
 * textsChanged refreshes the texts in place. Look's fields, an entry's texts and a row's line
 * edits share one index, so their order has to agree.
 */
#include "defaults/views/DefaultsListSheet.h"

#include "SelvyUI/FieldText.h"
#include "SelvyUI/Symbols.h"
#include "common/views/ViewParts.h"
#include "defaults/DefaultsList.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>
#include <utility>

namespace kestrova {

/// What tells the two sheets apart; everything else they do alike.
struct DefaultsListSheet::Look {
    const char* name;
    const char* title;
    QSize minimum;
    QSize size;
    const char* addTitle;
    const char* addName;
    bool addInTitleRow;        ///< "Add" beside "Done"; else in a row below the list
    const char* help;          ///< words under the title row; null: none
    const char* emptyTitle;    ///< words in place of an empty list; null: the list shows empty
    // Read only when emptyTitle is set, and then needed too.
    const char* emptyHint;
    const char* footer;        ///< a note below the list; null: none
    const char* scrollName;
    const char* listName;
    int listMargin;            ///< left and right of the rows
    const char* rowName;
    const char* rowDescription;  ///< the rows' accessible description, "%1" their number
    /// One field of a row: its name, placeholder, accessible name (and caption), and its width
    /// (0: the row's free width).
    struct Field {
        const char* name;
        const char* placeholder;
        const char* accessibleName;
        // Also the width of the field's caption, so a look with captions needs a width above 0 for
        // each field; 0 would make the caption vanish.
        int width;
    };
    // In the order of the entry's texts: field i shows and edits text i.
    std::vector<Field> fields;
    bool captions;             ///< a caption row over the rows, and an arrow between two fields
    const char* removeHelp;
    const char* removeName;
    const char* removeVerb;    ///< the remove button's accessible name is this verb and the row's description
};

namespace {

using selvy::ui::Theme::TextStyle;
using ViewParts::Tone;

// Shared by the arrow in a row and the blank caption above it, which keeps the captions over their
// fields.
constexpr int arrowWidth = 16;

// Filled by position, so a member added to or moved within Look has to be added or moved here and
// in ruleLook as well. Both are namespace constants because a sheet keeps only a reference to its
// Look.
const DefaultsListSheet::Look laneLook{
    "customLaneDefaultsSheet", "Custom Lane Defaults", {420, 320}, {460, 380}, "Add", "addLane", false,
    "Saved lane names that show up under \u201cAdd lane\u201d in the Sections editor. Name a lane \u201c\u2026+OSC\u201d to fire its "
    "clip names as OSC commands (e.g. \u201cOSC Commands +OSC\u201d).",
    nullptr, nullptr, nullptr, "lanes", "laneList", 10, "laneRow", "Lane default %1",
    {{"laneName", "Lane name", "Lane name", 0}}, false, "Delete this lane", "removeLane", "Delete"};

// Two fields of fixed width with captions: field 0 is the pattern and field 1 the replacement. The
// non-null emptyTitle is what gives this sheet its page for an empty list.
const DefaultsListSheet::Look ruleLook{
    "renameDefaultsSheet", "Track Name Defaults", {520, 360}, {580, 460}, "Add Rule", "addRule", true, nullptr, "No rules yet.",
    "Add one, e.g. match \u201cKEYS _\u201d \u2192 \u201c+G:KEYS _\u201d. The _ stands for a number, if there is one.",
    "\u201c_\u201d matches a number. A \u201cKEYS 2\u201d stem with rule \u201cKEYS _\u201d \u2192 \u201c+G:KEYS _\u201d becomes "
    "\u201c+G:KEYS 2\u201d (and \u201cKEYS\u201d alone \u2192 \u201c+G:KEYS\u201d). Rules apply top-to-bottom; the first match wins.",
    "rules", "ruleList", 12, "ruleRow", "Rule %1",
    {{"pattern", "KEYS _", "Match (stem)", 170}, {"replacement", "+G:KEYS _", "Rename to", 200}}, true, "Remove this rule",
    "removeRule", "Remove"};

// An empty text gives a blank of the same width, used to skip the arrow's column.
QLabel* fixedCaption(const QString& text, int width)
{
    QLabel* caption = ViewParts::label(text, TextStyle::caption2, Tone::secondary);
    caption->setFixedWidth(width);
    return caption;
}

}  // namespace

// The model is made without a parent, since the QDialog base does not exist yet; the private
// constructor adopts it.
DefaultsListSheet::DefaultsListSheet(LaneDefaultsService& lanes, QWidget* parent)
    : DefaultsListSheet(new DefaultsList(lanes), laneLook, parent)
{
}

DefaultsListSheet::DefaultsListSheet(PlacesService& places, QWidget* parent)
    : DefaultsListSheet(new DefaultsList(places), ruleLook, parent)
{
}

// Takes over the model and keeps a reference to `look`, which therefore has to outlive the sheet.
DefaultsListSheet::DefaultsListSheet(DefaultsList* model, const Look& look, QWidget* parent)
    : QDialog(parent), m_model(model), m_look(look)
{
    // From here on Qt deletes the model together with the sheet.
    m_model->setParent(this);
    setObjectName(look.name);
    setWindowTitle(look.title);
    setMinimumSize(look.minimum);
    resize(look.size);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Called in just one of two places below, the title row or the bottom row, so a sheet gets a
    // single add button. The button has no parent until a layout takes it in.
    const auto makeAdd = [this, &look] {
        auto* add = new QPushButton(selvy::ui::Symbols::icon("plus", selvy::ui::Theme::primary(palette()), 12), look.addTitle);
        add->setObjectName(look.addName);
        // Keeps Enter in a text field from pressing the add button, which a QDialog would
        // otherwise allow as an auto-default.
        add->setAutoDefault(false);
        connect(add, &QPushButton::clicked, this, &DefaultsListSheet::addRow);
        return add;
    };
    if (look.addInTitleRow)
        connect(ViewParts::addSheetHeader(column, look.title, {makeAdd()}), &QPushButton::clicked, this, &QDialog::accept);
    else
        connect(ViewParts::addSheetHeader(column, look.title), &QPushButton::clicked, this, &QDialog::accept);

    if (look.help) {
        QLabel* help = ViewParts::label(look.help, TextStyle::caption, Tone::secondary);
        help->setObjectName("help");
        help->setWordWrap(true);
        help->setAlignment(Qt::AlignLeading | Qt::AlignTop);
        help->setContentsMargins(10, 8, 10, 0);
        column->addWidget(help);
    }

    // m_pages stays null when the look has no empty state, and the other methods test for that.
    // The empty page is added first, so it has index 0 and the list index 1; rebuildRows and
    // showsEmptyState count on these numbers.
    if (look.emptyTitle) {
        m_pages = new QStackedWidget;
        auto* empty = new QWidget;
        empty->setObjectName("emptyState");
        auto* emptyColumn = new QVBoxLayout(empty);
        emptyColumn->setSpacing(6);
        emptyColumn->addStretch(1);
        QLabel* none = ViewParts::label(look.emptyTitle, TextStyle::body, Tone::secondary);
        none->setObjectName("emptyTitle");
        none->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(none);
        QLabel* hint = ViewParts::label(look.emptyHint, TextStyle::caption, Tone::secondary);
        hint->setObjectName("emptyHint");
        hint->setAlignment(Qt::AlignCenter);
        hint->setWordWrap(true);
        emptyColumn->addWidget(hint);
        emptyColumn->addStretch(1);
        m_pages->addWidget(empty);
    }

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(look.scrollName);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    list->setObjectName(look.listName);
    m_rowsLayout = new QVBoxLayout(list);
    m_rowsLayout->setContentsMargins(look.listMargin, 8, look.listMargin, 8);
    m_rowsLayout->setSpacing(6);
    m_scroll->setWidget(list);
    // The list becomes page 1 of the stack, or goes straight into the column when there is no
    // stack. Either way the stretch of 1 gives it the spare height.
    if (m_pages) {
        m_pages->addWidget(m_scroll);
        column->addWidget(m_pages, 1);
    } else {
        column->addWidget(m_scroll, 1);
    }
    column->addWidget(ViewParts::divider());

    if (look.footer) {
        QLabel* footer = ViewParts::label(look.footer, TextStyle::caption2, Tone::secondary);
        footer->setObjectName("footer");
        footer->setWordWrap(true);
        footer->setContentsMargins(8, 8, 8, 8);
        column->addWidget(footer);
    }
    if (!look.addInTitleRow) {
        auto* bottom = new QHBoxLayout;
        bottom->setContentsMargins(8, 8, 8, 8);
        bottom->addWidget(makeAdd());
        bottom->addStretch(1);
        column->addLayout(bottom);
    }

    connect(m_model, &DefaultsList::rowsChanged, this, &DefaultsListSheet::rebuildRows);
    connect(m_model, &DefaultsList::textsChanged, this, &DefaultsListSheet::refreshTexts);
    // Fills the list and picks the page for the first time; the connections above act only on
    // later changes.
    rebuildRows();
}

DefaultsListSheet::~DefaultsListSheet() = default;

// Without pages the null test ends the expression, and the answer is false.
bool DefaultsListSheet::showsEmptyState() const { return m_pages && m_pages->currentIndex() == 0; }

void DefaultsListSheet::rebuildRows()
{
    // The field being typed into keeps the focus when the rows are made again.
    std::optional<std::pair<selvy::Uuid, size_t>> focused;
    // Notes the entry's id and the field's index, since the widgets themselves are about to go.
    // With the cursor in a rule's replacement this holds that rule's id and 1.
    for (const Row& row : m_rows)
        for (size_t i = 0; i < row.fields.size(); ++i)
            if (row.fields[i]->hasFocus()) focused = {row.id, i};
    // The rows hold plain pointers, so clearing them deletes no widget; the loop below does that
    // through the layout.
    m_rows.clear();
    // Empties the layout from the front, captions and closing stretch included. Widgets are hidden
    // at once but deleted later, because a click on a row's trash button may still be running
    // further up the call stack.
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const std::vector<DefaultsList::Row> entries = m_model->rows();
    if (m_pages) {
        // With no entries the method ends here: page 0 shows, m_rows is empty and the noted focus
        // is dropped. A look without pages goes on and shows an empty list.
        m_pages->setCurrentIndex(entries.empty() ? 0 : 1);
        if (entries.empty()) return;
    }

    if (m_look.captions) {
        auto* columns = new QWidget;
        columns->setObjectName("columnHeader");
        QHBoxLayout* captions = ViewParts::row(columns, 8);
        for (size_t i = 0; i < m_look.fields.size(); ++i) {
            // Stands over the arrow that the rows put before each field but the first.
            if (i > 0) captions->addWidget(fixedCaption(QString(), arrowWidth));
            captions->addWidget(fixedCaption(m_look.fields[i].accessibleName, m_look.fields[i].width));
        }
        captions->addStretch(1);
        m_rowsLayout->addWidget(columns);
    }

    int number = 0;
    for (const DefaultsList::Row& entry : entries) {
        // The lambdas below keep this copy, as `entry` is gone once the method returns.
        const selvy::Uuid id = entry.id;
        // Counts from 1 in list order: the second rule is described as "Rule 2", and its trash
        // button below is named "Remove rule 2".
        const QString which = QString(m_look.rowDescription).arg(++number);
        Row row{id};
        row.row = new QWidget;
        row.row->setObjectName(m_look.rowName);
        QHBoxLayout* line = ViewParts::row(row.row, 8);
        for (size_t i = 0; i < m_look.fields.size(); ++i) {
            const Look::Field& look = m_look.fields[i];
            if (i > 0 && m_look.captions) {
                auto* arrow = new QLabel;
                arrow->setPixmap(selvy::ui::Symbols::pixmap("arrow.right", selvy::ui::Theme::tertiary(palette()), 12));
                arrow->setAlignment(Qt::AlignCenter);
                arrow->setFixedWidth(arrowWidth);
                line->addWidget(arrow);
            }
            // at() throws if an entry has fewer texts than the look has fields, so the model has
            // to supply one for each.
            auto* field = new QLineEdit(QString::fromStdString(entry.texts.at(i)));
            field->setObjectName(look.name);
            field->setPlaceholderText(look.placeholder);
            field->setAccessibleName(look.accessibleName);
            field->setAccessibleDescription(which);
            if (look.width) field->setFixedWidth(look.width);
            // Both id and i are captured by value, so the edit reaches the right text of the right
            // entry even after other rows have moved.
            selvy::ui::onFieldText(field, this, [this, id, i](const QString& text) { m_model->setText(id, i, text.toStdString()); });
            // A field without a fixed width takes the row's free room; one with a width gets no
            // stretch.
            line->addWidget(field, look.width ? 0 : 1);
            row.fields.push_back(field);
        }
        // Fields of fixed width leave room over, and this stretch takes it, so the trash button
        // sits at the right edge.
        if (m_look.captions) line->addStretch(1);
        row.remove = ViewParts::symbolButton("trash", m_look.removeHelp, Tone::secondary, 14);
        row.remove->setObjectName(m_look.removeName);
        // One per row: a screen reader hears which row goes.
        row.remove->setAccessibleName(QString(m_look.removeVerb) + " " + which.toLower());
        row.remove->setAccessibleDescription(which);
        connect(row.remove, &QToolButton::clicked, this, [this, id] { m_model->removeRow(id); });
        line->addWidget(row.remove);
        m_rowsLayout->addWidget(row.row);
        m_rows.push_back(row);
    }
    // Pushes the rows to the top when they do not fill the view.
    m_rowsLayout->addStretch(1);

    // Looks the entry up by id, as its place in the list may have changed. If it was removed, no
    // field gets the focus.
    if (focused)
        for (const Row& row : m_rows)
            if (row.id == focused->first) row.fields.at(focused->second)->setFocus();
}

void DefaultsListSheet::refreshTexts()
{
    const std::vector<DefaultsList::Row> entries = m_model->rows();
    // Pairs rows and entries by position and stops at the shorter list, so a difference in length
    // leaves the surplus rows as they are.
    for (size_t i = 0; i < m_rows.size() && i < entries.size(); ++i)
        for (size_t f = 0; f < m_rows[i].fields.size(); ++f) {
            const QString text = QString::fromStdString(entries[i].texts.at(f));
            selvy::ui::showFieldText(m_rows[i].fields[f], text);
        }
}

void DefaultsListSheet::addRow()
{
    // Relies on rebuildRows having run, through rowsChanged, by the time add() returns; otherwise
    // no row has this id and nothing is focused.
    const selvy::Uuid id = m_model->add();
    // The new entry is typed into next: its first field takes the focus and is scrolled to.
    for (const Row& row : m_rows)
        if (row.id == id) {
            // Needs a look with at least one field, as front() on an empty vector is undefined.
            QLineEdit* field = row.fields.front();
            field->setFocus();
            // With the whole text selected, the first key typed replaces whatever the new entry
            // starts with.
            field->selectAll();
            // After the layout has placed the new row.
            QTimer::singleShot(0, field, [this, field] { m_scroll->ensureWidgetVisible(field); });
        }
}

}  // namespace kestrova
