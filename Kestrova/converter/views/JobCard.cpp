/*
 * Shows one song of the job list as a card and carries edits made on it back into the list. The
 * constructor builds the rows of widgets once, and refresh then copies the job's state into them.
 * Typed text goes the other way, through writeField into JobListService::updateJob, so the card
 * keeps only an id and looks the job up anew each time. The done state drives one number,
 * m_doneAmount, from which both the fill and the edge are mixed. repaintFill stores the fill as
 * the card's palette window colour, and paintEvent reads it back from there.
 */
#include "converter/views/JobCard.h"

#include "SelvyUI/FieldText.h"
#include "SelvyUI/HoverHelp.h"
#include "SelvyUI/Motion.h"
#include "SelvyUI/Symbols.h"
#include "SelvyUI/ViewChecks.h"
#include "common/TempoText.h"
#include "common/views/ViewParts.h"
#include "converter/views/WindowText.h"
#include "converter/JobListService.h"
#include "job/BuildInputs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <optional>

namespace kestrova {

namespace {

using selvy::ui::Theme::TextStyle;
using ViewParts::Tone;

/// The colour between `from` (at 0) and `to` (at 1), alpha included.
QColor cardColorBetween(QColor from, QColor to, double amount)
{
    // Each channel moves in a straight line: an alpha going from 0.06 to 0.16 stands at 0.06 +
    // 0.10 * 0.5 = 0.11 halfway.
    const auto mix = [amount](float a, float b) { return static_cast<float>(a + (b - a) * amount); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()), mix(from.blueF(), to.blueF()),
                            mix(from.alphaF(), to.alphaF()));
}

}  // namespace

