#pragma once
#include <QWidget>

#include "sections/views/SectionsSectionRows.h"
#include "sections/SectionsClickImportRun.h"
#include "sections/SectionsCropRun.h"
#include "sections/SectionsDetectionRun.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kestrova::preview {
class SampleCache;
}

namespace kestrova {

/// The user's click sounds with the given mutes (pad name to muted); on a worker.
using ClickPadSetup = std::function<preview::ClickLane::PadSetup(const std::map<std::string, bool>& mutes)>;

/// The Sections tab's click import, cue detection and cue crop, and what its section list, Warp
/// row and meter chips ask of the app. The editor builds them with
/// the tab and hands them over once (`SectionsTab::setTools`).
struct SectionsTabTools {
    std::unique_ptr<sections::ClickPreviewPlayer> clickPlayer;
    std::unique_ptr<sections::ClickImportRun> clickImport;
    std::unique_ptr<sections::GuideDetectionRun> detection;
    std::unique_ptr<sections::CueCropRun> crop;
    /// Where a family's own ("_Imported") recordings go: looked up on the worker that stores
    /// them (it asks the file system); any thread.
    std::function<std::filesystem::path()> userLibrary;
    SectionRowsServices rows;
    /// The guide families the family menu lists, and the app's own (what "Default" follows);
    /// on the GUI thread.
    std::function<std::vector<std::string>()> guideFamilies;
    std::function<std::string()> appGuideVoice;
    /// Asks the user for an audio file; none when cancelled.
    std::function<std::optional<std::filesystem::path>(QWidget*)> chooseAudio;
    /// The decoded samples the tab's click and guide previews play; null: none kept.
    std::shared_ptr<preview::SampleCache> samples;
};

}  // namespace kestrova

namespace kestrova {

struct SongEditorServices;
class SectionsTab;
class SectionsClickImportPanel;

/// The tools over the Song Editor's services, for `tab`'s song. The click import plays with `padSetup`'s
/// sounds and reads them through the tab's own `samples`.
std::unique_ptr<SectionsTabTools> makeSectionsTabTools(const SongEditorServices& services, SectionsTab& tab, ClickPadSetup padSetup,
                                                      std::shared_ptr<preview::SampleCache> samples);
/// "Import tempo / click…": opens the click import on the click recording found beside the song,
/// read at once, else on the one the song imported before, if any. Null without tools.
SectionsClickImportPanel* openClickImport(SectionsTab& tab);
/// "Import guide…" of a stem-folder song: the guide recording found beside the song, else one
/// the user chooses; the song takes it (its strip, crop and teaching follow) and its cues are
/// looked for in it. Nothing without a file or without tools.
void importGuide(SectionsTab& tab);
/// "Rescan guide": reads the guide stem of the song's stems folder (once the load found it)
/// again; when that would throw away cues the user placed, moved or switched off, asks first
/// (the question is the tab's "sectionsRematchAsk" box).
void rematchGuideCues(SectionsTab& tab);
/// The song's guide family chosen from the family menu ("" follows Settings), also the one in
/// use. A song not loaded from the library, whose stems folder is there, is detected again in it,
/// asking first (the same "sectionsRematchAsk" box) when that would throw away cues the user
/// placed, moved or switched off; cancelled, nothing changes. A library song's stored labels are
/// re-spelled in the new family instead (the controller's).
void chooseGuideFamily(SectionsTab& tab, const std::string& family);
/// The app's guide voice changed in Settings. A song that follows it speaks in the new family at
/// once; one not loaded from the library is then detected again in it, as the family menu does,
/// asking first (the same box) when that would throw away cues the user placed, moved or switched
/// off; cancelled, the song keeps its cues. While that question is open a further change asks
/// nothing more: the answer detects in the voice chosen last. A library song's stored labels
/// are re-spelled in the new voice, without a question.
void followSettingsVoice(SectionsTab& tab);

}  // namespace kestrova
