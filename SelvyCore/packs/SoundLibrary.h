#pragma once

#include "foundation/Uuid.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {

/// The user's standing choice of click and guide sounds, kept in "sound-library.json" in the
/// system folder. Reads never throw and never write; saves keep the keys this version does
/// not know and replace the file in one step, so a reader on another thread sees the old or
/// the new file, never a part of one.
struct SoundLibrary {
    /// A group of the cue palette.
    struct CueGroup {
        Uuid id = Uuid::random();
        std::string name;
        int64_t color = 0;  ///< index into Live's clip colour swatches
        std::vector<std::string> cues;

        bool operator==(const CueGroup&) const = default;
    };

    /// What goes into the AbleSet project folder of each song.
    struct AbleSetTransfer {
        /// A piece of an AbleSet project folder that can be copied.
        enum class Part { canvases, customStyles, scripting, settings };
        /// Every part, in display order.
        static constexpr std::array<Part, 4> allParts{Part::canvases, Part::customStyles, Part::scripting, Part::settings};

        std::optional<std::string> source;                 ///< folder the pieces come from
        std::map<std::string, std::string> partSources;    ///< raw part value → the part's own folder
        bool cues = true;                                  ///< copy the guide family's recordings
        bool canvases = true;
        std::vector<std::string> canvasNames;              ///< empty: all canvases
        bool customStyles = true;
        bool scripting = true;
        bool settings = false;
        std::vector<std::string> settingsNames;            ///< empty: all settings files

        /// The part's own folder when it has a non-empty one, else `source` when not empty;
        /// none otherwise.
        std::optional<std::filesystem::path> sourceURL(Part part) const;
        /// True when `partSources` holds a non-empty folder for the part.
        bool hasOwnSource(Part part) const;
        /// The part's flag.
        bool isEnabled(Part part) const;
        /// Whether an item of that name is copied: false when the part is off, true when its
        /// name list is empty (or it has none), else whether the list holds the name in any
        /// letter case.
        bool includes(Part part, std::string_view name) const;
        /// `includes` for the canvases.
        bool includesCanvas(std::string_view name) const { return includes(Part::canvases, name); }

        bool operator==(const AbleSetTransfer&) const = default;
    };

    std::optional<std::string> packPath;  ///< the guide pack folder; none when none is chosen
    std::string guideVoice;
    std::string clickFamily;
    std::map<std::string, std::string> clickPadFamilies;  ///< pad → click family
    std::map<std::string, int64_t> clickPitches;          ///< pad → semitones
    std::map<std::string, bool> clickPadMutes;            ///< pad → muted
    std::vector<std::string> guidePadOrder;
    std::vector<CueGroup> guideCueGroups = defaultCueGroups();
    AbleSetTransfer ableSet;

    bool operator==(const SoundLibrary&) const = default;

    /// The built-in groups Structure, Performance, Instruments and Count; made once per
    /// process, so their ids are stable during a run.
    static const std::vector<CueGroup>& defaultCueGroups();

    /// "sound-library.json" in the system folder of the User Library.
    static std::filesystem::path fileURL(const std::filesystem::path& userLibrary);
    /// The library the application starts with: `read`.
    static SoundLibrary load(const std::filesystem::path& userLibrary);
    /// The file's content. A value of the wrong type costs only that value (its default is
    /// taken); a missing file or one that is not a JSON object gives the defaults, with the
    /// system folder's "Guide Samples" (or a pack folder left in a home folder) as the pack. A
    /// relative `packPath` is read from the file's folder. Never writes.
    static SoundLibrary read(const std::filesystem::path& userLibrary);
    /// Writes the value, keeping the keys of the existing file that this version does not
    /// know (at the top level and inside nested objects, never inside arrays). An existing
    /// file that is not JSON is first kept as "sound-library.json.unreadable". Failures are
    /// ignored and leave the file as it was.
    static void save(const SoundLibrary& library, const std::filesystem::path& userLibrary);
    /// Reads, applies `change`, saves and returns the saved value.
    static SoundLibrary update(const std::filesystem::path& userLibrary, const std::function<void(SoundLibrary&)>& change);

    /// The guide pack folder when `packPath` is present and not empty.
    std::optional<std::filesystem::path> packURL() const;

    /// The JSON form (keys sorted; "packPath" and "source" only when present).
    nlohmann::json toJSON() const;
    /// The value of a JSON object, each key decoded on its own: a missing, null or wrongly
    /// typed value takes its default; wrongly typed entries of dictionaries and lists are
    /// left out; a cue group lacking its name, colour or cues is left out, one lacking a
    /// valid id gets one derived from its content; no groups left gives the built-in ones.
    static SoundLibrary fromJSON(const nlohmann::json& object);

    /// The members of `existing` that `known` lacks, recursing where both hold objects; none
    /// when there are none.
    static std::optional<nlohmann::json> extraKeys(const nlohmann::json& existing, const nlohmann::json& known);
    /// Adds the members of `extra` that `target` lacks, recursing where both hold objects;
    /// `target`'s own values stay.
    static void mergeKeys(const nlohmann::json& extra, nlohmann::json& target);
};

/// The part's raw value ("canvases", "customStyles", "scripting", "settings"), its JSON form
/// and its key in `partSources`.
std::string_view rawValue(SoundLibrary::AbleSetTransfer::Part part);
/// The part for a raw value; none for any other text.
std::optional<SoundLibrary::AbleSetTransfer::Part> partFromRawValue(std::string_view raw);
/// The part's folder in an AbleSet project folder ("Canvases", "Custom Styles", ...).
std::string_view folderName(SoundLibrary::AbleSetTransfer::Part part);
/// The part's sentence-case label ("Custom styles").
std::string_view label(SoundLibrary::AbleSetTransfer::Part part);
/// True for the parts with a name list: canvases and settings.
bool hasNameList(SoundLibrary::AbleSetTransfer::Part part);

}  // namespace selvy
