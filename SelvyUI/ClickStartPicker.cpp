/*
 * Draws a click recording and lets the user place bar 1 on it. Pointer, wheel, pinch, button and
 * slider input all edit the one ClickStartModel the picker holds, then go through changed(), which
 * refreshes the controls, repaints and asks loadPeaks() whether the model wants another window
 * read. Reading runs in two steps on the pool: load() fetches the length, and the changed() that
 * follows starts the first peak read. Results come back as queued calls on the GUI thread, where a
 * serial number drops what belongs to an earlier recording.
 */
#include "SelvyUI/ClickStartPicker.h"

#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"

#include "audio/AudioFile.h"
#include "audio/SpanPeaks.h"
#include "foundation/HandedOver.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace selvy::ui {

namespace {

// QSlider holds whole numbers, so both sliders run from 0 to 1000 and stand for a fraction: a zoom
// of 0.25 sits at 250.
constexpr int kSliderSteps = 1000;
const QColor kBarOneYellow(255, 204, 0);
const QColor kHitBlue(10, 132, 255);

}  // namespace

/// The drawing and the pointer handling of the picker's waveform.
class ClickStartWaveform : public QWidget {
public:
    explicit ClickStartWaveform(ClickStartPicker& picker) : QWidget(&picker), m_picker(picker)
    {
        setFixedHeight(120);
        // Without tracking, moves arrive only while a button is down, and a pinch would not know
        // which point to zoom about.
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
        setMinimumWidth(200);
    }

protected:
    // The model turns times into pixels by this width, so it has to hear of a resize before the
    // repaint. It is told at least 1, even for a widget of no width. changed() touches the
    // picker's buttons, sliders and labels, so they must exist by the time a resize arrives.
    void resizeEvent(QResizeEvent*) override
    {
        m_picker.m_model.width = std::max(width(), 1);
        m_picker.changed(false);
    }