// Builds each widget before the closing refresh, which dereferences nearly all of them. The
// animation is a child of the card, so it is destroyed with it.
JobCard::JobCard(JobListService& jobs, selvy::Uuid id, std::function<void()> openEditor, QWidget* parent)
    : QFrame(parent), m_jobs(jobs), m_id(id), m_openEditor(std::move(openEditor)), m_doneAnimation(new QVariantAnimation(this))
{
    const selvy::ui::Motion::Animation& enter = selvy::ui::Motion::enter();
    m_doneAnimation->setDuration(enter.milliseconds);
    m_doneAnimation->setEasingCurve(enter.curve);
    // Each animation step lands in m_doneAmount, so a change interrupted midway leaves the amount
    // the card was last drawn at, and refresh can start the next change from there.
    connect(m_doneAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_doneAmount = value.toDouble();
        repaintFill();
    });
    setObjectName("jobCard");
    // The card paints its own fill, and says so: the text on it is held to that colour.
    selvy::ui::ViewChecks::markSurface(this);
    // The height stays at what the layout asks for, so spare room in the list does not stretch a
    // card.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    // Header: status, source folder, draft badge, remove.
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    m_statusIcon = new QLabel;
    m_statusIcon->setObjectName("statusIcon");
    m_busy = new QProgressBar;
    m_busy->setObjectName("working");
    // An empty range makes Qt show a busy indicator with no percentage, as the card knows only
    // that the job is working.
    m_busy->setRange(0, 0);
    m_busy->setFixedSize(16, 6);
    m_busy->setTextVisible(false);
    m_check = new QToolButton;
    m_check->setObjectName("doneCheck");
    m_check->setAutoRaise(true);
    m_check->setIcon(selvy::ui::Symbols::icon("checkmark.circle.fill", selvy::ui::Theme::green(), 16));
    // This name only holds until the first refresh, which puts the song's name into it.
    m_check->setAccessibleName("Built: mark ready to build again");
    connect(m_check, &QToolButton::clicked, this, &JobCard::markReady);
    selvy::ui::hoverInfo(m_check, {"Built", "checkmark.circle.fill", selvy::ui::Theme::green(),
                                   "This song is built and the next Convert skips it. Click the check to mark it ready and build it again."});
    m_folder = ViewParts::label(QString(), TextStyle::caption, Tone::secondary);
    m_folder->setObjectName("sourceFolder");
    m_edited = new QLabel("Edited");
    m_edited->setObjectName("editedBadge");
    QFont badgeFont = selvy::ui::Theme::font(TextStyle::caption2);
    badgeFont.setWeight(QFont::DemiBold);
    m_edited->setFont(badgeFont);
    const QColor badgeFill(255, 149, 0, 46);
    // The ink has to be readable on what the eye sees behind it: the badge's tint over the neutral
    // card fill over the window colour. The neutral fill (amount 0) is the right one because
    // refresh hides the badge on done cards. The ink is worked out once, here, and not again on a
    // refresh.
    const QColor badgeInk = selvy::ui::Theme::readable(selvy::ui::Theme::orange(),
                                                       selvy::ui::ViewChecks::over(badgeFill, selvy::ui::ViewChecks::over(cardFill(0), windowColour())));
    // The background repeats badgeFill's four numbers. Change both together, or the ink is matched
    // to a colour the badge does not have.
    m_edited->setStyleSheet(QString("QLabel { color: %1; background: rgba(255,149,0,46); border-radius: 7px; padding: 1px 6px; }").arg(badgeInk.name()));
    selvy::ui::hoverInfo(m_edited, {"Edited, saved as a draft", "pencil.circle.fill", selvy::ui::Theme::orange(),
                                    "Your in-progress edits to this song are saved as a draft. A crash or a relaunch picks up where you left off, and the next Convert builds them in."});
    m_remove = ViewParts::symbolButton("xmark.circle.fill", "Remove this song from the list", Tone::tertiary);
    m_remove->setObjectName("removeJob");
    connect(m_remove, &QToolButton::clicked, this, [this] { m_jobs.removeJob(m_id); });
    header->addWidget(m_statusIcon);
    header->addWidget(m_busy);
    header->addWidget(m_check);
    header->addWidget(m_folder);
    header->addWidget(m_edited);
    header->addStretch(1);
    header->addWidget(m_remove);
    column->addLayout(header);

    // Naming fields.
    auto* fields = new QHBoxLayout;
    fields->setSpacing(8);
    // writeField tells the fields apart by these pointers, so a new naming field needs its own
    // member, a branch there and a line in refresh.
    m_title = addField(fields, "Title", 150);
    m_artist = addField(fields, "Artist", 130);
    m_key = addField(fields, "Key", 60);
    m_bpm = addField(fields, "BPM", 60);
    m_time = addField(fields, "Time", 48);
    fields->addStretch(1);
    column->addLayout(fields);

    // Actions.
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    // The icon takes the button text colour as it is now, and refresh does not tint it again.
    m_editor = new QPushButton(selvy::ui::Symbols::icon("slider.horizontal.3", palette().color(QPalette::ButtonText), 12), "Song Editor\u2026");
    m_editor->setObjectName("songEditorButton");
    m_editor->setFont(selvy::ui::Theme::font(TextStyle::caption2));
    connect(m_editor, &QPushButton::clicked, this, &JobCard::openEditor);
    m_lanes = ViewParts::label(QString(), TextStyle::caption2, Tone::tertiary);
    m_lanes->setObjectName("laneSummary");
    // The icon's ink is the same dark grey as the text colour in the style sheet below, since both
    // sit on the button's fixed orange.
    m_convert = new QPushButton(selvy::ui::Symbols::icon("arrow.right.circle.fill", QColor(20, 20, 20), 12), "Convert");
    m_convert->setObjectName("convertButton");
    m_convert->setFont(selvy::ui::Theme::font(TextStyle::caption2));
    m_convert->setToolTip("Open the Song Editor to check this song, then BUILD it");
    m_convert->setStyleSheet("QPushButton { background: rgb(245,166,35); color: rgb(20,20,20); border-radius: 5px; padding: 3px 10px; }");
    connect(m_convert, &QPushButton::clicked, this, &JobCard::openEditor);
    actions->addWidget(m_editor);
    actions->addWidget(m_lanes);
    actions->addStretch(1);
    actions->addWidget(m_convert);
    column->addLayout(actions);

    m_status = new ViewParts::ElidedLabel;
    m_status->setObjectName("statusLine");
    m_status->setFont(selvy::ui::Theme::font(TextStyle::caption2));
    // A failure names the file by its path: shown whole, so the song's folder is never cut.
    m_status->setWrapsPaths(true);
    column->addWidget(m_status);
    // Fills in the job's values and settles the done colour without animating, because m_drawn is
    // still false.
    refresh();
}

// Makes one captioned field, adds it to the row and wires its edits to writeField. The caption
// also serves as placeholder, accessible name and end of the object name ("fieldBPM"), and it
// picks out the tempo field below, so renaming "BPM" would drop that field's correction. The field
// is returned empty, and refresh gives it its text.
QLineEdit* JobCard::addField(QHBoxLayout* row, const QString& caption, int width)
{
    auto* box = new QVBoxLayout;
    box->setSpacing(2);
    box->addWidget(ViewParts::label(caption, TextStyle::caption2, Tone::secondary));
    auto* field = new QLineEdit;
    field->setObjectName("field" + caption);
    field->setPlaceholderText(caption);
    field->setAccessibleName(caption);
    field->setFixedWidth(width);
    box->addWidget(field);
    row->addLayout(box);
    // Typed or set by a screen reader, the text reaches the job alike.
    selvy::ui::onFieldText(field, this, [this, field] { writeField(field); });
    // Left holding text that is no tempo ("abc", or emptied), the field shows the tempo the song
    // keeps again rather than a value the song does not have.
    if (caption == "BPM")
        connect(field, &QLineEdit::editingFinished, this, [this, field] {
            // The text is written to the field directly, not through refresh, which passes over a
            // focused field: pressing Return finishes the edit while the focus stays. If the job
            // has left the list, the text stays as it is.
            if (const ConvertJob* job = m_jobs.job(m_id); job && !TempoText::typed(field->text()))
                selvy::ui::showFieldText(field, TempoText::shown(job->meta.bpm));
        });
    return field;
}

