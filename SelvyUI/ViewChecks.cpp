#include "SelvyUI/ViewChecks.h"

#include "SelvyUI/AppStyle.h"
#include "SelvyUI/PaintRecorder.h"
#include "SelvyUI/Theme.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QItemDelegate>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTextEdit>
#include <QTextLayout>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>

namespace selvy::ui {

namespace {

const char* const kSurface = "selvySurface";
const char* const kWhole = "selvyWholeText";
const char* const kFixedColours = "selvyFixedColours";
const char* const kMarks = "selvyMarks";
const char* const kSegment = Theme::segmentProperty;

/// The largest side of a shape the mark check holds to 3:1: ticks, handles, dots and arrows,
/// not the panels and bands they sit on.
constexpr double maxMark = 24;

/// Room a check forgives: a pixel of rounding between a size hint and a laid-out rectangle.
constexpr int slack = 1;

// The style options a widget paints with, as the widget itself fills them in.
struct PushButtonOptions : QPushButton {
    static void fill(const QPushButton* button, QStyleOptionButton* option) { (button->*(&PushButtonOptions::initStyleOption))(option); }
};
struct ComboBoxOptions : QComboBox {
    static void fill(const QComboBox* box, QStyleOptionComboBox* option) { (box->*(&ComboBoxOptions::initStyleOption))(option); }
};
struct RadioButtonOptions : QRadioButton {
    static void fill(const QRadioButton* button, QStyleOptionButton* option) { (button->*(&RadioButtonOptions::initStyleOption))(option); }
};
struct CheckBoxOptions : QCheckBox {
    static void fill(const QCheckBox* box, QStyleOptionButton* option) { (box->*(&CheckBoxOptions::initStyleOption))(option); }
};

QString oneLine(QString text)
{
    text.replace('\n', ' ');
    return text.size() > 48 ? text.left(47) + QChar(0x2026) : text;
}

/// A button's text as drawn: mnemonic ampersands gone, "&&" shown as one.
QString shownText(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

int textWidth(const QFontMetrics& metrics, const QString& text)
{
    int widest = 0;
    for (const QString& line : text.split('\n')) widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

QString widgetText(const QWidget* widget)
{
    if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return shownText(button->text());
    if (auto* box = qobject_cast<const QGroupBox*>(widget)) return box->title();
    if (auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->currentText();
    return {};
}

QString className(const QObject* object)
{
    QString name = QString::fromLatin1(object->metaObject()->className());
    const qsizetype colons = name.lastIndexOf("::");
    return colons < 0 ? name : name.mid(colons + 2);
}

QString nameOf(const QObject* object)
{
    QString text = className(object);
    if (!object->objectName().isEmpty()) text += '#' + object->objectName();
    return text;
}

bool shown(const QWidget* widget) { return widget->isVisible() && widget->width() > 0 && widget->height() > 0; }

/// True when `layout`, or a layout inside it, places `widget`.
bool places(const QLayout* layout, const QWidget* widget)
{
    if (!layout) return false;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (!item) continue;
        if (item->widget() == widget) return true;
        if (places(item->layout(), widget)) return true;
    }
    return false;
}

/// The scroll area whose viewport holds `widget` directly, if any.
bool isViewport(const QWidget* widget)
{
    auto* area = widget ? qobject_cast<const QAbstractScrollArea*>(widget->parentWidget()) : nullptr;
    return area && area->viewport() == widget;
}

bool paintsBackground(const QWidget* widget)
{
    if (widget->isWindow() || widget->autoFillBackground() || widget->property(kSurface).toBool()) return true;
    if (widget->testAttribute(Qt::WA_StyledBackground) && widget->styleSheet().contains("background")) return true;
    if (isViewport(widget) && qobject_cast<const QAbstractItemView*>(widget->parentWidget())) return true;
    return false;
}

/// What the widget's own text is painted on: the first surface at or above it, composed over
/// the surfaces under it while it is see-through.
QColor backgroundBelow(const QWidget* widget)
{
    std::vector<QColor> layers;
    for (const QWidget* at = widget; at; at = at->parentWidget()) {
        if (paintsBackground(at)) {
            QColor colour = at->palette().color(at->backgroundRole());
            if (at->isWindow() && colour.alpha() < 255) colour = at->palette().color(QPalette::Window);
            layers.push_back(colour);
            if (colour.alpha() == 255) break;
        }
        if (at->isWindow()) break;
    }
    if (layers.empty() || layers.back().alpha() < 255) layers.push_back(QApplication::palette().color(QPalette::Window));
    QColor result = layers.back();
    for (auto it = std::next(layers.rbegin()); it != layers.rend(); ++it) result = ViewChecks::over(*it, result);
    result.setAlpha(255);
    return result;
}

bool framedButton(const QWidget* widget)
{
    if (auto* push = qobject_cast<const QPushButton*>(widget)) return !push->isFlat();
    if (auto* tool = qobject_cast<const QToolButton*>(widget)) return !tool->autoRaise();
    return false;
}

bool isLarge(const QFont& font)
{
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 0.75;
    return points >= 18 || (points >= 14 && font.weight() >= QFont::Bold);
}

std::string text(const QString& value) { return value.toStdString(); }

ViewChecks::Fault fault(const char* check, const QWidget* widget, const QString& detail)
{
    return {check, ViewChecks::describe(widget), detail.toStdString()};
}

/// The room a label's text has: its own, and for a label placed by hand rather than by a layout
/// also what lies free to its right: up to 4 px before the nearest sibling beside it, or up to
/// its parent's edge less the label's own inset from the left edge.
int freeWidth(const QLabel* label)
{
    const int own = label->contentsRect().width();
    const QWidget* parent = label->parentWidget();
    if (!parent || places(parent->layout(), label)) return own;
    const QRect at = label->geometry();
    int right = parent->width() - std::max(at.left(), 0);
    for (QObject* object : parent->children()) {
        auto* sibling = qobject_cast<QWidget*>(object);
        if (!sibling || sibling == label || sibling->isWindow() || !shown(sibling)) continue;
        const QRect other = sibling->geometry();
        const bool beside = other.top() < at.bottom() && other.bottom() > at.top() && other.left() >= at.left() + own / 2;
        if (beside) right = std::min(right, other.left() - 4);
    }
    return std::max(own, right - at.left() - (label->width() - own));
}

/// A path that wraps at its slashes (a zero-width space after each) is read by its names: a
/// line that breaks anywhere else, at a hyphen or a space inside a name, splits one. Returns
/// the name split, empty when the lines break only at slashes.
QString pathBrokenInAName(const QLabel* label)
{
    const QString text = label->text();
    const QString slash = QStringLiteral("/\u200B");
    if (!text.contains(slash) || Qt::mightBeRichText(text)) return {};
    QTextLayout layout(text, label->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    const double width = label->contentsRect().width() - 2 * label->margin();
    layout.beginLayout();
    std::vector<int> starts;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        starts.push_back(line.textStart());
    }
    layout.endLayout();
    static const QRegularExpression quote(QStringLiteral("[\"\u201C\u201D]"));
    for (size_t i = 1; i < starts.size(); ++i) {
        const int at = starts[i];
        if (at >= 2 && text.mid(at - 2, 2) == slash) continue;
        // The name around the break, from the slash before to the slash after, or to the quote
        // that ends a path in a message: a break before any slash, or after that quote, falls
        // among the message's words.
        const qsizetype from = text.lastIndexOf('/', at - 1);
        if (from < 0 || text.mid(from, at - from).contains(quote)) continue;
        qsizetype to = text.indexOf('/', at);
        if (const qsizetype close = text.indexOf(quote, at); close >= 0 && (to < 0 || close < to)) to = close;
        return text.mid(from + 1, (to < 0 ? text.size() : to) - from - 1).remove(QChar(0x200B)).trimmed();
    }
    return {};
}

/// The whole text a widget marked as elided must still give a screen reader and a pointer.
void checkElided(const QWidget* widget, std::vector<ViewChecks::Fault>& faults)
{
    const QString whole = widget->property(kWhole).toString();
    const QAccessibleInterface* node = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(widget));
    const QString name = node ? node->text(QAccessible::Name) : widget->accessibleName();
    if (!name.contains(whole)) faults.push_back(fault("cut", widget, QString("elided, but its accessible name \"%1\" lacks \"%2\"").arg(name, whole)));
    if (!widget->toolTip().contains(whole))
        faults.push_back(fault("cut", widget, QString("elided, but its tooltip \"%1\" lacks \"%2\"").arg(widget->toolTip(), whole)));
}

/// Text a widget shows that its parents cut: a part of it lies outside a parent up to the
/// window (or up to a scroll area's viewport, whose content scrolls into view).
void checkInsideParents(const QWidget* widget, std::vector<ViewChecks::Fault>& faults)
{
    const QWidget* child = widget;
    for (const QWidget* parent = widget->parentWidget(); parent && !child->isWindow(); child = parent, parent = parent->parentWidget()) {
        if (isViewport(parent)) return;
        const QRect inside = QRect(widget->mapTo(parent, QPoint(0, 0)), widget->size());
        const QRect room = parent->rect().adjusted(-slack, -slack, slack, slack);
        if (!room.contains(inside)) {
            faults.push_back(fault("cut", widget, QString("reaches outside %1: %2x%3 at %4,%5 in %6x%7")
                                                      .arg(nameOf(parent))
                                                      .arg(inside.width())
                                                      .arg(inside.height())
                                                      .arg(inside.x())
                                                      .arg(inside.y())
                                                      .arg(parent->width())
                                                      .arg(parent->height())));
            return;
        }
    }
}

void checkItemView(const QAbstractItemView* view, std::vector<ViewChecks::Fault>& faults)
{
    const QAbstractItemModel* model = view->model();
    if (!model) return;
    const QRect visible = view->viewport()->rect();
    const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    std::vector<QModelIndex> parents{QModelIndex()};
    int walked = 0;
    while (!parents.empty() && walked < 400) {
        const QModelIndex parent = parents.back();
        parents.pop_back();
        for (int row = 0; row < model->rowCount(parent) && walked < 400; ++row) {
            for (int column = 0; column < model->columnCount(parent); ++column) {
                const QModelIndex index = model->index(row, column, parent);
                ++walked;
                if (column == 0 && model->hasChildren(index)) parents.push_back(index);
                QAbstractItemDelegate* delegate = view->itemDelegateForIndex(index);
                // A delegate that paints rows its own way says nothing through the model's text.
                if (!delegate || (delegate->metaObject() != &QStyledItemDelegate::staticMetaObject &&
                                  delegate->metaObject() != &QItemDelegate::staticMetaObject))
                    continue;
                const QRect rect = view->visualRect(index);
                if (rect.isEmpty() || !visible.intersects(rect)) continue;
                const QString shown = model->data(index, Qt::DisplayRole).toString();
                if (shown.isEmpty()) continue;
                const QVariant fontData = model->data(index, Qt::FontRole);
                const QFont font = fontData.isValid() ? fontData.value<QFont>() : view->font();
                int need = textWidth(QFontMetrics(font), shown) + margin;
                if (model->data(index, Qt::DecorationRole).isValid()) need += view->iconSize().width() + 4;
                const QVariant check = model->data(index, Qt::CheckStateRole);
                if (check.isValid()) need += view->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, view) + 4;
                // A row wider than the viewport is cut where the viewport ends, unless it scrolls.
                const bool scrolls = view->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && view->horizontalScrollBar()->maximum() > 0;
                const int room = scrolls ? rect.width() : rect.intersected(QRect(rect.left(), rect.top(), visible.right() + 1 - rect.left(), rect.height())).width();
                // Shortened on purpose, a row keeps its whole text in its tooltip (a screen reader
                // reads the row's whole text anyway).
                const bool elidedWhole = view->textElideMode() != Qt::ElideNone && model->data(index, Qt::ToolTipRole).toString().contains(shown);
                if (need > room + slack && !elidedWhole)
                    faults.push_back({"cut", ViewChecks::describe(view),
                                      text(QString("row \"%1\" needs %2 px, has %3").arg(oneLine(shown)).arg(need).arg(room))});
            }
        }
    }
}

void checkMenuBar(const QMenuBar* bar, std::vector<ViewChecks::Fault>& faults)
{
    for (QAction* action : bar->actions()) {
        if (!action->isVisible() || action->isSeparator()) continue;
        const QRect at = bar->actionGeometry(action);
        if (at.isEmpty() || !bar->rect().contains(at))
            faults.push_back(fault("cut", bar, QString("menu title \"%1\" is not shown whole").arg(shownText(action->text()))));
    }
}

void checkTabBar(const QTabBar* bar, std::vector<ViewChecks::Fault>& faults)
{
    const int space = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i)) continue;
        const QRect at = bar->tabRect(i);
        const QString label = shownText(bar->tabText(i));
        int need = bar->fontMetrics().horizontalAdvance(label) + space;
        if (!bar->tabIcon(i).isNull()) need += bar->iconSize().width() + 4;
        if (!bar->rect().adjusted(-slack, -slack, slack, slack).contains(at) || need > at.width() + slack)
            faults.push_back(fault("cut", bar, QString("tab \"%1\" needs %2 px, has %3").arg(label).arg(need).arg(at.intersected(bar->rect()).width())));
    }
}

