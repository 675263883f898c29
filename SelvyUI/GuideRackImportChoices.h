#pragma once

#include "packs/GuideRackImport.h"

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace selvy::ui {

/// What the guide rack import sheet holds while the user picks a rack, corrects cue names,
/// leaves cues out and chooses where the family goes, and what it derives from that. Plain
/// value: reading and importing are the caller's (off the main thread).
struct GuideRackImportChoices {
    /// `collection` value for a new collection named by `newCollection`.
    static constexpr const char* newCollectionTag = "/new";

    std::optional<std::filesystem::path> rack{};         ///< the chosen preset
    std::optional<GuideRackImport::Report> report{};     ///< the last read that succeeded
    std::vector<std::filesystem::path> searchRoots{};    ///< folders searched for samples, in the order added (repeats kept)
    std::set<std::string> dropped{};                     ///< cue names left out, upper-cased
    std::map<std::string, std::string> renamed{};        ///< typed cue names by pad name, as typed
    std::string collection{};                            ///< "" the top level, "/new" a new collection, else a collection's name
    std::string leafName{};                              ///< the family name typed
    std::string newCollection{};                         ///< the new collection's name typed

    /// The family's path below the guide families folder: the collection (or the new one's
    /// name) and the family name, each trimmed of blanks and "/" at its ends and joined by "/"
    /// when the collection is not empty. An empty family name is the rack's file name without
    /// extension, or "Imported" without a rack. Inner "/" stay and make nested folders.
    std::string familyPath() const;
    /// Pads of the report with a sample that are not left out; 0 without a report.
    int importableCount() const;
    /// Pads of the report with a sample, left out or not.
    int foundCount() const;
    /// "Import", or "Import 1 Cue", "Import 3 Cues".
    std::string importButtonTitle() const;
    /// "3 pads, 1 sample found" ("pads" stays plural); "" without a report.
    std::string summaryText() const;
    /// Whether the pad's cue is left out.
    bool isLeftOut(const GuideRackImport::Pad& pad) const;
    /// Leaves the pad's cue out, or takes it back: every pad of that cue name in any case.
    void toggleLeftOut(const GuideRackImport::Pad& pad);
    /// The pad's cue-name field: the typed name, else the report's cue name.
    std::string cueNameText(const GuideRackImport::Pad& pad) const;
    /// Stores the field's text exactly as typed (empty too).
    void setCueNameText(const GuideRackImport::Pad& pad, const std::string& text);
    /// A newly chosen rack: typed names, left-out cues and search folders go, the family name
    /// becomes the rack's; the collection stays. The report is the caller's to read again.
    void chooseRack(const std::filesystem::path& preset);
    /// The rack's folder, "~" standing for `home` when the folder lies in it.
    std::string rackFolderText(const std::filesystem::path& home) const;
    /// The message after an import that wrote fewer cues than it could: "These cues could not
    /// be written: VERSE, TAG." naming them; none when every cue was written.
    static std::optional<std::string> unwrittenMessage(const GuideRackImport::Report& imported);
};

}  // namespace selvy::ui
