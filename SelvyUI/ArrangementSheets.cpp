/*
 * Builds the popover and dialogs that edit one song's arrangement: trimming a section, adding one,
 * setting up a click loop, fading a seam and counting a section's repeats. The editing sheets hold
 * Bindings: each widget writes its value to the Binding first, then a refresh reads it back to set
 * limits, warnings and whether Apply is enabled. Apply parses the bound text again, hands the
 * numbers to a callback and closes the sheet. The click loop sheet also imports lyric charts,
 * reading files on a worker and returning to the window's thread before it touches any widget.
 */
#include "SelvyUI/ArrangementSheets.h"

#include "SelvyUI/ChartFilePanel.h"
#include "SelvyUI/ChoiceButtons.h"
#include "SelvyUI/FieldText.h"
#include "SelvyUI/QtText.h"
#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"
#include "SelvyUI/ToggleSwitch.h"
#include "cards/SectionLabels.h"
#include "charts/ChartImporter.h"
#include "charts/ChartPdf.h"
#include "charts/ChartText.h"
#include "foundation/HandedOver.h"
#include "songbuild/BuildNames.h"
#include "foundation/Counted.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QProgressBar>
#include <QPointer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace selvy::ui {

namespace {

QLabel* caption(const QString& text, Theme::Ink ink = Theme::Ink::secondary)
{
    return Theme::text(text, Theme::TextStyle::caption, ink);
}

/// A wrapping caption whose height fits `width`: a fixed-width sheet sizes itself from it.
QLabel* wrappedCaption(const QString& text, int width)
{
    QLabel* label = caption(text);
    label->setWordWrap(true);
    // A wrapping label has no fixed height of its own, so it is measured at the width it will
    // really get. Callers pass the sheet's width less both side margins, for example 460 - 36 =
    // 424 for a column with 18 on each side.
    label->setMinimumHeight(label->heightForWidth(width));
    return label;
}

QLabel* heading(const QString& text) { return Theme::text(text, Theme::TextStyle::headline, Theme::Ink::primary, false); }

// Works on a copy because palette() cannot be changed in place. WindowText is the role a QLabel
// draws its text with, so the other colours stay as they are.
void setInk(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

/// "Cancel" at the leading end, "Apply" (the default button) at the trailing end.
QPushButton* buttonRow(QVBoxLayout* column, QDialog* sheet, const std::function<void()>& apply, QPushButton* leading = nullptr)
{
    auto* row = new QHBoxLayout;
    // The optional leading button sits before the stretch, which pushes Cancel and Apply to the
    // far end.
    if (leading) row->addWidget(leading);
    row->addStretch(1);
    auto* cancel = new QPushButton("Cancel");
    // Buttons in a QDialog are auto-default, so a focused Cancel would take Return. With this off,
    // Return goes to Apply, the default button.
    cancel->setAutoDefault(false);
    auto* applyButton = new QPushButton("Apply");
    applyButton->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(applyButton);
    column->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    // The sheet is the connection's context, so the handler is dropped with it. Clicking Apply
    // does not close the sheet here; the handler passed in has to call accept() itself, which lets
    // it refuse bad input.
    QObject::connect(applyButton, &QPushButton::clicked, sheet, apply);
    return applyButton;
}

/// A round badge with a short label, in the palette colour.
class SectionBadge : public QWidget {
public:
    SectionBadge(QString label, QColor color, QWidget* parent = nullptr) : QWidget(parent), m_label(std::move(label)), m_color(std::move(color))
    {
        // The click loop's symbol is drawn at 27 too, so the names in both kinds of row start at
        // the same place.
        setFixedSize(27, 27);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(QRectF(rect()));
        QFont font = Theme::font(Theme::TextStyle::caption2);
        font.setBold(true);
        p.setFont(font);
        // White on the darker section colours, black on the lighter ones: whichever reads.
        p.setPen(Theme::contrast(Qt::white, m_color) >= Theme::contrast(Qt::black, m_color) ? Qt::white : Qt::black);
        p.drawText(rect(), Qt::AlignCenter, m_label);
    }

private:
    QString m_label;
    QColor m_color;
};

}  // namespace

// ---- TrimPopover ----

TrimPopover::TrimPopover(std::optional<songcard::MapSection> section, Binding<int64_t> head, Binding<int64_t> tail, QColor accent,
                         std::function<void()> onCancel, std::function<void()> onApply, QWidget* parent)
    : QFrame(parent), m_fullBars(section ? section->barCount : 0), m_headValue(std::move(head)), m_tailValue(std::move(tail))
{
    // With no section given, the bar count is 0 and the name is empty. The two Bindings hold the
    // trim itself; the spin boxes only show it and pass edits on.
    setObjectName("trimPopover");
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(300);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(heading("Trim " + qs(songbuild::plainLocatorName(section ? section->name : ""))));
    // The width is the popover's fixed 300 less its 16 margins on both sides, so 268.
    column->addWidget(wrappedCaption(qs(selvy::Text::counted(m_fullBars, "bar")) + ". Trimming is reversible: set both back to zero to restore it.", 300 - 32));
    // The two steppers in one column, one width: their numbers line up however the labels
    // before them differ.
    auto* steppers = new QGridLayout;
    steppers->setColumnStretch(2, 1);
    // Makes one labelled row of the grid and returns its spin box. The widgets have no parent yet;
    // they get one when the grid joins the column below.
    const auto stepper = [&](int row, const QString& label, const QString& accessible) {
        auto* text = new QLabel(label);
        auto* spin = new QSpinBox;
        spin->setAccessibleName(accessible);
        text->setBuddy(spin);
        steppers->addWidget(text, row, 0);
        steppers->addWidget(spin, row, 1);
        return spin;
    };
    m_head = stepper(0, "From the start: ", "Bars cut from the start");
    m_tail = stepper(1, "From the end: ", "Bars cut from the end");
    column->addLayout(steppers);
    // As wide as the longest count either may show, so neither changes width as it counts.
    QSpinBox widest;
    widest.setFont(m_head->font());
    // At least 1, so a section of 0 bars still gives a box wide enough for a digit. A section of
    // 16 bars is measured as "16 bars", and the singular suffix used for a count of 1 is shorter.
    widest.setRange(0, static_cast<int>(std::max<int64_t>(m_fullBars, 1)));
    widest.setSuffix(" bars");
    for (QSpinBox* spin : {m_head, m_tail}) spin->setFixedWidth(widest.sizeHint().width());
    m_plays = Theme::text("", Theme::TextStyle::caption, Theme::readable(accent, palette()), false);
    QFont plays = m_plays->font();
    plays.setWeight(QFont::Medium);
    m_plays->setFont(plays);
    column->addWidget(m_plays);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton("Cancel");
    auto* apply = new QPushButton("Apply");
    apply->setDefault(true);
    // Kept so that keyPressEvent can click it.
    m_apply = apply;
    row->addWidget(cancel);
    row->addWidget(apply);
    column->addLayout(row);
    // The callbacks may be empty, and calling an empty std::function throws, hence the test in
    // each handler.
    connect(cancel, &QPushButton::clicked, this, [onCancel] { if (onCancel) onCancel(); });
    connect(apply, &QPushButton::clicked, this, [onApply] { if (onApply) onApply(); });
    refresh();
    connect(m_head, &QSpinBox::valueChanged, this, [this](int value) {
        // The Binding must be written before refresh(), which reads it back into the spin box; the
        // other way round would put the old number back.
        m_headValue.set(value);
        refresh();
    });
    connect(m_tail, &QSpinBox::valueChanged, this, [this](int value) {
        m_tailValue.set(value);
        refresh();
    });
}

QString TrimPopover::playsText() const { return m_plays->text(); }

// A QFrame does not act on a default button the way a QDialog does, so Return is turned into a
// click on Apply here. The event is accepted even if Apply is disabled, which keeps it from
// travelling on to the parent.
void TrimPopover::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        if (m_apply->isEnabled()) m_apply->click();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

// Brings both spin boxes and the "Plays" line in step with the Bindings. Each box's limit depends
// on the other's value, so a change to one has to recompute both.
void TrimPopover::refresh()
{
    const int64_t head = m_headValue.get();
    const int64_t tail = m_tailValue.get();
    // Changing a range can clamp the value and emit valueChanged, which would write to the Binding
    // and call refresh() again from inside itself.
    const QSignalBlocker blockHead(m_head), blockTail(m_tail);
    // Ranges come before values, because setValue clamps to whatever range is in force at that
    // moment.
    m_head->setRange(0, static_cast<int>(TrimShape::headMaximum(m_fullBars, tail)));
    m_tail->setRange(0, static_cast<int>(TrimShape::tailMaximum(m_fullBars, head)));
    m_head->setValue(static_cast<int>(head));
    m_tail->setValue(static_cast<int>(tail));
    // The unit follows the count, as every other bar count of the sheet reads: "1 bar", "2 bars".
    m_head->setSuffix(head == 1 ? " bar" : " bars");
    m_tail->setSuffix(tail == 1 ? " bar" : " bars");
    m_plays->setText("Plays " + qs(selvy::Text::counted(TrimShape::playsBars(m_fullBars, head, tail), "bar")));
}

// ---- AddSongSectionSheet ----

AddSongSectionSheet::AddSongSectionSheet(std::vector<songcard::MapSection> map, std::set<int64_t> unused, QColor accent,
                                         std::optional<QColor> liveTint, std::function<void(int64_t)> onPick,
                                         std::function<void()> onReset, std::function<QColor(int64_t)> colorOf, QWidget* parent)
    : QDialog(parent), m_map(std::move(map)), m_unused(std::move(unused)), m_accent(std::move(accent)), m_liveTint(std::move(liveTint)),
      m_onPick(std::move(onPick)), m_onReset(std::move(onReset)), m_colorOf(std::move(colorOf))
{
    setObjectName("addSongSection");
    setWindowTitle("Add Song Section");
    setFixedSize(430, 540);
    // The callbacks and map are already stored by the initialisers, which build() relies on. The
    // click loop row is absent until addingClickLoop supplies its action.
    build();
}

// The click loop row is made only while building, so supplying its action later means tearing the
// contents down and building them again.
void AddSongSectionSheet::addingClickLoop(std::function<void()> action)
{
    m_onAddClickLoop = std::move(action);
    // A widget refuses a second layout while it still has one, so the old layout goes before
    // build() makes its own. Deleting a layout leaves its widgets alive; the loop below removes
    // those.
    delete layout();
    // Direct children only: deleting each one takes its descendants along, and a recursive list
    // would still hold pointers to those already deleted.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
    build();
}

// Lays out a fixed header, a scrolling list of rows and a fixed reset button. It expects a sheet
// with no layout and no child widgets, as after construction or the clearing in addingClickLoop.
void AddSongSectionSheet::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 12, 14, 12);
    auto* close = new QToolButton;
    close->setAutoRaise(true);
    close->setIcon(Symbols::icon("xmark", Theme::secondary(palette()), 14));
    close->setFixedSize(27, 27);
    close->setAccessibleName("Close");
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    header->addStretch(1);
    header->addWidget(heading("Add Song Section"));
    header->addStretch(1);
    // Balances the close button's 27 on the other side, so the title stays centred.
    header->addSpacing(27);
    column->addLayout(header);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    Theme::makeDivider(line);
    column->addWidget(line);

    auto* scroll = new QScrollArea;
    // Lets the list follow the width of the scroll area instead of keeping its own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // Makes one row as a flat button with its own layout inside: badge, main text, bar count and
    // an optional tag. The button is returned so that the caller can connect it.
    const auto rowButton = [&](QWidget* badgeWidget, QWidget* middle, const QString& trailing, QLabel* tag, const QString& accessible) {
        auto* button = new QPushButton;
        button->setFlat(true);
        button->setAccessibleName(accessible);
        button->setCursor(Qt::PointingHandCursor);
        auto* layout = new QHBoxLayout(button);
        layout->setContentsMargins(16, 9, 16, 9);
        layout->setSpacing(12);
        layout->addWidget(badgeWidget);
        layout->addWidget(middle, 1);
        layout->addSpacing(8);
        auto* bars = Theme::text(trailing, Theme::TextStyle::caption2, Theme::Ink::tertiary, false);
        layout->addWidget(bars);
        if (tag) layout->addWidget(tag);
        // A QPushButton works out its size from its own text and icon, not from a layout placed in
        // it, so the height has to be given or the contents would be squeezed.
        button->setMinimumHeight(45);
        // Lets presses and hovering over the labels reach the button underneath. It must come
        // after the widgets are added to the layout, since that is what makes them children of the
        // button; the search also goes into nested ones, such as the click loop's two lines of
        // text.
        for (QWidget* child : button->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
        rows->addWidget(button);
        return button;
    };
    // A section is known by its position in the map. The same index is looked up in m_unused and
    // handed to m_onPick, so the third row asks for 2 and picks 2, even where two sections share a
    // name.
    for (size_t i = 0; i < m_map.size(); ++i) {
        const songcard::MapSection& section = m_map[i];
        // Plain grey stands in when no colour lookup was given.
        const QColor colour = m_colorOf ? m_colorOf(section.color) : QColor(128, 128, 128);
        auto* badgeWidget = new SectionBadge(qs(cards::sectionShortLabel(section.name)), colour);
        auto* name = Theme::text(qs(songbuild::plainLocatorName(section.name)), Theme::TextStyle::body, Theme::Ink::primary, false);
        QLabel* tag = nullptr;
        if (m_unused.count(static_cast<int64_t>(i))) {
            // A live tint changes both the colour and the word: "skipped" in that tint, or
            // "dropped" in orange when there is none.
            const QColor tagInk = Theme::readable(m_liveTint ? *m_liveTint : Theme::orange(), palette());
            tag = Theme::text(m_liveTint ? "skipped" : "dropped", Theme::TextStyle::caption2, tagInk, false);
            tag->setObjectName("unusedTag");
            tag->setStyleSheet(QString("color: %1;").arg(tagInk.name()));
        }
        QPushButton* button = rowButton(badgeWidget, name, qs(selvy::Text::counted(section.barCount, "bar")), tag,
                                        "Add " + qs(songbuild::plainLocatorName(section.name)));
        // Copied into the handler by value, because the loop variable is gone by the time a row is
        // clicked.
        const auto index = static_cast<int64_t>(i);
        connect(button, &QPushButton::clicked, this, [this, index] {
            // The callback runs before the sheet closes, so whatever reacts to the dialog
            // finishing finds the pick already made.
            if (m_onPick) m_onPick(index);
            accept();
        });
        auto* divider = new QWidget;
        divider->setFixedHeight(1);
        // HexArgb keeps the divider colour's transparency, which the plain name() would lose.
        divider->setStyleSheet(QString("background: %1;").arg(Theme::divider(palette()).name(QColor::HexArgb)));
        auto* dividerRow = new QHBoxLayout;
        // Starts the line under the section's name: 16 of row margin, 27 of badge and 12 of
        // spacing make 55.
        dividerRow->setContentsMargins(55, 0, 0, 0);
        dividerRow->addWidget(divider);
        rows->addLayout(dividerRow);
    }
    if (m_onAddClickLoop) {
        auto* notPart = Theme::text("NOT PART OF THE SONG", Theme::TextStyle::caption2, Theme::Ink::tertiary, false);
        QFont font = notPart->font();
        font.setWeight(QFont::DemiBold);
        notPart->setFont(font);
        notPart->setContentsMargins(16, 14, 16, 4);
        rows->addWidget(notPart);
        auto* badgeWidget = new QLabel;
        badgeWidget->setPixmap(Symbols::pixmap("repeat.circle.fill", Theme::secondary(palette()), 27));
        auto* texts = new QWidget;
        auto* textColumn = new QVBoxLayout(texts);
        textColumn->setContentsMargins(0, 0, 0, 0);
        textColumn->setSpacing(1);
        textColumn->addWidget(Theme::text("Click loop", Theme::TextStyle::body, Theme::Ink::primary, false));
        textColumn->addWidget(Theme::text("A bar of click with no tracks under it, at the tempo of the bar before it or one you set. "
                                          "With AbleSet on it holds on +LOOP until you move on.",
                                          Theme::TextStyle::caption2, Theme::Ink::secondary));
        QPushButton* button = rowButton(badgeWidget, texts, "1 bar", nullptr, "Add a click loop");
        // Raises the 45 that rowButton set, since this row holds a title and a wrapped explanation
        // below it.
        button->setMinimumHeight(70);
        connect(button, &QPushButton::clicked, this, [this] {
            // Needs no test for an empty function: the row exists only when the action was set.
            m_onAddClickLoop();
            accept();
        });
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    auto* bottom = new QFrame;
    bottom->setFrameShape(QFrame::HLine);
    Theme::makeDivider(bottom);
    column->addWidget(bottom);
    auto* reset = new QPushButton("Reset to Default Song Map");
    reset->setFlat(true);
    QPalette resetPalette = reset->palette();
    // The accent is passed through Theme::readable against the button's own palette rather than
    // used as it comes.
    resetPalette.setColor(QPalette::ButtonText, Theme::readable(m_accent, resetPalette));
    reset->setPalette(resetPalette);
    reset->setMinimumHeight(44);
    connect(reset, &QPushButton::clicked, this, [this] {
        if (m_onReset) m_onReset();
        accept();
    });
    column->addWidget(reset);
}

// ---- ClickLoopSheet ----

ClickLoopSheet::ClickLoopSheet(Binding<std::string> name, Binding<std::string> bpm, Binding<std::string> meter, Binding<bool> countIn,
                               Binding<int64_t> countInBars, std::optional<Binding<std::string>> key, QString title,
                               std::function<void()> onRemove, Apply onApply, QWidget* parent)
    : QDialog(parent), m_bpm(std::move(bpm)), m_meter(std::move(meter)), m_countIn(std::move(countIn)),
      m_countInBars(std::move(countInBars)), m_key(std::move(key)), m_onApply(std::move(onApply))
{
    // The Bindings are kept as members because their handlers and apply() outlive the constructor.
    // The name is the exception: its field is filled once here and its setter is copied into the
    // handler.
    setObjectName("clickLoopSheet");
    setWindowTitle(title);
    setFixedWidth(460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);
    column->addWidget(heading(title));
    column->addWidget(wrappedCaption("A bar of click with no tracks under it. With AbleSet on it holds until you move on. Leave the tempo "
                                     "blank and the meter on Same to carry on from the bar before it, or set the next song's and the band "
                                     "can lock in first.",
                                     460 - 36));

    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    auto* nameLabel = caption("Name");
    nameLabel->setWordWrap(false);
    auto* nameField = new QLineEdit(qs(name.get()));
    nameField->setPlaceholderText("LOOP");
    nameField->setAccessibleName("Name");
    nameLabel->setBuddy(nameField);
    // Captures a copy of the setter, since the name parameter itself ends with the constructor.
    onFieldText(nameField, this, [set = name.set](const QString& text) { set(text.toStdString()); });
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(nameField, 1);
    // The key picker is made only for a caller that passed a key Binding. Later code tests m_keys
    // or m_key before using either.
    if (m_key) {
        auto* keyLabel = caption("Key");
        keyLabel->setWordWrap(false);
        m_keys = new QComboBox;
        m_keys->setAccessibleName("Key");
        m_keys->setFixedWidth(90);
        m_keys->setToolTip("Shows on AbleSet with the loop's name, the way a song's key does");
        m_keys->addItem("None", QString());
        // The separator takes up an index as well, so entries are found by their item data and not
        // by their position in ArrangementInput::keys().
        m_keys->insertSeparator(1);
        for (const std::string& k : ArrangementInput::keys()) m_keys->addItem(qs(k), qs(k));
        // "None" carries an empty string as its data, so choosing it clears the key.
        connect(m_keys, &QComboBox::currentIndexChanged, this, [this] { m_key->set(m_keys->currentData().toString().toStdString()); });
        keyLabel->setBuddy(m_keys);
        nameRow->addWidget(keyLabel);
        nameRow->addWidget(m_keys);
    }
    column->addLayout(nameRow);

    auto* tempoRow = new QHBoxLayout;
    tempoRow->setSpacing(6);
    auto* tempoLabel = caption("Tempo");
    tempoLabel->setWordWrap(false);
    m_tempoField = new QLineEdit;
    auto* tempoField = m_tempoField;
    tempoField->setPlaceholderText("same");
    tempoField->setFixedWidth(70);
    tempoField->setAccessibleName("Tempo");
    tempoLabel->setBuddy(tempoField);
    onFieldText(tempoField, this, [this](const QString& text) {
        // Stored even when it is not a valid tempo, so the text survives while it is being typed;
        // refresh() then turns Apply off until it is valid.
        m_bpm.set(text.toStdString());
        refresh();
    });
    tempoRow->addWidget(tempoLabel);
    tempoRow->addWidget(tempoField);
    auto* bpmLabel = caption("BPM");
    bpmLabel->setWordWrap(false);
    tempoRow->addWidget(bpmLabel);
    tempoRow->addSpacing(14);
    m_meters = new QComboBox;
    auto* meters = m_meters;
    meters->setAccessibleName("Time signature");
    meters->setFixedWidth(150);
    // The empty data stands for carrying on with the meter before the loop. It is stored in the
    // Binding as an empty string.
    meters->addItem("Same as before", QString());
    for (const std::string& m : ArrangementInput::meters()) meters->addItem(qs(m), qs(m));
    connect(meters, &QComboBox::currentIndexChanged, this, [this, meters] { m_meter.set(meters->currentData().toString().toStdString()); });
    tempoRow->addWidget(meters);
    tempoRow->addStretch(1);
    column->addLayout(tempoRow);

    auto* countRow = new QHBoxLayout;
    countRow->setSpacing(10);
    auto* countLabel = caption("Count-in");
    countLabel->setWordWrap(false);
    countRow->addWidget(countLabel);
    auto* segments = new QWidget;
    segments->setFixedWidth(200);
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    m_countInChoice = new QButtonGroup(this);
    // The count-in is held as a switch and a number of bars; this folds the pair into one segment
    // index.
    const int choice = ArrangementInput::countInChoice(m_countIn.get(), m_countInBars.get());
    int v = 0;
    for (const char* text : {"None", "1 bar", "2 bars"}) {
        auto* segment = new QPushButton(text);
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        segment->setAccessibleName(QString("Count-in: ") + text);
        segment->setChecked(v == choice);
        // Ids follow the order of the segments: 0 is "None", 1 is "1 bar", 2 is "2 bars". The id
        // grows only after the comparison above, so a choice of 1 checks "1 bar".
        m_countInChoice->addButton(segment, v++);
        segmentRow->addWidget(segment);
    }
    // Named so that begin() and end() belong to the same list; two calls to buttons() would give
    // iterators into two separate copies.
    const QList<QAbstractButton*> countInSegments = m_countInChoice->buttons();
    Theme::makeSegments({countInSegments.begin(), countInSegments.end()});
    // A click, a key or a screen reader's Toggle: each picks the count-in.
    onGroupChosen(m_countInChoice, this, [this](int id) {
        // setCountInChoice changes its arguments, so it works on local copies that are then
        // written back to both Bindings.
        bool on = m_countIn.get();
        int64_t bars = m_countInBars.get();
        ArrangementInput::setCountInChoice(id, on, bars);
        m_countIn.set(on);
        m_countInBars.set(bars);
    });
    countRow->addWidget(segments);
    countRow->addStretch(1);
    column->addLayout(countRow);
    column->addWidget(wrappedCaption("Before the loop, not looped, counted out loud by the guide, leading into it.", 460 - 36));

    m_warning = Theme::text(QString("%1 to %2 BPM, or blank").arg(20).arg(999), Theme::TextStyle::caption, Theme::orange(), false);
    column->addWidget(m_warning);
    QPushButton* remove = nullptr;
    // Remove appears only when the caller can act on it.
    if (onRemove) {
        remove = new QPushButton("Remove");
        remove->setAutoDefault(false);
        connect(remove, &QPushButton::clicked, this, [this, onRemove] {
            onRemove();
            accept();
        });
    }
    // refresh() uses both the warning and this button, so they have to exist before it is first
    // called below.
    m_apply = buttonRow(column, this, [this] { apply(); }, remove);
    refreshFields();
    refresh();
}

void ClickLoopSheet::refreshFields()
{
    // Shown from the presenter's values, which a chart's song info may have changed.
    showFieldText(m_tempoField, qs(m_bpm.get()));
    {
        // Showing a value must not count as choosing it: without the block, the handler would
        // write the picker's data back to the Binding.
        const QSignalBlocker blockMeters(m_meters);
        // findData gives -1 for a value that is not listed, and max turns that into 0, the "Same
        // as before" entry.
        m_meters->setCurrentIndex(std::max(0, m_meters->findData(qs(m_meter.get()))));
    }
    if (m_keys) {
        const QSignalBlocker blockKeys(m_keys);
        m_keys->setCurrentIndex(std::max(0, m_keys->findData(qs(m_key->get()))));
    }
}

// The warning and the Apply button follow the same test, so Apply is off exactly while the warning
// shows. Showing or hiding the warning changes the height the sheet needs, hence adjustSize().
void ClickLoopSheet::refresh()
{
    const bool valid = ArrangementInput::tempoIsValid(m_bpm.get());
    m_warning->setVisible(!valid);
    m_apply->setEnabled(valid);
    adjustSize();
}

// Parses the Bindings again instead of relying on the button's state, and leaves the sheet open
// when the tempo does not parse. The meter is handed on as an optional, so an unparsed one reaches
// the callback as no meter.
void ClickLoopSheet::apply()
{
    const std::optional<double> tempo = ArrangementInput::tempo(m_bpm.get());
    if (!tempo) return;
    const std::optional<TimeSignature> meter = TimeSignature::parse(m_meter.get());
    if (m_onApply) m_onApply(*tempo, meter, m_countIn.get(), m_countInBars.get());
    accept();
}

// Empty as long as setLyrics has not built the error label.
QString ClickLoopSheet::chartError() const { return m_chartError ? m_chartError->text() : QString(); }

// Adds the Lyrics section to a sheet that is already built. Call it once: each call inserts
// another section. Until then m_lyrics is unset, and refreshLyrics() and the lyrics handlers that
// test it do nothing.
void ClickLoopSheet::setLyrics(LoopLyricsOptions options)
{
    // Each reader or picker the caller left out gets a default here, so the code further down can
    // call them without testing.
    if (!options.readChart) options.readChart = [](const std::filesystem::path& file) { return ChartImporter::read(file); };
    if (!options.readPDF) options.readPDF = [](const std::filesystem::path& file) { return charts::parsePDF(file); };
    if (!options.chooseFile) options.chooseFile = [this] { return ChartFilePanel::pickFile(this); };
    if (!options.arrangements) options.arrangements = [](const std::string&) { return LoopLyricsSource::NamedSections{}; };
    m_lyrics = std::move(options);

    m_lyricsSection = new QWidget;
    auto* column = new QVBoxLayout(m_lyricsSection);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* label = caption("Lyrics");
    label->setWordWrap(false);
    row->addWidget(label);
    m_lyricsSource = new QComboBox;
    m_lyricsSource->setAccessibleName("Lyrics");
    label->setBuddy(m_lyricsSource);
    row->addWidget(m_lyricsSource, 1);
    // activated comes only from the user's choice, not from refreshLyrics() filling the list. It
    // also fires when the current entry is picked again, so a chart can be imported twice in a
    // row.
    connect(m_lyricsSource, &QComboBox::activated, this, [this](int index) {
        chooseLyricsSource(m_lyricsSource->itemData(index).toString().toStdString());
    });
    m_reading = new QWidget;
    auto* readingRow = new QHBoxLayout(m_reading);
    readingRow->setContentsMargins(0, 0, 0, 0);
    readingRow->setSpacing(6);
    auto* spinner = new QProgressBar;
    // A range of 0 to 0 makes the bar a busy indicator with no percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(40, 10);
    spinner->setAccessibleName("Reading the chart");
    readingRow->addWidget(spinner);
    auto* readingText = caption("Reading the chart\u2026");
    readingText->setWordWrap(false);
    readingRow->addWidget(readingText);
    row->addWidget(m_reading);
    m_editChart = new QPushButton("Edit Chart\u2026");
    m_editChart->setAutoDefault(false);
    m_editChart->setAccessibleName("Edit Chart");
    connect(m_editChart, &QPushButton::clicked, this, &ClickLoopSheet::editChart);
    row->addWidget(m_editChart);
    m_lyricsArrangement = new QComboBox;
    m_lyricsArrangement->setAccessibleName("Arrangement");
    m_lyricsArrangement->setFixedWidth(150);
    m_lyricsArrangement->setToolTip("The order the song's sections, and so its lyrics, go in");
    connect(m_lyricsArrangement, &QComboBox::activated, this, [this](int index) {
        // Read afresh on each choice, since the lyrics may have been replaced since the list was
        // filled. Without lyrics there is nothing to arrange.
        const std::optional<liveset::LoopLyrics> current = m_lyrics->lyrics.get();
        if (!current) return;
        m_lyrics->lyrics.set(LoopLyricsSource::chooseArrangement(current, m_lyricsArrangement->itemData(index).toString().toStdString(),
                                                                 m_lyrics->arrangements(current->song)));
        refreshLyrics();
    });
    row->addWidget(m_lyricsArrangement);
    column->addLayout(row);
    m_chartError = Theme::text("", Theme::TextStyle::caption, Theme::red());
    // Error text may hold angle brackets or a file name that looks like markup; plain text shows
    // it as written.
    m_chartError->setTextFormat(Qt::PlainText);
    column->addWidget(m_chartError);
    column->addWidget(wrappedCaption("The whole song's lyrics on the loop, or a chart's, one clip a lyrics track, a line each, so AbleSet "
                                     "shows them while it loops.",
                                     460 - 36));
    auto* sheetColumn = qobject_cast<QVBoxLayout*>(layout());
    // The constructor has already filled the column, so the new section is placed by looking up
    // where the warning sits and going in just above it.
    sheetColumn->insertWidget(sheetColumn->indexOf(m_warning), m_lyricsSection);
    refreshLyrics();
}

// Rebuilds the lyrics controls from the bound value and m_readingChart. Run it after changing
// either, because neither updates the widgets by itself.
void ClickLoopSheet::refreshLyrics()
{
    if (!m_lyrics) return;
    const std::optional<liveset::LoopLyrics> current = m_lyrics->lyrics.get();
    // clear() and the first addItem change the current index, so signals stay off until the list
    // is complete.
    const QSignalBlocker block(m_lyricsSource);
    m_lyricsSource->clear();
    m_lyricsSource->addItem("None", QString());
    // A chart is not among the songs, so it gets its own entry for as long as it is the current
    // source; otherwise the selection below would have nothing to find.
    if (current && current->chart) m_lyricsSource->addItem("Chart: " + qs(current->title), qs(LoopLyricsSource::chartTag()));
    m_lyricsSource->addItem("Import a Chart\u2026", qs(LoopLyricsSource::importTag()));
    m_lyricsSource->insertSeparator(m_lyricsSource->count());
    for (const LoopLyricsSource::Song& song : m_lyrics->songs) m_lyricsSource->addItem(qs(song.title), qs(song.path));
    // The selection always comes from the bound lyrics. If the user picks "Import a Chart" and
    // then cancels the file dialog, this puts the picker back on the earlier source.
    m_lyricsSource->setCurrentIndex(std::max(0, m_lyricsSource->findData(qs(LoopLyricsSource::tag(current)))));
    m_reading->setVisible(m_readingChart);
    // At most one of three things shows beside the picker: the busy bar while reading, Edit Chart
    // for a chart, or the arrangement list for a song's lyrics.
    m_editChart->setVisible(!m_readingChart && current && current->chart);
    const bool songLyrics = !m_readingChart && current && !current->chart;
    m_lyricsArrangement->setVisible(songLyrics);
    if (songLyrics) {
        const QSignalBlocker blockArrangement(m_lyricsArrangement);
        m_lyricsArrangement->clear();
        m_lyricsArrangement->addItem("As built", QString());
        // Only the names are listed; the sections are fetched again when one is chosen.
        for (const auto& [name, sections] : m_lyrics->arrangements(current->song)) m_lyricsArrangement->addItem(qs(name), qs(name));
        m_lyricsArrangement->setCurrentIndex(std::max(0, m_lyricsArrangement->findData(qs(current->arrangement))));
    }
    // The label takes no room while there is no error.
    m_chartError->setVisible(!m_chartError->text().isEmpty());
    adjustSize();
}

void ClickLoopSheet::chooseLyricsSource(const std::string& tag)
{
    if (!m_lyrics) return;
    const LoopLyricsSource::Choice choice = LoopLyricsSource::choose(tag, m_lyrics->songs);
    // Importing leaves the bound lyrics alone until a review is applied, while a replacement is
    // stored at once. Any other kind changes nothing, and the refresh below resets the picker.
    if (choice.kind == LoopLyricsSource::Choice::Kind::import) importChart();
    else if (choice.kind == LoopLyricsSource::Choice::Kind::replace) m_lyrics->lyrics.set(choice.lyrics);
    refreshLyrics();
}

// Runs a reading in two halves. read() works on the background runner and must not touch the
// sheet; it returns a function holding its result, and that function runs on the window's thread,
// where widgets may be changed.
void ClickLoopSheet::readOnWorker(std::function<std::function<void(ClickLoopSheet&)>()> read)
{
    // Nothing cancels a reading, so its result looks for the sheet first: a sheet closed
    // meanwhile is gone and the result is dropped.
    m_readingChart = true;
    refreshLyrics();
    QPointer<ClickLoopSheet> self(this);
    auto task = [self, read = std::move(read)] {
        std::function<void(ClickLoopSheet&)> arrived = read();
        // Queued to the application object, not to the sheet, because the sheet may already be
        // destroyed while the application is still there to receive the call. The sheet pointer is
        // then tested on the window's thread, where the sheet is also deleted.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            selvy::HandedOver([self, arrived = std::move(arrived)] {
                if (!self) return;
                // Cleared before the result is delivered, so that any refresh it triggers shows
                // the finished state and not the busy bar.
                self->m_readingChart = false;
                arrived(*self);
                self->refreshLyrics();
            }),
            Qt::QueuedConnection);
    };
    m_lyrics->background(std::move(task));
}

