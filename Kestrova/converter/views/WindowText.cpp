/*
 * Turns jobs, counts and zip prompts into the lines and button titles the window shows. Each
 * function builds its text from its arguments alone and keeps nothing between calls, though
 * zipMessage also follows the system's locale for the size. The two helpers at the top settle what
 * counts as empty text and how a counted noun is written.
 */
#include "converter/views/WindowText.h"

#include "library/LibraryConverter.h"

#include <QLocale>

#include <algorithm>

namespace kestrova {

namespace {

// True for an empty string too, since no character fails the test. Only spaces and tabs are passed
// over, so a lone line break counts as text.
bool blank(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// The noun brings its own leading space: 3 with " song" gives "3 songs", 1 gives "1 song" and 0
// gives "0 songs".
std::string plural(size_t count, const char* noun) { return std::to_string(count) + noun + (count == 1 ? "" : "s"); }

}  // namespace

std::string WindowText::laneSummary(const ConvertJob& job)
{
    const size_t lyrics = job.textTracks.size();
    const auto notes = static_cast<size_t>(std::count_if(job.sectionNotes.begin(), job.sectionNotes.end(),
                                                         [](const std::string& note) { return !blank(note); }));
    const auto cues = static_cast<size_t>(std::count_if(job.guideCues.begin(), job.guideCues.end(),
                                                        [](const GuideCue& cue) { return cue.enabled && !blank(cue.label); }));
    std::string out;
    // Adds the separator only when something is already there, so skipped pieces leave no stray
    // dot: 0 lyrics, 1 note and 0 cues give just "1 note".
    const auto piece = [&](size_t count, const char* noun) {
        if (count == 0) return;
        if (!out.empty()) out += " \u00B7 ";
        // A label per kind of lane, not a sentence: the noun stays as it is for every count.
        out += std::to_string(count) + " " + noun;
    };
    piece(lyrics, "lyric");
    piece(notes, "note");
    piece(cues, "cue");
    return out;
}

std::string WindowText::statusLine(const ConvertJob& job)
{
    // The detail wins over the title, so a failed or finished job without a title still shows its
    // result.
    if (!job.detail.empty()) return job.detail;
    if (!selvy::LibraryConverter::isBlankTitle(job.meta.title)) return "\u2192 " + selvy::LibraryConverter::folderName(job.meta);
    return "\u2192 Needs a title";
}

std::string WindowText::alreadyConvertedLabel(size_t count) { return "Already converted (" + std::to_string(count) + "), skipped"; }

std::string WindowText::zipTitle(size_t count)
{
    return std::to_string(count) + " MultiTracks download" + (count == 1 ? " is" : "s are") + " still zipped";
}

std::string WindowText::zipMessage(const ZipPrompt& prompt)
{
    std::string lines;
    // Six zips give four names and "and 2 more"; with four or fewer the extra line is left out.
    const size_t shown = std::min<size_t>(prompt.zips.size(), 4);
    for (size_t i = 0; i < shown; ++i) {
        if (!lines.empty()) lines += '\n';
        // Taking the stem drops the last extension, so "Morning Light.zip" is listed as "Morning
        // Light".
        lines += "\u2022 " + prompt.zips[i].zip.stem().string();
    }
    if (prompt.zips.size() >= 5) lines += "\nand " + std::to_string(prompt.zips.size() - 4) + " more";
    // SI units count in thousands: 1,500,000 bytes read as "1.5 MB" in an English locale.
    const std::string size =
        QLocale::system().formattedDataSize(prompt.bytes, 1, QLocale::DataSizeSIFormat).toStdString();
    return lines + "\n\nIn \u201C" + prompt.folder.filename().string() + "\u201D, " + size +
           " zipped. Each unzips into a folder beside it. A zip only goes to the Trash once its folder has a song in it.";
}

std::string WindowText::zipTrashButton(size_t count)
{
    return std::string("Unzip and Move ") + (count == 1 ? "Zip" : "Zips") + " to Trash";
}

std::string WindowText::clearTitle(size_t count) { return "Remove all " + plural(count, " song") + " from the list?"; }

std::string WindowText::clearButton(size_t count) { return "Clear " + plural(count, " Song"); }

}  // namespace kestrova
