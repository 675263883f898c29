#pragma once

#include "job/ConvertJob.h"
#include "converter/SourceReads.h"

#include <string>

/// The texts the main window and its sheets show, built from the model's values. Pure.
namespace kestrova::WindowText {

/// "2 lyrics · 1 note · 12 cues": text tracks, non-blank section notes, enabled cues with a
/// label; each piece only when above zero, its noun plural unless the count is 1. Empty when
/// all are zero.
std::string laneSummary(const ConvertJob& job);
/// The card's last line: the detail when there is one; else "→ " + the song folder's name;
/// "→ Needs a title" for a blank title.
std::string statusLine(const ConvertJob& job);
/// "Already converted (N), skipped".
std::string alreadyConvertedLabel(size_t count);

/// "N MultiTracks download is|s are still zipped".
std::string zipTitle(size_t count);
/// Up to four "• name" lines, "and N more", then where the zips lie and their total size.
std::string zipMessage(const ZipPrompt& prompt);
/// "Unzip and Move Zip|Zips to Trash".
std::string zipTrashButton(size_t count);

/// "Remove all N song|songs from the list?"
std::string clearTitle(size_t count);
/// "Clear N Song|Songs".
std::string clearButton(size_t count);
/// The confirmation's explanation.
inline constexpr const char* clearMessage = "This only empties the list: it never deletes your files. You can Undo right after.";

}  // namespace kestrova::WindowText
