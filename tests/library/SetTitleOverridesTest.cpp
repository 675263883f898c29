// A set list's title overrides written into the merged set: locator, lane clips, group track.
#include "library/SetTitles.h"

#include "library/SetItem.h"
#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy::SetTitles {

namespace {

namespace fs = std::filesystem;

// The title is also used for the song's path. An empty override means that the entry keeps its
// song's own title.
SetItem item(const std::string& title, const std::string& override = "")
{
    Song song;
    song.id = "/L/" + title + "/" + title + ".als";
    song.title = title;
    SetItem entry(song, 0, SongTransition::autoLink(), "", {}, false, std::nullopt);
    entry.titleOverride = override;
    return entry;
}

SetItem loopItem()
{
    return SetItem::clickLoopItem(liveset::ArrangedSection::clickLoop(4), Uuid::random());
}

// The name is written to both name elements because a rename has to change both. Parent '-1' puts
// the group at the top level; another value nests it. Names go in unescaped, so they must not hold
// XML markup characters.
std::string group(const std::string& name, const std::string& parent = "-1")
{
    return "<GroupTrack Id=\"9\"><Name><EffectiveName Value=\"" + name + "\"/><UserName Value=\"" + name +
           "\"/></Name><TrackGroupId Value=\"" + parent + "\"/></GroupTrack>";
}

// Start times are passed as text so that a test can place clips a hair before a locator.
std::string lane(const std::vector<std::pair<std::string, std::string>>& clips)
{
    std::string xml = "<MidiTrack Id=\"1\"><Name><EffectiveName Value=\"SONG TITLE\"/></Name><DeviceChain><MainSequencer><ClipTimeable>"
                      "<ArrangerAutomation><Events>";
    for (const auto& [start, name] : clips)
        xml += "<MidiClip Id=\"0\"><CurrentStart Value=\"" + start + "\"/><Name Value=\"" + name + "\"/></MidiClip>";
    return xml + "</Events></ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain></MidiTrack>";
}

std::string locators(const std::vector<std::pair<std::string, std::string>>& marks)
{
    std::string xml = "<Locators><Locators>";
    for (const auto& [time, name] : marks)
        xml += "<Locator Id=\"0\"><Time Value=\"" + time + "\"/><Name Value=\"" + name + "\"/></Locator>";
    return xml + "</Locators></Locators>";
}

struct Overrides : ::testing::Test {
    test::TempDir dir;
    fs::path set = dir / "Set.als";

    void write(const std::string& tracks, const std::string& marks)
    {
        ALSDocument::parse("<Ableton><LiveSet><Tracks>" + tracks + "</Tracks>" + marks + "</LiveSet></Ableton>", "t").write(set);
    }
    std::vector<std::string> names(const std::string& path, const char* element)
    {
        const ALSDocument document = ALSDocument::load(set);
        std::vector<std::string> found;
        for (const pugi::xml_node node : XMLElement::descendantsNamed(document.liveSet(), element))
            found.push_back(XMLElement::valueAtPath(node, path).value_or("?"));
        return found;
    }
};

}  // namespace

TEST(SetTitleOverrides, ReadsHeadsAndGroupBaseNames)
{
    // Opening braces at the very start are dropped first, then the head ends at the next '{' and
    // is trimmed. In ' {x' a space comes before the brace, so nothing is dropped and the head is
    // empty.
    const std::vector<std::pair<const char*, const char*>> heads{
        {"  Grace [red] {Key: A}", "Grace [red]"}, {"{Key: A}", "Key: A}"}, {"{{ Grace }", "Grace }"}, {"Plain ", "Plain"}, {" {x", ""}};
    for (const auto& [name, head] : heads) EXPECT_EQ(locatorHead(name), head) << name;
    // Only the part after the last ' - ' is cut off.
    EXPECT_EQ(groupBaseName("Grace - Live - 2024 "), "Grace - Live");
    EXPECT_EQ(groupBaseName(" Grace "), "Grace");
}

