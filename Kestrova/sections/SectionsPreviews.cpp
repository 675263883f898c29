/*
 * Works out what the click and guide previews play, renders them on a worker and hands the files
 * to the player. The sources give parameters whose signature tells whether a remembered render
 * still fits; if not, a task renders and posts its files back. m_fullGeneration numbers the runs
 * that may render both, m_guideGeneration the guide's alone, so a guide-only refresh can overtake
 * the guide half of a full run without losing its click. A result with an outdated number is
 * dropped when it comes back.
 */
#include "sections/SectionsPreviews.h"

#include "common/OffMainThread.h"

#include "foundation/Text.h"
#include "songbuild/FolderBuild.h"

#include <algorithm>
#include <functional>

namespace kestrova::sections {

namespace {

void mixHash(std::size_t& seed, std::size_t value)
{
    // The old seed is shifted into each step, so the order of the values counts as well as the
    // values.
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

/// The signature of a click's timing alone: a render whose timing differs cannot be reused,
/// whatever its pads turn out to be.
std::size_t timingSignature(preview::ClickLane::Params params)
{
    // The parameters came by value, so blanking the pads leaves the caller's click as it was.
    params.samples = {};
    params.pitches = {};
    params.muted = {};
    return params.signature();
}

}  // namespace

std::size_t GuideSchedule::signature() const
{
    std::size_t seed = 0;
    // 0.0 and -0.0 compare equal, so both are hashed as 0.0 and equal schedules get one signature.
    mixHash(seed, std::hash<double>{}(length == 0 ? 0.0 : length));
    for (const preview::ScheduledSample& event : events) {
        mixHash(seed, std::hash<double>{}(event.time == 0 ? 0.0 : event.time));
        // The path is hashed, not the file's contents: a sample rewritten under the same name
        // leaves the signature as it was.
        mixHash(seed, std::hash<std::string>{}(event.file.string()));
    }
    return seed;
}

std::optional<std::filesystem::path> guideSampleFile(std::string_view label, const std::map<std::string, std::filesystem::path>& samples)
{
    if (samples.empty()) return std::nullopt;
    // The label itself, trimmed and in upper case, goes before the name cueName makes of it, so a
    // sample for the exact wording wins.
    if (const auto found = samples.find(selvy::Text::upper(selvy::Text::trimWhitespace(label))); found != samples.end()) return found->second;
    const std::string name = selvy::songbuild::cueName(label);
    if (name.empty()) return std::nullopt;
    if (const auto found = samples.find(name); found != samples.end()) return found->second;
    return std::nullopt;
}

GuideSchedule guidePreviewSchedule(const std::vector<LaneCue>& cues, const SectionsTimeline& timeline,
                                   const std::map<std::string, std::filesystem::path>& samples, double audioSeconds)
{
    GuideSchedule schedule;
    const double leadStart = timeline.secondsAt(timeline.leadInBeats()).value();
    // Time 0 of the schedule is the start of the lead-in. With a lead-in starting at -4 s and 180
    // s of audio the length is 184 s, and a cue at second 10 of the song is played at 14.
    schedule.length = std::max(0.0, -leadStart) + std::max(0.0, audioSeconds);
    if (samples.empty()) return schedule;
    for (const LaneCue& cue : cues) {
        if (cue.disabled) continue;
        // A cue without a sample is left out and the others keep their times.
        if (const std::optional<std::filesystem::path> file = guideSampleFile(cue.label, samples))
            schedule.events.push_back({timeline.secondsAt(cue.beat).value() - leadStart, *file});
    }
    return schedule;
}

preview::ClickLane::Params clickPreviewParams(const SectionsTimeline& timeline, const preview::ClickLane::PadSetup& pads, double audioSeconds)
{
    preview::ClickLane::Params params;
    const double leadSeconds = std::max(0.0, -timeline.secondsAt(timeline.leadInBeats()).value());
    params.dur = leadSeconds + std::max(0.0, audioSeconds);
    // Without an ending beat the click runs for the whole length, lead-in included.
    params.maxSec = timeline.endingBeat() ? timeline.clickStopSeconds() : params.dur;
    const auto [num, den] = timeline.baseMeter();
    // Held at 0 or above, so the grid does not end before the song's start even when there is no
    // audio.
    const double endBeat = std::max(0.0, timeline.beatAt(music::Seconds(std::max(0.0, audioSeconds))));
    params.bars = preview::ClickLane::barGrid(num, den, timeline.meterSegments(), timeline.tempoMap(), timeline.leadInBeats(), endBeat);
    params.samples = pads.samples;
    params.pitches = pads.pitches;
    params.muted = pads.muted;
    return params;
}

SectionsPreviews::SectionsPreviews(PreviewPlayerPort& player, PreviewRenderers renderers, Sources sources, QObject* parent)
    : QObject(parent), m_player(player), m_renderers(std::move(renderers)), m_sources(std::move(sources)),
      m_self(std::make_shared<SectionsPreviews*>(this))
{
}

SectionsPreviews::~SectionsPreviews()
{
    // Renders that come back after this find their weak pointer empty and leave the player alone.
    m_self.reset();
}

void SectionsPreviews::run(std::function<void()> task) const
{
    m_renderers.runInBackground(std::move(task));
}

void SectionsPreviews::setClickOn(bool on)
{
    if (on == m_clickOn) return;
    m_clickOn = on;
    refreshPreviewAudio();
}

void SectionsPreviews::setGuideOn(bool on)
{
    if (on == m_guideOn) return;
    m_guideOn = on;
    refreshPreviewAudio();
}

void SectionsPreviews::forgetGuide()
{
    m_guide = {};
    // Makes a guide render under way outdated, so it cannot put back what was just forgotten. The
    // player keeps its file until it is next handed one.
    ++m_guideGeneration;
}

void SectionsPreviews::setRendering(bool on)
{
    if (on == m_rendering) return;
    m_rendering = on;
    emit renderingChanged(on);
}

void SectionsPreviews::handToPlayer(const RenderFile& click, const RenderFile& guide, bool restart)
{
    // Every full refresh goes through these switches, so a render that comes back after its
    // preview was switched off is remembered but not played.
    m_player.setClick(m_clickOn ? click : nullptr, 0);
    m_player.setGuide(m_guideOn ? guide : nullptr);
    // A player that stands still is not started by new files.
    if (restart && m_player.isPlaying()) m_player.play(m_player.position());
}

void SectionsPreviews::refreshPreviewAudio()
{
    if (!m_clickOn && !m_guideOn) {
        handToPlayer(nullptr, nullptr, true);
        return;
    }
    std::optional<preview::ClickLane::Params> click;
    std::optional<GuideSchedule> guide;
    std::optional<std::size_t> clickSig;
    std::optional<std::size_t> guideSig;
    // The pads are looked up on the worker when the sources allow it, so switching the click on
    // reads no file here; whether its render can be reused is known only once they are.
    std::function<preview::ClickLane::PadSetup()> pads;
    if (m_clickOn && m_sources.clickTiming && m_sources.clickPads) {
        click = m_sources.clickTiming();
        pads = m_sources.clickPads();
    } else if (m_clickOn && m_sources.click) {
        click = m_sources.click();
        clickSig = click->signature();
    }
    if (m_guideOn && m_sources.guide) {
        guide = m_sources.guide();
        guideSig = guide->signature();
    }
    // While the pads are still to be looked up there is no click signature, so the click does not
    // count as cached and the worker decides.
    const RenderFile cachedClick = clickSig && m_click.usable(*clickSig) ? m_click.file : nullptr;
    const RenderFile cachedGuide = guideSig && m_guide.usable(*guideSig) ? m_guide.file : nullptr;
    // A preview that is not wanted counts as ready, so it does not hold up the other.
    const bool clickReady = !click || cachedClick;
    const bool guideReady = !guideSig || cachedGuide;
    if (clickReady && guideReady) {
        handToPlayer(cachedClick, cachedGuide, true);
        return;
    }
    const uint64_t generation = ++m_fullGeneration;
    // m_fullGeneration belongs to the GUI thread; this shared number is what a waiting task can
    // check before it starts rendering.
    m_newestFull->store(generation);
    // A newer full render also supersedes a guide-only render still under way.
    const uint64_t guideGeneration = ++m_guideGeneration;
    const bool renderClick = click && !cachedClick;
    // An empty schedule is not rendered: its file stays null and is remembered as such under its
    // signature.
    const bool renderGuide = guide && !cachedGuide && !guide->events.empty();
    const std::optional<std::size_t> clickTiming = click ? std::optional(timingSignature(*click)) : std::nullopt;
    // A click whose pads are still to be looked up may yet reuse its render; it surely renders
    // when there is none or its timing changed, else the worker says so once it knows.
    const bool clickRenders = renderClick && (!pads || !m_click.file || m_click.timing != clickTiming);
    if (clickRenders || renderGuide) setRendering(true);
    if (clickRenders) ++m_clickRenders;
    if (renderGuide) ++m_guideRenders;
    // An empty click or guide tells the worker to keep the cached file. m_click goes along as a
    // copy, so the worker can compare signatures without touching the member.
    run([self = std::weak_ptr(m_self), newest = m_newestFull, renderers = m_renderers, click = renderClick ? click : std::nullopt, pads,
         previous = m_click, clickRenders, guideReady, guide = renderGuide ? guide : std::nullopt, cachedClick, cachedGuide, clickSig,
         clickTiming, guideSig, generation, guideGeneration]() mutable {
        // A newer refresh has started: this one's renders would only be dropped.
        if (newest->load() != generation) return;
        RenderFile clickFile = cachedClick;
        RenderFile guideFile = cachedGuide;
        bool renderTheClick = click.has_value();
        if (click && pads) {
            const preview::ClickLane::PadSetup setup = pads();
            click->samples = setup.samples;
            click->pitches = setup.pitches;
            click->muted = setup.muted;
            // The signature covers the pads too, so it has to wait until they are filled in.
            clickSig = click->signature();
            if (previous.usable(*clickSig)) {
                clickFile = previous.file;
                renderTheClick = false;
            } else if (!clickRenders) {
                // The render was not announced at the start, as it might have been reused. This
                // goes out before rendering begins, so that the sign shows while it runs. The
                // count rises even for an overtaken run, because its render goes ahead anyway.
                postBackTo(self, [generation](SectionsPreviews& previews) {
                    ++previews.m_clickRenders;
                    if (generation == previews.m_fullGeneration) previews.setRendering(true);
                });
            }
        }
        if (renderTheClick && renderers.click) clickFile = renderers.click(*click);
        if (guide && renderers.guide) guideFile = renderers.guide(*guide);
        // guideReady is needed too: a guide that did not fit, even an empty one, has a new
        // signature to remember, which the longer path below does.
        const bool reused = pads && !renderTheClick && guideReady;
        postBackTo(self, [=](SectionsPreviews& previews) {
            if (generation != previews.m_fullGeneration) return;  // a newer render is on its way
            if (reused) {
                // Nothing was rendered: as a refresh that finds both renders fitting, it only
                // hands them over and keeps what is remembered.
                previews.handToPlayer(clickFile, cachedGuide, true);
                // A run overtaken by this one may have switched the sign on, and it returns
                // without switching it off.
                previews.setRendering(false);
                return;
            }
            previews.m_click = {clickSig, clickFile, clickTiming};
            // When a guide-only refresh has overtaken this run, m_guide is left to it, and the
            // player gets what m_guide holds instead of this run's guide.
            if (guideGeneration == previews.m_guideGeneration) previews.m_guide = {guideSig, guideFile};
            // No restart yet: playback starts again once, after listeners have heard that
            // rendering ended.
            previews.handToPlayer(clickFile, previews.m_guide.file, false);
            previews.setRendering(false);
            if (previews.m_player.isPlaying()) previews.m_player.play(previews.m_player.position());
        });
    });
}

// Renders whatever the sources offer, whether or not it is switched on, so a later switch can find
// its render ready. The switches are looked at when the files come back.
void SectionsPreviews::prepareInitialPreviews()
{
    std::optional<preview::ClickLane::Params> click;
    std::optional<GuideSchedule> guide;
    // The pads are looked up with the render, off this thread, when the sources allow it.
    std::function<preview::ClickLane::PadSetup()> pads;
    if (m_sources.clickTiming && m_sources.clickPads) {
        click = m_sources.clickTiming();
        pads = m_sources.clickPads();
    } else if (m_sources.click) {
        click = m_sources.click();
    }
    if (m_sources.guide) guide = m_sources.guide();
    std::optional<std::size_t> guideSig;
    // Dropped before anything is counted, so an empty guide starts no render and leaves m_guide as
    // it is.
    if (guide && guide->events.empty()) guide.reset();
    if (guide) guideSig = guide->signature();
    if (!click && !guide) return;
    // Newer than any render still under way: theirs are dropped when they come back.
    const uint64_t generation = ++m_fullGeneration;
    m_newestFull->store(generation);
    // Without a guide the number stays, so a guide-only render under way remains valid; the 0 is
    // not compared, as guideSig is then empty.
    const uint64_t guideGeneration = guide ? ++m_guideGeneration : 0;
    if (click) ++m_clickRenders;
    if (guide) ++m_guideRenders;
    run([self = std::weak_ptr(m_self), renderers = m_renderers, click, pads, guide, guideSig, generation, guideGeneration]() mutable {
        std::optional<std::size_t> clickSig;
        const std::optional<std::size_t> clickTiming = click ? std::optional(timingSignature(*click)) : std::nullopt;
        if (click && pads) {
            const preview::ClickLane::PadSetup setup = pads();
            click->samples = setup.samples;
            click->pitches = setup.pitches;
            click->muted = setup.muted;
        }
        if (click) clickSig = click->signature();
        const RenderFile clickFile = click && renderers.click ? renderers.click(*click) : nullptr;
        const RenderFile guideFile = guide && renderers.guide ? renderers.guide(*guide) : nullptr;
        postBackTo(self, [=](SectionsPreviews& previews) {
            if (generation != previews.m_fullGeneration) return;  // a newer render is on its way
            // Each half is stored by itself, so a missing one does not wipe the render remembered
            // for it.
            if (clickSig) {
                previews.m_click = {clickSig, clickFile, clickTiming};
                if (previews.m_clickOn) previews.m_player.setClick(clickFile, 0);
            }
            if (guideSig && guideGeneration == previews.m_guideGeneration) {
                previews.m_guide = {guideSig, guideFile};
                if (previews.m_guideOn) previews.m_player.setGuide(guideFile);
            }
            // This run overtook any render that showed `rendering`: it is the newest.
            previews.setRendering(false);
        });
    });
}

// Leaves m_fullGeneration alone, so a full run under way still delivers its click while its guide
// half may become outdated.
void SectionsPreviews::refreshGuidePreview()
{
    if (!m_guideOn || !m_sources.guide) return;
    GuideSchedule schedule = m_sources.guide();
    const std::size_t signature = schedule.signature();
    if (m_guide.usable(signature)) {
        m_player.setGuide(m_guide.file);
        return;
    }
    // Raised before the empty case is handled, so that an older render cannot bring sound back
    // after the last cue was removed.
    const uint64_t generation = ++m_guideGeneration;
    if (schedule.events.empty()) {
        m_guide = {signature, nullptr};
        m_player.setGuide(nullptr);
        return;
    }
    ++m_guideRenders;
    run([self = std::weak_ptr(m_self), render = m_renderers.guide, schedule = std::move(schedule), signature, generation] {
        // Without a renderer the file is null, and the player is handed silence for the guide.
        RenderFile file = render ? render(schedule) : nullptr;
        postBackTo(self, [=](SectionsPreviews& previews) {
            if (generation != previews.m_guideGeneration) return;
            previews.m_guide = {signature, file};
            previews.m_player.setGuide(file);
        });
    });
}

}  // namespace kestrova::sections
