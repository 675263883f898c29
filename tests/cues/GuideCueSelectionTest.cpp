/*
 * Runs a table of made-up detections through GuideCueSelection::selectCues and compares the
 * survivors with an expected list. The cases pit score, distance in time and containment against
 * each other: a detection can fall to a stronger neighbour, yet a longer one may win over a
 * stronger one that it spans. Survivors are flattened to strings first, so a mismatch prints
 * readable names and times.
 */
#include "cues/GuideCueSelection.h"

#include <gtest/gtest.h>

namespace selvy {
namespace {

using Detections = std::vector<GuideCueDetection>;

// Formats each detection as name@hundredths of a second, so 1.2 s reads "@120". The cast truncates
// rather than rounds: a product just under a whole number prints one lower, as 0.29 would give 28.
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
        // Compared as a whole vector, so order and count matter as well as content.
        std::vector<std::string> kept;
    };
    // Each detection lists name, start in seconds, score and length in seconds. Containment allows
    // a little overrun: CHORUS ends at 1.26 + 0.46 = 1.72, just past PRE-CHORUS at 1.71, and is
    // still held. SIX spans HITS (7.46 to 7.92 around 7.49 to 7.89) but is barely longer, so the
    // higher score wins.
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
        // Measured at +10 dB SNR on the stock voice: the count inside a numbered section
        // outscored the section, which fell under the threshold.
        {"a numbered section holds the count word in it, scoring well below it",
         {{"TWO", 48.0, 0.877f, 0.29}, {"CHORUS 2", 47.5, 0.79f, 0.8}},
         {"CHORUS 2@4750"}},
        {"a stronger count held by a section above the threshold",
         {{"TWO", 43.0, 0.95f, 0.29}, {"PRE-CHORUS 2", 42.5, 0.86f, 0.95}},
         {"PRE-CHORUS 2@4250"}},
        {"a holder too far under the threshold does not",
         {{"TWO", 48.0, 0.877f, 0.29}, {"CHORUS 2", 47.5, 0.70f, 0.8}},
         {"TWO@4800"}},
        {"a weak longer cue of another number does not hold a count",
         {{"TWO", 90.5, 1.0f, 0.29}, {"VERSE 3", 90.3, 0.82f, 0.69}},
         {"TWO@9050"}},
        {"a long match over counts holds none of them when it scores far under them",
         {{"THREE", 91.0, 1.0f, 0.35}, {"VERSE 3", 90.75, 0.82f, 0.69}},
         {"THREE@9100"}},
        {"nor one scoring far under the count it ends with",
         {{"FOUR", 67.5, 0.996f, 0.39}, {"VERSE 4", 67.25, 0.82f, 0.75}},
         {"FOUR@6750"}},
        {"a count half a second after a section does not push it out",
         {{"TWO", 90.5, 1.0f, 0.29}, {"BRIDGE", 90.0, 1.0f, 0.41}},
         {"BRIDGE@9000"}},
        {"nor does a stronger count half a second before it",
         {{"TWO", 89.5, 1.0f, 0.29}, {"BRIDGE", 90.0, 0.9f, 0.41}},
         {"BRIDGE@9000"}},
        {"counts alone keep the separation among themselves",
         {{"THREE", 3.0, 1.0f, 0.35}, {"FOUR", 3.5, 0.99f, 0.39}},
         {"THREE@300"}},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the label tells
    // which one failed.
    for (const auto& c : cases) EXPECT_EQ(names(GuideCueSelection::selectCues(c.detections)), c.kept) << c.what;
}

}  // namespace
}  // namespace selvy
