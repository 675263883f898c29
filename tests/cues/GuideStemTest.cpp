// Finding a built song's guide stem.
#include "cues/GuideStem.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;
using namespace TemplateSongBuilder;

TEST(GuideStem, GuideAudioIsNamedGuideWithAnAudioExtension)
{
    // Bare names are enough, since none of these files exists: the answer rests on the name alone.
    for (const char* name : {"Guide.WAV", "01 Guide Vox.aif", "guide.flac", "GUIDE.caf"}) EXPECT_TRUE(isGuideAudio(name)) << name;
    for (const char* name : {".guide.wav", "Guide.ogg", "Click.wav", "Guide"}) EXPECT_FALSE(isGuideAudio(name)) << name;
}

TEST(GuideStem, SearchesBesideTheSetThenTheSongFolder)
{
    test::TempDir dir;
    const fs::path song = dir / "Song";
    const fs::path set = song / "Song Project" / "Song.als";
    test::writeBytes(set, "x");
    // With no stem folder yet, the result is empty.
    EXPECT_FALSE(originalGuideStem(set));

    test::writeBytes(song / "MultiTracks/Guide.wav", "x");
    EXPECT_EQ(originalGuideStem(set), song / "MultiTracks/Guide.wav");
    // This folder outranks MultiTracks, whose file is still there.
    test::writeBytes(song / "_MultiTracks/Guide 2.wav", "x");
    // Numbers in names compare by value, so 2 comes before 10; a plain character comparison would
    // put "Guide 10" first.
    test::writeBytes(song / "_MultiTracks/Guide 10.wav", "x");
    EXPECT_EQ(originalGuideStem(set), song / "_MultiTracks/Guide 2.wav") << "the first in Finder order";
    // The folder beside the set wins over both folders one level up, whatever the audio format.
    test::writeBytes(song / "Song Project/_MultiTracks/guide.m4a", "x");
    EXPECT_EQ(originalGuideStem(set), song / "Song Project/_MultiTracks/guide.m4a");

    // A set in the song folder itself looks only there.
    test::writeBytes(dir / "Flat/Flat.als", "x");
    // Here the set's own folder holds MultiTracks, so no parent folder is needed.
    test::writeBytes(dir / "Flat/MultiTracks/Guide.aif", "x");
    EXPECT_EQ(originalGuideStem(dir / "Flat/Flat.als"), dir / "Flat/MultiTracks/Guide.aif");
}

}  // namespace selvy