void checkText(const QWidget* widget, std::vector<ViewChecks::Fault>& faults)
{
    if (!widget->property(kWhole).toString().isEmpty()) {
        checkElided(widget, faults);
        // Shortened on purpose, but not beyond need: a label whose own width holds its whole text
        // shows it whole.
        if (auto* label = qobject_cast<const QLabel*>(widget); label && label->text() != widget->property(kWhole).toString() && !label->wordWrap()) {
            const QString whole = widget->property(kWhole).toString();
            const int need = textWidth(label->fontMetrics(), whole);
            if (need <= freeWidth(label))
                faults.push_back(fault("cut", widget, QString("shows \"%1\" shortened, but its %2 px hold the whole \"%3\" (%4 px)")
                                                          .arg(oneLine(label->text()))
                                                          .arg(freeWidth(label))
                                                          .arg(oneLine(whole))
                                                          .arg(need)));
        }
        return;
    }
    const auto cut = [&](const QString& how, int need, int has) {
        faults.push_back(fault("cut", widget, QString("%1 needs %2 px, has %3").arg(how).arg(need).arg(has)));
    };
    if (auto* label = qobject_cast<const QLabel*>(widget)) {
        if (label->text().isEmpty() || !label->pixmap().isNull()) return;
        if (label->wordWrap()) {
            const int need = label->heightForWidth(label->width());
            if (need > label->height() + slack) cut("wrapped text's height", need, label->height());
            else if (const QString broken = pathBrokenInAName(label); !broken.isEmpty())
                faults.push_back(fault("cut", widget, QString("a path wrapped at its slashes breaks inside the name \"%1\"").arg(broken)));
        } else {
            const QSize need = label->sizeHint();
            if (need.width() > label->width() + slack) cut("text", need.width(), label->width());
            else if (need.height() > label->height() + 2 * slack) cut("text's height", need.height(), label->height());
        }
    } else if (auto* push = qobject_cast<const QPushButton*>(widget)) {
        const QString words = shownText(push->text());
        if (words.isEmpty()) return;
        QStyleOptionButton option;
        PushButtonOptions::fill(push, &option);
        const QRect room = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
        int need = textWidth(push->fontMetrics(), words);
        if (!push->icon().isNull()) need += push->iconSize().width() + 4;
        if (push->menu()) need += push->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, push);
        // The style keeps its button margin and frame between each side of a button and its
        // text: text that fits only without them runs into the frame.
        const int margins = 2 * AppStyle::buttonTextInset(push->style());
        if (need > room.width() + slack) cut("text", need, room.width());
        else if (push->fontMetrics().height() > room.height() + 2 * slack) cut("text's height", push->fontMetrics().height(), room.height());
        else if (need + margins > push->width() + slack) cut("text with the style's margins", need + margins, push->width());
    } else if (auto* tool = qobject_cast<const QToolButton*>(widget)) {
        // A tool button shows its text unless it shows only an icon it has.
        const bool iconOnly = tool->toolButtonStyle() == Qt::ToolButtonIconOnly || tool->toolButtonStyle() == Qt::ToolButtonFollowStyle;
        if (tool->text().isEmpty() || (iconOnly && !tool->icon().isNull())) return;
        const QSize need = tool->sizeHint();
        if (need.width() > tool->width() + slack) cut("text", need.width(), tool->width());
        else if (need.height() > tool->height() + 2 * slack) cut("text's height", need.height(), tool->height());
    } else if (auto* box = qobject_cast<const QAbstractButton*>(widget); box && (qobject_cast<const QCheckBox*>(box) || qobject_cast<const QRadioButton*>(box))) {
        if (box->text().isEmpty()) return;
        const QSize need = box->sizeHint();
        if (need.width() > box->width() + slack) cut("text", need.width(), box->width());
    } else if (auto* group = qobject_cast<const QGroupBox*>(widget)) {
        if (group->title().isEmpty()) return;
        const int need = group->fontMetrics().horizontalAdvance(shownText(group->title())) + 16;
        if (need > group->width() + slack) cut("title", need, group->width());
    } else if (auto* combo = qobject_cast<const QComboBox*>(widget)) {
        if (combo->currentText().isEmpty() || combo->isEditable()) return;
        QStyleOptionComboBox option;
        ComboBoxOptions::fill(combo, &option);
        const QRect room = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        // Room for the text and a gap before the arrow, so the two do not run together.
        int need = combo->fontMetrics().horizontalAdvance(combo->currentText()) + 4;
        if (!combo->itemIcon(combo->currentIndex()).isNull()) need += combo->iconSize().width() + 4;
        if (need > room.width() + slack) cut("current text", need, room.width());
    } else {
        return;
    }
    checkInsideParents(widget, faults);
}

