#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

class QLabel;

namespace selvy::ui {

/// The two fixed brand colours.
namespace BrandColors {
QColor charcoal();  ///< 16171B
QColor offWhite();  ///< F4F3EE
}  // namespace BrandColors

/// The app's mark, drawn by our own code: a rounded tile with level bars and a forward
/// chevron in the accent colour. `dark`: the tile for a dark background.
QPixmap brandMarkPixmap(int height, bool dark, const QColor& accent);

/// The word mark heading the main window: the mark, `lead` + `tail` (tail in its own colour)
/// in a large bold font that is never cut, and the caller's trailing widget.
class BrandMark : public QWidget {
    Q_OBJECT
public:
    BrandMark(QString lead, QString tail, QColor tailColor, QString accessibleLabel, QWidget* trailing, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    QString m_lead, m_tail;
    QColor m_tailColor;
    QLabel* m_mark;
    QLabel* m_name;
};

/// The About window's content: logo, name, tagline, version line and blurb, light on the
/// charcoal brand colour in any appearance; fixed at 420 × 470.
class AppAboutView : public QWidget {
    Q_OBJECT
public:
    struct Content {
        QString lead, tail;
        QColor tailColor;
        QString tagline, blurb, versionLine;
    };
    explicit AppAboutView(const Content& content, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace selvy::ui
