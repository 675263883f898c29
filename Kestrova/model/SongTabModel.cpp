/*
 * Backs the tab of one song by keeping the job's ID, not the job: reads look the job up afresh,
 * and edits go through the job list service. The service's jobsChanged signal then comes back
 * through jobChanged and leaves as this model's own changed signal, so most setters emit nothing
 * themselves. The typed tag text, the open state of the no-shift list and the answer to the guide
 * stem check are held here because the job does not carry them. Settings and template pads feed
 * the same changed signal. Work that finishes later holds a guarded pointer, since the tab may be
 * closed by then.
 */
#include "model/SongTabModel.h"

#include "model/JobListService.h"
#include "model/SettingsService.h"
#include "model/TemplatePads.h"

#include "foundation/Limits.h"
#include "foundation/Text.h"
#include "library/LibraryScanner.h"
#include "foundation/HandedOver.h"
#include "library/SessionName.h"
#include "songbuild/BuildNames.h"
#include "songbuild/TemplateAssets.h"

#include <QPointer>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace kestrova {

namespace {

// A missing job and a job whose tags were never set both read as an empty list, so callers need no
// null check before comparing tags.
std::vector<std::string> tagsOf(const ConvertJob* job)
{
    return job && job->tags ? *job->tags : std::vector<std::string>{};
}

/// A piece that reads as a whole number in base 10: an optional sign, then digits only.
std::optional<int64_t> wholeNumber(std::string_view piece)
{
    // from_chars accepts a minus sign but not a plus, so one plus is taken off first: "+4" reads
    // as 4, while "++4" and a lone "+" are refused.
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    if (piece.empty() || piece.front() == '+') return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // Stopping short of the end means other characters follow, so "4a" is refused and not read as
    // 4. A number too large for 64 bits arrives here as an error.
    if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    return value;
}

}  // namespace

const std::vector<SongTabModel::GuideOption>& SongTabModel::guideModeOptions()
{
    static const std::vector<GuideOption> options{
        {GuideMode::audio, "Audio", "waveform", "Play the song's own guide stem as it is. No cue lanes."},
        {GuideMode::rack, "Drum Rack", "square.grid.3x3.fill", "Spoken cues on a +GUIDE drum rack, filled from the cue family."},
        {GuideMode::cues, "AbleSet Cues", "text.bubble.fill", "Spoken cues through AbleSet's Cues plugin."},
    };
    return options;
}

SongTabModel::SongTabModel(JobListService& jobs, TemplatePads& pads, const SettingsService& settings, selvy::Uuid jobID,
                           Background background, QObject* parent)
    : QObject(parent), m_jobs(jobs), m_pads(pads), m_settings(settings), m_jobID(jobID), m_background(std::move(background))
{
    // The text has to match the job's tags before jobsChanged is connected, because jobChanged
    // compares the two to tell an outside edit from the user's typing.
    m_tagsText = selvy::SessionName::display(tagsOf(job()));
    connect(&m_jobs, &JobListService::jobsChanged, this, [this] { jobChanged(); });
    connect(&m_pads, &TemplatePads::clickPadsCacheChanged, this, [this] { emit changed(); });
    // The pads are needed only while the click track is on, so reading them waits until it is
    // switched on, or happens at the end of the constructor if it already is.
    connect(&settings.controlTracks(), &ControlTrackSettings::trkClickChanged, this, [this](bool on) {
        if (on) loadClickPads();
        emit changed();
    });
    connect(&settings.controlTracks(), &ControlTrackSettings::trkGuideChanged, this, [this] { emit changed(); });
    connect(&settings.controlTracks(), &ControlTrackSettings::ableSetCuesChanged, this, [this] { emit changed(); });
    checkGuideStem();
    if (settings.controlTracks().trkClick()) loadClickPads();
}

void SongTabModel::loadClickPads()
{
    // A Convert run may fill the cache first without telling; the answer tells this tab anyway.
    QPointer<SongTabModel> guard(this);
    // The answer may come after the tab is closed. The guarded pointer is null by then and the
    // signal is skipped.
    m_pads.loadClickPads([guard] {
        if (guard) emit guard->changed();
    });
}

