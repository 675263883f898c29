// Every sample a built song plays is where its set says, before and after the song moves, and
// every MIDI clip of it keeps one key track per key, as Live writes them.

#include "songbuild/BuildFixtures.h"
#include "support/BeatLiterals.h"
#include "songbuild/DownloadBuild.h"
#include "songbuild/FolderBuild.h"
#include "fixtures/AudioFixtures.h"
#include "fixtures/DownloadFixture.h"
#include "library/SongLayoutMigrations.h"
#include "liveset/ALSDocument.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "packs/ClickLibrary.h"
#include "packs/StockPacks.h"
#include "racks/ClickRack.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <ostream>
#include <set>

namespace selvy {

namespace fs = std::filesystem;

using selvy::music::operator""_beat;

namespace {

struct MediaCase {
    bool fromDownload;
    bool ableSetCues;
};

void PrintTo(const MediaCase& c, std::ostream* os)
{
    *os << (c.fromDownload ? "download" : "stem folder") << ", " << (c.ableSetCues ? "AbleSet Cues" : "Drum Rack") << " guide";
}

std::string caseName(const ::testing::TestParamInfo<MediaCase>& info)
{
    return std::string(info.param.fromDownload ? "Download" : "StemFolder") + (info.param.ableSetCues ? "AbleSetCues" : "DrumRack");
}

/// "track: file" for every `SampleRef`'s `FileRef` of every track (and the main track) that
/// names no file, or a file that is neither at its `Path` nor at its `RelativePath` from the
/// set's folder. `checked` counts the references looked at.
std::vector<std::string> unresolvedSamples(const fs::path& set, int& checked)
{
    const ALSDocument doc = ALSDocument::load(set);
    std::vector<pugi::xml_node> tracks = XMLElement::childElements(XMLElement::firstChildNamed(doc.liveSet(), "Tracks"));
    tracks.push_back(XMLElement::firstChildNamed(doc.liveSet(), "MainTrack"));
    std::vector<std::string> unresolved;
    checked = 0;
    for (pugi::xml_node track : tracks) {
        for (pugi::xml_node sampleRef : XMLElement::descendantsNamed(track, "SampleRef")) {
            ++checked;
            const pugi::xml_node fileRef = XMLElement::firstChildNamed(sampleRef, "FileRef");
            const std::string path = XMLElement::valueAtPath(fileRef, "Path").value_or("");
            const std::string relative = XMLElement::valueAtPath(fileRef, "RelativePath").value_or("");
            const bool atPath = !path.empty() && fs::is_regular_file(path);
            const bool atRelative = !relative.empty() && fs::is_regular_file(set.parent_path() / relative);
            if (!atPath && !atRelative) unresolved.push_back(liveset::trackName(track) + ": " + (path.empty() ? relative : path));
        }
    }
    return unresolved;
}

/// "track / slot|arrangement clip: key" for every key that a clip's key tracks hold more
/// than once.
std::vector<std::string> repeatedKeys(const fs::path& set)
{
    const ALSDocument doc = ALSDocument::load(set);
    std::vector<std::string> repeats;
    for (pugi::xml_node track : XMLElement::childElements(XMLElement::firstChildNamed(doc.liveSet(), "Tracks"))) {
        for (pugi::xml_node clip : XMLElement::descendantsNamed(track, "MidiClip")) {
            std::set<std::string> keys;
            bool inSlot = false;
            for (pugi::xml_node up = clip.parent(); up && up != track && !inSlot; up = up.parent()) inSlot = XMLElement::isNamed(up, "ClipSlotList");
            const std::string where = liveset::trackName(track) + (inSlot ? " / slot " : " / arrangement ");
            for (pugi::xml_node keyTrack : XMLElement::descendantsNamed(clip, "KeyTrack")) {
                const std::string key = XMLElement::valueAtPath(keyTrack, "MidiKey").value_or("?");
                if (!keys.insert(key).second)
                    repeats.push_back(where + XMLElement::valueAtPath(clip, "Name").value_or("") + ": " + key);
            }
        }
    }
    return repeats;
}

class BuiltSampleMedia : public ::testing::TestWithParam<MediaCase> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(GuidePack::installStockClicks(userLibrary()).empty());
        ASSERT_FALSE(GuidePack::installStockGuides(userLibrary()).empty());
    }

    fs::path userLibrary() const { return m_dir.path() / "User Library"; }

