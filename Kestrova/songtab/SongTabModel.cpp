/*
 * Answers what the Song tab shows of one job and carries its edits back. Nothing of the job is
 * cached but the tags text: reads look the job up by id, and edits go through the job list, whose
 * change signal returns to `jobChanged` and becomes `changed` for the views. Kept here besides are
 * the tempo text that was refused and whether the list of stems that keep their pitch is open.
 * Naming, pitch and folder edits are turned away for a built song, with `changed` sent so the
 * views show the job's values again; tags, colour and click pads are written for built songs too.
 */
#include "songtab/SongTabModel.h"

#include "songtab/ClickPreviewTempo.h"
#include "converter/JobListService.h"
#include "defaults/SettingsService.h"
#include "cuelibrary/TemplatePads.h"
#include "job/BuildInputs.h"
#include "common/TempoText.h"

#include "foundation/Text.h"
#include "library/LibraryScanner.h"
#include "library/SessionName.h"
#include "songbuild/TemplateAssets.h"

#include <QPointer>

#include <algorithm>

namespace kestrova {

namespace {

// A job that is gone and a job without tags both read as an empty list, so callers can compare
// tags without testing for null.
std::vector<std::string> tagsOf(const ConvertJob* job)
{
    return job && job->tags ? *job->tags : std::vector<std::string>{};
}

}  // namespace

SongTabModel::SongTabModel(JobListService& jobs, TemplatePads& pads, const SettingsService& settings, selvy::Uuid jobID,
                           Background background, QObject* parent)
    : QObject(parent),
      m_jobs(jobs),
      m_pads(pads),
      m_settings(settings),
      m_jobID(jobID),
      m_guide(jobs, settings.controlTracks(), jobID, std::move(background))
{
    m_tagsText = selvy::SessionName::display(tagsOf(job()));
    connect(&m_jobs, &JobListService::jobsChanged, this, [this] { jobChanged(); });
    connect(&m_pads, &TemplatePads::clickPadsCacheChanged, this, [this] { emit changed(); });
    // The pads are asked for only while the click track is on: here when it is switched on, and
    // below when it already is as the tab opens.
    connect(&settings.controlTracks(), &ControlTrackSettings::trkClickChanged, this, [this](bool on) {
        if (on) loadClickPads();
        emit changed();
    });
    if (settings.controlTracks().trkClick()) loadClickPads();
}

void SongTabModel::loadClickPads()
{
    // A Convert run may fill the cache first without telling; the answer tells this tab anyway.
    QPointer<SongTabModel> guard(this);
    // The answer can come after the tab is gone; the guard is null then and nothing is emitted.
    m_pads.loadClickPads([guard] {
        if (guard) emit guard->changed();
    });
}

SongTabModel::~SongTabModel() = default;

const ConvertJob* SongTabModel::job() const { return m_jobs.job(m_jobID); }

// Writes without asking whether the song is built. Edits that a built song must not take go
// through `updateUnbuilt` or `updateNaming` instead.
void SongTabModel::update(const std::function<void(ConvertJob&)>& change) { m_jobs.updateJob(m_jobID, change); }

void SongTabModel::jobChanged()
{
    // Typing never has its text rewritten under the cursor: the text follows the job's tags
    // only when it no longer reads as them (an edit from elsewhere).
    const std::vector<std::string> tags = tagsOf(job());
    if (selvy::SessionName::parseTags(m_tagsText) != tags) m_tagsText = selvy::SessionName::display(tags);
    emit changed();
}

// --- Metadata ---------------------------------------------------------------------------------

bool SongTabModel::built() const
{
    const ConvertJob* current = job();
    return current && current->loadedFromLibrary;
}

// Turns away built songs only. A job that is gone does not count as built, so its edit still goes
// on to the job list, whereas `updateNaming` stops both.
void SongTabModel::updateUnbuilt(const std::function<void(ConvertJob&)>& change)
{
    // A built song keeps what its build chose: the views show it again over the press.
    if (built()) {
        emit changed();
        return;
    }
    update(change);
}

// `built` is false for a job that is gone, so the job itself has to be tested as well.
bool SongTabModel::namingEditable() const
{
    return job() && !built();
}

std::string SongTabModel::namingNote() const
{
    if (!built()) return {};
    return "A built song's title, artist, key, BPM and time are its name. Change them with Rename\u2026 in the song's menu in the "
           "Song Library.";
}

// Up to two sentences, the refused tempo first and then what the build objects to in the naming,
// joined by a space. None when neither applies.
std::optional<std::string> SongTabModel::namingProblem() const
{
    const ConvertJob* current = job();
    if (!current) return std::nullopt;
    std::optional<std::string> said;
    if (m_refusedBpmText) {
        // The field shows the song's tempo again once left: the sentence says why.
        const std::string keeps = "so the song keeps " + TempoText::shown(current->meta.bpm).toStdString() + " BPM. Type a tempo such as 120 or 92.5.";
        // A text of nothing but spaces counts as empty; any other is quoted just as it was typed.
        said = selvy::Text::trimWhitespace(*m_refusedBpmText).empty() ? "The BPM field is empty, " + keeps
                                                                       : "The tempo \"" + *m_refusedBpmText + "\" is not a number, " + keeps;
    }
    // The namespace is spelled out because this member has the same name and would hide the free
    // function.
    if (const std::optional<std::string> build = kestrova::namingProblem(*current)) said = said ? *said + " " + *build : *build;
    return said;
}

void SongTabModel::setBpmText(const std::string& text)
{
    const std::optional<double> bpm = TempoText::typed(QString::fromStdString(text));
    if (bpm) {
        const bool wasRefused = m_refusedBpmText.has_value();
        // Cleared before the tempo is written, so views that redraw on the job's change no longer
        // find the refusal.
        m_refusedBpmText.reset();
        // The same tempo again changes no job: the tab is told the refusal went.
        if (wasRefused) emit changed();
        setBpm(*bpm);
        return;
    }
    // For a built song the text is not remembered, as no tempo was refused there: the signal alone
    // puts the song's own back in the field.
    if (namingEditable()) m_refusedBpmText = text;
    emit changed();
}

void SongTabModel::updateNaming(const std::function<void(ConvertJob&)>& change)
{
    // A built song keeps the naming it has: the views show it again over what was typed.
    if (!namingEditable()) {
        emit changed();
        return;
    }
    update(change);
}

void SongTabModel::setTitle(const std::string& title) { updateNaming([&](ConvertJob& j) { j.meta.title = title; }); }
void SongTabModel::setArtist(const std::string& artist) { updateNaming([&](ConvertJob& j) { j.meta.artist = artist; }); }
void SongTabModel::setKey(const std::string& key) { updateNaming([&](ConvertJob& j) { j.meta.key = key; }); }
void SongTabModel::setBpm(double bpm) { updateNaming([&](ConvertJob& j) { j.meta.bpm = bpm; }); }
void SongTabModel::setTimeSig(const std::string& timeSig) { updateNaming([&](ConvertJob& j) { j.meta.timeSig = timeSig; }); }

// --- Tags -------------------------------------------------------------------------------------

void SongTabModel::setTagsText(const std::string& text)
{
    const bool textChanged = text != m_tagsText;
    // Stored before the job is written, because the job's change runs `jobChanged`, which compares
    // this text with the job's tags. With the old text still here it would see a difference and
    // replace what is being typed with the display form.
    m_tagsText = text;
    std::vector<std::string> cleaned = selvy::SessionName::parseTags(text);
    if (job() && cleaned != tagsOf(job())) {
        update([&](ConvertJob& j) { j.tags = std::move(cleaned); });
        return;  // the job's change tells the views
    }
    // Reached when the text reads as the tags the job already has, such as after a change of
    // spacing alone, or when the job is gone. No job change follows, so the tab has to tell the
    // views itself.
    if (textChanged) emit changed();
}

// Replaces the typed text with the display form of the job's tags, even where both read as the
// same tags; `jobChanged` leaves the text alone in that case.
void SongTabModel::showJobTags()
{
    const std::string text = selvy::SessionName::display(tagsOf(job()));
    if (text == m_tagsText) return;
    m_tagsText = text;
    emit changed();
}

bool SongTabModel::tagsInTitle() const
{
    // A job that never had this set counts as on, and so does one that is gone.
    const ConvertJob* current = job();
    return !current || current->tagsInTitle.value_or(true);
}

void SongTabModel::setTagsInTitle(bool on) { update([on](ConvertJob& j) { j.tagsInTitle = on; }); }

// --- Colour -----------------------------------------------------------------------------------

std::optional<std::string> SongTabModel::shownColor() const
{
    const ConvertJob* current = job();
    if (!current) return std::nullopt;
    // Three cases: no colour stored falls through to the one derived from the title, an empty
    // string means the song was given no colour, and anything else is the colour itself.
    if (current->color) return current->color->empty() ? std::nullopt : current->color;
    return selvy::LibraryScanner::titleColor(current->meta.title);
}

void SongTabModel::pickColor(const std::optional<std::string>& color)
{
    // Picking none stores an empty string rather than clearing the field; a cleared field would
    // bring the title's colour back.
    update([&](ConvertJob& j) { j.color = color.value_or(std::string()); });
}

// --- Don't transpose --------------------------------------------------------------------------

std::vector<std::string> SongTabModel::stemNames() const
{
    const ConvertJob* current = job();
    if (!current) return {};
    std::vector<std::string> names;
    // Stems that share a name become one entry at the place of the first, since `noShift` holds
    // names and cannot tell them apart. The search has to come before the move, which empties the
    // name.
    for (std::string& name : current->playbackStems())
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    return names;
}

std::string SongTabModel::noShiftCount() const
{
    const ConvertJob* current = job();
    const std::vector<std::string> names = stemNames();
    // Counts the listed names found in `noShift`, not the size of the set, so a name there that
    // matches no stem of the song is left out. Three kept among eight names gives "3 of 8".
    const auto kept = current ? std::count_if(names.begin(), names.end(), [&](const std::string& name) { return current->noShift.contains(name); })
                              : 0;
    if (kept == 0) return "none";
    return std::to_string(kept) + " of " + std::to_string(names.size());
}

std::vector<std::vector<std::string>> SongTabModel::noShiftColumns(const std::vector<std::string>& names)
{
    if (names.size() < 9) return {names};
    // Rounds up, so the first column takes the odd one: 9 names split into 5 and 4, 10 into 5 and
    // 5.
    const auto split = names.begin() + static_cast<std::ptrdiff_t>((names.size() + 1) / 2);
    return {std::vector<std::string>(names.begin(), split), std::vector<std::string>(split, names.end())};
}

bool SongTabModel::keepsPitch(const std::string& stem) const
{
    const ConvertJob* current = job();
    return current && current->noShift.contains(stem);
}

bool SongTabModel::noShiftEditable() const
{
    return job() && !built();
}

std::string SongTabModel::noShiftNote() const
{
    if (!built()) return {};
    return "Which stems keep their pitch is set as a song is built: a built song keeps what it was built with.";
}

void SongTabModel::setKeepsPitch(const std::string& stem, bool on)
{
    updateUnbuilt([&](ConvertJob& j) {
        if (on) j.noShift.insert(stem);
        else j.noShift.erase(stem);
    });
}

void SongTabModel::setNoShiftOpen(bool open)
{
    // This is state of the tab, not of the job, so no job change would announce it and the signal
    // is sent here.
    if (open == m_noShiftOpen) return;
    m_noShiftOpen = open;
    emit changed();
}

// --- Click sounds -----------------------------------------------------------------------------

std::vector<std::string> SongTabModel::clickPads() const { return m_pads.clickPadsCache().value_or(std::vector<std::string>{}); }

// Until the pads have loaded the cache reads as an empty list, so the section stays hidden even
// with the click track on.
bool SongTabModel::showsClickSounds() const { return m_settings.controlTracks().trkClick() && !clickPads().empty(); }

bool SongTabModel::padIsOn(const std::string& pad) const
{
    if (const ConvertJob* current = job()) {
        const auto entry = current->clickMutes.find(selvy::Text::upper(pad));
        // The map holds mutes, so the stored value is turned round. Its keys are upper case, as
        // `setPadOn` writes them; a pad without an entry is on unless it is a sixteenth pad.
        if (entry != current->clickMutes.end()) return !entry->second;
    }
    return !selvy::songbuild::isSixteenthPad(pad);
}

void SongTabModel::setPadOn(const std::string& pad, bool on)
{
    // An entry is written even when it equals the pad's default, and from then on it decides
    // instead of the default.
    update([&](ConvertJob& j) { j.clickMutes[selvy::Text::upper(pad)] = !on; });
}

std::string SongTabModel::previewTitle() const
{
    const ConvertJob* current = job();
    // A job that is gone gives "Preview at 0 BPM"; a tempo of 92.5 gives "Preview at 92.5 BPM".
    return ClickPreviewTempo::previewTitle(current ? current->meta.bpm : 0);
}

bool SongTabModel::previewPlays() const
{
    const ConvertJob* current = job();
    // The meter text is parsed anew on each call: "6/8" at 120 BPM plays, while "0/4" does not at
    // any tempo.
    return current && ClickPreviewTempo::previewPlays(current->meta.bpm, ClickPreviewTempo::previewMeter(current->meta.timeSig));
}

// --- AbleSet folder ---------------------------------------------------------------------------

std::optional<std::string> SongTabModel::copyFolderName() const
{
    const ConvertJob* current = job();
    if (!current || !current->copyFolder) return std::nullopt;
    std::filesystem::path folder = *current->copyFolder;
    // A path ending in a separator has an empty last part: "Sets/Intro/" becomes "Sets/Intro" here
    // and gives "Intro". Without this step the name shown would be empty.
    if (!folder.has_filename()) folder = folder.parent_path();
    return folder.filename().string();
}

bool SongTabModel::copyFolderEditable() const
{
    return job() && !built();
}

std::string SongTabModel::copyFolderNote() const
{
    if (!built()) return {};
    return "A folder is copied in as a song is built. For a built song, add or remove it in the song's folder: Show in File Manager in "
           "the song's menu in the Song Library.";
}

void SongTabModel::setCopyFolder(const std::optional<std::filesystem::path>& folder)
{
    // Passing none takes the folder off the job again, after which `copyFolderName` gives none.
    updateUnbuilt([&](ConvertJob& j) { j.copyFolder = folder; });
}

}  // namespace kestrova
