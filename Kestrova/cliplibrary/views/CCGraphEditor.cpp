/*
 * Draws one controller lane over a grid of values and beats and turns mouse and key input into
 * edits of it. The points, the scale and the hit testing live in m_graph; the widget feeds it
 * positions and modifiers and paints what it reports. Finished edits leave through publish, and
 * the owner may answer with setPoints, which is ignored during a drag. A drag is therefore
 * published once, on release, while a key press that changes something is published at once.
 */
#include "cliplibrary/views/CCGraphEditor.h"

#include "SelvyUI/Theme.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kestrova {

// Colours the line, the handles and the drag readout here, and is the base of the selected lane's
// button in the sheet, so the two match.
QColor envelopePurple() { return QColor(175, 82, 222); }

namespace {

// Serves two scales: the smallest curve drawn as a bend, and the distance in beats at which a last
// point counts as lying on the clip's end.
constexpr double graphLineEpsilon = 0.000001;

// Replaces the colour's alpha rather than scaling it; a caller that wants a fraction multiplies
// first.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// The two flags are positional: the first bends, the second moves finely. They are read afresh on
// each press and move.
CCGraphModel::Modifiers dragKeys(Qt::KeyboardModifiers held)
{
    // Option bends and command moves finely on the desktop the graph was first made for; here
    // Alt and Ctrl stand in for them.
    return CCGraphModel::Modifiers{held.testFlag(Qt::AltModifier), held.testFlag(Qt::ControlModifier)};
}

}  // namespace

CCGraphEditor::CCGraphEditor(QWidget* parent) : QWidget(parent)
{
    setObjectName("ccGraph");
    setAccessibleName("CC envelope");
    setAccessibleDescription("Click to add a point, drag to move, Alt-drag a segment to curve it. Keys: Left and Right pick a point, "
                             "Up and Down change its value, Alt with the arrows moves or curves it, Insert adds, Delete removes.");
    // Without tracking, Qt sends moves only while a button is held, and the hover readout would
    // not follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Gives the model a size before the first resize event arrives.
    m_graph.setSize(width(), height());
}

void CCGraphEditor::setPoints(std::vector<CCPoint> points)
{
    // Points handed in during a drag are dropped, not queued, so a refresh from outside cannot
    // pull the lane from under the pointer.
    if (m_graph.dragging()) return;
    m_graph.setPoints(std::move(points));
    update();
}

// Unlike setPoints, this and setGhosts take effect during a drag too.
void CCGraphEditor::setScale(double lengthBeats, double barBeats, double snapStep, double meterBeat)
{
    m_graph.setScale(lengthBeats, barBeats, snapStep, meterBeat);
    update();
}

void CCGraphEditor::setGhosts(std::vector<std::vector<CCPoint>> ghosts)
{
    m_graph.setGhosts(std::move(ghosts));
    update();
}

QPointF CCGraphEditor::handleCentre(const CCPoint& point) const
{
    return QPointF(m_graph.x(point.beat), m_graph.y(static_cast<double>(point.value)));
}

// Call this once the model has finished the edit: directly connected slots run inside the emit,
// and the sheet's one leads back into setPoints.
void CCGraphEditor::publish()
{
    update();
    emit pointsEdited(m_graph.points());
}

void CCGraphEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Points are held as beats and values, so a new size changes where they are drawn and not what
    // they are.
    m_graph.setSize(width(), height());
}