template <typename Visit>
void eachShown(QWidget* root, Visit visit)
{
    if (!shown(root)) return;
    visit(root);
    for (QWidget* child : root->findChildren<QWidget*>(Qt::FindChildrenRecursively))
        if (!child->isWindow() && child->window() == root->window() && shown(child)) visit(child);
}

void checkContrast(const QWidget* widget, const QColor& textColour, const QColor& background, const QFont& font, const QString& what,
                   std::vector<ViewChecks::Fault>& faults)
{
    const QColor ink = ViewChecks::over(textColour, background);
    const double ratio = ViewChecks::contrast(ink, background);
    const double least = isLarge(font) ? 3.0 : 4.5;
    if (ratio + 1e-9 < least)
        faults.push_back(fault("contrast", widget, QString("%1 %2 on %3: %4:1, needs %5:1")
                                                       .arg(what, ink.name(), background.name())
                                                       .arg(ratio, 0, 'f', 2)
                                                       .arg(least, 0, 'f', 1)));
}

/// The colours a rich-text label names in its markup ("color:#b25c00", <font color="...">).
std::vector<QColor> markupColours(const QString& markup)
{
    static const QRegularExpression named(R"((?:color\s*:\s*|color\s*=\s*["']?)(#[0-9a-fA-F]{3,8}|rgba?\([^)]*\)|[a-zA-Z]+))");
    std::vector<QColor> colours;
    for (auto it = named.globalMatch(markup); it.hasNext();) {
        const QString value = it.next().captured(1);
        QColor colour;
        if (value.startsWith("rgb")) {
            const QStringList parts = value.mid(value.indexOf('(') + 1).chopped(1).split(',');
            if (parts.size() >= 3) colour = QColor(parts[0].trimmed().toInt(), parts[1].trimmed().toInt(), parts[2].trimmed().toInt());
            if (parts.size() == 4) {
                const double alpha = parts[3].trimmed().toDouble();
                colour.setAlphaF(static_cast<float>(alpha > 1 ? alpha / 255 : alpha));
            }
        } else {
            colour = QColor::fromString(value);
        }
        if (colour.isValid()) colours.push_back(colour);
    }
    return colours;
}

void checkWidgetContrast(const QWidget* widget, std::vector<ViewChecks::Fault>& faults)
{
    if (!widget->isEnabled() || widget->property(kFixedColours).toBool()) return;
    const QPalette& palette = widget->palette();
    const QString shownWords = widgetText(widget);
    if (auto* label = qobject_cast<const QLabel*>(widget)) {
        if (shownWords.isEmpty() || !label->pixmap().isNull()) return;
        const QColor background = backgroundBelow(widget);
        checkContrast(widget, palette.color(QPalette::WindowText), background, label->font(), "text", faults);
        if (Qt::mightBeRichText(label->text()) && label->textFormat() != Qt::PlainText)
            for (const QColor& colour : markupColours(label->text())) checkContrast(widget, colour, background, label->font(), "marked-up text", faults);
        return;
    }
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        const bool segment = button->property(kSegment).toBool();
        if (segment) {
            const QColor row = backgroundBelow(button->parentWidget());
            const QColor face = ViewChecks::over(palette.color(QPalette::Button), row);
            if (button->isChecked()) {
                const QColor chosen = ViewChecks::over(palette.color(QPalette::Highlight), row);
                const double ratio = ViewChecks::contrast(chosen, face);
                if (ratio + 1e-9 < 3.0)
                    faults.push_back(fault("contrast", widget, QString("chosen segment %1 against its row %2: %3:1, needs 3:1")
                                                                   .arg(chosen.name(), face.name())
                                                                   .arg(ratio, 0, 'f', 2)));
                if (!shownWords.isEmpty()) checkContrast(widget, palette.color(QPalette::HighlightedText), chosen, button->font(), "chosen text", faults);
            } else if (!shownWords.isEmpty()) {
                checkContrast(widget, palette.color(QPalette::ButtonText), face, button->font(), "text", faults);
            }
            return;
        }
        if (shownWords.isEmpty()) return;
        if (auto* tool = qobject_cast<const QToolButton*>(widget); tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull()) return;
        QColor background = backgroundBelow(widget->parentWidget() ? widget->parentWidget() : widget);
        if (framedButton(widget) || paintsBackground(widget)) background = ViewChecks::over(palette.color(widget->backgroundRole()), background);
        checkContrast(widget, palette.color(widget->foregroundRole()), background, button->font(), "text", faults);
        return;
    }
    if (auto* combo = qobject_cast<const QComboBox*>(widget)) {
        if (shownWords.isEmpty()) return;
        const QColor below = backgroundBelow(widget->parentWidget() ? widget->parentWidget() : widget);
        const QPalette::ColorRole face = combo->isEditable() ? QPalette::Base : QPalette::Button;
        const QPalette::ColorRole ink = combo->isEditable() ? QPalette::Text : QPalette::ButtonText;
        checkContrast(widget, palette.color(ink), ViewChecks::over(palette.color(face), below), combo->font(), "text", faults);
        return;
    }
    if (auto* edit = qobject_cast<const QLineEdit*>(widget)) {
        // An empty field shows its placeholder instead, which tells what goes there: it is read
        // as any other text is.
        const bool placeholder = edit->text().isEmpty();
        if (placeholder && edit->placeholderText().isEmpty()) return;
        const QColor below = backgroundBelow(widget->parentWidget() ? widget->parentWidget() : widget);
        const QColor face = edit->hasFrame() ? ViewChecks::over(palette.color(QPalette::Base), below) : below;
        checkContrast(widget, palette.color(placeholder ? QPalette::PlaceholderText : QPalette::Text), face, edit->font(),
                      placeholder ? "placeholder" : "text", faults);
        return;
    }
    if (auto* group = qobject_cast<const QGroupBox*>(widget)) {
        if (group->title().isEmpty()) return;
        checkContrast(widget, palette.color(QPalette::WindowText), backgroundBelow(widget), group->font(), "title", faults);
    }
}

/// The menus reachable from a menu through its items, itself included.
void collectMenus(QMenu* menu, std::set<QMenu*>& into)
{
    if (!menu || !into.insert(menu).second) return;
    for (QAction* action : menu->actions()) collectMenus(action->menu(), into);
}