    /// The sample song, built the case's way into "Library".
    fs::path build() const
    {
        songbuild::BuildServices services;
        services.userLibrary = userLibrary();
        if (GetParam().fromDownload) {
            fixtures::DownloadSpec spec;
            spec.folderName = "Morning Light - Harbor Choir - G - 72 BPM";
            spec.seconds = 20;
            spec.locators = {{0, "Intro"}, {8, "Verse 1"}, {16, "Chorus"}, {20, "Bridge"}};
            fs::create_directories(m_dir.path() / "downloads");
            const fixtures::Download download = fixtures::writeDownload(m_dir.path() / "downloads", spec);
            songbuild::DownloadBuild job = test::fixtureDownloadJob(download.set, m_dir.path() / "Library");
            job.settings.controls.ableSetCues = GetParam().ableSetCues;
            return songbuild::buildFromMultiTracks(job, services);
        }
        fixtures::writeAudio(m_dir.path() / "Stems" / "Bass.wav", fixtures::tone(8, 55));
        fixtures::writeAudio(m_dir.path() / "Stems" / "Keys.wav", fixtures::tone(8, 330));
        songbuild::FolderBuild job = test::fixtureFolderJob(m_dir.path() / "Stems", m_dir.path() / "Library");
        job.sectionStarts = {{0_beat, "Intro"}, {8_beat, "Verse"}};
        job.settings.controls.ableSetCues = GetParam().ableSetCues;
        return songbuild::buildFromStemFolder(job, services);
    }

    test::TempDir m_dir;
};

}  // namespace

TEST_P(BuiltSampleMedia, EverySampleResolvesBeforeAndAfterTheSongMoves)
{
    const fs::path set = build();
    int checked = 0;
    EXPECT_EQ(unresolvedSamples(set, checked), std::vector<std::string>{});
    EXPECT_GT(checked, 4) << "the click pads, the tempo clips and the stems at least";

    // The click pads play the stock Classic click that "packs install" put in the User Library.
    const ALSDocument doc = ALSDocument::load(set);
    const fs::path classic = GuidePack::clickSamplesFolderURL(userLibrary()) / "Classic";
    const std::map<std::string, std::string> expected = {
        {"ACCENT", "accent.wav"}, {"QUARTER", "quarter.wav"}, {"EIGHTH", "eighth.wav"}, {"SIXTEENTH", "sixteenth.wav"}};
    int pads = 0;
    for (pugi::xml_node pad : XMLElement::descendantsNamed(liveset::trackNamed(doc.root(), "CLICK"), "DrumBranch")) {
        const std::string name = XMLElement::valueAtPath(pad, "Name/EffectiveName").value_or("");
        ASSERT_TRUE(expected.count(name)) << name;
        for (pugi::xml_node ref : XMLElement::descendantsNamed(pad, "FileRef")) {
            if (!XMLElement::isNamed(ref.parent(), "SampleRef")) continue;
            EXPECT_EQ(XMLElement::valueAtPath(ref, "Path"), (classic / expected.at(name)).string()) << name;
        }
        ++pads;
    }
    EXPECT_EQ(pads, 4);

    // Moved to another library: the stems follow relative to the set, the sounds stay in the
    // User Library, and the library's repoint and relocate find nothing that breaks.
    const fs::path oldSong = set.parent_path();
    const fs::path newSong = m_dir.path() / "Moved" / oldSong.filename();
    fs::create_directories(newSong.parent_path());
    fs::rename(oldSong, newSong);
    const SongLayout::Repointing repointed =
        SongLayout::repointSets(m_dir.path() / "Moved", {{oldSong, newSong}}, SongLayout::Mode::apply);
    EXPECT_TRUE(repointed.failed.empty());
    const fs::path moved = newSong / set.filename();
    const SongLayout::Relocation relocated = SongLayout::relocate(moved, SongLayout::Mode::apply);
    EXPECT_TRUE(relocated.missing.empty());
    EXPECT_EQ(unresolvedSamples(moved, checked), std::vector<std::string>{});
}

TEST_P(BuiltSampleMedia, NoClipRepeatsAKey)
{
    EXPECT_EQ(repeatedKeys(build()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(BothPathsBothGuideHosts, BuiltSampleMedia,
                         ::testing::Values(MediaCase{true, false}, MediaCase{true, true}, MediaCase{false, false}, MediaCase{false, true}),
                         caseName);

}  // namespace selvy
