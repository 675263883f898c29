/*
 * Builds two small top-level windows wholly in their constructors: one hands the brand's shared
 * About view this app's texts and locks its size, the other centres a title and a short note
 * between two stretches. Neither keeps state or connects a signal of its own, so a caller only has
 * to construct and show them.
 */
#include "shell/views/AboutWindow.h"

#include "SelvyUI/Brand.h"
#include "SelvyUI/SettingsText.h"
#include "SelvyUI/Theme.h"
#include "common/views/ViewParts.h"

#include <QVBoxLayout>

namespace kestrova {

QString AboutWindow::blurb()
{
    return QStringLiteral("Turns a raw MultiTracks download into a finished,\nstage-ready Live 12 song.");
}

AboutWindow::AboutWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName("aboutWindow");
    setWindowTitle("About Kestrova 12");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    selvy::ui::AppAboutView::Content content;
    content.lead = "Kestrova ";
    content.tail = "12";
    content.tailColor = selvy::ui::Theme::accent();
    content.tagline = QStringLiteral("MultiTracks \u2192 Ableton Live 12");
    content.blurb = blurb();
    content.versionLine = QString::fromStdString(selvy::ui::SettingsText::versionLine(KESTROVA_VERSION, std::nullopt));
    layout->addWidget(new selvy::ui::AppAboutView(content));
    // Fixing the size sets minimum and maximum alike, so the user cannot resize the window; with
    // the layout's margins at zero, the view gets the whole 420 by 470.
    setFixedSize(420, 470);
}

PendingWindow::PendingWindow(const QString& title, const QString& note, QSize size, QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(title);
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    column->addWidget(ViewParts::label(title, selvy::ui::Theme::TextStyle::title3, ViewParts::Tone::secondary), 0, Qt::AlignHCenter);
    auto* text = ViewParts::label(note, selvy::ui::Theme::TextStyle::caption, ViewParts::Tone::tertiary);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    column->addStretch(1);
    resize(size);
}

}  // namespace kestrova
