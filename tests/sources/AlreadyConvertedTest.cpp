/*
 * Checks that a source counts as converted only when the song in the library was built from that
 * very source. Two sources get stems with equal signatures, a card for a song built from one of
 * them is stored, and the question is then put for the same source or the other. As the signatures
 * are alike, the names have to decide.
 */
#include "sources/AlreadyConverted.h"

#include "foundation/UserDefaults.h"
#include "songcard/SongCard.h"
#include "songcard/SongCardFile.h"
#include "songcard/SongCardJSON.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>

namespace selvy {
namespace {

namespace fs = std::filesystem;

/// Two songs whose stems have the same names and sizes: their signatures are alike.
void layStems(const fs::path& stemsFolder)
{
    fs::create_directories(stemsFolder);
    std::ofstream(stemsFolder / "Bass.wav") << "bass";
    std::ofstream(stemsFolder / "Keys.wav") << "keys";
}

struct ConvertedCase {
    const char* label;
    bool stemFolders;     ///< folders of plain stems; else MultiTracks downloads
    const char* built;    ///< the folder the song in the library was built from
    const char* asked;    ///< the folder asked about
    bool converted;
};
// GoogleTest finds this function by its argument's type and prints the label instead of the raw
// bytes of the struct.
void PrintTo(const ConvertedCase& c, std::ostream* out) { *out << c.label; }

class AlreadyConvertedInTheLibrary : public ::testing::TestWithParam<ConvertedCase> {};

TEST_P(AlreadyConvertedInTheLibrary, OnlyTheSongBuiltFromThatSource)
{
    const ConvertedCase& c = GetParam();
    const test::TempDir dir;
    const fs::path sources = dir / "Sources";
    for (const char* name : {"Morning Light", "Evening Song"}) layStems(c.stemFolders ? sources / name : sources / name / "MultiTracks");
    // Guards the setup: with differing signatures the negative cases would pass without the names
    // being compared at all.
    ASSERT_EQ(songcard::sourceSignature(sources / "Morning Light"), songcard::sourceSignature(sources / "Evening Song"));

    // The song built earlier carries its card beside its set in the library, naming its source.
    songcard::SongCard card;
    card.source = c.built;
    card.sourceSig = songcard::sourceSignature(sources / c.built);
    const fs::path songFolder = dir / "Library" / (std::string(c.built) + " - Harbor Choir");
    fs::create_directories(songFolder);
    // The card is written without a set beside it, so it has to be found by its file name alone.
    std::ofstream(songFolder / (std::string(c.built) + ".selvycore.json")) << *songcard::encodeSongCard(card);

    InMemoryDefaults defaults;
    Environment environment;
    environment.userLibrary = dir / "User Library";
    environment.defaults = &defaults;
    const fs::path asked = sources / c.asked;
    // For plain stems the folder itself stands in for the set. For a download the path names a set
    // file that is not created here.
    const fs::path set = c.stemFolders ? asked : asked / "MultiTrack.als";
    EXPECT_EQ(sources::isAlreadyConverted(asked, set, environment, dir / "Library"), c.converted);
}

INSTANTIATE_TEST_SUITE_P(Sources, AlreadyConvertedInTheLibrary,
                         ::testing::Values(ConvertedCase{"the download built", false, "Morning Light", "Morning Light", true},
                                           ConvertedCase{"another download with alike stems", false, "Morning Light", "Evening Song", false},
                                           ConvertedCase{"the stem folder built", true, "Morning Light", "Morning Light", true},
                                           ConvertedCase{"another stem folder with alike stems", true, "Morning Light", "Evening Song", false}),
                         test::LabelName{});

}  // namespace
}  // namespace selvy