SongTabModel::~SongTabModel() = default;

const ConvertJob* SongTabModel::job() const { return m_jobs.job(m_jobID); }

// The setters pass lambdas that capture their arguments by reference, so the change has to run
// before updateJob returns. A queued change would read arguments that no longer exist.
void SongTabModel::update(const std::function<void(ConvertJob&)>& change) { m_jobs.updateJob(m_jobID, change); }

void SongTabModel::jobChanged()
{
    // Typing never has its text rewritten under the cursor: the text follows the job's tags
    // only when it no longer reads as them (an edit from elsewhere).
    const std::vector<std::string> tags = tagsOf(job());
    if (selvy::SessionName::parseTags(m_tagsText) != tags) m_tagsText = selvy::SessionName::display(tags);
    // Sent even when the tags agree, since another field of the job, such as its title or tempo,
    // may be what changed.
    emit changed();
}

void SongTabModel::checkGuideStem()
{
    const ConvertJob* current = job();
    if (!current) return;
    QPointer<SongTabModel> guard(this);
    // The worker gets its own copy of the job, because the pointer from the job list may not
    // outlive this call and the list belongs to the window's thread.
    auto work = [guard, copy = *current] {
        // Lists the song's stem folders: never on the window's thread.
        const bool found = copy.hasGuideStemFile();
        if (!guard) return;
        QMetaObject::invokeMethod(
            guard.data(),
            selvy::HandedOver([guard, found] {
                // Checked again because the tab can close between the posting and the running of
                // this call. An unchanged answer sends no signal.
                if (!guard || guard->m_hasGuideAudio == found) return;
                guard->m_hasGuideAudio = found;
                emit guard->changed();
            }),
            Qt::QueuedConnection);
    };
    m_background(std::move(work));
}

// --- Metadata ---------------------------------------------------------------------------------

void SongTabModel::setTitle(const std::string& title) { update([&](ConvertJob& j) { j.meta.title = title; }); }
void SongTabModel::setArtist(const std::string& artist) { update([&](ConvertJob& j) { j.meta.artist = artist; }); }
void SongTabModel::setKey(const std::string& key) { update([&](ConvertJob& j) { j.meta.key = key; }); }
// The tempo is stored as given; whether it can be played together with the meter is decided later
// by previewPlays.
void SongTabModel::setBpm(double bpm) { update([&](ConvertJob& j) { j.meta.bpm = bpm; }); }
void SongTabModel::setTimeSig(const std::string& timeSig) { update([&](ConvertJob& j) { j.meta.timeSig = timeSig; }); }

// --- Tags -------------------------------------------------------------------------------------

void SongTabModel::setTagsText(const std::string& text)
{
    const bool textChanged = text != m_tagsText;
    // Set before the job is updated: the update leads to jobChanged, which then finds that the
    // text already reads as the new tags and leaves it as typed.
    m_tagsText = text;
    std::vector<std::string> cleaned = selvy::SessionName::parseTags(text);
    // An unset tag list compares as empty, so clearing the text of a job that has no tags writes
    // nothing to it.
    if (job() && cleaned != tagsOf(job())) {
        update([&](ConvertJob& j) { j.tags = std::move(cleaned); });
        return;  // the job's change tells the views
    }
    // Reached when the parsed tags stay the same or there is no job. No job signal follows then,
    // so the changed text is announced here.
    if (textChanged) emit changed();
}

void SongTabModel::showJobTags()
{
    // Unlike jobChanged, this replaces the text even when it parses to the same tags, so it fits
    // the end of an edit and not the middle of one.
    const std::string text = selvy::SessionName::display(tagsOf(job()));
    if (text == m_tagsText) return;
    m_tagsText = text;
    emit changed();
}

bool SongTabModel::tagsInTitle() const
{
    const ConvertJob* current = job();
    // A song without a choice of its own shows its tags in the title, and so does a missing job.
    return !current || current->tagsInTitle.value_or(true);
}

void SongTabModel::setTagsInTitle(bool on) { update([on](ConvertJob& j) { j.tagsInTitle = on; }); }

// --- Colour -----------------------------------------------------------------------------------

