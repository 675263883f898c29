/*
 * Shows a song title, an optional colour dot and the tags as one rich-text label. The parts are
 * kept as plain values, and `refresh` rebuilds the markup from them whenever they are replaced or
 * the palette changes, since the tag colour differs between light and dark.
 */
#include "SelvyUI/SongTitleText.h"

#include "SelvyUI/TagStyle.h"
#include "SelvyUI/Theme.h"
#include "SelvyUI/ViewChecks.h"

#include <QEvent>

namespace selvy::ui {

SongTitleText::SongTitleText(std::string title, std::vector<std::string> nameTags, QWidget* parent) : QLabel(parent)
{
    setObjectName("songTitleText");
    setTextFormat(Qt::RichText);
    // The colour dot and the tags wear the AbleSet colours as the song carries them.
    ViewChecks::markFixedColours(this);
    setTitle(std::move(title), std::move(nameTags));
}

// Replaces all three parts at once: leaving out `colorName` clears an earlier dot.
void SongTitleText::setTitle(std::string title, std::vector<std::string> nameTags, std::optional<std::string> colorName)
{
    m_title = std::move(title);
    m_tags = std::move(nameTags);
    m_colorName = std::move(colorName);
    refresh();
}

QString SongTitleText::titleText(const std::string& title, const std::vector<std::string>& nameTags,
                                 const std::optional<std::string>& colorName, bool dark)
{
    QString html;
    for (const TagStyle::TitleRun& run : TagStyle::titleRuns(title, nameTags, colorName)) {
        // Escaped because the label reads rich text: "Rock & Roll" becomes "Rock &amp; Roll", and
        // a "<" in a name stays visible.
        const QString text = QString::fromStdString(run.text).toHtmlEscaped();
        switch (run.kind) {
        case TagStyle::TitleRun::Kind::title: html += text; break;
        case TagStyle::TitleRun::Kind::dot:
            // Relies on `titleRuns` giving a dot run only for a colour name that `TagStyle::color`
            // knows; neither optional is tested here.
            html += QStringLiteral("<span style=\"color:%1\">%2</span>").arg(TagStyle::color(*colorName)->name(), text);
            break;
        case TagStyle::TitleRun::Kind::tags:
            html += QStringLiteral("<span style=\"color:%1\">%2</span>").arg(TagStyle::nameColor(dark).name(), text);
            break;
        }
    }
    return html;
}

void SongTitleText::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) refresh();
}

void SongTitleText::refresh()
{
    const QString text = titleText(m_title, m_tags, m_colorName, Theme::isDark(palette()));
    // Skips setting identical text, which spares a new layout when a palette change leaves the
    // colours as they were.
    if (text != this->text()) setText(text);
    setAccessibleName(QString::fromStdString(m_title + (m_tags.empty() ? "" : " " + TagStyle::joinTags(m_tags))));
}

}  // namespace selvy::ui