QMenu* buttonMenu(const QWidget* widget)
{
    if (auto* push = qobject_cast<const QPushButton*>(widget)) return push->menu();
    if (auto* tool = qobject_cast<const QToolButton*>(widget)) return tool->menu();
    return nullptr;
}

/// Each shown item of an open menu has a name and an action a screen reader can take.
void checkMenuItems(QMenu* menu, const QWidget* opener, std::vector<ViewChecks::Fault>& faults)
{
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(menu);
    if (!node) {
        faults.push_back(fault("menu", opener, "its menu is not on the accessibility bus"));
        return;
    }
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* item = node->child(i);
        if (!item || item->role() == QAccessible::Separator || item->state().invisible) continue;
        const QString name = item->text(QAccessible::Name).trimmed();
        QAccessibleActionInterface* actions = item->actionInterface();
        const QStringList names = actions ? actions->actionNames() : QStringList();
        if (name.isEmpty()) faults.push_back(fault("menu", opener, QString("menu item %1 has no accessible name").arg(i + 1)));
        const bool enabled = !item->state().disabled;
        if (enabled && !names.contains(QAccessibleActionInterface::pressAction()) && !names.contains(QAccessibleActionInterface::showMenuAction()))
            faults.push_back(fault("menu", opener, QString("menu item \"%1\" has no press action").arg(name)));
    }
}

/// Opens the button's menu through its accessibility action; true when it opened. Items are
/// checked while it is open (a menu may fill itself as it is about to show).
bool opensThroughAccessibility(QWidget* button, QMenu* menu, std::vector<ViewChecks::Fault>& faults)
{
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button);
    QAccessibleActionInterface* actions = node ? node->actionInterface() : nullptr;
    if (!actions) return false;
    const QStringList names = actions->actionNames();
    const QString action = names.contains(QAccessibleActionInterface::pressAction()) ? QAccessibleActionInterface::pressAction()
                           : names.contains(QAccessibleActionInterface::showMenuAction()) ? QAccessibleActionInterface::showMenuAction()
                                                                                           : QString();
    if (action.isEmpty()) return false;
    bool opened = false;
    // A menu opened from a button runs its own event loop until it closes: the watch closes it.
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, menu, [&] {
        if (!menu->isVisible() || opened) return;
        opened = true;
        checkMenuItems(menu, button, faults);
        menu->close();
    });
    watch.start();
    actions->doAction(action);
    for (int turn = 0; turn < 8 && !opened; ++turn) QCoreApplication::processEvents();
    watch.stop();
    if (menu->isVisible()) menu->close();
    if (auto* tool = qobject_cast<QToolButton*>(button)) tool->setDown(false);
    return opened;
}


/// The deepest shown widget of `root`'s window at `point` (root coordinates), the topmost where
/// siblings overlap; unlike `QWidget::childAt`, widgets that let the mouse through count.
QWidget* widgetAt(QWidget* root, QPointF point)
{
    QWidget* at = root;
    QPoint local = point.toPoint();
    for (bool deeper = true; deeper;) {
        deeper = false;
        const QObjectList& children = at->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            auto* child = qobject_cast<QWidget*>(*it);
            if (!child || child->isWindow() || !shown(child) || !child->geometry().contains(local)) continue;
            local -= child->pos();
            at = child;
            deeper = true;
            break;
        }
    }
    return at;
}

/// Widgets whose text `contrasts` holds to their palette already (the style draws their text in
/// it: a gradient face under it is measured by its palette colour, not by its pixels).
bool heldByPalette(const QWidget* widget)
{
    return qobject_cast<const QLabel*>(widget) || qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QGroupBox*>(widget);
}

/// A control whose text the style draws on a face of its own: a framed button, a drop-down, a
/// framed field.
bool onOwnFace(const QWidget* widget)
{
    if (framedButton(widget) || qobject_cast<const QComboBox*>(widget)) return true;
    if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->hasFrame();
    return false;
}

/// True when the palette check finds nothing wrong with the widget's text.
bool readsOnItsPalette(const QWidget* widget)
{
    std::vector<ViewChecks::Fault> found;
    checkWidgetContrast(widget, found);
    return found.empty();
}

bool fixedColours(const QWidget* widget)
{
    for (const QWidget* at = widget; at; at = at->parentWidget()) {
        if (at->property(kFixedColours).toBool()) return true;
        if (at->isWindow()) break;
    }
    return false;
}

/// How many pixels in `area` show each colour, leaving out those close to `ink`.
std::unordered_map<QRgb, int> colourCountsOffInk(const QImage& image, const QRect& area, const QColor& ink)
{
    std::unordered_map<QRgb, int> counts;
    const QRect inside = area.intersected(image.rect());
    const auto near = [&](QRgb pixel) {
        return std::abs(qRed(pixel) - ink.red()) + std::abs(qGreen(pixel) - ink.green()) + std::abs(qBlue(pixel) - ink.blue()) < 24;
    };
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (!near(line[x])) ++counts[line[x] | 0xFF000000u];
    }
    return counts;
}

/// The colour most of the pixels in `area` show, leaving out those close to `ink`: what a
/// window's border is measured against.
QColor colourUnder(const QImage& image, const QRect& area, const QColor& ink)
{
    const std::unordered_map<QRgb, int> counts = colourCountsOffInk(image, area, ink);
    if (counts.empty()) return {};
    const auto most = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
        return a.second < b.second || (a.second == b.second && a.first < b.first);
    });
    return QColor::fromRgb(most->first);
}

/// The colours the text in `area` is read against: each colour that a quarter or more of the
/// pixels there show, leaving out those close to `ink` (the text's own strokes), most shown
/// first. Text that runs from a panel onto a fill drawn under part of it (a waveform, a band)
/// is read on both, so each counts, not only the one most of the box shows; the few pixels a
/// thin line or the strokes' softened edges leave are not a background.
std::vector<QColor> coloursUnder(const QImage& image, const QRect& area, const QColor& ink)
{
    const std::unordered_map<QRgb, int> counts = colourCountsOffInk(image, area, ink);
    int total = 0;
    for (const auto& [colour, count] : counts) total += count;
    std::vector<std::pair<int, QRgb>> shares;
    for (const auto& [colour, count] : counts)
        if (4 * count >= total) shares.emplace_back(count, colour);
    // Most shown first, and of two shown alike the larger value, so the answer never depends on
    // the map's order.
    std::sort(shares.begin(), shares.end(), [](const auto& a, const auto& b) { return a > b; });
    std::vector<QColor> colours;
    for (const auto& [count, colour] : shares) colours.push_back(QColor::fromRgb(colour));
    return colours;
}

/// The shades of the face a control's text stands on, row by row: each row of `area` (the
/// text's line box) that shows mostly one colour off `ink` gives that colour. A face the style
/// draws as a gradient has a shade for every row, none of them a quarter of the box, so the
/// text is read on each shade of its box rather than on one colour.
std::vector<QColor> faceShadesUnder(const QImage& image, const QRect& area, const QColor& ink)
{
    std::vector<QColor> shades;
    const QRect inside = area.intersected(image.rect());
    if (inside.width() < 2) return shades;
    const auto near = [&](QRgb pixel) {
        return std::abs(qRed(pixel) - ink.red()) + std::abs(qGreen(pixel) - ink.green()) + std::abs(qBlue(pixel) - ink.blue()) < 24;
    };
    std::unordered_map<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        counts.clear();
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (!near(line[x])) ++counts[line[x] | 0xFF000000u];
        if (counts.empty()) continue;
        const auto most = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second || (a.second == b.second && a.first < b.first);
        });
        if (2 * most->second < inside.width()) continue;
        const QColor face = QColor::fromRgb(most->first);
        if (std::find(shades.begin(), shades.end(), face) == shades.end()) shades.push_back(face);
    }
    return shades;
}

