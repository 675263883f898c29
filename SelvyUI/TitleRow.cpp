/*
 * Places two child widgets side by side or one under the other, without a QLayout. Resizes, new
 * margins or spacing, layout requests and a half being shown or hidden end in arrange(), which
 * picks the form with fitsSideBySide() and sets the geometries. heightForWidth() uses the same
 * test and the same trailingHeight(), so the height told to a parent layout agrees with what
 * arrange() then lays out.
 */
#include "SelvyUI/TitleRow.h"

#include <QEvent>
#include <QLayout>

#include <algorithm>

namespace selvy::ui {

// Both halves must be non-null. They become children of the row, so Qt deletes them with it.
TitleRow::TitleRow(QWidget* leading, QWidget* trailing, QWidget* parent) : QWidget(parent), m_leading(leading), m_trailing(trailing)
{
    m_leading->setParent(this);
    m_trailing->setParent(this);
    m_leading->installEventFilter(this);
    m_trailing->installEventFilter(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TitleRow::setMargins(const QMargins& margins)
{
    m_margins = margins;
    updateGeometry();
    arrange();
}

void TitleRow::setSpacing(int spacing)
{
    m_spacing = spacing;
    updateGeometry();
    arrange();
}

// With 10 px margins, spacing 8 and halves 100 and 60 px wide, the row fits from width 188 on: 188
// - 20 = 168 = 100 + 8 + 60. isVisibleTo() also answers correctly before the window itself is
// shown.
bool TitleRow::fitsSideBySide(int width) const
{
    const int room = width - m_margins.left() - m_margins.right();
    return !m_trailing->isVisibleTo(this) || m_leading->sizeHint().width() + m_spacing + m_trailing->sizeHint().width() <= room;
}

// The width is capped at the natural width because arrange() gives the trailing half no more than
// that.
int TitleRow::trailingHeight(int width) const
{
    if (!m_trailing->isVisibleTo(this)) return 0;
    if (m_trailing->hasHeightForWidth()) return m_trailing->heightForWidth(std::min(width, m_trailing->sizeHint().width()));
    return m_trailing->sizeHint().height();
}

QSize TitleRow::sizeHint() const
{
    const QSize leading = m_leading->sizeHint(), trailing = m_trailing->isVisibleTo(this) ? m_trailing->sizeHint() : QSize();
    return {m_margins.left() + leading.width() + (trailing.isEmpty() ? 0 : m_spacing + trailing.width()) + m_margins.right(),
            m_margins.top() + std::max(leading.height(), trailing.height()) + m_margins.bottom()};
}

// The wider half alone sets the minimum width, since the halves can stack.
QSize TitleRow::minimumSizeHint() const
{
    const QSize leading = m_leading->minimumSizeHint().expandedTo(m_leading->minimumSize());
    QSize trailing = m_trailing->isVisibleTo(this) ? m_trailing->minimumSizeHint().expandedTo(m_trailing->minimumSize()) : QSize(0, 0);
    return {m_margins.left() + std::max(leading.width(), trailing.width()) + m_margins.right(),
            m_margins.top() + std::max(leading.height(), trailing.height()) + m_margins.bottom()};
}

int TitleRow::heightForWidth(int width) const
{
    const int inner = width - m_margins.left() - m_margins.right();
    const int leading = m_leading->hasHeightForWidth() ? m_leading->heightForWidth(inner) : m_leading->sizeHint().height();
    if (fitsSideBySide(width)) return m_margins.top() + std::max(leading, trailingHeight(inner)) + m_margins.bottom();
    return m_margins.top() + leading + m_spacing + trailingHeight(inner) + m_margins.bottom();
}

bool TitleRow::event(QEvent* event)
{
    // A half whose text or buttons change asks again for room.
    if (event->type() == QEvent::LayoutRequest) {
        // Qt posts this event when a child that no layout manages changes its size hint, so the
        // row must place the halves again itself.
        updateGeometry();
        arrange();
        return true;
    }
    return QWidget::event(event);
}

bool TitleRow::eventFilter(QObject* watched, QEvent* event)
{
    // A half shown or hidden changes what fits beside what.
    if ((watched == m_leading || watched == m_trailing) && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)) {
        updateGeometry();
        arrange();
    }
    return QWidget::eventFilter(watched, event);
}

void TitleRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void TitleRow::arrange()
{
    const QRect inner = rect().marginsRemoved(m_margins);
    const bool wasStacked = m_stacked;
    m_stacked = !fitsSideBySide(width());
    const bool trailingShown = m_trailing->isVisibleTo(this);
    if (!m_stacked) {
        const QSize trailing = trailingShown ? m_trailing->sizeHint() : QSize(0, 0);
        const int leadingWidth = std::max(0, inner.width() - (trailingShown ? trailing.width() + m_spacing : 0));
        const int leadingHeight = std::min(inner.height(), m_leading->hasHeightForWidth() ? m_leading->heightForWidth(leadingWidth) : m_leading->sizeHint().height());
        m_leading->setGeometry(inner.left(), inner.top() + (inner.height() - leadingHeight) / 2, leadingWidth, leadingHeight);
        if (trailingShown) {
            const int height = std::min(inner.height(), trailing.height());
            // QRect::right() is left + width - 1, hence the + 1: an inner rectangle from 10, 200
            // px wide, has right() 209, so a 60 px half starts at 150 and ends flush.
            m_trailing->setGeometry(inner.right() + 1 - trailing.width(), inner.top() + (inner.height() - height) / 2, trailing.width(), height);
        }
    } else {
        const int leadingHeight = m_leading->hasHeightForWidth() ? m_leading->heightForWidth(inner.width()) : m_leading->sizeHint().height();
        m_leading->setGeometry(inner.left(), inner.top(), inner.width(), leadingHeight);
        if (trailingShown) {
            const int width = std::min(inner.width(), m_trailing->sizeHint().width());
            m_trailing->setGeometry(inner.right() + 1 - width, inner.top() + leadingHeight + m_spacing, width, trailingHeight(inner.width()));
        }
    }
    // Stacking changes the height needed, so the parent is asked again, but only when the form
    // flips and not at each resize.
    if (wasStacked != m_stacked) updateGeometry();
}

}  // namespace selvy::ui