std::optional<std::string> SongTabModel::shownColor() const
{
    const ConvertJob* current = job();
    if (!current) return std::nullopt;
    // The job's colour has three states: unset falls through to the colour derived from the title,
    // an empty string means the user chose no colour, and other text is the colour itself.
    if (current->color) return current->color->empty() ? std::nullopt : current->color;
    return selvy::LibraryScanner::titleColor(current->meta.title);
}

void SongTabModel::pickColor(const std::optional<std::string>& color)
{
    // Picking no colour stores an empty string, not nullopt, because an unset colour would bring
    // the title's colour back in shownColor.
    update([&](ConvertJob& j) { j.color = color.value_or(std::string()); });
}

// --- Guide ------------------------------------------------------------------------------------

std::optional<GuideMode> SongTabModel::ownGuideMode() const
{
    const ConvertJob* current = job();
    if (!current || !current->guideModeRaw) return std::nullopt;
    return guideModeFromRaw(*current->guideModeRaw);
}

GuideMode SongTabModel::effectiveGuideMode() const
{
    // The song's own choice comes first, then the main screen's. With the guide track off there,
    // the result is audio whatever the AbleSet Cues setting says; with it on, that setting picks
    // between cues and rack.
    if (const auto own = ownGuideMode()) return *own;
    const ControlTrackSettings& settings = m_settings.controlTracks();
    if (!settings.trkGuide()) return GuideMode::audio;
    return settings.ableSetCues() ? GuideMode::cues : GuideMode::rack;
}

std::string SongTabModel::guideOptionHelp(const GuideOption& option) const
{
    return guideOptionEnabled(option.mode) ? option.help : "This song has no guide stem to play";
}

std::string SongTabModel::guideCaption() const
{
    const auto own = ownGuideMode();
    if (!own) return "Following the Guide setting on the main screen. Pick one to set it for this song.";
    // The stored choice stays Audio when the stem is missing; the caption tells the user to pick
    // another mode.
    if (*own == GuideMode::audio && !m_hasGuideAudio) return "This song has no guide stem: pick Drum Rack or AbleSet Cues.";
    return "Set for this song.";
}

void SongTabModel::chooseGuideMode(GuideMode mode)
{
    // The job holds the mode as a number that guideModeFromRaw reads back, so the enum's values
    // and that function have to change together.
    update([mode](ConvertJob& j) { j.guideModeRaw = static_cast<int64_t>(mode); });
}

// Clearing the choice, instead of storing today's setting, lets the song follow later changes on
// the main screen.
void SongTabModel::followMainScreen() { update([](ConvertJob& j) { j.guideModeRaw.reset(); }); }

// --- Don't transpose --------------------------------------------------------------------------

std::vector<std::string> SongTabModel::stemNames() const
{
    const ConvertJob* current = job();
    if (!current) return {};
    std::vector<std::string> names;
    // The first appearance of a name sets its place and repeats are dropped: drums, bass, drums
    // becomes drums, bass.
    for (std::string& name : current->playbackStems())
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    return names;
}

std::string SongTabModel::noShiftCount() const
{
    const ConvertJob* current = job();
    const std::vector<std::string> names = stemNames();
    // Counts over the song's stems and not over noShift, so a stored name that no stem carries is
    // left out. Two kept stems among eight give "2 of 8".
    const auto kept = current ? std::count_if(names.begin(), names.end(), [&](const std::string& name) { return current->noShift.contains(name); })
                              : 0;
    if (kept == 0) return "none";
    return std::to_string(kept) + " of " + std::to_string(names.size());
}

std::vector<std::vector<std::string>> SongTabModel::noShiftColumns(const std::vector<std::string>& names)
{
    if (names.size() < 9) return {names};
    // Nine names or more are split in two, and rounding up gives the first column the odd one: 9
    // names become 5 and 4, 10 become 5 and 5.
    const auto split = names.begin() + static_cast<std::ptrdiff_t>((names.size() + 1) / 2);
    return {std::vector<std::string>(names.begin(), split), std::vector<std::string>(split, names.end())};
}

bool SongTabModel::keepsPitch(const std::string& stem) const
{
    const ConvertJob* current = job();
    return current && current->noShift.contains(stem);
}

