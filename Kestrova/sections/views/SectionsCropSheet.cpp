/*
 * Runs the dialog that crops a spoken cue out of the song's guide recording, and opens it from the
 * tab. One CropSheet value, held by the dialog, is the shared state: the waveform widget keeps a
 * reference to it, so handle drags, silence trims and the loaded peaks land in the same object and
 * show at the next repaint. "Use crop" passes the two times to a callback, which the opening
 * helper fills with the store step for that cue. The CueCropRun is held as a plain reference and
 * has to outlive the dialog.
 */
#include "sections/views/SectionsCropSheet.h"

#include "sections/views/SectionsTab.h"
#include "sections/views/SectionsTabTools.h"
#include "sections/views/SectionsTimelinePanels.h"
#include "common/views/ViewParts.h"
#include "preview/AudioPreviewer.h"
#include "preview/StemMixPlayer.h"
#include "preview/output/SinkOutput.h"

#include "SelvyUI/Theme.h"
#include "SelvyUI/ViewChecks.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestrova {

using namespace sections;
using ViewParts::Tone;
using TextStyle = selvy::ui::Theme::TextStyle;

// ---- Waveform area ---------------------------------------------------------------------------

SectionsCropWaveform::SectionsCropWaveform(CropSheet& sheet, QWidget* parent) : QWidget(parent), m_sheet(sheet)
{
    setObjectName("cropWaveform");
    setAccessibleName("Crop waveform: drag the yellow handles");
    // The handles and their arrows are what the user drags: the view checks hold them to 3:1.
    selvy::ui::ViewChecks::markMarks(this);
    setMinimumHeight(180);
    setFocusPolicy(Qt::StrongFocus);
}

double SectionsCropWaveform::xOf(double time) const
{
    return cropFraction(m_sheet, time) * width();
}

void SectionsCropWaveform::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    QColor back = secondary;
    back.setAlphaF(0.08f);
    QPainterPath area;
    area.addRoundedRect(QRectF(0, 0, w, h), 6, 6);
    painter.fillPath(area, back);

    const double startX = xOf(m_sheet.trimStart);
    const double endX = xOf(m_sheet.trimEnd);
    const QColor shade(0, 0, 0, 71);
    // A shade alone barely darkens a dark background: the parts cropped away are also hatched,
    // so what the crop leaves out shows in either appearance.
    QColor hatch = palette().color(QPalette::WindowText);
    hatch.setAlphaF(0.4f);
    // With a width of 600 and handles at 150 and 480, the cuts run from 0 to 150 and from 480 to
    // 600. The max calls turn a handle beyond its edge into an empty cut: a start at -20 gives
    // width 0 rather than a negative one.
    for (const QRectF& cut : {QRectF(0, 0, std::max(startX, 0.0), h), QRectF(endX, 0, std::max(w - endX, 0.0), h)}) {
        painter.fillRect(cut, shade);
        painter.fillRect(cut, QBrush(hatch, Qt::BDiagPattern));
    }

    for (const CropTick& tick : cropBeatTicks(m_sheet)) {
        QColor line = secondary;
        line.setAlphaF(tick.wholeBeat ? 0.30f : 0.12f);
        painter.fillRect(QRectF(tick.fraction * w, 0, 1, h), line);
    }

    if (!m_sheet.peaks.empty()) {
        QColor accent = palette().color(QPalette::Highlight);
        accent.setAlphaF(0.7f);
        QPainterPath strokes;
        const double n = static_cast<double>(m_sheet.peaks.size());
        for (std::size_t i = 0; i < m_sheet.peaks.size(); ++i) {
            // Half a step puts a stroke in the middle of its slot: 4 peaks over 400 pixels land at
            // 50, 150, 250 and 350. Strokes stop 4 pixels short of the edges, so at a height of
            // 180 a peak of 1 reaches 86 pixels up and 86 down.
            const double x = (static_cast<double>(i) + 0.5) / n * w;
            const double a = std::clamp(static_cast<double>(m_sheet.peaks[i]), 0.0, 1.0) * (h / 2 - 4);
            strokes.moveTo(x, h / 2 - a);
            strokes.lineTo(x, h / 2 + a);
        }
        painter.setPen(QPen(accent, 1));
        painter.drawPath(strokes);
    }

    const QColor yellow(255, 204, 0);
    QFont arrows = font();
    arrows.setPointSize(8);
    painter.setFont(arrows);
    for (const auto& [x, arrow] : {std::pair{startX, QString("→")}, std::pair{endX, QString("←")}}) {
        // The bar is centred on the crop time, 2 pixels to either side. The half pixel in the
        // chip's limits leaves room for its 1 pixel outline, which Qt draws centred on the path.
        painter.fillRect(QRectF(x - 2, 0, 4, h), yellow);
        // The black arrow is wider than the bar: it sits on a yellow chip, so it reads on the
        // dark shade of either appearance too.
        // Its edge in the window's ink keeps the yellow chip apart from a light background.
        // A handle at an end of the area keeps its chip whole beside the bar, inside the edge.
        const QRectF place(keptWithin(x - 8, 16, 0.5, w - 0.5), h / 2 - 8, 16, 16);
        QPainterPath chip;
        chip.addRoundedRect(place, 4, 4);
        painter.setBrush(yellow);
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
        painter.drawPath(chip);
        painter.setPen(Qt::black);
        painter.drawText(place, Qt::AlignCenter, arrow);
    }
}

