/*
 * Converts the library's songs to the Cues plug-in or back to Drum Racks, and tracks whether the
 * Cues songs lag behind the settings. A launcher picks its songs from the card pass and hands the
 * flows a question with a callback; nothing runs until that callback is called. The callback
 * starts the batch on the flows' runner, and the flows call finishRun when it ends. m_cuesRun ties
 * these steps together: it is set just before a conversion to Cues starts, tells the failure
 * listener whose failures to show, and is cleared by finishRun.
 */
#include "songlibrary/LibraryGuideKindFlows.h"

#include "foundation/UserDefaults.h"
#include "songlibrary/LibraryBatchFlows.h"
#include "songlibrary/SongLibraryModel.h"
#include "packs/SoundLibrary.h"

#include <utility>

namespace kestrova {

namespace {

// The constructor reads these two keys and the setters write them. The count-in option has no key,
// so it starts off with each new object.
constexpr const char* loopGuideKey = "libCuesLoopGuide";
constexpr const char* jumpGuideKey = "libCuesJumpGuide";

std::vector<BatchSong> guideKindBatch(const std::vector<LibrarySong>& songs)
{
    std::vector<BatchSong> out;
    out.reserve(songs.size());
    for (const LibrarySong& song : songs) out.push_back(batchSong(song));
    return out;
}

}  // namespace

// Uses the flows' services and runner at once, so the flows must have both ready before they
// construct this object.
LibraryGuideKindFlows::LibraryGuideKindFlows(LibraryBatchFlows& flows) : m_flows(flows)
{
    // Without a defaults store the members keep their initial true; with one, a key that was never
    // set also counts as true.
    if (selvy::UserDefaults* defaults = m_flows.services().defaults) {
        m_loopGuide = defaults->boolValue(loopGuideKey).value_or(true);
        m_jumpGuide = defaults->boolValue(jumpGuideKey).value_or(true);
    }
    // A failed song is said at once, while the run goes on with the others; only the first
    // is, and one the musician has not dismissed yet stays.
    connect(&m_flows.runner(), &LibraryBatchRunner::songFinished, this, [this](const BatchSongResult& result) {
        // An empty m_cuesRun means the run is of another kind, such as one back to Drum Racks. If
        // songs 2 and 5 fail, the alert keeps the sentence of song 2.
        if (!m_cuesRun || result.status != BatchSongResult::Status::failed || m_cuesConvertError) return;
        m_cuesConvertError = result.sentence;
        emit cuesConvertErrorChanged(m_cuesConvertError);
    });
}

void LibraryGuideKindFlows::dismissCuesConvertError()
{
    // Once cleared, the next failed song can fill the alert again, even within the same run.
    if (!m_cuesConvertError) return;
    m_cuesConvertError.reset();
    emit cuesConvertErrorChanged(m_cuesConvertError);
}

LibraryGuideKindFlows::~LibraryGuideKindFlows() = default;

void LibraryGuideKindFlows::setCountInSections(bool on)
{
    // Setting the present value again must stop here, or it would mark the Cues songs as outdated
    // without a change.
    if (m_countInSections == on) return;
    m_countInSections = on;
    markCuesSettingsDirty();
    emit optionsChanged();
}

void LibraryGuideKindFlows::setLoopGuide(bool on)
{
    if (m_loopGuide == on) return;
    m_loopGuide = on;
    // Marked dirty and stored before optionsChanged goes out, so a listener finds the new state
    // complete.
    markCuesSettingsDirty();
    if (selvy::UserDefaults* defaults = m_flows.services().defaults) defaults->set(loopGuideKey, on);
    emit optionsChanged();
}

void LibraryGuideKindFlows::setJumpGuide(bool on)
{
    if (m_jumpGuide == on) return;
    m_jumpGuide = on;
    markCuesSettingsDirty();
    if (selvy::UserDefaults* defaults = m_flows.services().defaults) defaults->set(jumpGuideKey, on);
    emit optionsChanged();
}

void LibraryGuideKindFlows::startCuesConversion(std::vector<BatchSong> songs, bool generate)
{
    const bool hasSounds = static_cast<bool>(m_flows.services().sounds);
    CuesConversion conversion = cuesConversion(m_flows.sounds(), generate, m_countInSections, m_loopGuide, m_jumpGuide);
    // An empty report family falls back to the chosen guide voice, but only when a sounds service
    // is there to supply it.
    if (conversion.reportFamily.empty() && hasSounds) conversion.reportFamily = m_flows.sounds().guideVoice;
    // Set before the runner is called, so that a song failing early is already recognised as part
    // of this run. If the runner refuses, it is cleared again and later failures of other runs are
    // not taken for its own.
    m_cuesRun = conversion;
    if (!m_flows.runnerForLibrary().convertToCues(std::move(songs), conversion)) m_cuesRun.reset();
}

bool LibraryGuideKindFlows::askCuesConversion(bool all)
{
    // One question at a time, and none during a run.
    if (m_flows.busy() || m_flows.confirmation()) return false;
    SongLibraryModel& songs = m_flows.library();
    if (!all && songs.pass().allSongsAreCues()) return false;
    std::vector<LibrarySong> chosen;
    if (all) {
        for (const LibrarySong& song : songs.songs())
            if (!songs.pass().isLocked(song.als)) chosen.push_back(song);
    } else {
        chosen = songs.pass().songsWithoutCues();
    }
    // The question counts the songs the run will convert: "all" still passes over locked songs.
    const size_t shown = chosen.size();
    const bool generate = m_flows.services().generateVoice && m_flows.services().generateVoice();
    const std::string voice = m_flows.sounds().guideVoice;
    // The callback holds its own copy of the songs, so the run converts the ones the question
    // counted even if the library's list changes before the answer.
    m_flows.ask({"libraryCuesConfirm", librarytexts::cuesConversionTitle(shown),
                 librarytexts::cuesConversionMessage(m_countInSections, generate, voice), librarytexts::convertButton(shown), true, true},
                [this, chosen, generate] {
                    // With every listed song locked the question is still asked, with a count of
                    // 0, and then starts nothing.
                    if (!chosen.empty()) startCuesConversion(guideKindBatch(chosen), generate);
                });
    return true;
}

bool LibraryGuideKindFlows::askDrumRackConversion(bool all)
{
    if (m_flows.busy() || m_flows.confirmation()) return false;
    SongLibraryModel& songs = m_flows.library();
    const std::vector<LibrarySong> chosen = songs.pass().songsWithCues();
    if (!all && chosen.empty()) return false;
    // Converting "all" back still reaches only the songs on the plug-in, and the question says so.
    const size_t shown = chosen.size();
    const std::string voice = m_flows.sounds().guideVoice;
    m_flows.ask({"libraryDrumRackConfirm", librarytexts::drumRackConversionTitle(shown), librarytexts::drumRackConversionMessage(voice),
                 librarytexts::convertButton(shown), true, true},
                [this, chosen] {
                    if (chosen.empty()) return;
                    // Built when the question is answered, from the sounds and loop guide of that
                    // moment. m_cuesRun stays empty, so failures here do not reach the Cues alert.
                    const DrumRackConversion conversion = drumRackConversion(m_flows.sounds(), m_loopGuide);
                    m_flows.runnerForLibrary().convertToDrumRack(guideKindBatch(chosen), conversion);
                });
    return true;
}

void LibraryGuideKindFlows::markCuesSettingsDirty()
{
    // Signals only the change from clean to dirty; further changes before the next conversion are
    // silent.
    if (m_cuesDirty) return;
    m_cuesDirty = true;
    emit cuesSettingsDirtyChanged(m_cuesDirty);
}

bool LibraryGuideKindFlows::askCuesApply()
{
    if (m_flows.busy() || m_flows.confirmation()) return false;
    const std::vector<LibrarySong> chosen = m_flows.library().pass().songsWithCues();
    if (chosen.empty()) return false;
    const bool generate = m_flows.services().generateVoice && m_flows.services().generateVoice();
    const std::string voice = m_flows.sounds().guideVoice;
    // Only the songs already on the plug-in are rewritten: the drum-rack songs are not what
    // "Apply" names.
    m_flows.ask({"libraryCuesConfirm", librarytexts::cuesConversionTitle(chosen.size()),
                 librarytexts::cuesConversionMessage(m_countInSections, generate, voice), librarytexts::convertButton(chosen.size()), true,
                 true},
                [this, chosen, generate] { startCuesConversion(guideKindBatch(chosen), generate); });
    return true;
}

std::optional<librarytexts::CuesReport> LibraryGuideKindFlows::finishRun(const BatchOutcome& outcome)
{
    std::optional<librarytexts::CuesReport> report;
    // Must come before the reset below, since the report needs the family and voice choice the run
    // started with.
    if (outcome.kind == BatchKind::toCues && m_cuesRun) report = librarytexts::cuesReport(outcome, m_cuesRun->reportFamily, m_cuesRun->generate);
    m_cuesRun.reset();
    // A conversion that reached every song applied the settings of the moment to it.
    if (outcome.kind == BatchKind::toCues && !outcome.stopped && m_cuesDirty) {
        m_cuesDirty = false;
        emit cuesSettingsDirtyChanged(m_cuesDirty);
    }
    return report;
}

}  // namespace kestrova