TEST_F(Overrides, RenamesLocatorLaneClipsAndGroupTrack)
{
    // Grace's locator is at 0 and Hope's at 32. The clip 0.002 before Grace keeps its name, and so
    // does the one 0.0005 before Hope, which must not be taken for Grace's.
    write(group("Grace - Band") + group("Grace - nested", "9") + lane({{"-0.002", "Grace"}, {"0", "GRACE"}, {"31.9995", "Hope"}, {"32", "Hope"}}),
          locators({{"0", "Grace [red] [3:45] #live {Key: A}"}, {"32", "Hope {}"}}));
    applyToSetFile(set, {item("Grace", " Amazing {Grace} [3:45]"), item("Hope")});

    const ALSDocument document = ALSDocument::load(set);
    // Braces in the override become parentheses, since braces mark off the field group. The old
    // '[red]' and '{Key: A}' are carried over, '[3:45]' is not doubled, and '#live' goes.
    EXPECT_EQ(names("Name", "Locator"), (std::vector<std::string>{"Amazing (Grace) [3:45] [red] {Key: A}", "Hope {}"}));
    EXPECT_EQ(names("Name", "MidiClip"), (std::vector<std::string>{"Grace", "AMAZING (GRACE) [3:45]", "Hope", "Hope"}));
    // Just the base name is replaced, so ' - Band' stays, and the nested group is left alone.
    EXPECT_EQ(names("Name/EffectiveName", "GroupTrack"), (std::vector<std::string>{"Amazing (Grace) [3:45] - Band", "Grace - nested"}));
    EXPECT_EQ(names("Name/UserName", "GroupTrack"), (std::vector<std::string>{"Amazing (Grace) [3:45] - Band", "Grace - nested"}));
}

TEST_F(Overrides, FallsBackToThePlaceInTheList)
{
    write(lane({}), locators({{"0", "Alpha {}"}, {"32", "Beta {}"}}));
    // 'Renamed on disk' matches no locator, so the second entry takes the second locator.
    applyToSetFile(set, {item("Alpha"), item("Renamed on disk", "New")});
    EXPECT_EQ(names("Name", "Locator"), (std::vector<std::string>{"Alpha {}", "New {}"}));

    // An earlier song that already took a later locator leaves nothing to fall back on.
    write(lane({}), locators({{"0", "Alpha {}"}, {"32", "Beta {}"}}));
    applyToSetFile(set, {item("Beta"), item("Unknown", "New")});
    EXPECT_EQ(names("Name", "Locator"), (std::vector<std::string>{"Alpha {}", "Beta {}"}));
}

TEST_F(Overrides, SavesNothingWithoutAnOverride)
{
    write(group("Grace"), locators({{"0", "Grace {}"}}));
    const auto before = fs::last_write_time(set);
    // Moving the file time back ten seconds makes a save visible even where file times are coarse.
    // The time is then read back, since the file system may round it.
    fs::last_write_time(set, before - std::chrono::seconds(10));
    const auto aged = fs::last_write_time(set);
    applyToSetFile(set, {item("Grace", "  \t ")});
    applyToSetFile(set, {loopItem()});
    EXPECT_EQ(fs::last_write_time(set), aged);
}

TEST(SetTitleOverrides, GroupTracksAreClaimedOnceLongestFirst)
{
    const ALSDocument document = ALSDocument::parse(
        "<Ableton><LiveSet><Tracks>" + group("Grace") + group("Grace Notes - x") + group("Hope", "3") + "</Tracks></LiveSet></Ableton>", "t");
    const auto groups = XMLElement::childElements(document.liveSet().child("Tracks"));
    std::set<pugi::xml_node> claimed;
    // Both 'Grace' and 'Grace Notes' fit the start of this title, and the longer one wins. Once
    // that is claimed the search falls back to 'Grace', and after that it finds nothing.
    EXPECT_EQ(findGroupTrack("Grace Notes #live", document.root(), claimed), groups[1]);
    claimed.insert(groups[1]);
    EXPECT_EQ(findGroupTrack("Grace Notes", document.root(), claimed), groups[0]);
    claimed.insert(groups[0]);
    EXPECT_FALSE(findGroupTrack("Grace Notes", document.root(), claimed));
    // Nothing is claimed here; 'Hope' is passed over because its parent is 3, not -1.
    EXPECT_FALSE(findGroupTrack("Hope", document.root(), {}));
}

}  // namespace selvy::SetTitles
