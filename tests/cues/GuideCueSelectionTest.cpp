#include "cues/GuideCueSelection.h"

#include <gtest/gtest.h>

namespace selvy {
namespace {

using Detections = std::vector<GuideCueDetection>;

std::vector<std::string> names(const Detections& kept)
{
    std::vector<std::string> out;
    for (const auto& detection : kept) out.push_back(detection.name + "@" + std::to_string(static_cast<int>(detection.seconds * 100)));
    return out;
}

TEST(GuideCueSelection, KeepsOneNamePerSpokenCue)
{
    struct Case {
        const char* what;
        Detections detections;
        std::vector<std::string> kept;
    };
    const std::vector<Case> cases = {
        {"below the threshold", {{"VERSE", 1.0, 0.84f, 0.5}}, {}},
        {"the stronger of two at one place", {{"VERSE", 1.0, 0.90f, 0.5}, {"BRIDGE", 1.2, 0.95f, 0.5}}, {"BRIDGE@120"}},
        {"apart by the separation", {{"VERSE", 1.0, 0.90f, 0.5}, {"VERSE", 1.6, 0.95f, 0.5}}, {"VERSE@100", "VERSE@160"}},
        {"a longer cue that holds a slightly stronger one",
         {{"CHORUS", 1.26, 0.99f, 0.46}, {"PRE-CHORUS", 1.0, 0.98f, 0.71}},
         {"PRE-CHORUS@100"}},
        {"a much weaker longer cue does not",
         {{"CHORUS", 1.26, 0.99f, 0.46}, {"PRE-CHORUS", 1.0, 0.90f, 0.71}},
         {"CHORUS@126"}},
        {"a word of about the same length never holds another",
         {{"HITS", 7.49, 0.948f, 0.40}, {"SIX", 7.46, 0.888f, 0.46}},
         {"HITS@749"}},
        {"a weak match inside a kept cue's span",
         {{"COUNTIN 6-8", 30.95, 0.97f, 1.5}, {"BASS", 32.23, 0.88f, 0.4}},
         {"COUNTIN 6-8@3095"}},
        {"back to back cues both stay", {{"VERSE", 1.0, 0.95f, 0.5}, {"BUILD", 1.6, 0.9f, 0.5}}, {"VERSE@100", "BUILD@160"}},
    };
    for (const auto& c : cases) EXPECT_EQ(names(GuideCueSelection::selectCues(c.detections)), c.kept) << c.what;
}

}  // namespace
}  // namespace selvy
