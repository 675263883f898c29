/*
 * Builds a dialog that edits the saved lane names in place. The constructor lays out the fixed
 * parts once, then fills the list through rebuildRows. Typing, adding and deleting go to the model
 * by lane id, and the model's signals bring changes back: rowsChanged makes the rows anew,
 * textsChanged only rewrites fields that differ. m_rows follows the order of the model's lanes,
 * which refreshTexts needs because it pairs rows and lanes by index.
 */
#include "defaults/views/CustomLaneDefaultsSheet.h"

#include "SelvyUI/Symbols.h"
#include "common/views/ViewParts.h"
#include "defaults/CustomLaneDefaultsModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace kestrova {

namespace {

using selvy::ui::Theme::TextStyle;
using ViewParts::Tone;

}  // namespace

CustomLaneDefaultsSheet::CustomLaneDefaultsSheet(LaneDefaultsService& lanes, QWidget* parent)
    : QDialog(parent), m_model(new CustomLaneDefaultsModel(lanes, this))
{
    setObjectName("customLaneDefaultsSheet");
    setWindowTitle("Custom Lane Defaults");
    setMinimumSize(420, 320);
    resize(460, 380);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    connect(ViewParts::addSheetHeader(column, "Custom Lane Defaults"), &QPushButton::clicked, this, &QDialog::accept);

    QLabel* help = ViewParts::label(
        "Saved lane names that show up under \u201cAdd lane\u201d in the Sections editor. Name a lane \u201c\u2026+OSC\u201d to fire its "
        "clip names as OSC commands (e.g. \u201cOSC Commands +OSC\u201d).",
        TextStyle::caption, Tone::secondary);
    help->setObjectName("help");
    help->setWordWrap(true);
    help->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    help->setContentsMargins(10, 8, 10, 0);
    column->addWidget(help);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName("lanes");
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    list->setObjectName("laneList");
    m_rowsLayout = new QVBoxLayout(list);
    m_rowsLayout->setContentsMargins(10, 8, 10, 8);
    m_rowsLayout->setSpacing(6);
    m_scroll->setWidget(list);
    column->addWidget(m_scroll, 1);
    column->addWidget(ViewParts::divider());

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(8, 8, 8, 8);
    auto* add = new QPushButton(selvy::ui::Symbols::icon("plus", selvy::ui::Theme::primary(palette()), 12), "Add");
    add->setObjectName("addLane");
    // Push buttons in a QDialog are auto-default, so without this Enter in a name field could
    // press "Add".
    add->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, &CustomLaneDefaultsSheet::addLane);
    bottom->addWidget(add);
    bottom->addStretch(1);
    column->addLayout(bottom);

    connect(m_model, &CustomLaneDefaultsModel::rowsChanged, this, &CustomLaneDefaultsSheet::rebuildRows);
    connect(m_model, &CustomLaneDefaultsModel::textsChanged, this, &CustomLaneDefaultsSheet::refreshTexts);
    // The signals report later changes only, so the first fill is made by hand.
    rebuildRows();
}

CustomLaneDefaultsSheet::~CustomLaneDefaultsSheet() = default;

void CustomLaneDefaultsSheet::rebuildRows()
{
    // The field being typed into keeps the focus when the rows are made again.
    std::optional<selvy::Uuid> focused;
    // Has to run before m_rows is cleared, as the old fields are reached through it.
    for (const Row& row : m_rows)
        if (row.name->hasFocus()) focused = row.id;
    m_rows.clear();
    // takeAt gives up the layout item but not its widget, so both are disposed of here. The widget
    // goes through deleteLater because this can run inside the clicked signal of a row's own trash
    // button; hide() takes it off screen until then. The closing stretch has no widget.
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    int number = 0;
    for (const LaneDefault& lane : m_model->lanes()) {
        // Copied so that the lambdas below hold the id itself and not a reference into the model's
        // list.
        const selvy::Uuid id = lane.id;
        const QString which = QString("Lane default %1").arg(++number);
        Row row{id};
        row.row = new QWidget;
        row.row->setObjectName("laneRow");
        auto* line = new QHBoxLayout(row.row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        row.name = new QLineEdit(QString::fromStdString(lane.name));
        row.name->setObjectName("laneName");
        row.name->setPlaceholderText("Lane name");
        row.name->setAccessibleName("Lane name");
        row.name->setAccessibleDescription(which);
        // textEdited fires for the user's typing and not for setText, so refreshTexts does not
        // come back here as a rename.
        connect(row.name, &QLineEdit::textEdited, this, [this, id](const QString& text) { m_model->rename(id, text.toStdString()); });
        line->addWidget(row.name, 1);
        row.remove = ViewParts::symbolButton("trash", "Delete this lane", Tone::secondary, 14);
        row.remove->setObjectName("removeLane");
        row.remove->setAccessibleDescription(which);
        connect(row.remove, &QToolButton::clicked, this, [this, id] { m_model->removeLane(id); });
        line->addWidget(row.remove);
        m_rowsLayout->addWidget(row.row);
        m_rows.push_back(row);
    }
    // Takes the spare height, so that a few rows stay together at the top.
    m_rowsLayout->addStretch(1);
    if (focused)
        for (const Row& row : m_rows)
            if (row.id == *focused) row.name->setFocus();
}

void CustomLaneDefaultsSheet::refreshTexts()
{
    const std::vector<LaneDefault>& lanes = m_model->lanes();
    // Stops at the shorter list: with 3 rows and 2 lanes, only the first two fields are compared.
    for (size_t i = 0; i < m_rows.size() && i < lanes.size(); ++i) {
        const QString name = QString::fromStdString(lanes[i].name);
        // setText moves the cursor to the end and drops the undo history, so a field that already
        // shows the name is left alone.
        if (m_rows[i].name->text() != name) m_rows[i].name->setText(name);
    }
}

void CustomLaneDefaultsSheet::addLane()
{
    // The search below finds the new row only if rowsChanged has run rebuildRows before add()
    // returns.
    const selvy::Uuid id = m_model->add();
    for (const Row& row : m_rows)
        if (row.id == id) {
            row.name->setFocus();
            row.name->selectAll();
            // After the layout has placed the new row.
            QLineEdit* field = row.name;
            QTimer::singleShot(0, field, [this, field] { m_scroll->ensureWidgetVisible(field); });
        }
}

}  // namespace kestrova