void ClickLoopSheet::importChart()
{
    const std::optional<std::filesystem::path> file = m_lyrics->chooseFile();
    // A cancelled file dialog leaves everything as it was, including an earlier error message.
    if (!file) return;
    m_chartError->clear();
    // Text charts too are read on a worker: the window's thread never waits on a disk.
    readOnWorker([read = m_lyrics->readChart, file = *file]() -> std::function<void(ClickLoopSheet&)> {
        // This part runs off the window's thread, so it uses only its own copies of the reader and
        // the path.
        ChartImporter::ReadResult result = read(file);
        return [result = std::move(result)](ClickLoopSheet& sheet) {
            // No chart means a failed read: the message goes into the label, and the refresh that
            // follows in readOnWorker makes it visible. A chart opens the review with nothing
            // being edited, which marks it as a new import.
            if (!result.chart) sheet.m_chartError->setText(qs(result.error.value_or("")));
            else sheet.present({*result.chart, result.pdf, std::nullopt});
        };
    });
}

// Opens the stored chart for review again. A chart that came from a PDF goes through the worker
// first; one from a text file, or with no source recorded, opens at once.
void ClickLoopSheet::editChart()
{
    if (!m_lyrics || m_readingChart) return;
    const std::optional<liveset::LoopLyrics> current = m_lyrics->lyrics.get();
    if (!current || !current->chart) return;
    m_chartError->clear();
    std::optional<std::filesystem::path> source;
    // A recorded but empty path counts as no source.
    if (current->chartSource && !current->chartSource->empty()) source = std::filesystem::path(*current->chartSource);
    if (!source || !ChartImporter::isPDF(*source)) {
        // The stored text is the reviewed chart; a text file it came from may since differ.
        present({charts::parse(*current->chart), std::nullopt, *current});
        refreshLyrics();
        return;
    }
    // The PDF gives the review its page view and what the chart says of itself; the text to
    // edit stays the stored one. A PDF gone or no longer readable falls back to that text.
    readOnWorker([read = m_lyrics->readPDF, pdf = *source, editing = *current]() -> std::function<void(ClickLoopSheet&)> {
        // The overload taking an error_code reports a missing or unreachable file as false instead
        // of throwing on the worker.
        std::error_code error;
        const bool there = std::filesystem::is_regular_file(pdf, error);
        std::optional<charts::ParsedChart> chart = there ? read(pdf) : std::nullopt;
        return [chart = std::move(chart), there, pdf, editing](ClickLoopSheet& sheet) {
            // Three outcomes: a readable PDF gives its chart and its pages; one that is there but
            // cannot be read gives the stored text beside the pages; a missing one gives the
            // stored text alone. In each case the lyrics being edited go along.
            sheet.present({chart ? *chart : charts::parse(editing.chart.value_or("")),
                           there ? std::optional<std::filesystem::path>(pdf) : std::nullopt, editing});
        };
    });
}