void SectionsCropWaveform::mousePressEvent(QMouseEvent* event)
{
    // The nearer handle moves at once, as a drag with no minimum distance would.
    const double x = event->position().x();
    // Chosen once at the press and kept for the whole drag, so the pointer can pass the other
    // handle without picking it up. A tie goes to the start: with handles at 100 and 300, a press
    // at 200 moves the start and one at 201 the end.
    m_draggingStart = std::fabs(x - xOf(m_sheet.trimStart)) <= std::fabs(x - xOf(m_sheet.trimEnd));
    dragCropHandle(m_sheet, m_draggingStart, x, width());
    update();
    emit handlesMoved();
}

void SectionsCropWaveform::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) return;
    dragCropHandle(m_sheet, m_draggingStart, event->position().x(), width());
    update();
    emit handlesMoved();
}

// ---- Sheet -----------------------------------------------------------------------------------

SectionsCropSheet::SectionsCropSheet(CropSheet sheet, CueCropRun& run, std::function<void(double, double)> onApply, QWidget* parent)
    : QDialog(parent), m_sheet(std::move(sheet)), m_run(run), m_onApply(std::move(onApply))
{
    setObjectName("sectionsCropSheet");
    const QString title = QString::fromStdString(cropSheetTitle(m_sheet));
    setWindowTitle(title);
    setAccessibleName(title);
    setMinimumSize(560, 320);
    resize(680, 380);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(10, 10, 10, 10);
    // A row in the column takes the column's spacing, none, unless it has its own: "Cancel"
    // would touch "Use crop".
    titleRow->setSpacing(10);
    auto* heading = ViewParts::label(title, TextStyle::headline, Tone::primary);
    heading->setObjectName("cropTitle");
    titleRow->addWidget(heading);
    titleRow->addStretch(1);
    auto* cancel = new QPushButton("Cancel");
    cancel->setObjectName("cropCancel");
    cancel->setAccessibleName("Cancel");
    // A focused push button in a dialog takes Enter unless autoDefault is off. Turning it off
    // here, on "Trim silence" and on "Play" leaves Enter to "Use crop".
    cancel->setAutoDefault(false);
    auto* use = new QPushButton("Use crop");
    use->setObjectName("cropUse");
    use->setAccessibleName("Use crop");
    use->setDefault(true);
    titleRow->addWidget(cancel);
    titleRow->addWidget(use);
    column->addLayout(titleRow);
    column->addWidget(ViewParts::divider());

    auto* waveHolder = new QVBoxLayout;
    waveHolder->setContentsMargins(12, 12, 12, 12);
    m_wave = new SectionsCropWaveform(m_sheet);
    waveHolder->addWidget(m_wave);
    column->addLayout(waveHolder, 1);
    column->addWidget(ViewParts::divider());

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(10, 10, 10, 10);
    buttons->setSpacing(10);
    auto* trim = new QPushButton("✦ Trim silence");
    trim->setObjectName("cropTrim");
    trim->setAccessibleName("Trim silence");
    trim->setAutoDefault(false);
    auto* play = new QPushButton("▶ Play");
    play->setObjectName("cropPlay");
    play->setAccessibleName("Play");
    play->setAutoDefault(false);
    buttons->addWidget(trim);
    buttons->addWidget(play);
    buttons->addStretch(1);
    buttons->addWidget(ViewParts::label("Drag the yellow handles to include more or crop to the spoken part.", TextStyle::caption2, Tone::secondary));
    column->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &SectionsCropSheet::reject);
    connect(use, &QPushButton::clicked, this, &SectionsCropSheet::useCrop);
    connect(trim, &QPushButton::clicked, this, [this] {
        trimCropSilence(m_sheet);
        m_wave->update();
    });
    connect(play, &QPushButton::clicked, this, [this] {
        // Made at the first press and then kept, so a sheet closed without playing creates no
        // audio output. Its tasks run through m_run. The crop is read at the press, so handles
        // moved later count from the next press on.
        if (!m_previewer) m_previewer = std::make_unique<preview::AudioPreviewer>(
            std::make_unique<preview::SinkOutput>(), [run = &m_run](std::function<void()> task) { run->run(std::move(task)); });
        m_previewer->play(m_sheet.recording, m_sheet.trimStart, cropPlaySeconds(m_sheet));
    });
}

