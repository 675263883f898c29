// Storing, finding and updating a set's song card, and the signature of a song's source.
#include "songcard/SongCardFile.h"

#include "songcard/SongCardJSON.h"
#include "library/SongCardLocation.h"
#include "foundation/UserDefaults.h"
#include "packs/HostEnvironment.h"
#include "packs/HostEnvironment.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;
using namespace songcard;
using namespace std::chrono_literals;

namespace {

// Each test gets a temporary folder and an in-memory store of defaults of its own, so no test sees
// another's cards or settings. The order of the members matters: environment is initialised from
// dir and is given the address of defaults, so both must be declared before it.
struct SongCardFile : ::testing::Test {
    test::TempDir dir;
    InMemoryDefaults defaults;
    Environment environment = environmentFor(dir / "User Library", &defaults);

    void SetUp() override { fs::create_directories(dir / "User Library"); }

    /// A built song's set, whose card lies beside it.
    fs::path builtSong()
    {
        // The one-byte contents are enough because these tests look at places, names and dates and
        // do not parse the set. The "Ableton Project Info" folder is what sets this song apart
        // from librarySet(), and "_MultiTracks" with its underscore is what sets it apart from a
        // download.
        const fs::path project = dir / "Song - AB" / "Song - AB Project";
        test::writeBytes(project / "Ableton Project Info/Project.cfg", "x");
        test::writeBytes(project / "_MultiTracks/Bass.wav", "x");
        test::writeBytes(project / "Song - AB.als", "x");
        return project / "Song - AB.als";
    }

    /// A set outside any project, whose card lies in the Cards folder.
    fs::path librarySet()
    {
        test::writeBytes(dir / "Sets/Live Set.als", "x");
        return dir / "Sets/Live Set.als";
    }

    /// Writes card text as the file of the set's card.
    void storeText(const fs::path& set, const std::string& text)
    {
        // Goes round writeSongCard so that a test can store broken text or an old version. The
        // place comes from songCardURL, so the card lands beside a built song but in the Cards
        // folder for a library set.
        test::writeBytes(library::songCardURL(set, environment), text);
    }

    // The version and the song map are the two things that decide whether a card may take
    // arrangements, so they are the two things a test can vary. Without the map the card is
    // otherwise complete.
    static std::string cardText(int64_t version, bool withMap = true)
    {
        SongCard card;
        card.version = version;
        if (withMap) card.songMap = {{"Intro", 0, 16, 1, 4, -1}};
        // encodeSongCard gives an optional that is empty for numbers JSON cannot hold. The numbers
        // above are finite, so it can be dereferenced directly.
        return *encodeSongCard(card);
    }

    static void setDate(const fs::path& file, fs::file_time_type date) { fs::last_write_time(file, date); }
    static fs::file_time_type dateOf(const fs::path& file) { return fs::last_write_time(file); }