// Paints from back to front: frame, grid, other lanes, the lane, its handles, the focus ring and
// the readout. Later layers cover earlier ones, so the order of the blocks matters.
void CCGraphEditor::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The secondary ink at a fraction of its own opacity.
    const QColor secondary = selvy::ui::Theme::secondary(palette());
    const auto ink = [&secondary](double opacity) { return withAlpha(secondary, secondary.alphaF() * opacity); };
    const double w = m_graph.width();
    const double h = m_graph.height();
    // Inset by 0.25, half the pen's width of 0.5, so the stroke is not cut off at the widget's
    // edge.
    const QRectF frame(0.25, 0.25, width() - 0.5, height() - 0.5);
    p.setPen(QPen(ink(0.25), 0.5));
    p.setBrush(ink(0.1));
    p.drawRoundedRect(frame, 6, 6);

    // Grid: the value lines, then the beat lines (bars stronger).
    for (const int64_t value : CCGraphModel::valueLines()) {
        const double y = m_graph.y(static_cast<double>(value));
        // The two ends of the value range get a stronger line than those between.
        const bool edge = value == 0 || value == 127;
        p.setPen(QPen(ink(edge ? 0.3 : 0.12), 0.5));
        p.drawLine(QPointF(0, y), QPointF(w, y));
    }
    for (const CCGraphModel::BeatLine& line : m_graph.beatLines()) {
        const double x = m_graph.x(line.beat);
        p.setPen(QPen(ink(line.bar ? 0.25 : 0.1), line.bar ? 0.8 : 0.5));
        p.drawLine(QPointF(x, 0), QPointF(x, h));
    }

    // The other lanes, straight and faint.
    const double length = m_graph.lengthBeats();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink(0.35), 1));
    // Each ghost is taken as a copy, so it can be sorted without touching the model.
    for (std::vector<CCPoint> ghost : m_graph.ghosts()) {
        if (ghost.empty()) continue;
        // The path joins points in list order, so unsorted ones would make the line run backwards.
        sortCCPointsByBeat(ghost);
        QPainterPath path(QPointF(0, m_graph.y(static_cast<double>(ghost.front().value))));
        for (const CCPoint& point : ghost) path.lineTo(handleCentre(point));
        // Holds the last value to the clip's end: with a length of 8 and a last point at beat 6,
        // the line runs flat from 6 to 8.
        if (ghost.back().beat < length - graphLineEpsilon) path.lineTo(w, m_graph.y(static_cast<double>(ghost.back().value)));
        p.drawPath(path);
    }

    // The lane: straight or bent segments, flat before the first point and after the last.
    std::vector<CCPoint> shown = m_graph.displayed();
    sortCCPointsByBeat(shown);
    if (!shown.empty()) {
        QPainterPath path(QPointF(0, m_graph.y(static_cast<double>(shown.front().value))));
        path.lineTo(handleCentre(shown.front()));
        for (size_t i = 0; i + 1 < shown.size(); ++i) {
            const CCPoint& a = shown[i];
            const CCPoint& b = shown[i + 1];
            // The curve belongs to the left point and shapes the segment up to the next one; the
            // last point's curve is not drawn.
            if (std::fabs(a.curve) <= graphLineEpsilon) {
                path.lineTo(handleCentre(b));
                continue;
            }
            // The bend gives two control points as fractions of the segment. From beat 2, value 20
            // to beat 4, value 100, fractions of 0.5 and 0.25 put a control point at beat 3, value
            // 40. On a falling segment dv is negative, so the same fractions work downwards.
            const CCGraphModel::Bend bend = CCGraphModel::bend(a.curve);
            const double db = b.beat - a.beat;
            const double dv = static_cast<double>(b.value - a.value);
            const double av = static_cast<double>(a.value);
            path.cubicTo(QPointF(m_graph.x(a.beat + bend.fx1 * db), m_graph.y(av + bend.fy1 * dv)),
                         QPointF(m_graph.x(a.beat + bend.fx2 * db), m_graph.y(av + bend.fy2 * dv)), handleCentre(b));
        }
        if (shown.back().beat < length - graphLineEpsilon) path.lineTo(w, m_graph.y(static_cast<double>(shown.back().value)));
        p.setPen(QPen(envelopePurple(), 2));
        p.drawPath(path);
    }

    // Handles, and a ring around the one the keys edit.
    const std::optional<int> focused = hasFocus() ? m_graph.focusedPoint() : std::nullopt;
    for (const CCPoint& point : m_graph.displayed()) {
        p.setPen(QPen(withAlpha(QColor(Qt::white), 0.9), 1));
        p.setBrush(envelopePurple());
        p.drawEllipse(handleCentre(point), 5, 5);
    }
    // The focused index counts into points(), not displayed(), so the ring is left out during a
    // drag, when the two may differ.
    if (focused && !m_graph.dragging()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(handleCentre(m_graph.points()[static_cast<size_t>(*focused)]), 8, 8);
    }

    // The readout.
    if (const std::optional<CCGraphModel::Readout> readout = m_graph.readout()) {
        if (readout->dot) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(readout->dot->x, readout->dot->y), 2.5, 2.5);
        }
        QFont font = selvy::ui::Theme::font(selvy::ui::Theme::TextStyle::caption2);
        font.setWeight(QFont::DemiBold);
        font.setStyleHint(QFont::Monospace);
        const QFontMetricsF metrics(font);
        const QString text = QString::fromStdString(readout->text);
        // The padding leaves 6 pixels at each side and 2 above and below the text.
        const QSizeF size(metrics.horizontalAdvance(text) + 12, metrics.height() + 4);
        const QRectF capsule(QPointF(readout->centre.x - size.width() / 2, readout->centre.y - size.height() / 2), size);
        p.setPen(Qt::NoPen);
        p.setBrush(readout->dragging ? envelopePurple() : withAlpha(QColor(Qt::black), 0.75));
        // A radius of half the height gives the capsule fully round ends.
        p.drawRoundedRect(capsule, size.height() / 2, size.height() / 2);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(capsule, Qt::AlignCenter, text);
    }
}