/// The ink text in `area` shows over `background`: the pixel there that comes nearest the
/// ink, among those lying on the way from the background to the ink (a pixel off that way is
/// something else drawn there). The ink itself when a pixel shows it whole, or when no pixel
/// comes even halfway (the text lies under something else: its pen is what is known).
QColor strokesShown(const QImage& image, const QRect& area, const QColor& ink, const QColor& background)
{
    const double dr = ink.red() - background.red(), dg = ink.green() - background.green(), db = ink.blue() - background.blue();
    const double length = dr * dr + dg * dg + db * db;
    if (length < 1) return ink;
    double reach = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom() && reach < 1; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const double pr = qRed(line[x]) - background.red(), pg = qGreen(line[x]) - background.green(), pb = qBlue(line[x]) - background.blue();
            const double share = (pr * dr + pg * dg + pb * db) / length;
            if (share <= reach) continue;
            const double offR = pr - share * dr, offG = pg - share * dg, offB = pb - share * db;
            if (offR * offR + offG * offG + offB * offB > 12.0 * 12.0) continue;
            reach = std::min(share, 1.0);
        }
    }
    if (reach < 0.5) return ink;
    QColor laid = ink;
    laid.setAlphaF(static_cast<float>(reach));
    return ViewChecks::over(laid, background);
}

/// The colour most of the pixels in a band `margin` wide around `area` show: what a mark drawn
/// over `area` stands out of.
QColor colourAround(const QImage& image, const QRect& area, int margin)
{
    std::unordered_map<QRgb, int> counts;
    const QRect outer = area.adjusted(-margin, -margin, margin, margin).intersected(image.rect());
    for (int y = outer.top(); y <= outer.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = outer.left(); x <= outer.right(); ++x)
            if (!area.contains(x, y)) ++counts[line[x] | 0xFF000000u];
    }
    if (counts.empty()) return {};
    const auto most = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
        return a.second < b.second || (a.second == b.second && a.first < b.first);
    });
    return QColor::fromRgb(most->first);
}

/// A widget that says its small shapes carry meaning (`markMarks`), or a chosen radio button or
/// check box, whose mark inside the indicator the style draws.
bool paintsMarks(const QWidget* widget, const QRectF& mark)
{
    if (widget->property(kMarks).toBool()) return true;
    auto* box = qobject_cast<const QAbstractButton*>(widget);
    if (!box || !box->isChecked() || !(qobject_cast<const QRadioButton*>(box) || qobject_cast<const QCheckBox*>(box))) return false;
    // The indicator's ring is the box itself; its mark is what lies inside it.
    const int indicator = box->style()->pixelMetric(qobject_cast<const QRadioButton*>(box) ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth,
                                                    nullptr, box);
    return std::max(mark.width(), mark.height()) < indicator - 2;
}

/// The indicator of a radio button or check box, in `root`'s coordinates; empty for any other widget.
QRect indicatorIn(QWidget* root, const QWidget* widget)
{
    QStyleOptionButton option;
    QStyle::SubElement element;
    if (auto* radio = qobject_cast<const QRadioButton*>(widget)) {
        RadioButtonOptions::fill(radio, &option);
        element = QStyle::SE_RadioButtonIndicator;
    } else if (auto* box = qobject_cast<const QCheckBox*>(widget)) {
        CheckBoxOptions::fill(box, &option);
        element = QStyle::SE_CheckBoxIndicator;
    } else {
        return {};
    }
    const QRect rect = widget->style()->subElementRect(element, &option, widget);
    return rect.isEmpty() ? QRect() : QRect(widget->mapTo(root, rect.topLeft()), rect.size());
}

/// The ring or box of each shown radio button and check box (chosen or not) under 3:1 against
/// what lies around it: without it a choice shows as a mark floating on nothing, and the other
/// choices do not show at all. The ring reads when one of the shapes the style draws as the
/// indicator's whole (its face or its outline) stands out; an indicator drawn without shapes
/// (a picture) is not measured. Disabled and fixed-colour widgets are left alone.
void checkIndicators(QWidget* root, const std::vector<PaintRecorder::Mark>& marks, const QImage& image, double scale,
                     std::set<std::string>& seen, std::vector<ViewChecks::Fault>& faults)
{
    const auto pixels = [scale](const QRectF& rect) {
        return QRect(QPoint(static_cast<int>(std::floor(rect.left() * scale)), static_cast<int>(std::floor(rect.top() * scale))),
                     QPoint(static_cast<int>(std::ceil(rect.right() * scale)) - 1, static_cast<int>(std::ceil(rect.bottom() * scale)) - 1));
    };
    eachShown(root, [&](QWidget* widget) {
        if (!widget->isEnabled() || fixedColours(widget)) return;
        const QRect indicator = indicatorIn(root, widget);
        if (indicator.width() < 6 || indicator.height() < 6) return;
        const QRectF room = QRectF(indicator).adjusted(-2, -2, 2, 2);
        const double whole = std::min(indicator.width(), indicator.height()) - 5;
        const QColor background = colourAround(image, pixels(indicator), 2);
        if (!background.isValid()) return;
        std::optional<QColor> best;
        double bestRatio = 0;
        for (const PaintRecorder::Mark& mark : marks) {
            if (mark.kind != PaintRecorder::Mark::Kind::shape || mark.painter != widget || mark.colour.alpha() == 0) continue;
            if (!room.contains(mark.rect) || std::min(mark.rect.width(), mark.rect.height()) < whole) continue;
            const QColor shown = ViewChecks::over(mark.colour, background);
            const double ratio = ViewChecks::contrast(shown, background);
            if (!best || ratio > bestRatio) {
                best = shown;
                bestRatio = ratio;
            }
        }
        if (!best || bestRatio + 1e-9 >= 3.0) return;
        const std::string where = ViewChecks::describe(widget);
        if (!seen.insert(where + "indicator" + best->name().toStdString() + background.name().toStdString()).second) return;
        faults.push_back({"contrast", where,
                          text(QString("indicator's ring %1 on %2: %3:1, needs 3:1").arg(best->name(), background.name()).arg(bestRatio, 0, 'f', 2))});
    });
}

/// True when the focused widget keeps the Return key for itself (a line break in an editor).
bool keepsReturn(const QWidget* widget)
{
    if (auto* edit = qobject_cast<const QTextEdit*>(widget)) return !edit->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return !plain->isReadOnly();
    return false;
}

/// The widget that has the window's focus, or the first the Tab key would reach when the window
/// has not been given focus yet (what activating it gives the focus to).
QWidget* focusIn(QWidget* window)
{
    if (QWidget* focus = window->focusWidget()) return focus;
    for (QWidget* at = window->nextInFocusChain(); at && at != window; at = at->nextInFocusChain())
        if (at->window() == window && (at->focusPolicy() & Qt::TabFocus) && at->isVisible() && at->isEnabled()) return at;
    return nullptr;
}

}  // namespace

void ViewChecks::markSurface(QWidget* widget) { widget->setProperty(kSurface, true); }

void ViewChecks::markElided(QWidget* widget, const QString& whole) { widget->setProperty(kWhole, whole); }

void ViewChecks::markFixedColours(QWidget* widget) { widget->setProperty(kFixedColours, true); }

void ViewChecks::markMarks(QWidget* widget) { widget->setProperty(kMarks, true); }

double ViewChecks::contrast(const QColor& a, const QColor& b) { return Theme::contrast(a, b); }

QColor ViewChecks::over(const QColor& top, const QColor& bottom) { return Theme::over(top, bottom); }

std::string ViewChecks::describe(const QWidget* widget)
{
    if (!widget) return "(none)";
    QString description = nameOf(widget);
    const QString words = widgetText(widget);
    if (!words.isEmpty()) description += " '" + oneLine(Qt::mightBeRichText(words) ? QTextDocumentFragment::fromHtml(words).toPlainText() : words) + "'";
    else if (!widget->accessibleName().isEmpty()) description += " \"" + oneLine(widget->accessibleName()) + "\"";
    for (const QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget())
        if (!parent->objectName().isEmpty() && !parent->objectName().startsWith("qt_")) {
            description += " in " + nameOf(parent);
            break;
        }
    if (const QWidget* window = widget->window(); window != widget) description += " of " + nameOf(window);
    return description.toStdString();
}

