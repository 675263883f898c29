#include "songlibrary/views/LibraryStatusRows.h"

#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"
#include "common/views/ViewParts.h"
#include "cards/LibraryValues.h"
#include "songlibrary/SongLibraryModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace kestrova {

namespace theme = selvy::ui::Theme;
using ViewParts::Tone;
using TextStyle = theme::TextStyle;

namespace {

/// Fills the row's background with the colour at that opacity.
void tintRow(QWidget* row, QColor color, double opacity)
{
    row->setAutoFillBackground(true);
    QPalette palette = row->palette();
    color.setAlphaF(static_cast<float>(opacity));
    palette.setColor(QPalette::Window, color);
    row->setPalette(palette);
}

}  // namespace

UnconvertedBanner::UnconvertedBanner(std::function<void()> goToConvert, QWidget* parent) : QWidget(parent)
{
    tintRow(this, theme::orange(), 0.12);
    setObjectName("libraryUnconvertedBanner");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    auto* arrow = new QLabel;
    arrow->setPixmap(selvy::ui::Symbols::pixmap("arrow.right.circle.fill", theme::orange(), 16));
    row->addWidget(arrow);
    m_text = ViewParts::label({}, TextStyle::callout, Tone::primary);
    m_text->setObjectName("libraryUnconvertedText");
    row->addWidget(m_text);
    row->addStretch(1);
    auto* go = new QPushButton("Go to Convert");
    go->setObjectName("libraryGoToConvert");
    go->setAccessibleName("Go to Convert");
    row->addWidget(go);
    connect(go, &QPushButton::clicked, this, [goToConvert = std::move(goToConvert)] {
        if (goToConvert) goToConvert();
    });
}

void UnconvertedBanner::setCount(int64_t unconverted)
{
    const std::string text = selvy::cards::unconvertedBannerText(unconverted);
    m_text->setText(QString::fromStdString(text));
    setVisible(!text.empty());
}

LibraryReadingRow::LibraryReadingRow(QWidget* parent) : QWidget(parent)
{
    tintRow(this, theme::secondary(palette()), 0.1);
    setObjectName("libraryReadingRow");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    row->addWidget(ViewParts::busyBar("libraryReadingBusy"));
    m_text = ViewParts::label({}, TextStyle::caption, Tone::secondary);
    m_text->setObjectName("libraryReadingText");
    row->addWidget(m_text);
    m_name = new ViewParts::ElidedLabel;
    m_name->setFont(theme::font(TextStyle::caption));
    row->addWidget(m_name, 1);
}

void LibraryReadingRow::setProgress(const std::optional<LibraryProgress>& progress)
{
    setVisible(progress.has_value());
    if (!progress) return;
    m_text->setText(QString::fromStdString(selvy::cards::readingProgressText(progress->done, progress->total)));
    m_name->setFullText(QString::fromStdString(progress->name));
}

}  // namespace kestrova