    // Later layers cover earlier ones: backing, waveform, hits, the shade before bar 1, the time
    // grid, and the bar-1 line on top. Painting only reads the model, so any change of state
    // belongs in the event handlers.
    void paintEvent(QPaintEvent*) override
    {
        const ClickStartModel& model = m_picker.m_model;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double w = width();
        const double h = height();
        const QColor secondary = Theme::secondary(palette());
        // Scales the alpha the colour already has instead of replacing it: a colour at alpha 0.5
        // tinted by 0.8 ends at 0.4.
        const auto tinted = [](QColor color, double opacity) {
            color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
            return color;
        };

        QPainterPath backing;
        backing.addRoundedRect(rect(), 6, 6);
        painter.fillPath(backing, tinted(secondary, 0.08));

        // The waveform of the loaded window, one vertical line per bin.
        if (!model.peaks().empty() && model.loadedWindow()) {
            const auto [w0, w1] = *model.loadedWindow();
            const double n = static_cast<double>(model.peaks().size());
            // A peak of 1.0 stops 12 pixels short of the top and bottom edges: at a height of 120
            // it runs from 12 to 108, clear of the 10-pixel hit marks.
            const double a = h / 2 - 12;
            QPainterPath lines;
            for (std::size_t i = 0; i < model.peaks().size(); ++i) {
                // Each line stands at the middle of its bin: for 900 bins over 10 to 19 seconds,
                // the first lies at 10.005. The loaded window may reach past the view, so bins
                // that land outside the widget are skipped below.
                const double x = model.xOf(w0 + (static_cast<double>(i) + 0.5) * (w1 - w0) / n, w);
                if (x < 0 || x > w) continue;
                const double p = model.peaks()[i];
                lines.moveTo(x, h / 2 - p * a);
                lines.lineTo(x, h / 2 + p * a);
            }
            painter.setPen(QPen(tinted(secondary, 0.8), 1));
            painter.drawPath(lines);
        }

        // The hits, the chosen one drawn apart while bar 1 is off it.
        for (std::size_t i = 0; i < model.onsets.size(); ++i) {
            const double t = model.onsets[i];
            // The chosen hit gets no short mark. It shows as a full-height line below once there
            // is a nudge or a running drag.
            if (static_cast<int>(i) == model.startIndex || t < model.viewStart || t > model.viewStart + model.span) continue;
            painter.fillRect(QRectF(model.xOf(t, w) - 0.5, 0, 1, 10), tinted(kHitBlue, 0.8));
        }
        if (model.nudge != 0 || model.drag)
            painter.fillRect(QRectF(model.xOf(model.hitTime(), w) - 0.5, 0, 1, h), tinted(kHitBlue, 0.5));

        // What lies before bar 1 is left out of the song.
        const double barX = model.xOf(model.barOneTime(), w);
        const QColor shade(0, 0, 0, 64);
        // With bar 1 right of the view the shade covers the full width; with it left of the view
        // there is nothing to shade.
        if (barX > 0) painter.fillRect(QRectF(0, 0, std::min(w, barX), h), shade);

        // The time grid along the bottom edge, over the shade: a time before bar 1 reads against
        // the shaded part as one after it does against the plain one.
        const double step = ClickStartModel::gridStep(model.span, w);
        QFont small = font();
        small.setPointSizeF(9);
        painter.setFont(small);
        const QFontMetricsF smallMetrics(small);
        // The labels need an ink readable on what is really on screen, so the same tints are laid
        // over the window colour here. The 0.08 has to match the backing fill above, or the ink is
        // picked against a colour that isn't there.
        const QColor plain = Theme::over(tinted(secondary, 0.08), palette().color(QPalette::Window));
        const QColor plainInk = Theme::readable(secondary, plain);
        const QColor shadedInk = Theme::readable(secondary, Theme::over(shade, plain));
        // Marks stand on whole multiples of the step, so they stay with their times as the view
        // scrolls: a view from 3.2 seconds with a step of 0.5 starts at 3.5. The step must be
        // above zero for the loop to end.
        for (double t = std::ceil(model.viewStart / step) * step; t <= model.viewStart + model.span; t += step) {
            const double x = model.xOf(t, w);
            painter.fillRect(QRectF(x - 0.5, h - 5, 1, 5), tinted(secondary, 0.6));
            // A time that would run off the right edge is left out whole rather than cut.
            const QString time = QString::fromStdString(ClickStartModel::timeLabel(t, step < 1));
            // The mark itself is already painted, so only its label is dropped.
            if (x + 2 + smallMetrics.horizontalAdvance(time) > w) continue;
            painter.setPen(x < barX ? shadedInk : plainInk);
            painter.drawText(QPointF(x + 2, h - 5), time);
        }

        // The bar-1 line and its label.
        if (barX >= 0 && barX <= w) {
            painter.fillRect(QRectF(barX - 1, 0, 2, h), kBarOneYellow);
            QFont caption = Theme::font(Theme::TextStyle::caption2);
            caption.setBold(true);
            painter.setFont(caption);
            const QFontMetricsF metrics(caption);
            const QRectF label(barX + 2, 2, metrics.horizontalAdvance("1") + 8, metrics.height());
            QPainterPath tag;
            tag.addRoundedRect(label, 3, 3);
            painter.fillPath(tag, kBarOneYellow);
            painter.setPen(Qt::black);
            painter.drawText(label, Qt::AlignCenter, "1");
        }
    }

