/*
 * Shows the track-name rules as rows of two text fields and switches to a page of hints when there
 * are none. The constructor builds both pages and the fixed parts around them, then connects the
 * model and calls rebuildRows. Each field writes to the model by rule id; rowsChanged leads to a
 * full rebuild, while textsChanged updates the existing fields by position. For that, m_rows has
 * to keep the order of the model's rules.
 */
#include "defaults/views/RenameDefaultsSheet.h"

#include "SelvyUI/Symbols.h"
#include "common/views/ViewParts.h"
#include "defaults/RenameDefaultsModel.h"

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

namespace kestrova {

namespace {

using selvy::ui::Theme::TextStyle;
using ViewParts::Tone;

// These widths serve both the captions and the controls under them. With the spacing of 8 set in
// rowLine, the replacement starts at 170 + 8 + 16 + 8 = 202 in either line and ends at 402.
constexpr int patternWidth = 170;
constexpr int arrowWidth = 16;
constexpr int replacementWidth = 200;

// Used for the caption line and for the rule rows alike: equal margins and spacing are what keep
// the columns aligned. The layout belongs to `owner`.
QHBoxLayout* rowLine(QWidget* owner)
{
    auto* line = new QHBoxLayout(owner);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    return line;
}

QLabel* fixedCaption(const QString& text, int width)
{
    QLabel* caption = ViewParts::label(text, TextStyle::caption2, Tone::secondary);
    caption->setFixedWidth(width);
    return caption;
}

}  // namespace

// The model gets the sheet as its parent, and the connections below carry its changes into the
// rows.
RenameDefaultsSheet::RenameDefaultsSheet(PlacesService& places, QWidget* parent)
    : QDialog(parent), m_model(new RenameDefaultsModel(places, this))
{
    setObjectName("renameDefaultsSheet");
    setWindowTitle("Track Name Defaults");
    setMinimumSize(520, 360);
    resize(580, 460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* add = new QPushButton(selvy::ui::Symbols::icon("plus", selvy::ui::Theme::primary(palette()), 12), "Add Rule");
    add->setObjectName("addRule");
    // Enter in a pattern or replacement field would otherwise be able to press "Add Rule", as a
    // QDialog makes its push buttons auto-default.
    add->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, &RenameDefaultsSheet::addRule);
    connect(ViewParts::addSheetHeader(column, "Track Name Defaults", {add}), &QPushButton::clicked, this, &QDialog::accept);

    m_pages = new QStackedWidget;
    auto* empty = new QWidget;
    empty->setObjectName("emptyState");
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setSpacing(6);
    emptyColumn->addStretch(1);
    QLabel* none = ViewParts::label("No rules yet.", TextStyle::body, Tone::secondary);
    none->setObjectName("emptyTitle");
    none->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(none);
    QLabel* hint = ViewParts::label(
        "Add one, e.g. match \u201cKEYS _\u201d \u2192 \u201c+G:KEYS _\u201d. The _ stands for a number, if there is one.",
        TextStyle::caption, Tone::secondary);
    hint->setObjectName("emptyHint");
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    emptyColumn->addWidget(hint);
    emptyColumn->addStretch(1);
    // Added before the list, which makes it page 0 and the list page 1. rebuildRows and
    // showsEmptyState use these indexes directly.
    m_pages->addWidget(empty);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName("rules");
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget;
    m_list->setObjectName("ruleList");
    m_rowsLayout = new QVBoxLayout(m_list);
    m_rowsLayout->setContentsMargins(12, 8, 12, 8);
    m_rowsLayout->setSpacing(6);
    m_scroll->setWidget(m_list);
    m_pages->addWidget(m_scroll);
    column->addWidget(m_pages, 1);
    column->addWidget(ViewParts::divider());

    QLabel* footer = ViewParts::label(
        "\u201c_\u201d matches a number. A \u201cKEYS 2\u201d stem with rule \u201cKEYS _\u201d \u2192 \u201c+G:KEYS _\u201d becomes "
        "\u201c+G:KEYS 2\u201d (and \u201cKEYS\u201d alone \u2192 \u201c+G:KEYS\u201d). Rules apply top-to-bottom; the first match wins.",
        TextStyle::caption2, Tone::secondary);
    footer->setObjectName("footer");
    footer->setWordWrap(true);
    footer->setContentsMargins(8, 8, 8, 8);
    column->addWidget(footer);

    connect(m_model, &RenameDefaultsModel::rowsChanged, this, &RenameDefaultsSheet::rebuildRows);
    connect(m_model, &RenameDefaultsModel::textsChanged, this, &RenameDefaultsSheet::refreshTexts);
    // Needed for the rules that exist already, and to choose the page to start on.
    rebuildRows();
}

RenameDefaultsSheet::~RenameDefaultsSheet() = default;

bool RenameDefaultsSheet::showsEmptyState() const { return m_pages->currentIndex() == 0; }

void RenameDefaultsSheet::rebuildRows()
{
    // The field being typed into keeps the focus when the rows are made again.
    std::optional<selvy::Uuid> focusedRule;
    // Tells which of the two fields had the focus; it counts only when focusedRule is set.
    bool focusedReplacement = false;
    for (const Row& row : m_rows) {
        // Asked while the old fields can still be reached, before m_rows is cleared.
        if (row.pattern->hasFocus() || row.replacement->hasFocus()) {
            focusedRule = row.id;
            focusedReplacement = row.replacement->hasFocus();
        }
    }
    m_rows.clear();
    // Removes the caption line, the rows and the closing stretch, for which widget() is null.
    // deleteLater keeps a trash button alive until its own clicked signal has returned, since that
    // click can lead here through removeRule.
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const std::vector<RenameRule>& rules = m_model->rules();
    m_pages->setCurrentIndex(rules.empty() ? 0 : 1);
    // Leaves the list page bare, without captions or stretch; the next call with rules builds it
    // from nothing.
    if (rules.empty()) return;

    auto* columns = new QWidget;
    columns->setObjectName("columnHeader");
    QHBoxLayout* captions = rowLine(columns);
    captions->addWidget(fixedCaption("Match (stem)", patternWidth));
    // A blank over the arrow column, so that "Rename to" starts above the replacement field.
    captions->addWidget(fixedCaption(QString(), arrowWidth));
    captions->addWidget(fixedCaption("Rename to", replacementWidth));
    captions->addStretch(1);
    m_rowsLayout->addWidget(columns);

    int number = 0;
    for (const RenameRule& rule : rules) {
        // Held by value in the three lambdas below, which live longer than the reference `rule`.
        const selvy::Uuid id = rule.id;
        Row row{id};
        row.row = new QWidget;
        row.row->setObjectName("ruleRow");
        QHBoxLayout* line = rowLine(row.row);
        // Both fields and the trash button carry this text, so a screen reader can tell the rows
        // apart; the first row is "Rule 1".
        const QString which = QString("Rule %1").arg(++number);
        row.pattern = new QLineEdit(QString::fromStdString(rule.pattern));
        row.pattern->setObjectName("pattern");
        row.pattern->setPlaceholderText("KEYS _");
        row.pattern->setAccessibleName("Match (stem)");
        row.pattern->setAccessibleDescription(which);
        row.pattern->setFixedWidth(patternWidth);
        // Only typing by the user emits textEdited. The setText calls in refreshTexts therefore do
        // not write back to the model.
        connect(row.pattern, &QLineEdit::textEdited, this, [this, id](const QString& text) { m_model->setPattern(id, text.toStdString()); });
        line->addWidget(row.pattern);
        auto* arrow = new QLabel;
        arrow->setPixmap(selvy::ui::Symbols::pixmap("arrow.right", selvy::ui::Theme::tertiary(palette()), 12));
        arrow->setAlignment(Qt::AlignCenter);
        arrow->setFixedWidth(arrowWidth);
        line->addWidget(arrow);
        row.replacement = new QLineEdit(QString::fromStdString(rule.replacement));
        row.replacement->setObjectName("replacement");
        row.replacement->setPlaceholderText("+G:KEYS _");
        row.replacement->setAccessibleName("Rename to");
        row.replacement->setAccessibleDescription(which);
        row.replacement->setFixedWidth(replacementWidth);
        connect(row.replacement, &QLineEdit::textEdited, this,
                [this, id](const QString& text) { m_model->setReplacement(id, text.toStdString()); });
        line->addWidget(row.replacement);
        // Absorbs the width beyond the fixed fields and moves the trash button to the right edge.
        line->addStretch(1);
        row.remove = ViewParts::symbolButton("trash", "Remove this rule", Tone::secondary, 14);
        row.remove->setObjectName("removeRule");
        row.remove->setAccessibleDescription(which);
        connect(row.remove, &QToolButton::clicked, this, [this, id] { m_model->removeRule(id); });
        line->addWidget(row.remove);
        m_rowsLayout->addWidget(row.row);
        m_rows.push_back(row);
    }
    // Keeps a short list at the top of the view instead of spreading it over the height.
    m_rowsLayout->addStretch(1);

    // The rule is found again by id, so the focus follows it to a new position, and stays unset if
    // the rule is gone.
    if (focusedRule)
        for (const Row& row : m_rows)
            if (row.id == *focusedRule) (focusedReplacement ? row.replacement : row.pattern)->setFocus();
}

void RenameDefaultsSheet::refreshTexts()
{
    const std::vector<RenameRule>& rules = m_model->rules();
    // The bound on both sizes guards the indexing while rows and rules differ in number; what lies
    // beyond the shorter one is not touched.
    for (size_t i = 0; i < m_rows.size() && i < rules.size(); ++i) {
        const QString pattern = QString::fromStdString(rules[i].pattern);
        const QString replacement = QString::fromStdString(rules[i].replacement);
        // Each field is compared on its own. While a pattern is being typed it already equals the
        // model's text, so its cursor and undo history survive, and a changed replacement beside
        // it is still updated.
        if (m_rows[i].pattern->text() != pattern) m_rows[i].pattern->setText(pattern);
        if (m_rows[i].replacement->text() != replacement) m_rows[i].replacement->setText(replacement);
    }
}

void RenameDefaultsSheet::addRule()
{
    // The new row has to be in m_rows when this returns, which takes a rowsChanged emitted within
    // the call.
    const selvy::Uuid id = m_model->addRule();
    // The new rule is typed into next: its pattern takes the focus and is scrolled to.
    for (const Row& row : m_rows)
        if (row.id == id) {
            row.pattern->setFocus();
            // After the layout has placed the new row.
            QLineEdit* field = row.pattern;
            QTimer::singleShot(0, field, [this, field] { m_scroll->ensureWidgetVisible(field); });
        }
}

}  // namespace kestrova