std::vector<ViewChecks::Fault> ViewChecks::cutTexts(QWidget* root)
{
    std::vector<Fault> faults;
    eachShown(root, [&](QWidget* widget) {
        if (auto* bar = qobject_cast<QTabBar*>(widget)) checkTabBar(bar, faults);
        else if (auto* menuBar = qobject_cast<QMenuBar*>(widget)) checkMenuBar(menuBar, faults);
        else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) checkItemView(view, faults);
        else checkText(widget, faults);
    });
    return faults;
}

std::vector<ViewChecks::Fault> ViewChecks::overlaps(QWidget* root)
{
    std::vector<Fault> faults;
    const int spacing = root->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
    eachShown(root, [&](QWidget* parent) {
        const QLayout* layout = parent->layout();
        if (!layout || qobject_cast<QStackedWidget*>(parent) || qobject_cast<QSplitter*>(parent)) return;
        std::vector<QWidget*> laid;
        for (QObject* object : parent->children())
            if (auto* child = qobject_cast<QWidget*>(object); child && !child->isWindow() && shown(child) && places(layout, child)) laid.push_back(child);
        for (size_t i = 0; i < laid.size(); ++i)
            for (size_t j = i + 1; j < laid.size(); ++j) {
                const QRect a = laid[i]->geometry(), b = laid[j]->geometry();
                const QRect shared = a.intersected(b);
                if (!shared.isEmpty()) {
                    faults.push_back({"overlap", describe(laid[i]), "lies over " + describe(laid[j]) + " by " +
                                                                      std::to_string(shared.width()) + "x" + std::to_string(shared.height()) + " px"});
                    continue;
                }
                if (!framedButton(laid[i]) || !framedButton(laid[j])) continue;
                if (laid[i]->property(kSegment).toBool() && laid[j]->property(kSegment).toBool()) continue;
                const bool sideBySide = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()) >= std::min(a.height(), b.height()) / 2;
                const bool stacked = std::min(a.right(), b.right()) - std::max(a.left(), b.left()) >= std::min(a.width(), b.width()) / 2;
                const int gap = sideBySide ? std::max(a.left(), b.left()) - std::min(a.right(), b.right()) - 1
                                           : std::max(a.top(), b.top()) - std::min(a.bottom(), b.bottom()) - 1;
                if ((sideBySide || stacked) && gap >= 0 && gap < spacing)
                    faults.push_back({"spacing", describe(laid[i]), "is " + std::to_string(gap) + " px from " + describe(laid[j]) + ", the style keeps " +
                                                                      std::to_string(spacing)});
            }
    });
    return faults;
}

std::vector<ViewChecks::Fault> ViewChecks::contrasts(QWidget* root)
{
    std::vector<Fault> faults;
    eachShown(root, [&](QWidget* widget) { checkWidgetContrast(widget, faults); });
    return faults;
}

namespace {

/// What one window paints, recorded and grabbed at most once however many checks read it: each
/// recording renders the whole window again.
class Painting {
public:
    explicit Painting(QWidget* root) : m_root(root) {}
    const std::vector<PaintRecorder::Mark>& marks()
    {
        if (!m_marks) m_marks = PaintRecorder::record(m_root);
        return *m_marks;
    }
    const QImage& image()
    {
        if (!m_image) m_image = m_root->grab().toImage().convertToFormat(QImage::Format_RGB32);
        return *m_image;
    }

private:
    QWidget* m_root;
    std::optional<std::vector<PaintRecorder::Mark>> m_marks;
    std::optional<QImage> m_image;
};

}  // namespace

namespace ViewChecks {
std::vector<Fault> paintedContrasts(QWidget* root, Painting& painting);
std::vector<Fault> paintedMarks(QWidget* root, Painting& painting);
std::vector<Fault> paintedOverlaps(QWidget* root, Painting& painting);
}  // namespace ViewChecks

std::vector<ViewChecks::Fault> ViewChecks::paintedContrasts(QWidget* root)
{
    Painting painting(root);
    return paintedContrasts(root, painting);
}

std::vector<ViewChecks::Fault> ViewChecks::paintedMarks(QWidget* root)
{
    Painting painting(root);
    return paintedMarks(root, painting);
}

std::vector<ViewChecks::Fault> ViewChecks::paintedOverlaps(QWidget* root)
{
    Painting painting(root);
    return paintedOverlaps(root, painting);
}

std::vector<ViewChecks::Fault> ViewChecks::painted(QWidget* root)
{
    Painting painting(root);
    std::vector<Fault> faults = paintedContrasts(root, painting);
    for (std::vector<Fault> more : {paintedMarks(root, painting), paintedOverlaps(root, painting)}) faults.insert(faults.end(), more.begin(), more.end());
    return faults;
}

std::vector<ViewChecks::Fault> ViewChecks::paintedContrasts(QWidget* root, Painting& painting)
{

    std::vector<Fault> faults;
    if (!shown(root)) return faults;
    const std::vector<PaintRecorder::Mark>& marks = painting.marks();
    if (std::none_of(marks.begin(), marks.end(), [](const auto& mark) { return mark.kind == PaintRecorder::Mark::Kind::text; })) return faults;
    const QImage& image = painting.image();
    const double scale = root->width() > 0 ? static_cast<double>(image.width()) / root->width() : 1.0;
    std::set<std::string> seen;
    for (const PaintRecorder::Mark& mark : marks) {
        if (mark.kind != PaintRecorder::Mark::Kind::text || mark.text.trimmed().isEmpty() || mark.colour.alpha() == 0) continue;
        // Text clipped away, or to a sliver, is not read.
        if (mark.shown.width() < 2 || mark.shown.height() < mark.rect.height() / 2) continue;
        QWidget* painter = mark.painter ? mark.painter.data() : widgetAt(root, mark.shown.center());
        if (!painter || !painter->isEnabled() || fixedColours(painter)) continue;
        // The palette check reads a label's text (and a flat button's, a check box's) against
        // the palette of the first widget under it that fills its background; a card or pill
        // its parent paints under it is not among them. Such text is read on its pixels as
        // well, unless the palette check has found it already. Text on a face the style draws
        // (a framed button, a drop-down, a field) is read in its own pen on each shade of that
        // face: a gradient face is paler at one end than its palette colour says.
        const bool ownFace = heldByPalette(painter) && onOwnFace(painter);
        if (heldByPalette(painter) && !readsOnItsPalette(painter)) continue;
        // Text another widget fills over afterwards (a veil over a window at work) is not read as drawn.
        const bool covered = std::any_of(std::next(marks.begin(), static_cast<std::ptrdiff_t>(&mark - marks.data()) + 1), marks.end(),
                                         [&](const PaintRecorder::Mark& later) {
                                             return later.kind == PaintRecorder::Mark::Kind::shape && !later.stroked && later.painter != mark.painter &&
                                                    later.colour.alpha() > 0 && later.shown.contains(mark.shown);
                                         });
        if (covered) continue;
        const QRect area(QPoint(static_cast<int>(std::floor(mark.shown.left() * scale)), static_cast<int>(std::floor(mark.shown.top() * scale))),
                         QPoint(static_cast<int>(std::ceil(mark.shown.right() * scale)) - 1, static_cast<int>(std::ceil(mark.shown.bottom() * scale)) - 1));
        const QColor opaqueInk = ViewChecks::over(mark.colour, Qt::black);
        // Measured on each colour it lies on: the faintest reading is the one that fails. Text
        // on a face the style draws is measured on each shade of its box, the palest (or
        // darkest) being the one it must read on.
        const QColor pen = mark.colour.alpha() == 255 ? mark.colour : opaqueInk;
        QColor background, ink;
        double ratio = 0;
        for (const QColor& under : ownFace ? faceShadesUnder(image, area, pen) : coloursUnder(image, area, pen)) {
            // Read as the strokes show it: small text is softened at every edge, and its
            // thin strokes may never reach the pen's colour whole.
            const QColor shown = strokesShown(image, area, ViewChecks::over(mark.colour, under), under);
            const double reading = ViewChecks::contrast(shown, under);
            if (background.isValid() && reading >= ratio) continue;
            background = under;
            ink = shown;
            ratio = reading;
        }
        if (!background.isValid()) continue;
        // A symbol drawn as text (an arrow, a dot) is a graphic: 3:1, as for large text.
        const bool symbol = std::none_of(mark.text.begin(), mark.text.end(), [](QChar c) { return c.isLetterOrNumber(); });
        const double least = isLarge(mark.font) || symbol ? 3.0 : 4.5;
        if (ratio + 1e-9 >= least) continue;
        const std::string where = describe(painter);
        if (!seen.insert(where + ink.name().toStdString() + background.name().toStdString()).second) continue;
        faults.push_back({"contrast", where,
                          text(QString("painted text \"%1\" %2 on %3: %4:1, needs %5:1")
                                   .arg(oneLine(mark.text), ink.name(), background.name())
                                   .arg(ratio, 0, 'f', 2)
                                   .arg(least, 0, 'f', 1))});
    }
    return faults;
}

