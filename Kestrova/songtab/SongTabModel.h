#pragma once

#include <QObject>

#include "job/JobParts.h"
#include "songtab/SongGuideChoice.h"
#include "foundation/Uuid.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

class JobListService;
class SettingsService;
class TemplatePads;
struct ConvertJob;

/// The Song Editor's Song tab without its widgets: the song-wide choices of one job (naming,
/// tags, colour, stems that keep their pitch, click pads, the AbleSet folder to copy), the tab's
/// own state (`tagsText`, `noShiftOpen`), and the song's guide choice, which it hands out as
/// `guide()`. Every setter writes the job in the model at once; there is no save step. A song
/// already built takes only what writing its edits back writes: its naming, guide, pitch
/// setting and folder are shown as built, with a note on where they change. Reads
/// that ask the file system (the guide stem check, the template's click pads) run on worker
/// threads and come back here. A job that is gone reads as an empty job, and setters then
/// change nothing. Main thread.
class SongTabModel : public QObject {
    Q_OBJECT
public:
    /// Runs a task on a worker thread of the host's (a pool the app joins as it quits).
    using Background = SongGuideChoice::Background;

    /// Starts the guide stem check and, with the main screen's click on, the read of the click
    /// pads.
    /// `jobs`, `pads` and `settings` must outlive the tab.
    SongTabModel(JobListService& jobs, TemplatePads& pads, const SettingsService& settings, selvy::Uuid jobID, Background background,
                 QObject* parent = nullptr);
    ~SongTabModel() override;

    const selvy::Uuid& jobID() const { return m_jobID; }
    /// The job as the model holds it now; null when it is gone.
    const ConvertJob* job() const;
    /// The song's guide mode, its guide stem check and the texts of the choices.
    SongGuideChoice& guide() { return m_guide; }

    // --- Metadata -----------------------------------------------------------------------------
    /// Whether the title, artist, key, BPM and time take edits here: not for a song already
    /// built, whose naming is the name of its folder, set and title locator, which Apply changes
    /// does not rewrite (Rename… in the Song Library does). A job that is gone takes none.
    bool namingEditable() const;
    /// What the tab says of a built song's naming; empty while the naming takes edits.
    std::string namingNote() const;
    /// What the tab says of the naming it refuses: a tempo typed that is no number (the song
    /// keeps its own), then the sentence BUILD would stop with for the song's tempo or meter,
    /// word for word; none when nothing is refused and Live plays both.
    std::optional<std::string> namingProblem() const;
    /// The BPM field's text: a number is the song's tempo (`setBpm`); text that is none is
    /// refused, named by `namingProblem` until a number is typed, and the song keeps its tempo.
    void setBpmText(const std::string& text);
    /// The text last typed into the BPM field when it was refused; none once a number is typed.
    const std::optional<std::string>& refusedBpmText() const { return m_refusedBpmText; }
    /// The setters change nothing while the naming takes no edits, and then tell `changed`, so
    /// a field shows the song's own value again.
    void setTitle(const std::string& title);
    void setArtist(const std::string& artist);
    void setKey(const std::string& key);
    void setBpm(double bpm);
    void setTimeSig(const std::string& timeSig);

    // --- Tags ---------------------------------------------------------------------------------
    /// The tags field's text.
    const std::string& tagsText() const { return m_tagsText; }
    /// The user typed: the job takes the cleaned tags when they differ from its own (an empty
    /// result is stored as an empty list). The text stays as typed.
    void setTagsText(const std::string& text);
    /// Return in the field, or the field shown again: the text becomes the job's tags, each
    /// with "#", joined by single spaces.
    void showJobTags();
    /// On unless the job turned it off.
    bool tagsInTitle() const;
    void setTagsInTitle(bool on);

    // --- Colour -------------------------------------------------------------------------------
    /// The job's colour when it holds a name; none when it holds the empty text; when it holds
    /// none, the colour named in the title's "[colour]" attribute.
    std::optional<std::string> shownColor() const;
    /// Stores the picked name; none (cleared) stores the empty text, so no title colour shows.
    void pickColor(const std::optional<std::string>& color);

    // --- Don't transpose ----------------------------------------------------------------------
    /// The job's playback stems (no click or guide), a repeated name listed once, in stem order.
    std::vector<std::string> stemNames() const;
    /// "k of n", or "none" when no listed stem keeps its pitch.
    std::string noShiftCount() const;
    /// The names in one column below 9 names; from 9 on, (n + 1) / 2 in the first and the rest
    /// in the second.
    static std::vector<std::vector<std::string>> noShiftColumns(const std::vector<std::string>& names);
    /// Whether the stems' pitch takes edits here: not for a song already built, whose tracks
    /// carry the setting in their names from its build; writing its edits back leaves it as it
    /// is. A job that is gone takes none.
    bool noShiftEditable() const;
    /// What the tab says of a built song's pitch setting; empty while it takes edits.
    std::string noShiftNote() const;
    bool keepsPitch(const std::string& stem) const;
    /// Changes nothing while the pitch takes no edits, and then tells `changed`, so a check box
    /// shows the song's own setting again.
    void setKeepsPitch(const std::string& stem, bool on);
    bool noShiftOpen() const { return m_noShiftOpen; }
    void setNoShiftOpen(bool open);

    // --- Click sounds -------------------------------------------------------------------------
    /// The template's click pads once read; empty before.
    std::vector<std::string> clickPads() const;
    /// Whether the "Click sounds" box shows: the main screen's click is on and there are pads.
    bool showsClickSounds() const;
    /// The song's mute entry for the pad when it has one; otherwise every pad but the
    /// sixteenth-note pad is on.
    bool padIsOn(const std::string& pad) const;
    /// Stores the pad's mute entry under its upper-cased name.
    void setPadOn(const std::string& pad, bool on);
    /// The click preview's title at the job's tempo (`ClickPreviewTempo::previewTitle`).
    std::string previewTitle() const;
    /// Whether the click preview plays the job's tempo and meter (`ClickPreviewTempo::previewPlays`);
    /// false for a job that is gone.
    bool previewPlays() const;

    // --- AbleSet folder -----------------------------------------------------------------------
    /// Whether a folder to copy can be chosen: not for a song already built, whose project was
    /// made when it was built (a folder is copied in only then). A job that is gone takes none.
    bool copyFolderEditable() const;
    /// What the tab says of a built song's folder; empty while one can be chosen.
    std::string copyFolderNote() const;
    /// The folder's last path component; none without a folder.
    std::optional<std::string> copyFolderName() const;
    /// Changes nothing while no folder can be chosen, and then tells `changed`.
    void setCopyFolder(const std::optional<std::filesystem::path>& folder);

signals:
    /// Anything the tab shows may have changed: the job, the main screen's click, the click
    /// pads, or the tab's own state. The guide choice tells its own changes.
    void changed();

private:
    void loadClickPads();
    void jobChanged();
    void update(const std::function<void(ConvertJob&)>& change);
    void updateNaming(const std::function<void(ConvertJob&)>& change);
    /// `update` while the song is not built yet; for a built song only `changed`.
    void updateUnbuilt(const std::function<void(ConvertJob&)>& change);
    bool built() const;

    JobListService& m_jobs;
    TemplatePads& m_pads;
    const SettingsService& m_settings;
    selvy::Uuid m_jobID;
    SongGuideChoice m_guide;
    std::string m_tagsText;
    std::optional<std::string> m_refusedBpmText;
    bool m_noShiftOpen = false;
};

}  // namespace kestrova