    // A press is passed on as a drag that has moved 0 pixels, so the model knows of the gesture
    // even if no move follows. The owner hears nothing until the release.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) return;
        m_pressX = event->position().x();
        m_pressed = true;
        m_picker.m_model.dragChanged(m_pressX, m_pressX, 0);
        m_picker.changed(false);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // Recorded before the early return because a pinch needs the position when no button is
        // down.
        m_hoverX = event->position().x();
        if (!m_pressed) return;
        // The model gets the start, the current position and the distance: a press at 100 moved to
        // 130 gives 100, 130 and 30.
        m_picker.m_model.dragChanged(m_pressX, event->position().x(), event->position().x() - m_pressX);
        m_picker.changed(false);
    }
    // Ends the drag only for a left release that follows a left press here. This is the one
    // pointer handler that passes true to changed(), so a drag announces its result once, not at
    // each move.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (!m_pressed || event->button() != Qt::LeftButton) return;
        m_pressed = false;
        m_picker.m_model.dragEnded(event->position().x());
        m_picker.changed(true);
    }
    // Once the pointer has left, a pinch zooms about the middle instead of a stale position.
    void leaveEvent(QEvent*) override { m_hoverX.reset(); }
    void wheelEvent(QWheelEvent* event) override
    {
        // Devices that scroll smoothly report pixels. Others report only an angle, 120 to a usual
        // wheel notch, so 240 becomes 2 notches. The flag tells the model which unit it is given.
        const bool precise = !event->pixelDelta().isNull();
        const QPointF delta = precise ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 120.0;
        m_picker.m_model.scroll(delta.x(), delta.y(), precise);
        m_picker.changed(false);
        // An accepted event goes no further, so a scrolling parent doesn't move as well.
        event->accept();
    }
    // QWidget has no handler of its own for native gestures, so the pinch is picked out here.
    // Other gestures and events go on to the base class, which also calls the handlers above.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::NativeGesture) {
            auto* gesture = static_cast<QNativeGestureEvent*>(event);
            if (gesture->gestureType() == Qt::ZoomNativeGesture) {
                m_picker.m_model.magnify(gesture->value(), m_hoverX.value_or(width() / 2.0));
                m_picker.changed(false);
                return true;
            }
        }
        return QWidget::event(event);
    }

private:
    ClickStartPicker& m_picker;
    // Holds a meaningful position only while m_pressed is true.
    double m_pressX = 0;
    bool m_pressed = false;
    // Last pointer position over the waveform; empty before the first move and after the pointer
    // leaves.
    std::optional<double> m_hoverX;
};

ClickStartPicker::Reader ClickStartPicker::fileReader()
{
    Reader reader;
    // Runs on a worker thread, so a failed open is turned into a length of 0 here instead of
    // letting the exception escape into the pool. The length is frames over sample rate: 441000
    // frames at 44100 make 10 seconds.
    reader.duration = [](const std::filesystem::path& file) -> double {
        try {
            const AudioFile audio = AudioFile::open(file);
            return static_cast<double>(audio.frames()) / audio.sampleRate();
        } catch (const std::exception&) {
            return 0;
        }
    };
    // The crop sheet reads its few seconds of guide through the same reader.
    reader.windowPeaks = &audio::spanPeaks;
    return reader;
}