// Copies one field's text into the matching part of the job. Only the tempo is checked here; the
// other texts are stored as typed, empty ones included.
void JobCard::writeField(QLineEdit* field)
{
    const std::string text = field->text().toStdString();
    const std::optional<double> tempo = TempoText::typed(field->text());
    // A tempo field holding no number yet (emptied to type anew) changes nothing, so nothing
    // shows the song's tempo over it.
    if (field == m_bpm && !tempo) return;
    // The captures are by reference, so this relies on updateJob running the function before it
    // returns. The tempo can be dereferenced in the last branch because an unreadable one has
    // already returned above.
    m_jobs.updateJob(m_id, [&](ConvertJob& job) {
        if (field == m_title) job.meta.title = text;
        else if (field == m_artist) job.meta.artist = text;
        else if (field == m_key) job.meta.key = text;
        else if (field == m_time) job.meta.timeSig = text;
        else if (field == m_bpm) job.meta.bpm = *tempo;
    });
}

// Brings the whole card in line with the job and can be called at any time, as it works from the
// job's present values and not from what changed.
void JobCard::refresh()
{
    const ConvertJob* job = m_jobs.job(m_id);
    // A job no longer in the list leaves the card as it was last drawn.
    if (!job) return;
    const auto status = job->status;
    const bool done = status == ConvertJob::Status::done;
    // Entered on the first drawing and when done flips. Other refreshes, such as one for an edited
    // title, let a running animation go on undisturbed.
    if (done != m_done || !m_drawn) {
        m_done = done;
        const double target = done ? 1.0 : 0.0;
        m_doneAnimation->stop();
        // A card appears in its state; only a change it lives through moves.
        if (!m_drawn || m_still) {
            m_doneAmount = target;
        } else {
            // Starts from the colour on show, not from the far end: a card turned back at 0.4 goes
            // from 0.4 to 0, without first jumping to 1.
            m_doneAnimation->setStartValue(m_doneAmount);
            m_doneAnimation->setEndValue(target);
            m_doneAnimation->start();
        }
        m_drawn = true;
    }
    // The icon, the busy bar and the check share one place in the header. Ready and failed show
    // the icon, working the bar, done the check, so their conditions must not overlap.
    m_statusIcon->setVisible(status == ConvertJob::Status::ready || status == ConvertJob::Status::failed);
    if (status == ConvertJob::Status::failed)
        m_statusIcon->setPixmap(selvy::ui::Symbols::pixmap("exclamationmark.triangle.fill", selvy::ui::Theme::red(), 16));
    else
        m_statusIcon->setPixmap(selvy::ui::Symbols::pixmap("music.note.list", selvy::ui::Theme::secondary(palette()), 16));
    m_busy->setVisible(status == ConvertJob::Status::working);
    m_check->setVisible(m_done);
    m_folder->setText(QString::fromStdString(job->sourceFolder.filename().string()));
    // Relies on m_done having been updated above. A done card hides the badge even when the song
    // has a draft.
    m_edited->setVisible(!m_done && m_jobs.editedJobIDs().count(m_id) > 0);
    m_remove->setVisible(status == ConvertJob::Status::ready);

    // Despite its name it compares nothing: it leaves the focused field alone, so a refresh set
    // off by typing does not replace the text under the cursor.
    const auto setIfChanged = [](QLineEdit* field, const QString& text) {
        if (!field->hasFocus()) selvy::ui::showFieldText(field, text);
    };
    setIfChanged(m_title, QString::fromStdString(job->meta.title));
    setIfChanged(m_artist, QString::fromStdString(job->meta.artist));
    setIfChanged(m_key, QString::fromStdString(job->meta.key));
    // A tempo on its way ("92." on the way to 92.5) stays as long as it reads as the song's.
    if (TempoText::typed(m_bpm->text()) != job->meta.bpm) setIfChanged(m_bpm, TempoText::shown(job->meta.bpm));
    setIfChanged(m_time, QString::fromStdString(job->meta.timeSig));

    const std::string lanes = WindowText::laneSummary(*job);
    m_lanes->setText(QString::fromStdString(lanes));
    m_lanes->setVisible(!lanes.empty());
    // A failed song keeps the button, so the user can go back to the editor and try again.
    m_convert->setVisible(status == ConvertJob::Status::ready || status == ConvertJob::Status::failed);

    // A song named with a tempo or meter Live does not play says so where its folder would be:
    // BUILD stops at it, and the card is where it was typed.
    const std::optional<std::string> naming =
        job->detail.empty() && status == ConvertJob::Status::ready ? namingProblem(*job) : std::nullopt;
    m_status->setFullText(QString::fromStdString(naming ? *naming : WindowText::statusLine(*job)));
    // Orange marks a naming problem, red the detail of a failed job, the secondary tone any other
    // detail, and the tertiary tone a plain status line. A naming problem is looked for only when
    // the detail is empty, so the two never compete.
    ViewParts::Tone tone = Tone::tertiary;
    if (naming) tone = Tone::orange;
    else if (!job->detail.empty()) tone = status == ConvertJob::Status::failed ? Tone::red : Tone::secondary;
    ViewParts::setTone(m_status, tone);

    // Each card's buttons say whose they are: a screen reader hears "Convert Morning Light",
    // not the same "Convert" on every card.
    const bool untitled = selvy::LibraryConverter::isBlankTitle(job->meta.title);
    // An untitled song is called by its source folder, so its buttons still have a name to speak.
    const QString song = QString::fromStdString(untitled ? job->sourceFolder.filename().string() : job->meta.title);
    m_convert->setAccessibleName("Convert " + song);
    m_editor->setAccessibleName("Song Editor for " + song);
    m_remove->setAccessibleName("Remove " + song + " from the list");
    m_check->setAccessibleName("Built: mark " + song + " ready to build again");
    repaintFill();
}

