// The Sections timeline painted for real: the tab's timeline widget over the same big song as
// SectionsBench (10 minutes, 120 sections, 400 cues, 8 lanes of 200 clips) drawn with a
// QPainter into an image. SectionsPaintFrame/zoom: one paint of a 1200 × 600 exposed rect in
// the middle of the song, goal under 16 ms; SectionsPaintFrameCold/zoom: the same with nothing
// kept from the paint before (as after a change of light or dark), goal under 16 ms too.
// SectionsPaintTick: a playhead move and the two strips it repaints, goal under 2 ms.
#include "sections/views/SectionsTab.h"
#include "support/StoredTimeValues.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

using namespace kestrova;
using namespace kestrova::sections;

constexpr int kViewport = 1200;

/// A player that holds a loaded 10-minute mix and never plays.
class StillPlayer : public SectionsPlayerPort {
public:
    void setClick(RenderFile, double) override {}
    void setGuide(RenderFile) override {}
    bool isPlaying() const override { return false; }
    double position() const override { return 300; }
    void play(double) override {}
    void loadStems(const std::vector<std::filesystem::path>&) override {}
    void pause() override {}
    void setAudioOffset(double) override {}
    void setLeadSeconds(double) override {}
    double fileDuration() const override { return 600; }
    double audioOffset() const override { return 0; }
    void setPosition(double) override {}
    void seek(double) override {}
};

ConvertJob bigSong()
{
    ConvertJob job;
    job.isManual = true;
    job.meta.bpm = 120;
    job.meta.timeSig = "4:4";
    job.countInOn = true;
    job.countInBars = 2;
    for (int i = 0; i < 40; ++i) job.stems.push_back("Stem " + std::to_string(i));
    for (int i = 0; i < 120; ++i) {
        job.sectionNames.push_back(i % 2 ? "VERSE" : "CHORUS");
        job.sectionBeats.push_back(i * 10.0);
    }
    job.meterChanges = {MeterChange{.beat = storedBeat(400), .num = 6, .den = 8}, MeterChange{.beat = storedBeat(800), .num = 4, .den = 4}};
    for (int i = 0; i < 400; ++i) job.perfCues.push_back(ManualCue{selvy::Uuid::random(), storedBeat(i * 3.0 + 1.5), "HITS"});
    for (int lane = 0; lane < 8; ++lane) {
        CustomLaneModel custom;
        custom.name = "LANE " + std::to_string(lane);
        for (int i = 0; i < 200; ++i) {
            MidiMsg midi;
            midi.isCC = lane % 2 == 0;
            midi.number = 11;
            midi.lengthBeats = 2;
            custom.spots.push_back(CustomSpot{selvy::Uuid::random(), storedBeat(i * 6.0), "clip", midi});
        }
        job.customLanes.push_back(custom);
    }
    return job;
}

/// The timeline at `zoom` with a mix outline of 6000 peaks, scrolled to the middle.
struct Frame {
    StillPlayer player;
    SectionsController controller{bigSong(), player, PreviewRenderers{}, SectionsServices{}};
    SectionsTimelineView view{controller};
    QImage image{kViewport, 600, QImage::Format_ARGB32_Premultiplied};
    int left = 0;

    explicit Frame(double zoom)
    {
        view.setZoom(zoom, kViewport);
        std::vector<float> peaks(6000);
        for (std::size_t i = 0; i < peaks.size(); ++i) peaks[i] = static_cast<float>((i * 7919) % 1000) / 1000.0f;
        view.waveform().setMixPeaks(std::move(peaks));
        left = static_cast<int>(view.contentWidth() / 2) - kViewport / 2;
        paint(QRect(left, 0, kViewport, view.height()));  // the outline is built once, as on screen
    }

    void paint(const QRect& exposed)
    {
        image.fill(Qt::white);
        view.render(&image, QPoint(), QRegion(exposed), QWidget::DrawChildren);
    }
};

void SectionsPaintFrame(benchmark::State& state)
{
    Frame frame(static_cast<double>(state.range(0)));
    const QRect exposed(frame.left, 0, kViewport, frame.view.height());
    for (auto _ : state) {
        frame.paint(exposed);
        benchmark::DoNotOptimize(frame.image.constBits());
    }
}
BENCHMARK(SectionsPaintFrame)->Arg(1)->Arg(80)->Unit(benchmark::kMillisecond);

void SectionsPaintFrameCold(benchmark::State& state)
{
    Frame frame(static_cast<double>(state.range(0)));
    const QRect exposed(frame.left, 0, kViewport, frame.view.height());
    for (auto _ : state) {
        QEvent restyled(QEvent::PaletteChange);
        QCoreApplication::sendEvent(&frame.view, &restyled);
        frame.paint(exposed);
        benchmark::DoNotOptimize(frame.image.constBits());
    }
}
BENCHMARK(SectionsPaintFrameCold)->Arg(1)->Arg(80)->Unit(benchmark::kMillisecond);

void SectionsPaintTick(benchmark::State& state)
{
    Frame frame(8);
    double seconds = 300;
    for (auto _ : state) {
        const double old = frame.view.xOfBeat(frame.controller.timeline().beatAt(music::Seconds(seconds)));
        seconds += 1.0 / 60;
        frame.view.setPlayhead(seconds);
        const double now = frame.view.xOfBeat(frame.controller.timeline().beatAt(music::Seconds(seconds)));
        // What the move asks to repaint: a thin strip under the old line and one under the new.
        frame.paint(QRect(static_cast<int>(old) - 2, 0, 5, frame.view.height()));
        frame.paint(QRect(static_cast<int>(now) - 2, 0, 5, frame.view.height()));
        benchmark::DoNotOptimize(frame.image.constBits());
    }
}
BENCHMARK(SectionsPaintTick)->Unit(benchmark::kMicrosecond);

}  // namespace