void ClickLoopSheet::present(ChartJob job)
{
    // Must come before the new job is stored. Rejecting the old review runs its finished handler,
    // which still sees it as the current one and clears m_chartJob, so a job stored earlier would
    // be lost.
    if (m_chartReview) m_chartReview->reject();
    m_chartJob = std::move(job);
    ChartLyricsSheetDialog::Input input;
    input.chart = m_chartJob->chart;
    input.sourceURL = m_chartJob->url;
    input.editing = m_chartJob->editing;
    input.laneSources = m_lyrics->laneSources;
    input.songInfoHasKey = m_key.has_value();
    // The review reports the chart's tempo, meter and key through this, apart from the lyrics,
    // which arrive through onApply.
    input.onSongInfo = [this](std::optional<double> bpm, std::optional<std::string> timeSig, std::optional<std::string> key) {
        applySongInfo(bpm, std::move(timeSig), std::move(key));
    };
    input.onApply = [this](const liveset::LoopLyrics& lyrics) {
        m_lyrics->lyrics.set(lyrics);
        refreshLyrics();
    };
    auto* review = new ChartLyricsSheetDialog(std::move(input), m_lyrics->background, m_lyrics->defaults, this);
    // The dialog is a child of the sheet but deletes itself on closing, so finished reviews do not
    // pile up for as long as the sheet is open.
    review->setAttribute(Qt::WA_DeleteOnClose);
    m_chartReview = review;
    // A review replaced by a newer one ends without taking the newer one's job with it.
    connect(review, &QDialog::finished, this, [this, review] {
        if (m_chartReview == review) m_chartJob.reset();
    });
    review->setWindowModality(Qt::WindowModal);
    // open() returns at once, unlike exec(); the outcome arrives through the callbacks set above.
    review->open();
}