std::vector<ViewChecks::Fault> ViewChecks::paintedMarks(QWidget* root, Painting& painting)
{
    std::vector<Fault> faults;
    if (!shown(root)) return faults;
    const std::vector<PaintRecorder::Mark>& marks = painting.marks();
    const auto small = [](const PaintRecorder::Mark& mark) {
        return mark.kind == PaintRecorder::Mark::Kind::shape && !mark.stroked && mark.rect.width() >= 2 && mark.rect.height() >= 2 &&
               mark.rect.width() <= maxMark && mark.rect.height() <= maxMark && mark.colour.alpha() > 0;
    };
    const bool choices = !root->findChildren<QRadioButton*>().isEmpty() || !root->findChildren<QCheckBox*>().isEmpty();
    if (!choices && std::none_of(marks.begin(), marks.end(), small)) return faults;
    const QImage& image = painting.image();
    const double scale = root->width() > 0 ? static_cast<double>(image.width()) / root->width() : 1.0;
    const auto pixels = [scale](const QRectF& rect) {
        return QRect(QPoint(static_cast<int>(std::floor(rect.left() * scale)), static_cast<int>(std::floor(rect.top() * scale))),
                     QPoint(static_cast<int>(std::ceil(rect.right() * scale)) - 1, static_cast<int>(std::ceil(rect.bottom() * scale)) - 1));
    };
    std::set<std::string> seen;
    checkIndicators(root, marks, image, scale, seen, faults);
    for (size_t i = 0; i < marks.size(); ++i) {
        const PaintRecorder::Mark& mark = marks[i];
        // Only a mark shown whole: one the clip cuts is a piece of something larger.
        if (!small(mark) || mark.shown.width() + 0.5 < mark.rect.width() || mark.shown.height() + 0.5 < mark.rect.height()) continue;
        QWidget* painter = mark.painter ? mark.painter.data() : widgetAt(root, mark.shown.center());
        if (!painter || !painter->isEnabled() || !paintsMarks(painter, mark.rect) || fixedColours(painter)) continue;
        const QColor background = colourAround(image, pixels(mark.rect), 2);
        if (!background.isValid()) continue;
        // The mark reads when its fill, or an outline or fill drawn on the same place, stands
        // out of what lies around it.
        const auto reads = [&](const PaintRecorder::Mark& shape) {
            return ViewChecks::contrast(ViewChecks::over(shape.colour, background), background) + 1e-9 >= 3.0;
        };
        if (reads(mark)) continue;
        bool outlined = false;
        for (size_t j = i + 1; j < marks.size() && !outlined; ++j) {
            const PaintRecorder::Mark& other = marks[j];
            if (other.kind != PaintRecorder::Mark::Kind::shape) continue;
            const QRectF a = mark.rect, b = other.rect;
            const bool samePlace = std::abs(a.left() - b.left()) <= 2 && std::abs(a.top() - b.top()) <= 2 && std::abs(a.right() - b.right()) <= 2 &&
                                   std::abs(a.bottom() - b.bottom()) <= 2;
            outlined = samePlace && reads(other);
        }
        if (outlined) continue;
        const QColor ink = ViewChecks::over(mark.colour, background);
        const std::string where = describe(painter);
        if (!seen.insert(where + ink.name().toStdString() + background.name().toStdString()).second) continue;
        faults.push_back({"contrast", where,
                          text(QString("painted mark %1x%2 %3 on %4: %5:1, needs 3:1")
                                   .arg(std::lround(mark.rect.width()))
                                   .arg(std::lround(mark.rect.height()))
                                   .arg(ink.name(), background.name())
                                   .arg(ViewChecks::contrast(ink, background), 0, 'f', 2))});
    }
    return faults;
}

std::vector<ViewChecks::Fault> ViewChecks::paintedOverlaps(QWidget* root, Painting& painting)
{
    using Mark = PaintRecorder::Mark;
    std::vector<Fault> faults;
    if (!shown(root)) return faults;
    const std::vector<Mark>& marks = painting.marks();
    // How much of the text a mark takes: the share of the text's box under a filled shape or
    // text, or, for a straight line, whether it crosses the box at all.
    const auto share = [](const QRectF& glyphs, const Mark& other) {
        if (!other.line.isNull()) {
            const QRectF inside = glyphs.adjusted(1, 1, -1, -1);
            const double length = other.line.length();
            const int steps = std::clamp(static_cast<int>(std::ceil(length)), 1, 4000);
            for (int k = 0; k <= steps; ++k)
                if (inside.contains(other.line.pointAt(static_cast<double>(k) / steps))) return 1.0;
            return 0.0;
        }
        const QRectF both = glyphs.intersected(other.shown);
        return both.isEmpty() ? 0.0 : both.width() * both.height() / (glyphs.width() * glyphs.height());
    };
    std::set<std::string> seen;
    for (size_t i = 0; i < marks.size(); ++i) {
        const Mark& label = marks[i];
        if (label.kind != Mark::Kind::text || label.text.trimmed().isEmpty() || label.colour.alpha() == 0 || !label.painter) continue;
        const QRectF glyphs = label.shown;
        if (glyphs.width() < 2 || glyphs.height() < label.rect.height() / 2) continue;
        const QRectF painterRect(label.painter->mapTo(root, QPoint(0, 0)), label.painter->size());
        // A fill laid afterwards over the text and its whole widget (a veil over a window at
        // work, with its own card on it) leaves the text out of what is read.
        const auto veils = [&](const Mark& other) {
            return other.kind == Mark::Kind::shape && !other.stroked && other.painter != label.painter && other.colour.alpha() > 0 &&
                   other.shown.contains(glyphs) && other.shown.contains(painterRect);
        };
        if (std::any_of(std::next(marks.begin(), static_cast<std::ptrdiff_t>(i) + 1), marks.end(), veils)) continue;
        for (size_t j = 0; j < marks.size(); ++j) {
            const Mark& other = marks[j];
            if (j == i || !other.painter || other.painter == label.painter || other.colour.alpha() < 40) continue;
            if (other.shown.isEmpty() || !other.shown.intersects(glyphs)) continue;
            const bool later = j > i;
            // What a widget's parents paint before it is the surface it sits on.
            if (!later && other.painter->isAncestorOf(label.painter)) continue;
            // Painted before the text, and then covered by an opaque fill under all of the text
            // (the text's own card or row): out of sight.
            if (!later && std::any_of(std::next(marks.begin(), static_cast<std::ptrdiff_t>(j) + 1), std::next(marks.begin(), static_cast<std::ptrdiff_t>(i)),
                                      [&](const Mark& cover) {
                                          return cover.kind == Mark::Kind::shape && !cover.stroked && cover.colour.alpha() == 255 &&
                                                 cover.shown.contains(glyphs);
                                      }))
                continue;
            if (other.kind == Mark::Kind::text) {
                // Either text is read through the other: the share of the smaller one counts.
                const QRectF both = glyphs.intersected(other.shown);
                const double smaller = std::min(glyphs.width() * glyphs.height(), other.shown.width() * other.shown.height());
                if (!later || other.text.trimmed().isEmpty() || smaller <= 0 || both.width() * both.height() / smaller < 0.15) continue;
            } else if (!other.line.isNull()) {
                if (share(glyphs, other) == 0) continue;
            } else if (other.stroked) {
                // An outline or a curve is known only by its bounds, which say nothing of where
                // its stroke runs.
                continue;
            } else if (other.shown.contains(glyphs)) {
                // Under the text it is its background; over it and its whole widget, a veil.
                if (!later || other.shown.contains(painterRect)) continue;
            } else if (share(glyphs, other) < 0.15) {
                continue;
            }
            const std::string where = describe(label.painter);
            const std::string by = describe(other.painter);
            if (!seen.insert(where + label.text.toStdString() + by).second) continue;
            const QString what = other.kind == Mark::Kind::text ? QString("text \"%1\"").arg(oneLine(other.text))
                                 : !other.line.isNull()          ? QString("a line")
                                                                 : QString("a %1x%2 shape").arg(std::lround(other.shown.width())).arg(std::lround(other.shown.height()));
            const QString how = later ? QString("painted text \"%1\" has %2 drawn over it by %3")
                                      : QString("painted text \"%1\" lies partly over %2 that %3 painted");
            faults.push_back({"overlap", where, text(how.arg(oneLine(label.text), what, QString::fromStdString(by)))});
        }
    }
    return faults;
}