    // A directory iterator gives its entries in no fixed order, so the names are sorted to let two
    // listings be compared. Folders are listed as well as files, so a leftover of either kind
    // would show.
    static std::vector<std::string> namesIn(const fs::path& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

}  // namespace

TEST_F(SongCardFile, SourceSignatureHashesTheNamesAndSizesOfTheAudio)
{
    // Without a "MultiTracks" folder the folder's own audio counts.
    test::writeBytes(dir / "Plain/a.wav", "abc");
    // None of the next three files may count: one is not audio, one is hidden and one has the "._"
    // prefix. Only a.wav with its 3 bytes goes into the signature below.
    test::writeBytes(dir / "Plain/notes.txt", "ignored");
    test::writeBytes(dir / "Plain/.hidden.wav", "x");
    test::writeBytes(dir / "Plain/._a.wav", "x");
    // The value is pinned as text because signatures are stored in cards. A change to the hash or
    // to what goes into it would stop stored signatures from matching, and this line would show
    // it.
    EXPECT_EQ(sourceSignature(dir / "Plain"), "e993b5a541df3c37");

    // The "MultiTracks" folder wins; entries are sorted, so creation order does not matter.
    test::writeBytes(dir / "D1/MultiTracks/Click.aif", "12");
    // D1 gets Click before Bass and D2 gets Bass before Click, with the same sizes of 2 and 5
    // bytes, so only the order of creation differs.
    test::writeBytes(dir / "D1/MultiTracks/Bass.wav", "12345");
    // D2 has no such loose file, yet both signatures must be equal below. That shows that audio
    // beside a "MultiTracks" folder is left out.
    test::writeBytes(dir / "D1/a.wav", "abc");
    test::writeBytes(dir / "D2/MultiTracks/Bass.wav", "12345");
    test::writeBytes(dir / "D2/MultiTracks/Click.aif", "12");
    EXPECT_EQ(sourceSignature(dir / "D1"), "d7d5d1884c4d0b22");
    EXPECT_EQ(sourceSignature(dir / "D2"), sourceSignature(dir / "D1"));

    // Dates and other files do not count; a name or a size does.
    const std::string before = sourceSignature(dir / "D1");
    // The date moves back an hour while name and size stay, so a signature that took in dates
    // would differ here.
    setDate(dir / "D1/MultiTracks/Bass.wav", dateOf(dir / "D1/MultiTracks/Bass.wav") - 1h);
    test::writeBytes(dir / "D1/MultiTracks/readme.txt", "x");
    EXPECT_EQ(sourceSignature(dir / "D1"), before);
    // The file grows from 5 to 6 bytes under the same name, so the size alone changes the
    // signature.
    test::writeBytes(dir / "D1/MultiTracks/Bass.wav", "123456");
    EXPECT_NE(sourceSignature(dir / "D1"), before);
    // The renamed file keeps its 5 bytes, so the name alone makes the difference. D2 can be held
    // against D1's earlier signature because the two were equal until now.
    fs::rename(dir / "D2/MultiTracks/Bass.wav", dir / "D2/MultiTracks/Bass 2.wav");
    EXPECT_NE(sourceSignature(dir / "D2"), before);

    // An existing "MultiTracks" folder without audio gives an empty signature. There is no falling
    // back to a.wav beside it.
    test::writeBytes(dir / "Empty/MultiTracks/readme.txt", "x");
    test::writeBytes(dir / "Empty/a.wav", "abc");
    EXPECT_EQ(sourceSignature(dir / "Empty"), "") << "the MultiTracks folder holds no audio";
    EXPECT_EQ(sourceSignature(dir / "Missing"), "");
}

TEST_F(SongCardFile, CardTimestampIsUtcWithWholeSeconds)
{
    // The extra 700 ms are cut off, not rounded: rounding would give 18:20:06.
    EXPECT_EQ(cardTimestamp(std::chrono::system_clock::time_point(std::chrono::seconds(1740853205)) + 700ms), "2025-03-01T18:20:05Z");
}

TEST_F(SongCardFile, WritingPutsTheCardInItsPlaceAndRemovesOlderOnes)
{
    const fs::path set = librarySet();
    // The versions 7, 9 and 18 serve as marks that tell which of the possible files was read.
    test::writeBytes(library::legacyCardURL(set), cardText(7));
    test::writeBytes(library::sidecarCardURL(set), cardText(9));
    // With both older places filled, the card beside the set is preferred to the legacy one.
    ASSERT_EQ(library::existingSongCardURL(set, environment), library::sidecarCardURL(set));
    EXPECT_EQ(readSongCard(set, environment)->version, 9) << "the card beside the set is read while it is the only one";

    // Writing goes to the Cards folder although a card already lies beside the set: the place
    // follows from the kind of set, not from where the old card was.
    ASSERT_TRUE(writeSongCard(cardText(18), set, environment));
    EXPECT_TRUE(fs::is_regular_file(library::libraryCardURL(set, environment))) << "the Cards folder is made";
    EXPECT_FALSE(fs::exists(library::legacyCardURL(set)));
    EXPECT_FALSE(fs::exists(library::sidecarCardURL(set)));
    EXPECT_EQ(readSongCard(set, environment)->version, 18);
    EXPECT_EQ(cardURLForWriting(set, environment), library::libraryCardURL(set, environment));

    // A built song keeps its card beside the set and loses only the legacy one.
    const fs::path built = builtSong();
    // For a built song the place beside the set is the target itself, so the clearing away of
    // older cards must spare it.
    test::writeBytes(library::legacyCardURL(built), cardText(7));
    ASSERT_TRUE(writeSongCard(cardText(18), built, environment));
    EXPECT_TRUE(fs::is_regular_file(library::sidecarCardURL(built)));
    EXPECT_FALSE(fs::exists(library::legacyCardURL(built)));
}

TEST_F(SongCardFile, AFailedWriteChangesNothing)
{
    const fs::path set = builtSong();
    test::writeBytes(library::legacyCardURL(set), cardText(7));
    // A file cannot take the place of a folder, which makes the write fail without touching any
    // permissions. The folder is made before the names are listed, so it stands in both listings.
    fs::create_directories(library::sidecarCardURL(set));  // a folder where the card belongs
    const auto before = namesIn(set.parent_path());
    EXPECT_FALSE(writeSongCard(cardText(18), set, environment));
    // This fixes the order of steps: older cards may go only once the new one is in place, or a
    // failed write would leave the set without a card.
    EXPECT_TRUE(fs::is_regular_file(library::legacyCardURL(set))) << "the older card stays when the new one was not written";
    EXPECT_EQ(namesIn(set.parent_path()), before) << "no temporary file is left";
}

TEST_F(SongCardFile, ReplacingACardIsAtomic)
{
    const fs::path set = builtSong();
    ASSERT_TRUE(writeSongCard(cardText(17), set, environment));
    // Listed with a card already in place, so the second write must replace that file and add no
    // name to the folder.
    const auto before = namesIn(set.parent_path());
    ASSERT_TRUE(writeSongCard(cardText(18), set, environment));
    EXPECT_EQ(namesIn(set.parent_path()), before);
    EXPECT_EQ(readSongCard(set, environment)->version, 18);
}

TEST_F(SongCardFile, ReadingGivesNoneForMissingOrBrokenCards)
{
    const fs::path set = librarySet();
    EXPECT_FALSE(readSongCard(set, environment));
    // Three different failures give the same empty result: no file, text that is not JSON, and
    // JSON that is not an object.
    storeText(set, "not json");
    EXPECT_FALSE(readSongCard(set, environment));
    storeText(set, "[1, 2]");
    EXPECT_FALSE(readSongCard(set, environment));
    // One key is enough for a card, and readSongCard sets no lowest version. That limit belongs to
    // readSongCardWithDate, which takes it as an argument.
    storeText(set, "{\"version\": 3}");
    EXPECT_EQ(readSongCard(set, environment)->version, 3) << "any version is read";
}

TEST_F(SongCardFile, ACurrentCardIsNotOlderThanItsSetAndNewEnough)
{
    const fs::path set = builtSong();
    storeText(set, cardText(10));
    const fs::path card = library::songCardURL(set, environment);
    const auto setTime = dateOf(set);

    // The dates are set by hand because the card was written after the set, so equal dates would
    // not come about reliably.
    setDate(card, setTime);
    EXPECT_TRUE(readSongCardWithDate(set, 0, environment)) << "equal dates count as current";
    // The lowest version is inclusive: a card of version 10 passes for 10 and fails for 11.
    EXPECT_TRUE(readSongCardWithDate(set, 10, environment));
    EXPECT_FALSE(readSongCardWithDate(set, 11, environment)) << "too old a version";
    // With a lowest version of 0 the version cannot be the reason, so the one second is what makes
    // the card too old.
    setDate(card, setTime - 1s);
    EXPECT_FALSE(readSongCardWithDate(set, 0, environment)) << "the set changed after the card was written";
}

// Unlike the full decoding, where each key stands on its own, readCardTags treats its three keys
// as one: a single wrong type gives the defaults for all of them.
TEST_F(SongCardFile, QuickTagReadForgivesNoWrongType)
{
    struct Case {
        const char* text;
        CardTags tags;
    };
    // In the first row "#Live" loses its sign, "slow, live" is split at the comma, and the second
    // "live" goes as a duplicate in another case, which leaves Live and slow. In the fourth row
    // the number 3 among the tags costs the valid colour too. Null counts as a missing key, while
    // an empty colour stays distinct from none.
    for (const Case& c : std::vector<Case>{
             {R"({"tags": ["#Live", "slow, live"], "tagsInTitle": false, "color": "red"})", {{"Live", "slow"}, false, "red"}},
             {R"({"version": 18})", {{}, true, std::nullopt}},
             {R"({"tags": null, "tagsInTitle": true, "color": ""})", {{}, true, ""}},
             {R"({"tags": ["live", 3], "color": "red"})", {{}, true, std::nullopt}},
             {R"({"tags": ["live"], "tagsInTitle": "no"})", {{}, true, std::nullopt}},
             {R"({"tags": ["live"], "color": 4})", {{}, true, std::nullopt}},
             {R"(["live"])", {{}, true, std::nullopt}},
             {"broken", {{}, true, std::nullopt}}}) {
        test::writeBytes(dir / "card.json", c.text);
        EXPECT_EQ(readCardTags(dir / "card.json"), c.tags) << c.text;
    }
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(readCardTags(dir / "missing.json"), (CardTags{{}, true, std::nullopt}));
}

TEST_F(SongCardFile, SavingAnArrangementReplacesTheOneOfTheSameExactName)
{
    const fs::path set = builtSong();
    storeText(set, cardText(12));
    // The third value is a date the caller has no say in: saving puts the current time in its
    // place.
    NamedArrangement arrangement{"Short", {liveset::ArrangedSection::make(0, 0, 0, false, "", 0)}, "ignored", true};
    ASSERT_TRUE(saveArrangementToCard(set, arrangement, environment));
    auto saved = savedArrangements(set, environment);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_NE(saved[0].updated, "ignored") << "stamped when saved";
    // Twenty characters is the length of a timestamp such as 2025-03-01T18:20:05Z.
    EXPECT_EQ(saved[0].updated.size(), 20u);
    EXPECT_TRUE(saved[0].viaAbleSet);

    // The flag is flipped so that a replacement can be told from a save that did nothing, and the
    // count of 2 below shows that this save added no entry.
    arrangement.viaAbleSet = false;
    ASSERT_TRUE(saveArrangementToCard(set, arrangement, environment));
    arrangement.name = " Short ";
    ASSERT_TRUE(saveArrangementToCard(set, arrangement, environment));
    saved = savedArrangements(set, environment);
    ASSERT_EQ(saved.size(), 2u) << "names are compared untrimmed";
    EXPECT_FALSE(saved[0].viaAbleSet);
    EXPECT_EQ(saved[1].name, " Short ");

    // A name of nothing but spaces and tabs is refused, even though names are otherwise kept and
    // compared with their spaces.
    arrangement.name = " \t";
    EXPECT_FALSE(saveArrangementToCard(set, arrangement, environment)) << "a blank name";
}

TEST_F(SongCardFile, ArrangementsNeedANewEnoughCardWithASongMap)
{
    const NamedArrangement arrangement{"Short", {}, "", false};
    const fs::path set = builtSong();
    EXPECT_FALSE(saveArrangementToCard(set, arrangement, environment)) << "no card";
    storeText(set, cardText(11));
    const fs::path card = library::songCardURL(set, environment);
    // Moving the date back an hour makes a rewrite visible however coarse the file system's times
    // are.
    setDate(card, dateOf(card) - 1h);
    const auto date = dateOf(card);
    EXPECT_FALSE(saveArrangementToCard(set, arrangement, environment));
    EXPECT_EQ(dateOf(card), date) << "nothing written";
    // Version 12 is high enough, so the missing song map is the only reason left for the refusal.
    storeText(set, cardText(12, false));
    EXPECT_FALSE(saveArrangementToCard(set, arrangement, environment));
    EXPECT_TRUE(savedArrangements(set, environment).empty());
    storeText(set, R"({"version": 11, "arrangements": [{"name": "Old"}]})");
    EXPECT_TRUE(savedArrangements(set, environment).empty()) << "listed only from version 12";
}

TEST_F(SongCardFile, RemovingArrangementsKeepsTheOthersInOrder)
{
    const fs::path set = builtSong();
    // "A" stands twice, so the test shows that removal takes every entry of that name and not just
    // the first.
    storeText(set, R"({"version": 12, "songMap": [{"name": "Intro"}], "arrangements": [{"name": "A"}, {"name": "B"}, {"name": "A"}, {"name": "C"}]})");
    const fs::path card = library::songCardURL(set, environment);
    setDate(card, dateOf(card) - 1h);
    const auto date = dateOf(card);
    EXPECT_FALSE(removeArrangementFromCard(set, "D", environment));
    EXPECT_EQ(dateOf(card), date) << "nothing written for a name no arrangement has";
    ASSERT_TRUE(removeArrangementFromCard(set, "A", environment));
    const auto saved = savedArrangements(set, environment);
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].name, "B");
    EXPECT_EQ(saved[1].name, "C");
}

TEST_F(SongCardFile, ReadModifyWritesKeepWhatTheCardCouldNotRead)
{
    const fs::path set = builtSong();
    // The card holds three things the reader does not understand: an unknown key, a section
    // without a valid beat and name, and an arrangement that is a string. Saving decodes and
    // encodes the whole card, so each would be lost if the card did not carry it along.
    storeText(set, R"({"version": 12, "songMap": [{"name": "Intro"}], "futureKey": [1],
                       "sections": [{"beat": 0, "name": "Intro"}, {"beat": "x"}],
                       "arrangements": [{"name": "A"}, "damaged"]})");
    ASSERT_TRUE(saveArrangementToCard(set, NamedArrangement{"B", {}, "", false}, environment));
    const CardJSON json = CardJSON::parse(test::readBytes(library::songCardURL(set, environment)));
    EXPECT_EQ(json["futureKey"], CardJSON::parse("[1]"));
    EXPECT_EQ(json["sections"], CardJSON::parse(R"([{"beat": 0, "name": "Intro"}, {"beat": "x"}])"));
    ASSERT_EQ(json["arrangements"].size(), 3u);
    // The new arrangement comes after the readable ones and before the unreadable element, so the
    // order is A, B, "damaged".
    EXPECT_EQ(json["arrangements"][1]["name"], "B");
    EXPECT_EQ(json["arrangements"][2], "damaged");
}

