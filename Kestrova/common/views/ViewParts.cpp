#include "common/views/ViewParts.h"

#include "SelvyUI/Symbols.h"
#include "SelvyUI/ViewChecks.h"

#include <QProgressBar>
#include <QEvent>
#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollArea>

#include <algorithm>
#include <utility>
#include <vector>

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
    // The tints as text: darker in the light appearance, so they read on the window.
    case ViewParts::Tone::green: return Theme::readable(Theme::green(), palette);
    case ViewParts::Tone::orange: return Theme::readable(Theme::orange(), palette);
    case ViewParts::Tone::red: return Theme::readable(Theme::red(), palette);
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

namespace {

/// Holds a column for a scroll area. A scroll area sizes a content whose layout wraps text to
/// its preferred height, and scrolls as soon as that is taller than the area; this holder
/// offers the column's least height at its width instead.
class ColumnHolder : public QWidget {
public:
    explicit ColumnHolder(QWidget* column) : m_column(column) { m_column->setParent(this); }

    QSize minimumSizeHint() const override
    {
        const QSize least = m_column->minimumSizeHint().expandedTo(m_column->minimumSize());
        const QLayout* layout = m_column->layout();
        const int height = layout && layout->hasHeightForWidth() ? layout->totalMinimumHeightForWidth(width()) : least.height();
        return {least.width(), std::max(least.height(), height)};
    }
    QSize sizeHint() const override { return minimumSizeHint(); }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest) updateGeometry();
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        m_column->setGeometry(rect());
        // At another width the wrapped texts need another least height.
        if (event->oldSize().width() != width()) updateGeometry();
    }

private:
    QWidget* m_column;
};

}  // namespace

namespace {

class WrappedHeightKeeper : public QObject {
public:
    explicit WrappedHeightKeeper(QLabel* label) : QObject(label), m_label(label) { label->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange) {
            const int lines = m_label->heightForWidth(m_label->width());
            if (lines > 0 && lines != m_label->minimumHeight()) m_label->setMinimumHeight(lines);
        }
        return false;
    }

private:
    QLabel* m_label;
};

}  // namespace

void ViewParts::holdWrappedHeight(QLabel* label) { new WrappedHeightKeeper(label); }

QScrollArea* ViewParts::scrollingColumn(QWidget* content)
{
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* holder = new ColumnHolder(content);
    area->setWidget(holder);
    return area;
}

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
    line->setFixedHeight(1);
    selvy::ui::Theme::makeDivider(line);
    return line;
}

QFrame* ViewParts::verticalDivider(int height)
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::VLine);
    selvy::ui::Theme::makeDivider(line);
    line->setFixedHeight(height);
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
    // A screen reader always hears the whole line, however narrow the label.
    setAccessibleName(text);
    refit();
}

namespace {

/// A path in quotes: what a message names a file or folder by.
const QRegularExpression& quotedPath()
{
    static const QRegularExpression quoted(QStringLiteral("[\"\u201C]([^\"\u201D]*/[^\"\u201D]*)[\"\u201D]"));
    return quoted;
}

}  // namespace

QString ViewParts::ElidedLabel::fitted(const QString& text, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width) return text;
    // The quoted paths give way first, from the middle: a message's words say what is wrong and
    // what to do, while a path still reads by its start and its file name.
    std::vector<std::pair<qsizetype, qsizetype>> paths;
    for (auto it = quotedPath().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        paths.emplace_back(match.capturedStart(1), match.capturedLength(1));
    }
    if (!paths.empty()) {
        std::sort(paths.begin(), paths.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        QString shortened = text;
        // The longest path first. Its last two names (a song's folder and the folder in it, or
        // the folder and its file) say whose file it is: only the folders above them give way
        // at first, from their middle; then, when that is not enough, the path's middle.
        for (const bool wholeTail : {true, false}) {
            for (const auto& [start, length] : paths) {
                const int over = metrics.horizontalAdvance(shortened) - width;
                if (over <= 0) break;
                const QString path = text.mid(start, length);
                const qsizetype place = shortened.indexOf(path);
                if (place < 0) continue;
                const qsizetype lastSlash = path.lastIndexOf('/');
                const qsizetype tailStart = lastSlash > 0 ? path.lastIndexOf('/', lastSlash - 1) : -1;
                if (wholeTail) {
                    if (tailStart <= 0) continue;
                    const QString head = path.left(tailStart);
                    const int room = std::max(metrics.horizontalAdvance(head) - over, metrics.horizontalAdvance(QStringLiteral("/\u2026")));
                    const QString shownHead = metrics.elidedText(head, Qt::ElideMiddle, room);
                    shortened.replace(place, path.size(), (shownHead.isEmpty() ? QStringLiteral("\u2026") : shownHead) + path.mid(tailStart));
                } else {
                    const int room = std::max(metrics.horizontalAdvance(path) - over, metrics.horizontalAdvance(QStringLiteral("/\u2026/")));
                    shortened.replace(place, path.size(), metrics.elidedText(path, Qt::ElideMiddle, room));
                }
            }
            if (metrics.horizontalAdvance(shortened) <= width) return shortened;
            if (wholeTail) shortened = text;
        }
        return metrics.elidedText(shortened, Qt::ElideRight, width);
    }
    return metrics.elidedText(text, Qt::ElideMiddle, width);
}

QSize ViewParts::ElidedLabel::minimumSizeHint() const
{
    if (wordWrap()) return {10, heightForWidth(std::max(width(), 10))};
    return {10, QLabel::minimumSizeHint().height()};
}

void ViewParts::ElidedLabel::setWrapsPaths(bool wraps)
{
    if (wraps == m_wrapsPaths) return;
    m_wrapsPaths = wraps;
    refit();
}

QString ViewParts::ElidedLabel::breakableAtSlashes(const QString& text)
{
    QString out = text;
    std::vector<std::pair<qsizetype, qsizetype>> paths;
    for (auto it = quotedPath().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        paths.emplace_back(match.capturedStart(1), match.capturedLength(1));
    }
    // From the last, so the earlier places stay where they are.
    for (auto at = paths.rbegin(); at != paths.rend(); ++at) {
        QString path = text.mid(at->first, at->second);
        // A name's blanks do not break, nor its dashes (a word joiner after each).
        path.replace(' ', QChar(0x00A0));
        path.replace('-', QStringLiteral("-\u2060"));
        path.replace('/', QStringLiteral("/\u200B"));
        out.replace(at->first, at->second, path);
    }
    return out;
}

void ViewParts::ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refit();
}

void ViewParts::ElidedLabel::refit()
{
    if (m_wrapsPaths && quotedPath().match(m_full).hasMatch()) {
        // Whole, on as many lines as it takes; the plain line is still under the pointer.
        if (!wordWrap()) {
            setWordWrap(true);
            QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            policy.setHeightForWidth(true);
            setSizePolicy(policy);
        }
        const QString shown = breakableAtSlashes(m_full);
        if (text() != shown) setText(shown);
        setToolTip(m_full);
        selvy::ui::ViewChecks::markElided(this, QString());
        return;
    }
    if (wordWrap()) {
        setWordWrap(false);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    const QString shown = fitted(m_full, fontMetrics(), std::max(contentsRect().width(), 10));
    setText(shown);
    // Shortened, the whole line is one pointer's rest away.
    setToolTip(shown == m_full ? QString() : m_full);
    selvy::ui::ViewChecks::markElided(this, shown == m_full ? QString() : m_full);
}

}  // namespace kestrova
