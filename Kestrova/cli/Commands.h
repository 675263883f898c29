#pragma once

// The commands of the command line. What each takes, and what it does, is declared once in
// CommandDeclarations.cpp; each function here runs one command (or a few that share their work)
// with what the command line gave it, prints JSON on stdout and messages on stderr, and returns
// the exit code: 0 on success, 1 on failure. A value the command cannot use throws UsageError
// (exit 2).

#include "cli/Arguments.h"

#include <filesystem>
#include <optional>

namespace kestrova {
struct ConvertJob;
}  // namespace kestrova

namespace kestrova::cli {

// The core's commands, run by every program.
int setInfoCommand(const Arguments& args);
int setRoundtripCommand(const Arguments& args);
int setCheckCommand(const Arguments& args);
int setConformCommand(const Arguments& args);
int setDiffCommand(const Arguments& args);
int setInvariantsCommand(const Arguments& args);
int setTitlesCommand(const Arguments& args);
int setLanesCommand(const Arguments& args);
int setRegionsCommand(const Arguments& args);
int setSpliceCommand(const Arguments& args);
int setClickLenderCommand(const Arguments& args);
int mergeCommand(const Arguments& args);
/// `arrange plan|render|section|list|save|delete`.
int arrangeCommand(const Arguments& args);
int libraryScanCommand(const Arguments& args);
int libraryListCommand(const Arguments& args);
int libraryShowCommand(const Arguments& args);
int cardCommand(const Arguments& args);
int cuesDetectCommand(const Arguments& args);
int clickTempoMapCommand(const Arguments& args);
int buildCommand(const Arguments& args);
int packsInstallCommand(const Arguments& args);
int packsListCommand(const Arguments& args);
int packsImportCommand(const Arguments& args);
int packsImportRackCommand(const Arguments& args);
int packsFamilyCommand(const Arguments& args);
int packsAnswerCommand(const Arguments& args);
int packsNewFamilyCommand(const Arguments& args);
int packsAddRecordingCommand(const Arguments& args);
/// `initials list|set|remove`.
int initialsCommand(const Arguments& args);
/// `link HOST:PORT ping|scene|sections`.
int linkCommand(const Arguments& args);
int setlistRowsCommand(const Arguments& args);
int setlistBuildCommand(const Arguments& args);

// The commands of "kestrova-full": they drive the app's Qt model or write previews.
int libraryJobCommand(const Arguments& args);
int libraryTrashCommand(const Arguments& args);
int libraryVoiceCommand(const Arguments& args);
/// `library guide|consistency|make-consistent|restore`, run through the library window's runner.
int libraryBatchCommand(const Arguments& args);
int libraryLearnCommand(const Arguments& args);
int libraryRenameCommand(const Arguments& args);
int clickRenderCommand(const Arguments& args);
int clickImportCommand(const Arguments& args);
int previewRenderCommand(const Arguments& args);
int previewCacheCommand(const Arguments& args);
int convertCommand(const Arguments& args);
int applyCommand(const Arguments& args);
/// `routing places|apply`.
int routingCommand(const Arguments& args);
int lyricsTimingCommand(const Arguments& args);
int lyricsImportCommand(const Arguments& args);

/// The job draft in `file`; none, with a sentence on stderr naming the file (and the field the
/// decoder refused), when it cannot be read. For the commands that take a draft.
std::optional<ConvertJob> readJobDraft(const std::filesystem::path& file);

// The command of "kestrova-pdf": it reads charts with qpdf and poppler.
int chartReadCommand(const Arguments& args);

}  // namespace kestrova::cli