TEST_F(SongCardFile, SettingTagsKeepsTheCardAsCurrentAsItWas)
{
    const fs::path set = builtSong();
    storeText(set, R"({"version": 18, "tags": ["live"]})");
    const fs::path card = library::songCardURL(set, environment);

    // The same tags after normalisation with the flag unchanged: nothing is written.
    setDate(card, dateOf(set) + 1h);
    const auto current = dateOf(card);
    // "#live" normalises to the stored "live", and an absent flag means leave it as it is. Nothing
    // differs, which counts as success.
    EXPECT_TRUE(writeCardTags(set, {"#live"}, std::nullopt, environment));
    EXPECT_EQ(dateOf(card), current);

    // New tags on a card older than its set: it stays older.
    setDate(card, dateOf(set) - 1h);
    const auto stale = dateOf(card);
    ASSERT_TRUE(writeCardTags(set, {"rock", "#pop"}, false, environment));
    // The file was rewritten but has its old date back. With a fresh date, a card older than its
    // set would pass as current although only its tags were renewed.
    EXPECT_EQ(dateOf(card), stale);
    EXPECT_FALSE(readSongCardWithDate(set, 0, environment));
    const SongCard stored = *readSongCard(set, environment);
    EXPECT_EQ(stored.tags(), (std::vector<std::string>{"rock", "pop"}));
    EXPECT_EQ(stored.storedTagsInTitle, false);

    ASSERT_TRUE(writeCardTags(set, {}, true, environment));
    // Searching for "tags" covers "tagsInTitle" as well, since the longer key begins with the
    // shorter.
    EXPECT_EQ(test::readBytes(card).find("tags"), std::string::npos) << "no tags and the default flag leave both keys out";
    EXPECT_FALSE(writeCardTags(librarySet(), {"x"}, std::nullopt, environment)) << "no card";
}

TEST_F(SongCardFile, OnlyAProjectThatIsADownloadIsAMultiTracksSong)
{
    EXPECT_FALSE(library::isMultiTracksSong(builtSong())) << "a built song keeps its stems in _MultiTracks";
    test::writeBytes(dir / "DL/Ableton Project Info/Project.cfg", "x");
    test::writeBytes(dir / "DL/MultiTracks/Bass.m4a", "x");
    test::writeBytes(dir / "DL/Song.als", "x");
    EXPECT_TRUE(library::isMultiTracksSong(dir / "DL/Song.als"));
    // The file name resembles a download's, but without the project info folder it does not count.
    test::writeBytes(dir / "Bare/MultiTrack.als", "x");
    EXPECT_FALSE(library::isMultiTracksSong(dir / "Bare/MultiTrack.als")) << "not a project";
}

}  // namespace selvy