// Sets the choice in the model first, then builds the controls, and starts reading last, when
// changed() has everything it touches. The pool is kept by reference and must outlive the picker.
// m_self holds the picker's address for worker results to find; it doesn't own the picker.
ClickStartPicker::ClickStartPicker(std::filesystem::path recording, std::vector<double> onsets, int startIndex, double nudge,
                                   QThreadPool& pool, Reader reader, QWidget* parent)
    : QWidget(parent), m_recording(std::move(recording)), m_reader(std::move(reader)), m_pool(pool), m_self(std::make_shared<ClickStartPicker*>(this))
{
    m_model.onsets = std::move(onsets);
    m_model.startIndex = startIndex;
    m_model.nudge = nudge;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_waveform = new ClickStartWaveform(*this);
    column->addWidget(m_waveform);

    const QColor secondary = Theme::secondary(palette());
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_before = new QToolButton;
    m_before->setText(QString::fromUtf8("\u2039"));
    m_before->setToolTip("The hit before");
    m_before->setAccessibleName("The hit before");
    m_after = new QToolButton;
    m_after->setText(QString::fromUtf8("\u203A"));
    m_after->setToolTip("The hit after");
    m_after->setAccessibleName("The hit after");
    m_firstHit = new QPushButton("First Hit");
    m_snap = new QPushButton("Snap to Hit");
    m_snap->setToolTip("Puts bar 1 back right on the hit the click detector found");
    m_listen = new QPushButton(QString::fromUtf8("\u25B6 Listen"));
    m_listen->setToolTip("Plays the click from a second before bar 1");
    auto* zoomOut = new QLabel;
    zoomOut->setPixmap(Symbols::pixmap("magnifyingglass", secondary, 12));
    m_zoom = new QSlider(Qt::Horizontal);
    m_zoom->setRange(0, kSliderSteps);
    m_zoom->setFixedWidth(110);
    m_zoom->setToolTip("Zoom. You can also pinch on the waveform.");
    m_zoom->setAccessibleName("Zoom");
    auto* zoomIn = new QLabel;
    zoomIn->setPixmap(Symbols::pixmap("magnifyingglass", secondary, 16));
    for (QWidget* widget : std::initializer_list<QWidget*>{m_before, m_after, m_firstHit, m_snap, m_listen})
        buttons->addWidget(widget);
    buttons->addStretch(1);
    buttons->addWidget(zoomOut);
    buttons->addWidget(m_zoom);
    buttons->addWidget(zoomIn);
    column->addLayout(buttons);

    auto* scrolling = new QHBoxLayout;
    scrolling->setSpacing(8);
    m_scroll = new QSlider(Qt::Horizontal);
    m_scroll->setRange(0, kSliderSteps);
    m_scroll->setToolTip("Scroll through the click. You can also swipe on the waveform.");
    m_scroll->setAccessibleName("Scroll through the click");
    m_range = new QLabel;
    Theme::style(m_range, Theme::TextStyle::caption, secondary);
    scrolling->addWidget(m_scroll, 1);
    scrolling->addWidget(m_range);
    column->addLayout(scrolling);

    m_status = new QLabel;
    Theme::style(m_status, Theme::TextStyle::caption, secondary);
    column->addWidget(m_status);

    // The four buttons that move bar 1 share one pattern: edit the model, then changed(true) so
    // the owner is told.
    connect(m_before, &QToolButton::clicked, this, [this] { m_model.stepBack(); changed(true); });
    connect(m_after, &QToolButton::clicked, this, [this] { m_model.stepForward(); changed(true); });
    connect(m_firstHit, &QPushButton::clicked, this, [this] { m_model.firstHit(); changed(true); });
    connect(m_snap, &QPushButton::clicked, this, [this] { m_model.snapToHit(); changed(true); });
    connect(m_listen, &QPushButton::clicked, this, [this] {
        emit listenRequested(QString::fromStdString(m_recording.string()), m_model.listenStart(), ClickStartModel::listenSeconds);
    });
    connect(m_zoom, &QSlider::valueChanged, this, [this](int value) {
        const double wanted = static_cast<double>(value) / kSliderSteps;
        // A slider value within half a step of the model is just the model's zoom rounded, and
        // taking it would lose finer zoom from a pinch. With the model at 0.2503 the slider stands
        // at 250, and 0.250 is near enough to ignore.
        if (std::fabs(wanted - m_model.zoomSliderValue()) < 0.5 / kSliderSteps) return;
        m_model.setZoomSliderValue(wanted);
        changed(false);
    });
    connect(m_scroll, &QSlider::valueChanged, this, [this](int value) {
        const double wanted = m_model.maxViewStart() * value / kSliderSteps;
        // The same half-step test, in seconds: with a furthest start of 200, slider value 500 asks
        // for 100, and anything within 0.1 of the current start is left alone.
        if (std::fabs(wanted - m_model.viewStart) < m_model.maxViewStart() * 0.5 / kSliderSteps) return;
        m_model.setViewStart(wanted);
        changed(false);
    });

    refreshControls();
    load();
}

// The start index and nudge stay as they were, now counted against the new hits. The controls and
// the waveform follow when the new length arrives and runs changed().
void ClickStartPicker::setRecording(std::filesystem::path recording, std::vector<double> onsets)
{
    m_recording = std::move(recording);
    m_model.onsets = std::move(onsets);
    // Another recording's peaks never stand in for this one's, even over the same window.
    m_model.forgetPeaks();
    load();
}

