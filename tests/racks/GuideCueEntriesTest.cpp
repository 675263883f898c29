/*
 * Checks how a cue becomes an entry of name, time and recording. The name comes from the matching
 * file of the naming family, while the recording is looked up separately, first in the user's
 * overrides and then in the recording family. Each call appends one entry to the list, even when
 * no recording turns up.
 */
#include "racks/GuideCueEntries.h"

#include "packs/GuidePackIndex.h"
#include "packs/PackFixtures.h"

#include <gtest/gtest.h>

namespace selvy::racks {

namespace fs = std::filesystem;

TEST(GuideCueEntries, NameFromTheNamingFamilyRecordingFromOverridesThenTheRecordingFamily)
{
    test::PackRoot naming;
    naming.add("Spelled/MAIN/Verse-1.wav");
    test::PackRoot recordings;
    const fs::path packVerse = recordings.add("Voice/MAIN/Verse 1.wav");
    const GuidePackIndex namingPack = naming.index();
    const GuidePackIndex recordingPack = recordings.index();

    GuideCueSources sources;
    sources.namingPack = &namingPack;
    sources.namingFamily = "Spelled";
    sources.recordingPack = &recordingPack;
    sources.recordingFamily = "Voice";

    std::vector<GuideCueEntry> entries;
    // The full cue name wins over the name without its number. Removing one key at a time exposes
    // the next source: "VERSE 1", then "VERSE", then the pack's own file.
    sources.overrides = {{"VERSE 1", "/own/exact.wav"}, {"VERSE", "/own/canonical.wav"}};
    appendGuideCueEntry("Verse 1", entries, 8, sources);
    sources.overrides.erase("VERSE 1");
    appendGuideCueEntry("Verse 1", entries, 16, sources);
    sources.overrides.clear();
    appendGuideCueEntry("Verse 1", entries, 24, sources);
    appendGuideCueEntry("Tag", entries, 32, sources);

    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], (GuideCueEntry{"Verse-1", 8, fs::path("/own/exact.wav")}));
    EXPECT_EQ(entries[1].recording, fs::path("/own/canonical.wav"));
    EXPECT_EQ(entries[2].recording, packVerse);
    EXPECT_EQ(entries[3], (GuideCueEntry{"Tag", 32, std::nullopt})) << "still appended without a recording";
}

TEST(GuideCueEntries, WithoutANamingFamilyTheCueKeepsItsName)
{
    test::PackRoot recordings;
    const fs::path chorus = recordings.add("Voice/MAIN/CHORUS.wav");
    const GuidePackIndex recordingPack = recordings.index();
    GuideCueSources sources;
    sources.recordingPack = &recordingPack;
    sources.recordingFamily = "Voice";
    std::vector<GuideCueEntry> entries;
    appendGuideCueEntry("chorus", entries, 0, sources);
    // An empty family name switches the pack lookup off even though the pack pointer is still set,
    // so the second entry has no recording.
    sources.recordingFamily.clear();
    appendGuideCueEntry("chorus", entries, 4, sources);
    EXPECT_EQ(entries, (std::vector<GuideCueEntry>{{"chorus", 0, chorus}, {"chorus", 4, std::nullopt}}));
}

}  // namespace selvy::racks
