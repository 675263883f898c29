#include "common/views/ViewParts.h"

#include "SelvyUI/Symbols.h"

#include <QProgressBar>
#include <QEvent>
#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>

namespace kestrova {

namespace {

using selvy::ui::Theme::TextStyle;

QColor toneColor(const QPalette& palette, ViewParts::Tone tone)
{
    namespace Theme = selvy::ui::Theme;
    switch (tone) {
    case ViewParts::Tone::primary: return Theme::primary(palette);
    case ViewParts::Tone::secondary: return Theme::secondary(palette);
    case ViewParts::Tone::tertiary: return Theme::tertiary(palette);
    case ViewParts::Tone::green: return Theme::green();
    case ViewParts::Tone::orange: return Theme::orange();
    case ViewParts::Tone::red: return Theme::red();
    }
    return Theme::primary(palette);
}

/// Keeps a label's tint in step with its palette (light and dark appearances).
class ToneKeeper : public QObject {
public:
    ToneKeeper(QLabel* target, ViewParts::Tone tone) : QObject(target), m_label(target), m_tone(tone)
    {
        target->installEventFilter(this);
        apply();
    }
    void setTone(ViewParts::Tone tone)
    {
        m_tone = tone;
        apply();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ParentChange || event->type() == QEvent::Polish) apply();
        return false;
    }

private:
    void apply()
    {
        const QPalette base = m_label->parentWidget() ? m_label->parentWidget()->palette() : m_label->palette();
        QPalette p = m_label->palette();
        p.setColor(QPalette::WindowText, toneColor(base, m_tone));
        m_label->setPalette(p);
    }
    QLabel* m_label;
    ViewParts::Tone m_tone;
};

}  // namespace

QLabel* ViewParts::label(const QString& text, TextStyle style, Tone tone)
{
    auto* made = new QLabel(text);
    made->setFont(selvy::ui::Theme::font(style));
    made->setTextFormat(Qt::PlainText);
    new ToneKeeper(made, tone);
    return made;
}

void ViewParts::setTone(QLabel* target, Tone tone)
{
    if (auto* keeper = target->findChild<ToneKeeper*>(QString(), Qt::FindDirectChildrenOnly)) keeper->setTone(tone);
    else new ToneKeeper(target, tone);
}

QPushButton* ViewParts::addSheetHeader(QVBoxLayout* column, const QString& title, std::initializer_list<QPushButton*> buttons)
{
    auto* header = new QHBoxLayout;
    header->setContentsMargins(10, 10, 10, 10);
    header->setSpacing(8);
    QLabel* heading = label(title, TextStyle::headline, Tone::primary);
    heading->setObjectName("title");
    header->addWidget(heading);
    header->addStretch(1);
    for (QPushButton* button : buttons) header->addWidget(button);
    auto* done = new QPushButton("Done");
    done->setObjectName("done");
    done->setDefault(true);
    header->addWidget(done);
    column->addLayout(header);
    column->addWidget(divider());
    return done;
}

void ViewParts::dressCard(QGroupBox& box, const QString& title, const char* name, QWidget* content)
{
    box.setObjectName(name);
    box.setTitle(title);
    box.setAccessibleName(title);
    box.setFont(selvy::ui::Theme::font(selvy::ui::Theme::TextStyle::headline));
    QFont body = QApplication::font();
    // Each attribute set, so none of the heading's resolves into the content.
    body.setPointSizeF(body.pointSizeF());
    body.setWeight(QFont::Normal);
    content->setFont(body);
    auto* frame = new QVBoxLayout(&box);
    frame->setContentsMargins(12, 12, 12, 12);
    frame->addWidget(content);
}

QFrame* ViewParts::divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette p = line->palette();
    QColor c = p.color(QPalette::WindowText);
    c.setAlphaF(0.15f);
    p.setColor(QPalette::WindowText, c);
    line->setPalette(p);
    return line;
}

QFrame* ViewParts::verticalDivider(int height)
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(height);
    QPalette colors = line->palette();
    QColor ink = colors.color(QPalette::WindowText);
    ink.setAlphaF(0.2f);
    colors.setColor(QPalette::WindowText, ink);
    line->setPalette(colors);
    return line;
}

QProgressBar* ViewParts::busyBar(const char* name)
{
    auto* bar = new QProgressBar;
    bar->setObjectName(name);
    bar->setAccessibleName("Working");
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(28, 8);
    return bar;
}

QToolButton* ViewParts::symbolButton(const char* symbol, const QString& help, Tone tone, int size)
{
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setToolTip(help);
    // An icon says nothing to a screen reader: the button is called by its help text.
    button->setAccessibleName(help);
    button->setIcon(selvy::ui::Symbols::icon(symbol, toneColor(button->palette(), tone), size));
    button->setIconSize(QSize(size, size));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QPushButton* ViewParts::button(const QString& title, const char* name)
{
    auto* button = new QPushButton(title);
    button->setObjectName(name);
    button->setAccessibleName(title);
    return button;
}

QHBoxLayout* ViewParts::row(QWidget* owner, int spacing)
{
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

ViewParts::ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ViewParts::ElidedLabel::setFullText(const QString& text)
{
    // A card's refresh sets its line again and again; only a new text needs eliding.
    if (text == m_full) return;
    m_full = text;
    setToolTip(QString());
    refit();
}

QSize ViewParts::ElidedLabel::minimumSizeHint() const { return {10, QLabel::minimumSizeHint().height()}; }

void ViewParts::ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refit();
}

void ViewParts::ElidedLabel::refit()
{
    setText(fontMetrics().elidedText(m_full, Qt::ElideMiddle, std::max(width(), 10)));
}

}  // namespace kestrova