std::vector<ViewChecks::Fault> ViewChecks::edges(QWidget* front, QWidget* under)
{
    std::vector<Fault> faults;
    if (!front || !under || !shown(front) || !shown(under)) return faults;
    const QImage picture = front->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage below = under->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (picture.width() < 3 || picture.height() < 3) return faults;
    const QRect inner = picture.rect().adjusted(1, 1, -1, -1);
    const QColor ring = colourAround(picture, inner, 1);
    const QColor ground = colourUnder(below, below.rect(), QColor(255, 0, 255));
    if (!ring.isValid() || !ground.isValid()) return faults;
    const double ratio = contrast(ring, ground);
    if (ratio + 1e-9 < 1.5)
        faults.push_back({"edge", describe(front),
                          text(QString("its border %1 against %2 under it: %3:1, needs 1.5:1")
                                   .arg(ring.name(), ground.name())
                                   .arg(ratio, 0, 'f', 2))});
    return faults;
}

const QPushButton* ViewChecks::returnButton(QWidget* window)
{
    if (!window) return nullptr;
    window = window->window();
    QWidget* focus = focusIn(window);
    // A focused push button takes Return itself when it is a default or an automatic default (as
    // every push button in a dialog is unless told otherwise), whatever the dialog's default.
    if (auto* push = qobject_cast<QPushButton*>(focus); push && (push->autoDefault() || push->isDefault())) return push;
    if (focus && keepsReturn(focus)) return nullptr;
    if (!qobject_cast<QDialog*>(window)) return nullptr;
    for (const QPushButton* button : window->findChildren<QPushButton*>())
        if (button->window() == window && button->isDefault() && button->isVisible()) return button;
    return nullptr;
}

std::vector<ViewChecks::Fault> ViewChecks::returnKey(QWidget* window, const QString& expected)
{
    std::vector<Fault> faults;
    if (!window) return faults;
    const QPushButton* pressed = returnButton(window);
    const QString pressedText = pressed ? shownText(pressed->text()) : QString();
    const QWidget* focus = focusIn(window->window());
    const QString focusNote = focus ? QString(" (the focus is on %1)").arg(QString::fromStdString(describe(focus))) : QString(" (nothing has the focus)");
    if (pressedText != expected)
        faults.push_back({"default", pressed ? describe(pressed) : describe(window->window()),
                          text((pressed ? QString("Return presses \"%1\", not the default \"%2\"").arg(pressedText, expected)
                                        : QString("Return presses no button, not the default \"%1\"").arg(expected)) +
                               focusNote)});
    return faults;
}

std::vector<ViewChecks::Fault> ViewChecks::menus(QWidget* root)
{
    std::vector<Fault> faults;
    std::set<QMenu*> reachable;
    std::vector<std::pair<QWidget*, QMenu*>> openers;
    eachShown(root, [&](QWidget* widget) {
        if (QMenu* menu = buttonMenu(widget)) openers.emplace_back(widget, menu);
        if (auto* bar = qobject_cast<QMenuBar*>(widget))
            for (QAction* action : bar->actions()) collectMenus(action->menu(), reachable);
        for (QAction* action : widget->actions()) collectMenus(action->menu(), reachable);
    });
    if (auto* menu = qobject_cast<QMenu*>(root)) {
        collectMenus(menu, reachable);
        checkMenuItems(menu, menu, faults);
    }
    for (auto& [button, menu] : openers) {
        collectMenus(menu, reachable);
        const QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button);
        if (!node || node->text(QAccessible::Name).trimmed().isEmpty()) faults.push_back(fault("menu", button, "opens a menu but has no accessible name"));
        if (!button->isEnabled()) continue;
        if (!opensThroughAccessibility(button, menu, faults)) faults.push_back(fault("menu", button, "its accessibility press action does not open its menu"));
    }
    // A menu kept under the window that no button, action or menu bar opens is out of reach of
    // the keyboard and of a screen reader. (A hidden button's menu, such as a menu bar's
    // overflow, opens once its button shows.)
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) collectMenus(buttonMenu(button), reachable);
    for (QMenu* menu : root->findChildren<QMenu*>()) {
        if (reachable.contains(menu) || menu == root) continue;
        QWidget* owner = menu->parentWidget();
        if (owner && !shown(owner)) continue;
        faults.push_back({"menu", describe(owner ? owner : root), text(QString("keeps the menu %1 that no control opens").arg(nameOf(menu)))});
    }
    // Controls that read the same to a screen reader cannot be told apart by one.
    std::map<QString, std::vector<QWidget*>> named;
    eachShown(root, [&](QWidget* widget) {
        if (!qobject_cast<QAbstractButton*>(widget)) return;
        if (!widget->isEnabled() || widget->focusPolicy() == Qt::NoFocus) return;
        const QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
        const QString name = node ? node->text(QAccessible::Name).trimmed() : QString();
        if (!name.isEmpty()) named[name].push_back(widget);
    });
    for (const auto& [name, widgets] : named)
        if (widgets.size() > 1)
            faults.push_back({"name", describe(widgets.front()),
                              text(QString("%1 controls are all named \"%2\"").arg(widgets.size()).arg(name))});
    return faults;
}

std::vector<ViewChecks::Fault> ViewChecks::idleScrollBars(QWidget* root)
{
    std::vector<Fault> faults;
    eachShown(root, [&](QWidget* widget) {
        auto* bar = qobject_cast<QScrollBar*>(widget);
        if (!bar || bar->maximum() > bar->minimum()) return;
        // Named by what it would scroll: the scroll area it belongs to.
        const QWidget* owner = bar;
        for (const QWidget* at = bar->parentWidget(); at; at = at->parentWidget())
            if (qobject_cast<const QAbstractScrollArea*>(at)) {
                owner = at;
                break;
            }
        faults.push_back({"scroll", describe(owner),
                          text(QString("shows a %1 scroll bar with nothing to scroll").arg(bar->orientation() == Qt::Horizontal ? "horizontal" : "vertical"))});
    });
    return faults;
}

std::vector<ViewChecks::Fault> ViewChecks::all(QWidget* root)
{
    std::vector<Fault> faults = cutTexts(root);
    std::vector<Fault> more = overlaps(root);
    faults.insert(faults.end(), more.begin(), more.end());
    more = idleScrollBars(root);
    faults.insert(faults.end(), more.begin(), more.end());
    more = contrasts(root);
    faults.insert(faults.end(), more.begin(), more.end());
    more = painted(root);
    faults.insert(faults.end(), more.begin(), more.end());
    more = menus(root);
    faults.insert(faults.end(), more.begin(), more.end());
    return faults;
}

}  // namespace selvy::ui
