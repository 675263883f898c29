#pragma once

// A built song's edits through `kestrova apply`: the song, and the job draft the command takes
// as the Song Editor leaves it.

#include "support/CliRun.h"
#include "support/PackTestFiles.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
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

    TempDir dir;
    std::filesystem::path userLibrary = dir / "User Library";
    std::filesystem::path set;
};

}  // namespace selvy::test