// Takes over what a chart says of its tempo, meter and key. LoopLyricsSource edits local copies,
// which are then written back, and a null key pointer tells it that this sheet has no key to fill.
void ClickLoopSheet::applySongInfo(std::optional<double> bpm, std::optional<std::string> timeSig, std::optional<std::string> key)
{
    std::string bpmText = m_bpm.get();
    std::string meter = m_meter.get();
    std::string keyText = m_key ? m_key->get() : std::string();
    LoopLyricsSource::applySongInfo(bpm, std::move(timeSig), std::move(key), bpmText, meter, m_key ? &keyText : nullptr);
    m_bpm.set(bpmText);
    m_meter.set(meter);
    if (m_key) m_key->set(keyText);
    // The Bindings changed without the user typing, so the fields have to be shown again; the
    // tempo is then checked anew because Apply depends on it.
    refreshFields();
    refresh();
}

// ---- SeamCrossfadeSheet ----

SeamCrossfadeSheet::SeamCrossfadeSheet(Binding<bool> on, Binding<std::string> before, Binding<std::string> after,
                                       std::function<void(bool, double, double)> onApply, bool clickLoop, bool skip, QWidget* parent)
    : QDialog(parent), m_on(std::move(on)), m_before(std::move(before)), m_after(std::move(after)), m_onApply(std::move(onApply))
{
    setObjectName("seamSheet");
    setFixedWidth(380);
    struct Texts {
        const char *title, *toggle, *first, *second, *explanation;
    };
    // skip is tested first, so it wins when clickLoop is set as well. Only the wording differs
    // between the three cases: the controls, the checks and the values handed on are the same.
    const Texts texts =
        skip ? Texts{"Fade around the skipped section", "Fade", "Out", "In",
                     "AbleSet jumps over the skipped section. Out fades the tracks out before the jump, In fades them back in after it. "
                     "In beats: 0.25 is a 16th, 1 is a beat. Keep them short if you might bring the section back live."}
        : clickLoop
            ? Texts{"Fade around this click loop", "Fade", "Out", "In",
                    "In beats. Out is how long the tracks fade out as they run up to the loop; in is how long they fade back in once "
                    "you leave it. Nothing inside the loop is touched: it stays empty space with a click. 0.25 is a 16th note, 1 is a beat."}
            : Texts{"Crossfade this splice", "Crossfade", "Before", "After",
                    "In beats. The section's own downbeat lands at the boundary at full level either way. Before is how far ahead of it "
                    "the outgoing audio starts fading; after is how far past it the outgoing audio keeps sounding, still fading, under "
                    "the new section. 0.25 is a 16th note, 1 is a beat."};
    setWindowTitle(texts.title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);
    column->addWidget(heading(texts.title));
    column->addWidget(wrappedCaption(texts.explanation, 380 - 36));
    auto* toggleRow = new QHBoxLayout;
    toggleRow->setSpacing(8);
    auto* toggleName = Theme::text(texts.toggle, Theme::TextStyle::body, Theme::Ink::primary, false);
    auto* toggle = new ToggleSwitch(Theme::accent());
    toggle->setObjectName("seamToggle");
    toggle->setAccessibleName(texts.toggle);
    // Set before the handler is connected, so showing the stored state is not reported as a
    // change.
    toggle->setChecked(m_on.get());
    // A click, Space, or a screen reader's Toggle (which flips the switch and sends no click).
    connect(toggle, &QAbstractButton::toggled, this, [this](bool checked) {
        m_on.set(checked);
        refresh();
    });
    toggleRow->addWidget(toggleName);
    toggleRow->addWidget(toggle);
    toggleRow->addStretch(1);
    column->addLayout(toggleRow);
    m_lengths = new QWidget;
    auto* lengths = new QHBoxLayout(m_lengths);
    lengths->setContentsMargins(0, 0, 0, 0);
    lengths->setSpacing(14);
    // Takes the Binding by reference, and the field's handler keeps that reference after the
    // constructor ends. Pass only members such as m_before and m_after; a local would be gone by
    // the first edit.
    const auto group = [&](const char* label, Binding<std::string>& value, double placeholder) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        auto* name = caption(label);
        name->setWordWrap(false);
        auto* field = new QLineEdit(qs(value.get()));
        field->setFixedWidth(64);
        field->setPlaceholderText(qs(ArrangementInput::decimalText(placeholder)));
        field->setAccessibleName(QString(label) + " beats");
        name->setBuddy(field);
        onFieldText(field, this, [this, &value](const QString& text) {
            value.set(text.toStdString());
            refresh();
        });
        auto* unit = caption("beats");
        unit->setWordWrap(false);
        row->addWidget(name);
        row->addWidget(field);
        row->addWidget(unit);
        lengths->addLayout(row);
    };
    // The numbers given here are placeholder text shown in an empty field; they are not written to
    // the Bindings.
    group(texts.first, m_before, 0.125);
    group(texts.second, m_after, 1);
    lengths->addStretch(1);
    column->addWidget(m_lengths);
    m_warning = Theme::text("beats, 0 to 16", Theme::TextStyle::caption, Theme::orange(), false);
    column->addWidget(m_warning);
    m_apply = buttonRow(column, this, [this] { apply(); });
    refresh();
}