void CCGraphEditor::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_pressAt = event->position();
    const CCGraphModel::Point at{m_pressAt.x(), m_pressAt.y()};
    // The press is passed on as a drag of no distance, so the model also sees a plain click that
    // has no move before its release.
    m_graph.dragChanged(at, at, dragKeys(event->modifiers()));
    update();
}

void CCGraphEditor::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    if (m_pressed) {
        // The starting point goes along with every move, so the model gets the whole distance and
        // not just the last step.
        m_graph.dragChanged({m_pressAt.x(), m_pressAt.y()}, {at.x(), at.y()}, dragKeys(event->modifiers()));
    } else {
        m_graph.hoverChanged(CCGraphModel::Point{at.x(), at.y()});
    }
    update();
}

void CCGraphEditor::mouseReleaseEvent(QMouseEvent* event)
{
    // A release counts only if its press was taken here; others go to the base class.
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = false;
    // dragEnded comes before publish, because setPoints turns points away while the model is still
    // dragging. It returns whether there is a change to report.
    if (m_graph.dragEnded()) publish();
    update();
}

void CCGraphEditor::leaveEvent(QEvent* event)
{
    // No position means no hover, so a readout that followed the pointer does not linger.
    m_graph.hoverChanged(std::nullopt);
    update();
    QWidget::leaveEvent(event);
}

// Builds the menu without showing it. Returns null when no point lies under the position or a drag
// is under way, so callers must check.
QMenu* CCGraphEditor::pointMenu(QPoint at)
{
    const std::optional<int> hit = m_graph.hitTest({static_cast<double>(at.x()), static_cast<double>(at.y())});
    if (!hit || m_graph.dragging()) return nullptr;
    // The action keeps the point's id, not its index: the points may change while the menu is
    // open, and the index could then mean another point.
    const selvy::Uuid id = m_graph.points()[static_cast<size_t>(*hit)].id;
    auto* menu = new QMenu(this);
    menu->setObjectName("pointMenu");
    // The menu frees itself on closing; without this, menus would pile up as children of the
    // widget until it is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* remove = menu->addAction("Delete point");
    remove->setObjectName("deletePoint");
    connect(remove, &QAction::triggered, this, [this, id] {
        if (m_graph.deletePoint(id)) publish();
    });
    return menu;
}

void CCGraphEditor::contextMenuEvent(QContextMenuEvent* event)
{
    // popup returns at once and the choice arrives later through the action's signal.
    if (QMenu* menu = pointMenu(event->pos())) menu->popup(event->globalPos());
}

// An edit sets changed and is published; moving the focus alters no point and just repaints.
void CCGraphEditor::keyPressEvent(QKeyEvent* event)
{
    const bool alt = event->modifiers().testFlag(Qt::AltModifier);
    bool changed = false;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int direction = event->key() == Qt::Key_Left ? -1 : 1;
        if (alt)
            changed = m_graph.nudgeBeat(direction);
        else
            m_graph.moveFocus(direction);
        break;
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int direction = event->key() == Qt::Key_Up ? 1 : -1;
        // Up counts as +1 and Down as -1, so Alt bends by 0.25 up or down and the plain key moves
        // the value by one.
        changed = alt ? m_graph.nudgeCurve(0.25 * direction) : m_graph.nudgeValue(direction);
        break;
    }
    // A coarse step: eight presses of 16 make 128, enough to cross the range from 0 to 127.
    case Qt::Key_PageUp: changed = m_graph.nudgeValue(16); break;
    case Qt::Key_PageDown: changed = m_graph.nudgeValue(-16); break;
    case Qt::Key_Insert:
    case Qt::Key_Plus: changed = m_graph.addPointAfterFocus(); break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace: changed = m_graph.deleteFocused(); break;
    // Keys not handled here go to the base class, which lets them travel on to the parent; Escape
    // still reaches the dialog this way.
    default: QWidget::keyPressEvent(event); return;
    }
    if (changed)
        publish();
    else
        update();
}

// The ring around the focused point is painted only while the widget has focus, so gaining or
// losing it calls for a repaint.
void CCGraphEditor::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void CCGraphEditor::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

}  // namespace kestrova