// Defined here because the header only forward-declares AudioPreviewer, and the unique_ptr needs
// the complete type to delete it.
SectionsCropSheet::~SectionsCropSheet() = default;

void SectionsCropSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_loadStarted) return;
    m_loadStarted = true;
    // The handles can already be dragged while the load runs. The result therefore goes through
    // takeLoadedCropSheet rather than a plain assignment, which could undo such a drag.
    m_run.load(m_sheet, this, [this](const CropSheet& loaded) {
        takeLoadedCropSheet(m_sheet, loaded);
        m_loaded = true;
        m_wave->update();
    });
}

void SectionsCropSheet::useCrop()
{
    // Playback ends first, and the callback runs before accept() closes the dialog, which may
    // delete it.
    if (m_previewer) m_previewer->stop();
    if (m_onApply) {
        // The cue takes the crop's earlier time as its start whichever handle holds it.
        const std::vector<double> crop = cropResult(m_sheet);
        // A result of 14.2 and 12.5 is applied as start 12.5, end 14.2. Both iterators are
        // dereferenced, so cropResult has to give at least one value.
        const auto [start, end] = std::minmax_element(crop.begin(), crop.end());
        m_onApply(*start, *end);
    }
    accept();
}

// "Cancel", Escape and closing the window all come through here, so playback stops for each of
// them and m_onApply is not called.
void SectionsCropSheet::reject()
{
    if (m_previewer) m_previewer->stop();
    QDialog::reject();
}

// ---- Opening it from the tab -----------------------------------------------------------------

namespace {

SectionsCropSheet* openForCue(SectionsTab& tab, const GuideCue& cue)
{
    SectionsTabTools* tools = tab.tools();
    SectionsController& controller = tab.controller();
    const std::optional<std::filesystem::path>& stem = controller.recording().stem();
    if (!tools || !stem) return nullptr;
    const ConvertJob& job = controller.job();
    // A song without a tempo above 0 is treated as 120 beats per minute, where half a beat lasts
    // 0.25 seconds.
    CropSheet sheet = makeCropSheet(*stem, cue.start.value(), cue.end.value(), cue.label, cue.beat.beats(), job.meta.bpm > 0 ? job.meta.bpm : 120, std::nullopt);
    // The cue is captured by value because the song's cue list can change while the sheet is open.
    // The tools and the recording are looked up again when the crop is applied; if either has gone
    // by then, nothing is stored.
    auto* dialog = new SectionsCropSheet(std::move(sheet), *tools->crop, [&tab, cue](double start, double end) {
        SectionsTabTools* held = tab.tools();
        if (!held || !tab.controller().recording().stem()) return;
        // The library is looked up on the worker that stores the crop.
        CueCropRecording recording{*tab.controller().recording().stem(), start, end, cue.label, tab.controller().laneFamily(), {}};
        held->crop->useCrop(cue, recording);
    }, &tab);
    // open() returns at once and the dialog deletes itself on closing, so the returned pointer is
    // good only while the sheet is up.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

}  // namespace

SectionsCropSheet* openCropSheetFor(SectionsTab& tab, const GuideCue& cue)
{
    return openForCue(tab, cue);
}

SectionsCropSheet* openCropSheet(SectionsTab& tab, const selvy::Uuid& cueID)
{
    for (const GuideCue& cue : tab.controller().job().guideCues)
        if (cue.id == cueID) return openForCue(tab, cue);
    return nullptr;
}

}  // namespace kestrova
