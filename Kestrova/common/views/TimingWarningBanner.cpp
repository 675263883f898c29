/*
 * Shows a tinted warning with one line of text for each timing mismatch. The constructor lays out
 * the fixed parts and leaves an inner layout for the lines, which setMismatches fills both at the
 * start and on later updates. The stored mismatches and the labels in that layout are kept in
 * step, and lines() reads the texts back from the labels themselves.
 */
#include "common/views/TimingWarningBanner.h"

#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"
#include "common/views/ViewParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrova {

using selvy::ui::Theme::TextStyle;
using ViewParts::Tone;

TimingWarningBanner::TimingWarningBanner(std::vector<selvy::racks::TimingMismatch> mismatches, std::function<void()> onDismiss,
                                         QWidget* parent)
    : QWidget(parent), m_lines(new QVBoxLayout)
{
    setObjectName("timingBanner");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    auto* sign = new QLabel;
    sign->setPixmap(selvy::ui::Symbols::pixmap("exclamationmark.triangle.fill", selvy::ui::Theme::orange(), 20));
    row->addWidget(sign, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    QLabel* headline = ViewParts::label("This song's name doesn't match what it plays", TextStyle::callout, Tone::primary);
    // Starts from the label's own font, so the size its text style gave it stays and only the
    // weight changes.
    QFont bold = headline->font();
    bold.setWeight(QFont::DemiBold);
    headline->setFont(bold);
    headline->setObjectName("timingHeadline");
    column->addWidget(headline);
    m_lines->setSpacing(3);
    // From here the column owns the lines' layout, which was made without a parent.
    column->addLayout(m_lines);
    QLabel* note = ViewParts::label("Fix it in Ableton, then re-save. Kestrova won't change a song's tempo or meter, since that would "
                                    "mean re-timing the audio.",
                                    TextStyle::caption2, Tone::tertiary);
    note->setWordWrap(true);
    column->addWidget(note);
    // The stretch gives spare width to the text, while the sign and the button keep theirs.
    row->addLayout(column, 1);
    // Without a callback there is no button, so the banner cannot be dismissed from within.
    if (onDismiss) {
        auto* dismiss = new QPushButton("Dismiss");
        dismiss->setObjectName("dismissTimingWarning");
        dismiss->setToolTip("Hides this in the Library. The Song Editor still shows it.");
        dismiss->setAccessibleName("Dismiss");
        // The callback is copied into the connection and outlives this constructor. It only
        // reports the click: the banner does not hide itself.
        connect(dismiss, &QPushButton::clicked, this, [onDismiss] { onDismiss(); });
        row->addWidget(dismiss, 0, Qt::AlignTop);
    }
    // The stored list is still empty here, so an empty argument returns early and leaves no lines.
    setMismatches(std::move(mismatches));
}

void TimingWarningBanner::setMismatches(std::vector<selvy::racks::TimingMismatch> mismatches)
{
    // The editor hands its mismatches over on every redraw: lines are only made again when they differ.
    if (mismatches == m_mismatches && m_lines->count() == static_cast<int>(m_mismatches.size())) return;
    m_mismatches = std::move(mismatches);
    // takeAt hands over the layout item, and deleting that item does not delete its label. The
    // label therefore goes first, while the item can still name it. The loop ends when takeAt(0)
    // returns null.
    while (QLayoutItem* item = m_lines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const selvy::racks::TimingMismatch& mismatch : m_mismatches) {
        // One label per mismatch, in the order given, keeps the label count equal to the list's
        // size, which the early return above relies on.
        QLabel* line = ViewParts::label(QString::fromStdString(mismatch.description()), TextStyle::caption, Tone::secondary);
        line->setObjectName("timingMismatch");
        line->setWordWrap(true);
        m_lines->addWidget(line);
    }
}

QStringList TimingWarningBanner::lines() const
{
    QStringList texts;
    // The cast passes over any item that is not a label.
    for (int i = 0; i < m_lines->count(); ++i)
        if (auto* line = qobject_cast<QLabel*>(m_lines->itemAt(i)->widget())) texts << line->text();
    return texts;
}

void TimingWarningBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor fill = selvy::ui::Theme::orange();
    // At 12 percent opacity the orange tints whatever lies behind the banner and leaves its text
    // readable.
    fill.setAlphaF(0.12);
    painter.fillRect(rect(), fill);
}

}  // namespace kestrova