// The two lengths are checked together and regardless of the switch: with the fade off the fields
// are greyed out, but Apply still needs valid numbers in them.
void SeamCrossfadeSheet::refresh()
{
    const bool valid = ArrangementInput::seamValues(m_before.get(), m_after.get()).has_value();
    m_lengths->setEnabled(m_on.get());
    m_warning->setVisible(!valid);
    m_apply->setEnabled(valid);
    adjustSize();
}

// Checks the text again and stays open if it is not valid. The parsed pair keeps the order of the
// fields, first before and then after, and the switch is passed along even when it is off.
void SeamCrossfadeSheet::apply()
{
    const auto values = ArrangementInput::seamValues(m_before.get(), m_after.get());
    if (!values) return;
    if (m_onApply) m_onApply(m_on.get(), values->first, values->second);
    accept();
}

// ---- LoopCountSheet ----

LoopCountSheet::LoopCountSheet(Binding<std::string> text, std::function<void(int64_t)> onApply, QWidget* parent)
    : QDialog(parent), m_text(std::move(text)), m_onApply(std::move(onApply))
{
    setObjectName("loopCountSheet");
    setWindowTitle("Loop this section");
    setFixedWidth(340);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);
    column->addWidget(heading("Loop this section"));
    column->addWidget(wrappedCaption("AbleSet repeats it this many times before moving on. The audio is not duplicated: the count goes "
                                     "on the section as +LOOP:N.",
                                     340 - 36));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* label = caption("Times");
    label->setWordWrap(false);
    auto* field = new QLineEdit(qs(m_text.get()));
    field->setPlaceholderText("2");
    field->setFixedWidth(80);
    field->setAccessibleName("Times");
    label->setBuddy(field);
    onFieldText(field, this, [this](const QString& value) {
        // Stored as typed, so refresh() judges the text the user sees.
        m_text.set(value.toStdString());
        refresh();
    });
    m_status = Theme::text("", Theme::TextStyle::caption, Theme::Ink::tertiary, false);
    m_status->setObjectName("loopCountStatus");
    row->addWidget(label);
    row->addWidget(field);
    row->addWidget(m_status, 1);
    column->addLayout(row);
    m_apply = buttonRow(column, this, [this] { apply(); });
    refresh();
}

// Tells three cases apart: text that is not a count blocks Apply, a count of 0 is accepted and
// means clearing the loop, and any other count needs no remark.
void LoopCountSheet::refresh()
{
    const std::optional<int64_t> count = ArrangementInput::loopCount(m_text.get());
    if (!count) {
        m_status->setText("whole numbers only");
        setInk(m_status, Theme::orange());
    } else if (*count == 0) {
        m_status->setText("clears the loop");
        // Set explicitly because the label may still be orange from an earlier invalid entry.
        setInk(m_status, Theme::tertiary(palette()));
    } else {
        m_status->setText("");
    }
    // Tests whether there is a count, not whether it is above zero, so 0 leaves Apply enabled.
    m_apply->setEnabled(count.has_value());
}

// A count of 0 is handed on like any other, so the callback has to treat it as removing the loop.
// Text without a count leaves the sheet open.
void LoopCountSheet::apply()
{
    const std::optional<int64_t> count = ArrangementInput::loopCount(m_text.get());
    if (!count) return;
    if (m_onApply) m_onApply(*count);
    accept();
}

}  // namespace selvy::ui
