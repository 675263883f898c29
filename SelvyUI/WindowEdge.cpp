#include "SelvyUI/WindowEdge.h"

#include "SelvyUI/Theme.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace selvy::ui {

namespace {

/// Lies over the whole window, takes no clicks and paints only the line along its border.
class Edge : public QWidget {
public:
    explicit Edge(QWidget* window) : QWidget(window)
    {
        setObjectName("windowEdge");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        window->installEventFilter(this);
        setGeometry(window->rect());
        raise();
        show();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded || event->type() == QEvent::Show)) {
            setGeometry(parentWidget()->rect());
            raise();
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The secondary ink, part way over the window's colour: a line that stands out of this
        // window and of one like it under it, in either appearance.
        const QColor window = palette().color(QPalette::Window);
        QColor line = Theme::secondary(palette());
        line.setAlphaF(0.6f);
        painter.setPen(QPen(Theme::over(line, window), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

}  // namespace

void WindowEdge::add(QWidget* window)
{
    if (!window || window->findChild<QWidget*>("windowEdge", Qt::FindDirectChildrenOnly)) return;
    new Edge(window);
}

}  // namespace selvy::ui
