/*
 * Checks how a track name is reduced to a normalised form and how that form drives the matching of
 * candidates, the comparison of name lengths and the choice of colours. The tables pair an input
 * with its result, and a failure prints the input name.
 */
#include "importer/TrackMatching.h"

#include <gtest/gtest.h>

namespace selvy {

using MultiTracksImporter::NamedCandidate;

TEST(TrackMatching, NormalizedNamesDropNumbersParenthesesAndTheWordsGroupAndTrack)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Electric Gtr 2 (Lead)", "electric gtr"},
        {"Drums Group", "drums"},
        {"Track 12", ""},
        {"Bass (DI) 2", "bass"},
        {"BASS", "bass"},
        {"Group 1", ""},
        {"  Lead \t Vox  3 ", "lead vox"},
        {"Trackside GROUPIE", "trackside groupie"},
        {"Keys (a) and (b)", "keys and"},
        {"Bass2", "bass2"},
        {"Ärger Track", "ärger"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(MultiTracksImporter::normalizedTrackName(name), expected) << name;
}

TEST(TrackMatching, BestMatchTriesExactThenWordsThenPrefixes)
{
    struct Case {
        const char* name;
        std::vector<NamedCandidate> candidates;
        std::optional<int> expected;
    };
    // A candidate in the word stage must lie wholly within the name: "electric guitar" takes
    // "Guitar", not the longer "Electric Guitar Lead". In the prefix stage one name must begin the
    // other, so "keys" takes "key" but not "keyboards", and the two letters of "ke" are too few.
    const Case cases[] = {
        {"Bass (DI) 2", {{"Keys", 1}, {"BASS", 14}}, 14},
        {"Electric Guitar 1", {{"Electric Guitar Lead", 20}, {"Guitar", 12}}, 12},
        {"Acoustic Guitar", {{"Guitar", 12}, {"Acoustic Guitar Lead", 20}, {"Acoustic Guitar", 3}}, 3},
        {"Lead Vox Double", {{"Vox", 8}, {"Lead Vox", 9}}, 9},  // the longer name wins the word stage
        {"Keys 2", {{"Keyboards", 5}}, std::nullopt},
        {"Keys 2", {{"Key", 3}}, 3},
        {"Keys 2", {{"Ke", 4}}, std::nullopt},
        {"Synth", {{"Synthesizer Pad", 6}}, std::nullopt},  // prefixes only for one-word candidates
        {"Synth", {{"Synthesizer", 6}}, 6},
        {"Track 4", {{"Group", 7}}, 7},  // both normalise to nothing
        {"Drums", {}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(MultiTracksImporter::bestTrackMatch(c.name, c.candidates), c.expected) << c.name;
}

TEST(TrackMatching, LongerNormalizedNameComparesCharactersNotBytes)
{
    EXPECT_TRUE(MultiTracksImporter::longerNormalizedName({"Chœurs", 0}, {"Keys", 0}));
    // "génial" takes seven bytes in UTF-8 against six for "guitar", so a byte count would wrongly
    // call it longer.
    EXPECT_FALSE(MultiTracksImporter::longerNormalizedName({"Génial", 0}, {"Guitar", 0})) << "six characters each";
    EXPECT_FALSE(MultiTracksImporter::longerNormalizedName({"Bass 2", 0}, {"Bass", 0}));
}

TEST(TrackMatching, ColoursFollowTheNormalisedNameAndCycleThroughTheFreeOnes)
{
    std::map<std::string, int> assigned;
    std::vector<int> colors;
    // Both Gtr names share the key "gtr" and get 4. Bass is the second new key and gets 9, and
    // Pad, the third, wraps round to 4.
    for (const char* name : {"Gtr 1", "Gtr 2", "Bass", "Pad"}) colors.push_back(MultiTracksImporter::colorForName(name, assigned, {4, 9}));
    EXPECT_EQ(colors, (std::vector<int>{4, 4, 9, 4}));

    std::map<std::string, int> none;
    EXPECT_EQ(MultiTracksImporter::colorForName("Bass", none, {}), 0);
    EXPECT_EQ(MultiTracksImporter::colorForName("Keys", none, {}), 0);
}

}  // namespace selvy
