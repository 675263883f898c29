#pragma once

// A built song's edits through `kestrova apply`: the song, and the job draft the command takes
// as the Song Editor leaves it.

#include "support/CliRun.h"
#include "support/PackTestFiles.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace selvy::test {

/// One section of a draft; a colour is a palette hex, "" for the section's own.
struct DraftSection {
    double beat = 0;
    std::string name;
    std::string note;
    std::string color;
};

/// The draft of the song "Evening" (100 BPM, 4:4) built at `set`, holding these sections and no
/// stems, returns, cues, timing or lanes; a test sets the fields it edits with `update`.
inline nlohmann::json editDraft(const std::filesystem::path& set, const std::vector<DraftSection>& sections)
{
    nlohmann::json names = nlohmann::json::array(), beats = nlohmann::json::array(), notes = nlohmann::json::array(),
                   colors = nlohmann::json::array(), cueOn = nlohmann::json::array();
    for (const DraftSection& section : sections) {
        names.push_back(section.name);
        beats.push_back(section.beat);
        notes.push_back(section.note);
        colors.push_back(section.color);
        cueOn.push_back(true);
    }
    return nlohmann::json{
        {"sourceFolder", fileURL(set.parent_path(), true)},
        {"alsURL", fileURL(set)},
        {"meta", {{"title", "Evening"}, {"artist", ""}, {"key", ""}, {"bpm", 100.0}, {"timeSig", "4:4"}}},
        {"loaded", true}, {"isManual", false}, {"stems", nlohmann::json::array()}, {"noShift", nlohmann::json::array()},
        {"trackRenames", nlohmann::json::object()}, {"returns", nlohmann::json::array()},
        {"trackReturns", nlohmann::json::object()}, {"osc", ""}, {"textTracks", nlohmann::json::array()},
        {"sectionNames", names}, {"sectionBeats", beats}, {"sectionNotes", notes},
        {"sectionColors", colors}, {"sectionCueOn", cueOn}, {"perfCues", nlohmann::json::array()},
        {"loopGuideCues", nlohmann::json::array()}, {"jumpGuideCues", nlohmann::json::array()},
        {"countInSectionsDuringPlayback", true}, {"countInOn", false}, {"countInBars", 1}, {"countInBeforeSong", true},
        {"meterChanges", nlohmann::json::array()}, {"tempoPoints", nlohmann::json::array()},
        {"warpMarkers", nlohmann::json::array()}, {"warpModes", nlohmann::json::object()},
        {"guideCues", nlohmann::json::array()}, {"guideCuesLoaded", false}, {"clickMutes", nlohmann::json::object()},
        {"customLanes", nlohmann::json::array()}, {"guideVoice", ""}};
}

/// The song "Evening" built at 100 BPM from a folder holding one short stem, in a home folder
/// of the test's own; `cli` runs the command line there with the test's User Library.
class BuiltEveningSong : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(userLibrary);
        writeTone(dir / "Stems" / "Evening" / "Bass.wav");
        const auto built = cli("build " + q(dir / "Stems" / "Evening") + " --library " + q(dir / "Library") + " --bpm 100");
        ASSERT_EQ(built.exitCode, 0) << built.err;
        set = nlohmann::json::parse(built.out)["set"].get<std::string>();
    }

    RunResult cli(const std::string& arguments)
    {
        return kestrova(arguments + " --user-library " + q(userLibrary), "HOME=" + q(dir.path()) + " ");
    }

    /// `kestrova apply` of the draft the Song Editor opens for the built song at `song` (as
    /// `library job` prints it), with `edit` made to it first; the apply's printed line.
    nlohmann::json applyEdited(const std::filesystem::path& song, const std::function<void(nlohmann::json&)>& edit)
    {
        const auto job = cli("library job " + q(song));
        EXPECT_EQ(job.exitCode, 0) << job.err;
        nlohmann::json draft = nlohmann::json::parse(job.out);
        edit(draft);
        const std::filesystem::path file = dir / ("edited " + std::to_string(++m_drafts) + ".json");
        writeBytes(file, draft.dump());
        const auto applied = cli("apply " + q(file));
        EXPECT_EQ(applied.exitCode, 0) << applied.err;
        return applied.exitCode == 0 ? nlohmann::json::parse(applied.out) : nlohmann::json();
    }

    /// `library restore` of the song at `setFile` in `libraryFolder`: its exit code and its line.
    std::pair<int, nlohmann::json> restore(const std::filesystem::path& libraryFolder, const std::filesystem::path& setFile)
    {
        const auto restored = cli("library restore " + q(libraryFolder) + " --song " + q(setFile));
        const std::string first = restored.out.substr(0, restored.out.find('\n'));
        return {restored.exitCode, first.empty() ? nlohmann::json() : nlohmann::json::parse(first)};
    }

    /// `library rename` of the song at `setFile` with these options, which must rename it; where
    /// its set is now.
    std::filesystem::path renamed(const std::filesystem::path& setFile, const std::string& options)
    {
        const auto result = cli("library rename " + q(setFile) + " " + options);
        EXPECT_EQ(result.exitCode, 0) << result.err << result.out;
        const nlohmann::json line = nlohmann::json::parse(result.out.substr(0, result.out.find('\n')), nullptr, false);
        if (!line.is_object() || !line.contains("renamedTo")) return setFile;
        return line["renamedTo"].get<std::string>();
    }

    /// `applyEdited` giving the song these sections (no notes, their own colours).
    nlohmann::json applySections(const std::filesystem::path& song, const std::vector<std::pair<double, std::string>>& sections)
    {
        return applyEdited(song, [&](nlohmann::json& draft) {
            draft["sectionNames"] = draft["sectionBeats"] = draft["sectionNotes"] = draft["sectionColors"] = draft["sectionCueOn"] =
                nlohmann::json::array();
            for (const auto& [beat, name] : sections) {
                draft["sectionNames"].push_back(name);
                draft["sectionBeats"].push_back(beat);
                draft["sectionNotes"].push_back("");
                draft["sectionColors"].push_back("");
                draft["sectionCueOn"].push_back(true);
            }
        });
    }

    TempDir dir;
    std::filesystem::path userLibrary = dir / "User Library";
    std::filesystem::path set;

private:
    int m_drafts = 0;
};

}  // namespace selvy::test
