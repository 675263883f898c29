/*
 * Checks the built-in OSC command catalog, the searchable command library, and the service that
 * edits, stores and scans for OSC commands. The catalog and library tests call their functions
 * directly; the service tests go through a model started by ModelHarness, with downloads replaced
 * by an in-memory fetcher. A scan test fills the fetcher's pages, sets the source rows, calls
 * refresh() and then reads the fetched commands and the status text. Checks on the harness's
 * defaults show what was stored, as opposed to what the model holds in memory.
 */
#include "osc/CommandCatalog.h"
#include "model/ModelHarness.h"
#include "osc/PageFetcher.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <QMetaObject>

#include <map>
#include <ostream>

namespace kestrova {
namespace {

using testing::ModelHarness;
using testing::waitUntil;

/// Pages served from memory; a missing address is a failed download. Records every request.
class FakeFetcher : public QObject, public PageFetcher {
public:
    // Keyed by QUrl::toString(), so a key has to be spelled the way QUrl prints the address,
    // without the blanks a source row may have around it.
    std::map<QString, QByteArray> pages;
    std::vector<QString> requested;

    void fetch(const QUrl& url, Done done) override
    {
        // Recorded before the lookup, so a request for a missing page is listed too.
        requested.push_back(url.toString());
        const auto found = pages.find(url.toString());
        std::optional<QByteArray> body;
        if (found != pages.end()) body = found->second;
        // The answer is queued instead of given inside fetch(), so the caller gets control back
        // first and needs a running event loop to finish. The lambda holds copies of done and
        // body, because both are gone from the stack by the time it runs.
        QMetaObject::invokeMethod(this, [done, body] { done(body); }, Qt::QueuedConnection);
    }
};

TEST(OSCCatalog, HoldsSeventyCommandsInTwelveSections)
{
    const auto& catalogs = CommandCatalog::builtIn();
    ASSERT_EQ(catalogs.size(), 1u);
    EXPECT_EQ(catalogs[0].name, "AbleSet");
    EXPECT_EQ(catalogs[0].trackMarker, "+OSC");
    const auto& commands = catalogs[0].commands;
    ASSERT_EQ(commands.size(), 70u);
    // The counts add up to 70, so together with the size check above they leave no command outside
    // these twelve categories.
    const std::vector<std::pair<std::string, size_t>> expected{
        {"Playback", 16}, {"Loop", 3},    {"Setlist", 18}, {"Lyrics", 1}, {"Mixer", 6},   {"Audio Interface", 3},
        {"UI", 1},        {"Settings", 8}, {"Notify", 5},  {"MIDI", 4},   {"Devices", 4}, {"Shared", 1}};
    std::vector<std::string> names;
    for (const auto& entry : expected) {
        // Named copies: a lambda may not capture a structured binding under every compiler we build with.
        const std::string& category = entry.first;
        const size_t count = entry.second;
        names.push_back(category);
        EXPECT_EQ(std::count_if(commands.begin(), commands.end(), [&](const OSCCommand& c) { return c.category == category; }),
                  static_cast<long>(count))
            << category;
    }
    // Compares the order too: the categories have to come back in the sequence listed in expected.
    EXPECT_EQ(CommandCatalog::categories(commands), names);
    // A set drops duplicates, so 70 entries at the end mean that no two commands share a snippet.
    std::set<std::string> snippets;
    for (const OSCCommand& command : commands) {
        EXPECT_FALSE(command.description.empty()) << command.snippet;
        EXPECT_NE(command.description.back(), '.') << command.snippet;
        snippets.insert(command.snippet);
    }
    EXPECT_EQ(snippets.size(), 70u);
    EXPECT_EQ(commands.front().snippet, "/global/play");
    // Pins a position as well as a text: a command inserted earlier in the list moves this one and
    // fails the check.
    EXPECT_EQ(commands[13].description, "Set project tempo (overrides automation)");
    EXPECT_EQ(commands.back().snippet, "/shared/myVar value");
}

TEST(OSCCatalog, LanesNamingAbleSetInAnyCaseGetTheCatalog)
{
    EXPECT_EQ(CommandCatalog::catalogForLane("ABLESET cues")->name, "AbleSet");
    EXPECT_EQ(CommandCatalog::catalogForLane("my ableSet lane")->name, "AbleSet");
    // The track marker in a lane's name does not select the catalog by itself.
    EXPECT_EQ(CommandCatalog::catalogForLane("OSC Commands +OSC"), nullptr);
}

struct SearchCase {
    std::string name;
    std::vector<std::string> presets;
    std::string search;
    std::vector<std::pair<std::string, size_t>> sections;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name when a test fails.
void PrintTo(const SearchCase& value, std::ostream* out) { *out << value.name; }

class OSCLibrarySearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(OSCLibrarySearch, ShowsOnlySectionsWithMatchingRows)
{
    std::vector<std::pair<std::string, size_t>> shown;
    for (const auto& section : OSCLibrary::sections(GetParam().presets, GetParam().search))
        shown.emplace_back(section.category, section.rows.size());
    // A section without matching rows would appear here with a count of 0, so equality proves that
    // such sections are left out. It also fixes the order of the sections.
    EXPECT_EQ(shown, GetParam().sections);
}

// Has to stay above kSearchCases: these objects are initialised from top to bottom, and the cases
// copy this list while they are being built.
const std::vector<std::pair<std::string, size_t>> kAllCatalogSections{
    {"Playback", 16}, {"Loop", 3},    {"Setlist", 18}, {"Lyrics", 1}, {"Mixer", 6},   {"Audio Interface", 3},
    {"UI", 1},        {"Settings", 8}, {"Notify", 5},  {"MIDI", 4},   {"Devices", 4}, {"Shared", 1}};

// Changes a copy and puts the saved commands in front, because the library lists them ahead of the
// catalog.
std::vector<std::pair<std::string, size_t>> withMine(size_t count)
{
    auto sections = kAllCatalogSections;
    sections.insert(sections.begin(), {"My Commands", count});
    return sections;
}

// The search ignores case, and blanks alone count as no search. "saved" finds the preset "/x/y"
// although that text lacks the word, so more than the command itself is searched. A search that
// matches nothing gives an empty list.
const SearchCase kSearchCases[] = {
    {"EmptySearchWithoutSavedCommands", {}, "", kAllCatalogSections},
    {"EmptySearchWithSavedCommands", {"/a/b", "/c/d"}, "", withMine(2)},
    {"OnlySpacesShowsEverything", {}, " \t ", kAllCatalogSections},
    {"TempoFindsTheThreeTempoCommands", {}, "TEMPO", {{"Playback", 3}}},
    {"SavedMatchesTheDescription", {"/x/y"}, "saved", {{"My Commands", 1}, {"Setlist", 1}}},
    {"NothingMatches", {"/x/y"}, "zzzz", {}},
    {"DescriptionsAreSearched", {}, "failover", {{"Audio Interface", 1}}},
};

// GoogleTest accepts only letters, digits and underscores in these names, so a new case needs a
// name without blanks, and one not used yet.
INSTANTIATE_TEST_SUITE_P(Cases, OSCLibrarySearch, ::testing::ValuesIn(kSearchCases),
                         [](const ::testing::TestParamInfo<SearchCase>& testCase) { return testCase.param.name; });

class OSCModel : public ::testing::Test {
protected:
    // The fetcher goes in before start(), so the model already has it when it starts.
    void SetUp() override
    {
        harness.useFetcher(&fetcher);
        harness.start();
    }
    ConverterModel& model() { return harness.model(); }
    // Starts a scan and waits for its completion callback. The fetcher answers through the event
    // loop, so results read straight after refreshOSCCommands() would be too early.
    void refresh()
    {
        bool done = false;
        model().osc().refreshOSCCommands([&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }
    // Declared before harness and therefore destroyed after it: the harness is handed a plain
    // pointer to this object.
    FakeFetcher fetcher;
    ModelHarness harness{"osc"};
};

TEST_F(OSCModel, AppendingBuildsTheCommandText)
{
    model().osc().appendOSCCommand(" /global/play ");
    EXPECT_EQ(model().osc().oscCommand(), "/global/play");
    model().osc().appendOSCCommand("/global/play");
    EXPECT_EQ(model().osc().oscCommand(), "/global/play; /global/play");
    model().osc().appendOSCCommand(" \t");
    EXPECT_EQ(model().osc().oscCommand(), "/global/play; /global/play");
    // Text made of blanks counts as empty, so the next append gives "/loop/enable" and not a text
    // that begins with a separator.
    model().osc().setOscCommand("  ");
    model().osc().appendOSCCommand("/loop/enable");
    EXPECT_EQ(model().osc().oscCommand(), "/loop/enable");
    EXPECT_EQ(harness.defaults().string("ks12.osc"), "/loop/enable");
}

TEST_F(OSCModel, SavedCommandsAreTrimmedAndNeverRepeated)
{
    // Trimming comes before the duplicate check: this text is stored without its outer blanks, so
    // the same command typed without them is refused next. False stands for a duplicate or a blank
    // text.
    EXPECT_TRUE(model().osc().addOSCPreset("  /notify/big all Ready "));
    EXPECT_FALSE(model().osc().addOSCPreset("/notify/big all Ready"));
    EXPECT_FALSE(model().osc().addOSCPreset(" "));
    EXPECT_TRUE(model().osc().addOSCPreset("/global/play"));
    model().osc().removeOSCPreset("/global/play");
    EXPECT_EQ(model().osc().oscUserPresets(), std::vector<std::string>{"/notify/big all Ready"});
    EXPECT_EQ(harness.defaults().object("ks12.oscPresets"), nlohmann::json::array({"/notify/big all Ready"}));
}

TEST_F(OSCModel, SuggestionsAreTrimmedUniqueAndSortedIgnoringCase)
{
    // Three entries join the catalog's 70: "/Zeta/a", "/zeta/a" and "/Alpha/x". "/global/play" is
    // in the catalog already, the empty text is dropped, and the "/zeta/a" present in both lists
    // counts once, which gives 73.
    model().osc().setOscUserPresets({" /Zeta/a ", "/global/play", "", "/zeta/a"});
    model().osc().setOscFetchedCommands({"/zeta/a", "/Alpha/x"});
    const auto suggestions = model().osc().oscCommandSuggestions();
    EXPECT_EQ(suggestions.size(), 73u);
    EXPECT_EQ(suggestions.front(), "/Alpha/x");
    // Case is ignored for sorting but not for uniqueness, so both spellings stay and end up side
    // by side.
    const auto zeta = std::find(suggestions.begin(), suggestions.end(), "/Zeta/a");
    ASSERT_NE(zeta, suggestions.end());
    EXPECT_EQ(*(zeta + 1), "/zeta/a");
    EXPECT_EQ(std::count(suggestions.begin(), suggestions.end(), ""), 0);
}

TEST_F(OSCModel, TheScanFindsEveryAddressThePatternDefines)
{
    // The shortest addresses kept here have four characters: "/abc" and "/a/b" stay, "/ab" goes,
    // and "/ab//cd" gives nothing because each half has three. "/assets/app.JS" loses its ending,
    // and "/c/d" comes from the tail of a full web address.
    fetcher.pages["https://docs.example/osc"] =
        "Use /global/play or /global/play, /loop/enable. The /a/b page, https://x.example/c/d and /assets/app.JS "
        "/ab /abc /x1_y-z/q /ab//cd";
    fetcher.pages["https://docs.example/more"] = "It also says /setlist/go";
    // The blank row is not counted, so the status speaks of 3 pages, and the first address is
    // fetched without its outer blanks.
    model().osc().setOscSourceURLs({" https://docs.example/osc ", "", "https://docs.example/more", "https://docs.example/missing"});
    refresh();
    EXPECT_EQ(model().osc().oscFetchedCommands(),
              (std::vector<std::string>{"/a/b", "/abc", "/assets/app", "/c/d", "/global/play", "/loop/enable", "/setlist/go", "/x1_y-z/q"}));
    EXPECT_EQ(model().osc().oscRefreshStatus(), "Added 8 commands. Couldn\u2019t reach 1 of the 3 pages: \u201chttps://docs.example/missing\u201d.");
    EXPECT_FALSE(model().osc().oscRefreshing());

    // This removes the stored copy but not the model's own list, so the second scan finds nothing
    // new. The key must be back afterwards, which shows that such a scan still stores the list.
    harness.defaults().remove("ks12.oscFetched");
    refresh();
    EXPECT_EQ(model().osc().oscRefreshStatus(), "No new commands found. Couldn\u2019t reach 1 of the 3 pages: \u201chttps://docs.example/missing\u201d.");
    EXPECT_TRUE(harness.defaults().object("ks12.oscFetched"));
}

TEST_F(OSCModel, ThePageIsScannedWholeMarkupIncluded)
{
    // The expression runs over the body as it came: tags and links are text like any other, and
    // only the filter thins out what they hold.
    fetcher.pages["https://docs.example/osc"] =
        "<p>Send <code>/global/play</code> or <a href=\"/docs/loop\">/loop/enable</a></p><script src=\"/assets/app.js\"></script>";
    model().osc().setOscSourceURLs({"https://docs.example/osc"});
    refresh();
    // "/code" and "/script" come from closing tags and "/docs/loop" from a link's target. "</p>"
    // and "</a>" leave nothing, as "/p" and "/a" are too short.
    EXPECT_EQ(model().osc().oscFetchedCommands(),
              (std::vector<std::string>{"/assets/app", "/code", "/docs/loop", "/global/play", "/loop/enable", "/script"}));
    EXPECT_EQ(model().osc().oscRefreshStatus(), "Added 6 commands.");
}

TEST_F(OSCModel, EveryTextThatFormsAnAddressIsFetched)
{
    fetcher.pages["file:///home/me/osc.txt"] = "Send /global/stop";
    model().osc().setOscSourceURLs({"file:///home/me/osc.txt", "  ", "ftp://docs.example/osc", "not a url"});
    std::string statusWhileFetching;
    // Keeps the first status that has text, because the final one has replaced it by the time
    // refresh() returns.
    QObject::connect(&model().osc(), &OscService::oscRefreshStatusChanged, [&](const std::string& status) {
        if (statusWhileFetching.empty()) statusWhileFetching = status;
    });
    refresh();
    EXPECT_EQ(statusWhileFetching, "Fetching 2 sources\u2026");
    // The ftp address is requested like the file one, so the scheme does not decide; the blank row
    // and "not a url" never reach the fetcher.
    EXPECT_EQ(fetcher.requested, (std::vector<QString>{"file:///home/me/osc.txt", "ftp://docs.example/osc"}));
    EXPECT_EQ(model().osc().oscFetchedCommands(), std::vector<std::string>{"/global/stop"});
    EXPECT_EQ(model().osc().oscRefreshStatus(), "Added 1 command. Couldn\u2019t reach 1 of the 2 pages: \u201cftp://docs.example/osc\u201d.");

    // Sources that are all blank, or form no address, ask for one; nothing is fetched.
    fetcher.requested.clear();
    model().osc().setOscSourceURLs({"", " \t", "not a url"});
    // The completion callback has to run even when there is nothing to fetch, or the wait in
    // refresh() would fail.
    refresh();
    EXPECT_EQ(model().osc().oscRefreshStatus(), "Add a URL first.");
    EXPECT_FALSE(model().osc().oscRefreshing());
    EXPECT_TRUE(fetcher.requested.empty());
}

TEST_F(OSCModel, APageThatIsNotUTF8IsSkipped)
{
    // The length covers 13 bytes of text and 2 bytes that cannot occur in UTF-8. The readable
    // "/global/stop" in front of them must not be picked up either.
    fetcher.pages["https://docs.example/bad"] = QByteArray("/global/stop \xff\xfe", 15);
    fetcher.pages["https://docs.example/good"] = "/global/pause";
    model().osc().setOscSourceURLs({"https://docs.example/bad", "https://docs.example/good"});
    refresh();
    EXPECT_EQ(model().osc().oscFetchedCommands(), std::vector<std::string>{"/global/pause"});
    // The bad page did answer, so the status does not name it as unreachable.
    EXPECT_EQ(model().osc().oscRefreshStatus(), "Added 1 command.");
}

TEST_F(OSCModel, AScanThatReachesNoPageSaysSoInsteadOfNothingNew)
{
    model().osc().setOscSourceURLs({"https://docs.example/gone", "https://docs.example/also-gone"});
    refresh();
    EXPECT_EQ(model().osc().oscRefreshStatus(),
              "Couldn\u2019t reach any of the 2 pages: \u201chttps://docs.example/gone\u201d and \u201chttps://docs.example/also-gone\u201d. "
              "Check the addresses and the network connection, then Refresh again.");
    EXPECT_TRUE(model().osc().oscFetchedCommands().empty());
    EXPECT_FALSE(model().osc().oscRefreshing());
}

/// Source rows and the status a scan of them ends with.
struct UnreadRows {
    const char* label;
    std::vector<std::string> rows;
    std::string status;
};

void PrintTo(const UnreadRows& rows, std::ostream* out) { *out << rows.label; }

// OSCModel carries no parameter, so WithParamInterface adds one while SetUp(), the fetcher and
// refresh() stay shared.
class OSCUnreadRows : public OSCModel, public ::testing::WithParamInterface<UnreadRows> {};

TEST_P(OSCUnreadRows, EveryRowTheScanDidNotReadIsNamed)
{
    fetcher.pages["https://docs.example/osc"] = "Send /global/play";
    model().osc().setOscSourceURLs(GetParam().rows);
    refresh();
    EXPECT_EQ(model().osc().oscRefreshStatus(), GetParam().status);
}

// Blank rows and texts that form no address are neither counted nor named: the five mixed rows
// give 3 pages. Names appear trimmed and in row order, with "and" before the last. A lone page
// gets its own wording, without a count.
INSTANTIATE_TEST_SUITE_P(
    Scans, OSCUnreadRows,
    ::testing::Values(
        UnreadRows{"a missing file among web pages", {"https://docs.example/osc", " file:///etc/osc.html "},
                   "Added 1 command. Couldn\u2019t reach 1 of the 2 pages: \u201cfile:///etc/osc.html\u201d."},
        UnreadRows{"mixed rows none of which answers",
                   {"https://docs.example/gone", "", "ftp://docs.example/osc", "not a url", "https://docs.example/lost"},
                   "Couldn\u2019t reach any of the 3 pages: \u201chttps://docs.example/gone\u201d, \u201cftp://docs.example/osc\u201d "
                   "and \u201chttps://docs.example/lost\u201d. Check the addresses and the network connection, then Refresh again."},
        UnreadRows{"the one page unreachable", {"https://docs.example/gone"},
                   "Couldn\u2019t reach the page \u201chttps://docs.example/gone\u201d. Check the address and the network connection, then "
                   "Refresh again."}),
    selvy::test::LabelName{});

}  // namespace
}  // namespace kestrova
