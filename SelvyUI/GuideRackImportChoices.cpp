/*
 * Derives the texts, counts and destination path of the import sheet from the user's choices and
 * the last report. Left-out cues and typed names are kept beside the report, not in it, so they
 * outlast a new read of the same rack; chooseRack drops them because they belong to the old one.
 */
#include "SelvyUI/GuideRackImportChoices.h"

#include "foundation/Text.h"

#include <algorithm>

namespace selvy::ui {

namespace {

std::string trimBlanksAndSlashes(const std::string& text)
{
    // Text of only blanks and slashes must end here, as substr would throw on npos. For " /Pop/ "
    // the first kept character is at 2 and the last at 4, which gives 3 characters, "Pop".
    const size_t first = text.find_first_not_of(" /");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" /") - first + 1);
}

std::string plural(int count, const std::string& word) { return std::to_string(count) + " " + word + (count == 1 ? "" : "s"); }

}  // namespace

std::string GuideRackImportChoices::familyPath() const
{
    // The tag is compared before trimming, which would turn "/new" into "new". With the tag, a new
    // collection " Live / " and a leaf "/Pop/Male " give "Live/Pop/Male"; cutting the leading
    // slash also keeps the path relative.
    const std::string c = trimBlanksAndSlashes(collection == newCollectionTag ? newCollection : collection);
    std::string leaf = trimBlanksAndSlashes(leafName);
    if (leaf.empty()) leaf = rack ? rack->stem().string() : "Imported";
    return c.empty() ? leaf : c + "/" + leaf;
}

int GuideRackImportChoices::importableCount() const
{
    if (!report) return 0;
    return static_cast<int>(std::count_if(report->pads.begin(), report->pads.end(),
                                          [this](const GuideRackImport::Pad& pad) { return pad.hasSource() && !isLeftOut(pad); }));
}

// Ignores the left-out cues, so the summary stays the same when one is toggled.
int GuideRackImportChoices::foundCount() const
{
    if (!report) return 0;
    return static_cast<int>(std::count_if(report->pads.begin(), report->pads.end(), [](const GuideRackImport::Pad& pad) { return pad.hasSource(); }));
}

std::string GuideRackImportChoices::importButtonTitle() const
{
    const int n = importableCount();
    return n == 0 ? "Import" : "Import " + plural(n, "Cue");
}

std::string GuideRackImportChoices::summaryText() const
{
    if (!report) return {};
    return std::to_string(report->pads.size()) + " pads, " + plural(foundCount(), "sample") + " found";
}

bool GuideRackImportChoices::isLeftOut(const GuideRackImport::Pad& pad) const { return dropped.contains(Text::upper(pad.cueName)); }

void GuideRackImportChoices::toggleLeftOut(const GuideRackImport::Pad& pad)
{
    const std::string key = Text::upper(pad.cueName);
    // erase returns 1 for a cue that was left out, which takes it back; on 0 the key goes in.
    // isLeftOut must build its key the same way.
    if (!dropped.erase(key)) dropped.insert(key);
}

std::string GuideRackImportChoices::cueNameText(const GuideRackImport::Pad& pad) const
{
    const auto typed = renamed.find(pad.padName);
    return typed != renamed.end() ? typed->second : pad.cueName;
}

void GuideRackImportChoices::setCueNameText(const GuideRackImport::Pad& pad, const std::string& text) { renamed[pad.padName] = text; }

void GuideRackImportChoices::chooseRack(const std::filesystem::path& preset)
{
    rack = preset;
    dropped.clear();
    renamed.clear();
    searchRoots.clear();
    leafName = preset.stem().string();
}

std::string GuideRackImportChoices::rackFolderText(const std::filesystem::path& home) const
{
    if (!rack) return {};
    const std::string folder = rack->parent_path().string();
    const std::string homeText = home.string();
    // With home "/home/me", "/home/me/Racks" reads "~/Racks" and the home itself "~", but
    // "/home/me2" stays whole because a 2 follows the prefix. An empty home is a prefix of any
    // text, hence the first test.
    if (!homeText.empty() && folder.starts_with(homeText) && (folder.size() == homeText.size() || folder[homeText.size()] == '/'))
        return "~" + folder.substr(homeText.size());
    return folder;
}

std::optional<std::string> GuideRackImportChoices::unwrittenMessage(const GuideRackImport::Report& imported)
{
    const std::vector<std::string> missing = imported.unwritten();
    if (missing.empty()) return std::nullopt;
    return "These cues could not be written: " + Text::join(missing, ", ") + ".";
}

}  // namespace selvy::ui