// The parent's colour is asked for and not the card's own, because repaintFill replaces the card's
// window colour with the fill. Reading that back would lay tint upon tint.
QColor JobCard::windowColour() const
{
    return parentWidget() ? parentWidget()->palette().color(QPalette::Window) : QApplication::palette().color(QPalette::Window);
}

// Both ends are translucent, neutral at 0.06 and green at 0.16, so the result still has to be laid
// over windowColour before it is an opaque colour.
QColor JobCard::cardFill(double doneAmount) const
{
    QColor neutral = selvy::ui::Theme::primary(palette());
    QColor green = selvy::ui::Theme::green();
    neutral.setAlphaF(0.06f);
    green.setAlphaF(0.16f);
    return cardColorBetween(neutral, green, doneAmount);
}

void JobCard::repaintFill()
{
    const QColor fill = selvy::ui::ViewChecks::over(cardFill(m_doneAmount), windowColour());
    // Setting a palette makes Qt tell the card and its children of the change, so an equal one is
    // not set again. The attribute test covers a card with no palette of its own yet: it gets one
    // even if the inherited colour happens to match.
    if (palette().color(QPalette::Window) != fill || !testAttribute(Qt::WA_SetPalette)) {
        QPalette own = palette();
        own.setColor(QPalette::Window, fill);
        setPalette(own);
    }
    update();
}

void JobCard::markReady()
{
    m_jobs.updateJob(m_id, [](ConvertJob& job) { job.status = ConvertJob::Status::ready; });
    m_jobs.updateJob(m_id, [](ConvertJob& job) { job.detail.clear(); });
}

void JobCard::openEditor()
{
    // The callback takes no argument, so the list must already name the song when it runs. Without
    // a callback, only the id is set.
    m_jobs.setEditingJobID(m_id);
    if (m_openEditor) m_openEditor();
}

void JobCard::setReduceMotion(bool still)
{
    // refresh reads this at the next change between done and not done, and then sets the end
    // amount directly.
    m_still = still;
    if (still && m_doneAnimation->state() != QAbstractAnimation::Stopped) {
        m_doneAnimation->stop();
        m_doneAmount = m_done ? 1.0 : 0.0;
        update();
    }
}


void JobCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor neutral = selvy::ui::Theme::primary(palette());
    QColor green = selvy::ui::Theme::green();
    const QColor fill = palette().color(QPalette::Window);
    neutral.setAlphaF(0.12f);
    green.setAlphaF(0.55f);
    // The edge is mixed with the same amount as the fill, so the two change in step: its alpha
    // goes from 0.12 to 0.55 and is about 0.335 halfway.
    const QColor edge = cardColorBetween(neutral, green, m_doneAmount);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(fill);
    // The inset of half a pixel puts the one-pixel outline on pixel centres, so its straight sides
    // stay sharp and inside the widget: a width of 300 is drawn from 0.5 to 299.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

}  // namespace kestrova