void SongTabModel::setKeepsPitch(const std::string& stem, bool on)
{
    update([&](ConvertJob& j) {
        if (on) j.noShift.insert(stem);
        else j.noShift.erase(stem);
    });
}

void SongTabModel::setNoShiftOpen(bool open)
{
    if (open == m_noShiftOpen) return;
    m_noShiftOpen = open;
    emit changed();
}

// --- Click sounds -----------------------------------------------------------------------------

std::vector<std::string> SongTabModel::clickPads() const { return m_pads.clickPadsCache().value_or(std::vector<std::string>{}); }

// Until the pads are read the cache gives an empty list, so the section stays hidden. The cache's
// change signal makes the views ask again.
bool SongTabModel::showsClickSounds() const { return m_settings.controlTracks().trkClick() && !clickPads().empty(); }

bool SongTabModel::padIsOn(const std::string& pad) const
{
    if (const ConvertJob* current = job()) {
        // Keys are upper case here and in setPadOn, so the spelling of a pad in the template does
        // not matter. The map stores mutes, hence the inverted result.
        const auto entry = current->clickMutes.find(selvy::Text::upper(pad));
        if (entry != current->clickMutes.end()) return !entry->second;
    }
    // A pad without an entry starts on, unless it is a sixteenth pad, which starts off.
    return !selvy::songbuild::isSixteenthPad(pad);
}

void SongTabModel::setPadOn(const std::string& pad, bool on)
{
    // Switching a pad on stores an explicit false and does not erase the entry, because a
    // sixteenth pad without an entry counts as off.
    update([&](ConvertJob& j) { j.clickMutes[selvy::Text::upper(pad)] = !on; });
}

std::string SongTabModel::previewTitle() const
{
    const ConvertJob* current = job();
    return previewTitle(current ? current->meta.bpm : 0);
}

std::string SongTabModel::previewTitle(double bpm)
{
    char number[64];
    // %g drops trailing zeros, so 120.0 shows as "120" and 92.5 as "92.5"; it keeps at most six
    // significant digits.
    std::snprintf(number, sizeof number, "%g", bpm);
    return "Preview at " + std::string(number) + " BPM";
}

SongTabModel::Meter SongTabModel::previewMeter(std::string_view timeSig)
{
    std::vector<int64_t> numbers;
    for (const std::string& piece : selvy::songbuild::splitAtColonOrSlash(timeSig))
        if (const auto number = wholeNumber(piece)) numbers.push_back(*number);
    if (numbers.empty()) return {};
    // A number past what an int holds is no meter the preview can play: it reads as 0.
    const auto narrow = [](int64_t value) {
        return value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min() ? 0 : static_cast<int>(value);
    };
    // "6/8" gives 6 over 8. A single number is taken as the numerator over 4, so "3" gives 3 over
    // 4.
    return {narrow(numbers[0]), numbers.size() > 1 ? narrow(numbers[1]) : 4};
}

bool SongTabModel::previewPlays(double bpm, const Meter& meter)
{
    // Infinity passes the test for a positive tempo and needs isfinite to stop it, while NaN
    // already fails the first comparison. A meter number that previewMeter turned into 0 fails the
    // tests for positive values.
    return bpm > 0 && std::isfinite(bpm) && meter.num > 0 && meter.den > 0 && meter.num <= selvy::Limits::maxMeterNumerator &&
           meter.den <= selvy::Limits::maxMeterDenominator;
}

// --- AbleSet folder ---------------------------------------------------------------------------

std::optional<std::string> SongTabModel::copyFolderName() const
{
    const ConvertJob* current = job();
    if (!current || !current->copyFolder) return std::nullopt;
    std::filesystem::path folder = *current->copyFolder;
    // A path that ends in a separator has an empty file name, so "/Shows/Tour/" is first cut to
    // "/Shows/Tour" and then gives "Tour".
    if (!folder.has_filename()) folder = folder.parent_path();
    return folder.filename().string();
}

void SongTabModel::setCopyFolder(const std::optional<std::filesystem::path>& folder)
{
    update([&](ConvertJob& j) { j.copyFolder = folder; });
}

}  // namespace kestrova