void ClickStartPicker::load()
{
    // Each call takes a new number, which makes results still on their way for the former
    // recording stale.
    const unsigned serial = ++m_loadSerial;
    // The task gets copies of the path and the read function and never touches the picker itself,
    // which may be destroyed while the file is read. Without a duration function the length counts
    // as 0.
    selvy::startHandedOver(m_pool, [self = std::weak_ptr(m_self), file = m_recording, duration = m_reader.duration, serial] {
        const double seconds = duration ? duration(file) : 0.0;
        QMetaObject::invokeMethod(qApp, selvy::HandedOver([self, seconds, serial] {
            // Locking keeps the stored address alive, not the picker. That is enough because this
            // runs on the GUI thread, where widgets are destroyed too, so the picker can't vanish
            // halfway through.
            const auto picker = self.lock();
            if (!picker || (*picker)->m_loadSerial != serial) return;
            (*picker)->m_model.open(seconds);
            (*picker)->changed(false);
        }), Qt::QueuedConnection);
    });
}

// Runs at most one peak read at a time. Calls made meanwhile aren't queued: when the read ends,
// changed() comes back here and asks for whatever window the model wants by then, so a long scroll
// doesn't pile up reads of views already passed.
void ClickStartPicker::loadPeaks()
{
    if (m_peaksPending) return;
    const std::optional<std::pair<double, double>> window = m_model.windowToLoad();
    if (!window) return;
    m_peaksPending = true;
    // Taken without raising it, since a peak read belongs to the recording load() last started on.
    const unsigned serial = m_loadSerial;
    selvy::startHandedOver(m_pool,
        [self = std::weak_ptr(m_self), file = m_recording, read = m_reader.windowPeaks, window = *window, serial] {
            std::vector<float> peaks = read ? read(file, windowBins, window.first, window.second) : std::vector<float>{};
            // The lambda is mutable so the peaks can be moved on to the model; captured as const
            // they could only be copied.
            QMetaObject::invokeMethod(qApp, selvy::HandedOver([self, window, serial, peaks = std::move(peaks)]() mutable {
                const auto picker = self.lock();
                if (!picker) return;
                ClickStartPicker& owner = **picker;
                // Cleared even when the result is stale. Otherwise a recording set during the read
                // would never get its peaks, as loadPeaks() would keep returning early.
                owner.m_peaksPending = false;
                if (owner.m_loadSerial == serial) owner.m_model.acceptPeaks(window, std::move(peaks));
                owner.changed(false);
            }), Qt::QueuedConnection);
        });
}

// The common end of each edit. Pass true when bar 1 may have moved for good, false for view
// changes and a drag still under way. The signal goes out last, so a listener finds the controls
// up to date, and it is sent even if the values turn out the same.
void ClickStartPicker::changed(bool choiceMayHaveChanged)
{
    refreshControls();
    m_waveform->update();
    loadPeaks();
    if (choiceMayHaveChanged) emit startChanged(m_model.startIndex, m_model.nudge);
}

void ClickStartPicker::refreshControls()
{
    m_before->setEnabled(m_model.canStepBack());
    m_after->setEnabled(m_model.canStepForward());
    m_firstHit->setEnabled(m_model.canGoToFirstHit());
    m_snap->setEnabled(m_model.canSnap());
    // setValue() would emit valueChanged and lead back through changed() into this method. The
    // blockers hold until the method returns.
    const QSignalBlocker zoomBlock(m_zoom);
    m_zoom->setValue(static_cast<int>(std::lround(m_model.zoomSliderValue() * kSliderSteps)));
    const QSignalBlocker scrollBlock(m_scroll);
    const double maxStart = m_model.maxViewStart();
    m_scroll->setEnabled(maxStart > 0);
    // A furthest start of 0 leaves nothing to scroll and would divide by zero, so the slider rests
    // at 0, disabled. Otherwise a view from 50 with a furthest start of 200 puts it at 250.
    m_scroll->setValue(maxStart > 0 ? static_cast<int>(std::lround(m_model.viewStart / maxStart * kSliderSteps)) : 0);
    m_range->setText(QString::fromStdString(m_model.rangeLabel()));
    m_status->setText(QString::fromStdString(m_model.statusLine()));
}

}  // namespace selvy::ui
