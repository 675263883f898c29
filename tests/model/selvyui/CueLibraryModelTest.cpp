// The Cue Library's state and actions without any widget, over real family folders: families
// chosen and made, recordings added, replaced and deleted, answers given and taken back, and a
// reload left behind never replacing a newer one. Loads and file work run on a worker pool. Beside
// it, the view's filters over a loaded family and the texts the views write.
#include "SelvyUI/CueLibraryFilters.h"
#include "SelvyUI/CueLibraryModel.h"
#include "SelvyUI/CueLibraryTexts.h"
#include "model/ModelTestSupport.h"
#include "support/PackTestFiles.h"

#include "packs/FamilyAliases.h"
#include "packs/GuidePack.h"

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThreadPool>

namespace kestrova {
namespace cue_library_model_test {

namespace fs = std::filesystem;

/// Counts a signal's emissions for as long as it lives.
class Emissions {
public:
    template <class Sender, class Signal>
    Emissions(Sender* sender, Signal signal)
    {
        // The member object is the connection's context, so Qt drops the connection when the
        // counter is destroyed and the lambda cannot run with a dangling pointer. It also makes
        // the lambda run in the thread that built the counter, which is why the plain int needs no
        // lock.
        QObject::connect(sender, signal, &m_context, [this] { ++m_count; });
    }
    int count() const { return m_count; }

private:
    QObject m_context;
    int m_count = 0;
};
using selvy::CueLibrarySheet::Loaded;
using selvy::CueLibrarySheet::MatchRow;
using selvy::CueLibrarySheet::Recording;
using selvy::ui::CueLibraryFilters;
using selvy::ui::CueLibraryModel;
namespace CueLibraryTexts = selvy::ui::CueLibraryTexts;

/// A User Library with the families Stock/English (Verse, Chorus, Tag) and Vendor/Male (whose
/// songs say VERSE 2, TAG 1 and CHORUS), and a worker pool.
class Library {
public:
    // The two families spell their cues differently on purpose: CHORUS equals Chorus apart from
    // case, while VERSE 2 and TAG 1 have no recording of that name in Stock/English. The
    // comparison tests count on one match and two open cues.
    Library() : m_scratch("cue-library")
    {
        for (const char* cue : {"Verse", "Chorus", "Tag"}) add("Stock/English/MAIN/" + std::string(cue) + ".wav");
        for (const char* cue : {"VERSE 2", "TAG 1", "CHORUS"}) add("Vendor/Male/MAIN/" + std::string(cue) + ".wav");
        m_pool.setMaxThreadCount(2);
    }
    // Workers may still be reading or writing files, so they have to finish while the scratch
    // folder exists.
    ~Library() { m_pool.waitForDone(); }

    fs::path userLibrary() const { return m_scratch.path() / "UL"; }
    fs::path packs() const { return selvy::GuidePack::guideSamplesFolderURL(userLibrary()); }
    // The path is relative to the folder of the packs and starts with the family, as in
    // Mine/MAIN/Verse.wav. A running model does not learn of the new file until it reloads.
    fs::path add(const std::string& relative) const
    {
        selvy::test::writeTone(packs() / relative, 16);
        return packs() / relative;
    }
    // Puts the file in a folder beside the User Library, so it plays the part of a take picked
    // from elsewhere and does not show up as a family.
    fs::path outside(const std::string& name) const
    {
        selvy::test::writeTone(m_scratch.path() / "takes" / name, 16);
        return m_scratch.path() / "takes" / name;
    }
    // The model is returned without being started, so a test can attach its counters before the
    // first load. Passing a compare family also changes the tab it opens on. A test's own pool
    // must outlive the model, as must this library.
    std::unique_ptr<CueLibraryModel> model(const std::string& family, std::optional<std::string> compare = std::nullopt,
                                           QThreadPool* pool = nullptr)
    {
        return std::make_unique<CueLibraryModel>(CueLibraryModel::Places{std::nullopt, userLibrary()}, family, std::move(compare),
                                                 pool ? pool : &m_pool);
    }

private:
    testing::ScratchFolder m_scratch;
    QThreadPool m_pool;
};

/// Waits until the model's work has landed: no reload pending and nothing left on the pool.
bool settle(CueLibraryModel& model, Emissions& reloads, int expected)
{
    // Expected is the total since the counter was made, not the number of new reloads. The count
    // alone could be reached while a newer load is still pending, and loading alone could be false
    // before the awaited work has begun, so both are needed.
    return testing::waitUntil([&] { return reloads.count() >= expected && !model.loading(); });
}

// The result refers into the given vector and must be copied if it is needed after the next
// reload. An unknown cue throws, which GoogleTest reports as a failure of the running test.
const MatchRow& rowOf(const std::vector<MatchRow>& rows, const std::string& cue)
{
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const MatchRow& row) { return row.cue == cue; });
    if (found == rows.end()) throw std::runtime_error("no row " + cue);
    return *found;
}

TEST(CueLibraryModel, OpensOnTheChosenFamilyAndComparesWithTheFirstOther)
{
    Library library;
    library.add("Mine/MAIN/Verse.wav");
    const auto model = library.model("Stock/English");
    Emissions reloads(model.get(), &CueLibraryModel::reloaded);
    EXPECT_EQ(model->tab(), CueLibraryModel::Tab::cues);
    model->start();
    ASSERT_TRUE(settle(*model, reloads, 1));
    // Stock/English comes first although Mine would precede it in the alphabet. The first other
    // family is therefore Mine, which becomes the comparison when none was asked for.
    EXPECT_EQ(model->families(), (std::vector<std::string>{"Stock/English", "Mine", "Vendor/Male"}));
    EXPECT_EQ(model->selectedFamily(), "Stock/English");
    EXPECT_EQ(model->compareFamily(), "Mine");
    EXPECT_EQ(model->compareChoices(), (std::vector<std::string>{"Mine", "Vendor/Male"}));

    // Looking at the compare family moves the comparison to the first other family.
    model->selectFamily("Mine");
    // This holds as soon as the family is selected, without waiting for the load. A family is not
    // compared with itself, which is also why compareChoices leaves out the selected one.
    EXPECT_EQ(model->compareFamily(), "Stock/English");
    model->chooseCompareFamily("Vendor/Male");
    ASSERT_TRUE(settle(*model, reloads, 2));
    EXPECT_EQ(model->loaded().rows.size(), 3u);

    // Nobody has no folder and forces the fallback to the first family, while the compare family
    // that does exist is kept. Giving one is what opens the model on the other tab.
    const auto other = library.model("Nobody", "Vendor/Male");
    Emissions otherReloads(other.get(), &CueLibraryModel::reloaded);
    EXPECT_EQ(other->tab(), CueLibraryModel::Tab::otherFamily);
    other->start();
    ASSERT_TRUE(settle(*other, otherReloads, 1));
    EXPECT_EQ(other->selectedFamily(), "Stock/English") << "a family no longer there: the first one";
    EXPECT_EQ(other->compareFamily(), "Vendor/Male");
}

TEST(CueLibraryModel, AReloadLeftBehindNeverReplacesANewerOne)
{
    Library library;
    QThreadPool one;
    // With a single worker the loads run in the order they were queued, so the older one is
    // certain to finish first.
    one.setMaxThreadCount(1);
    const auto model = library.model("Stock/English", std::nullopt, &one);
    Emissions reloads(model.get(), &CueLibraryModel::reloaded);
    model->start();
    ASSERT_TRUE(settle(*model, reloads, 1));

    // The older load finishes first; only the newer one may land.
    QSemaphore busy;
    // Holds the only thread until release, so both selections are made before either load can
    // begin.
    one.start([&busy] { busy.acquire(); });
    model->selectFamily("Vendor/Male");
    model->selectFamily("Stock/English");
    std::vector<std::string> published;
    // The first recording's spelling shows whose load was published: Stock/English has Chorus and
    // Vendor/Male has CHORUS. Recording it at each signal also catches a stale result that a later
    // one would cover up.
    QObject::connect(model.get(), &CueLibraryModel::reloaded, [&] { published.push_back(model->loaded().recordings.front().name); });
    busy.release();
    ASSERT_TRUE(settle(*model, reloads, 2));
    // Lets the worker finish and then delivers what it posted, so a stale load arriving late would
    // still be in the list when it is checked.
    one.waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(published, (std::vector<std::string>{"Chorus"})) << "Vendor/Male's load was dropped";
    EXPECT_FALSE(model->loading());
}

TEST(CueLibraryModel, NewFamiliesAndOwnRecordingsChangeTheFolderAndReload)
{
    Library library;
    const auto model = library.model("Stock/English");
    Emissions reloads(model.get(), &CueLibraryModel::reloaded);
    model->start();
    ASSERT_TRUE(settle(*model, reloads, 1));

    // The blanks around the name are dropped and the slash becomes a hyphen. Left as it was, a/b
    // would mean a folder inside another.
    model->newFamily(" a/b ");
    ASSERT_TRUE(testing::waitUntil([&] { return model->selectedFamily() == "a-b" && !model->loading(); }));
    EXPECT_TRUE(fs::is_directory(library.packs() / "a-b/_Imported"));
    // The order ignores case: by plain character codes a-b would come after Vendor/Male.
    EXPECT_EQ(model->families(), (std::vector<std::string>{"Stock/English", "a-b", "Vendor/Male"}));

    model->selectFamily("Stock/English");
    ASSERT_TRUE(testing::waitUntil([&] { return !model->loading() && model->loaded().recordings.size() == 3; }));
    // The number of reloads so far depends on how the waits above went, so the steps below count
    // from here.
    const int before = static_cast<int>(reloads.count());
    // The copy is named after the cue and keeps the extension of the chosen file, so take3.m4a is
    // stored as VERSE 1.m4a in the family's _Imported folder.
    model->addRecording(library.outside("take3.m4a"), "VERSE 1");
    ASSERT_TRUE(settle(*model, reloads, before + 1));
    const fs::path own = library.packs() / "Stock/English/_Imported/VERSE 1.m4a";
    EXPECT_TRUE(fs::exists(own));
    // Copied, not referenced, because the reload after the replacement below changes the loaded
    // rows.
    const MatchRow verse1 = rowOf(model->loaded().sectionRows, "VERSE 1");
    EXPECT_EQ(verse1.url, own);
    EXPECT_EQ(CueLibraryTexts::ownRecordingTarget(verse1).replace, own) << "the row offers Replace";
    EXPECT_EQ(CueLibraryTexts::ownRecordingTarget(rowOf(model->loaded().sectionRows, "CHORUS")).cue, "Chorus")
        << "Use Your Own Recording stores under the stock recording's name";

    // The new take has another extension, so writing it cannot simply overwrite the old file. The
    // .m4a has to go as well, or the cue would have two own recordings.
    model->replaceRecording(own, library.outside("take4.wav"));
    ASSERT_TRUE(settle(*model, reloads, before + 2));
    EXPECT_FALSE(fs::exists(own));
    EXPECT_EQ(rowOf(model->loaded().sectionRows, "VERSE 1").url, library.packs() / "Stock/English/_Imported/VERSE 1.wav");

    const auto recording = std::find_if(model->loaded().recordings.begin(), model->loaded().recordings.end(),
                                        [](const Recording& r) { return r.name == "VERSE 1"; });
    ASSERT_NE(recording, model->loaded().recordings.end());
    // Only remembers the recording and asks; the file stays until confirmDelete. Cancelling
    // forgets it, so the request has to be made again. The iterator remains usable up to then
    // because no reload happens in between.
    model->requestDelete(*recording);
    ASSERT_TRUE(model->cueToDelete());
    EXPECT_EQ(CueLibraryTexts::deleteTitle(*model->cueToDelete()), "Delete your recording of “VERSE 1”?");
    EXPECT_EQ(CueLibraryTexts::deleteMessage(*model->cueToDelete()), "Songs that say it fall back to AbleSet's generated voice. You can add it again later.");
    model->cancelDelete();
    EXPECT_FALSE(model->cueToDelete());
    model->requestDelete(*recording);
    model->confirmDelete();
    ASSERT_TRUE(settle(*model, reloads, before + 3));
    EXPECT_FALSE(fs::exists(library.packs() / "Stock/English/_Imported/VERSE 1.wav"));
    // With the own file gone the row plays nothing. The family's Verse is not used for VERSE 1
    // without an answer.
    EXPECT_FALSE(rowOf(model->loaded().sectionRows, "VERSE 1").plays);

    const fs::path chorusOwn = library.add("Stock/English/_Imported/Chorus.wav");
    // The file was written behind the model's back, so it has to be told to look at the folder
    // again.
    model->reload();
    ASSERT_TRUE(settle(*model, reloads, before + 4));
    // A stock Chorus exists under the same name, so the message promises its return and not the
    // generated voice.
    model->requestDelete(Recording{"Chorus", chorusOwn, true, true});
    EXPECT_EQ(CueLibraryTexts::deleteMessage(*model->cueToDelete()), "The family's stock recording plays again. You can add yours again later.");
}

TEST(CueLibraryModel, FailuresGoToTheMessageLineNamingWhatWasRefused)
{
    Library library;
    const auto model = library.model("Stock/English");
    Emissions reloads(model.get(), &CueLibraryModel::reloaded);
    model->start();
    ASSERT_TRUE(settle(*model, reloads, 1));

    const fs::path notes = library.outside("notes.txt");
    model->addRecording(notes, "VERSE");
    ASSERT_TRUE(testing::waitUntil([&] { return model->cueError().has_value(); }));
    EXPECT_TRUE(model->cueError()->starts_with("Couldn't add the recording: \"notes.txt\"")) << *model->cueError();

    model->addRecording(library.outside("take.wav"), "..");
    // The message from notes.txt is still set at this point, so waiting for just any error would
    // end too early. The text must name the new culprit.
    ASSERT_TRUE(testing::waitUntil([&] { return model->cueError() && model->cueError()->find("\"..\"") != std::string::npos; }));

    // As a folder name, two dots mean the parent, so a family made from them would not get a
    // folder of its own.
    model->newFamily("..");
    ASSERT_TRUE(testing::waitUntil([&] { return model->cueError() && model->cueError()->starts_with("Couldn't create the family: "); }));
    EXPECT_EQ(model->selectedFamily(), "Stock/English");
    // The listing shows that the refused files left nothing behind, not even an _Imported folder.
    EXPECT_EQ(selvy::test::treeListing(library.packs() / "Stock/English"),
              (std::vector<std::string>{"MAIN", "MAIN/Chorus.wav", "MAIN/Tag.wav", "MAIN/Verse.wav"}));

    // Without a family there is nowhere to store a recording. The model is not started here: both
    // answers are expected straight after construction, with a dash in place of the family's name.
    const auto empty = library.model("");
    EXPECT_FALSE(empty->canAddRecording());
    EXPECT_EQ(empty->cueError(), "No cue folder for — yet.");
}

TEST(CueLibraryModel, SuggestionsAndAnswersAreStoredThenReloadedOnce)
{
    Library library;
    const auto model = library.model("Stock/English", "Vendor/Male");
    Emissions reloads(model.get(), &CueLibraryModel::reloaded);
    model->start();
    ASSERT_TRUE(settle(*model, reloads, 1));
    // CHORUS finds Chorus by itself, which leaves VERSE 2 and TAG 1 out of three cues, each with a
    // suggestion.
    EXPECT_EQ(CueLibraryTexts::suggestionsButtonTitle(model->loaded().rows), "Use 2 suggestions");
    EXPECT_EQ(CueLibraryTexts::compareCounter(model->loaded().rows), "2 of 3 need an answer");

    model->acceptSuggestions();
    ASSERT_TRUE(settle(*model, reloads, 2));
    // Delivers what is still queued, so a second reload caused by the second answer would be
    // counted before the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(reloads.count(), 2) << "two answers, one reload";
    // Answers are stored with the song's cue as the key and the family's recording as the value.
    // They belong to the family whose recordings are used, not to the one compared with.
    EXPECT_EQ(selvy::GuidePack::aliases("Stock/English", library.userLibrary()),
              (std::map<std::string, std::string>{{"TAG 1", "Tag"}, {"VERSE 2", "Verse"}}));
    EXPECT_EQ(selvy::CueLibrarySheet::explicitRows(model->loaded().rows).size(), 2u);
    EXPECT_EQ(CueLibraryTexts::compareCounter(model->loaded().rows), "all 3 covered");

    // No value removes the stored answer. The cue is open again and its suggestion returns,
    // because suggestions come from the names and not from the stored answers.
    model->setAlias("VERSE 2", std::nullopt);  // "Back to automatic"
    ASSERT_TRUE(settle(*model, reloads, 3));
    EXPECT_EQ(rowOf(model->loaded().rows, "VERSE 2").plays, std::nullopt);
    EXPECT_EQ(rowOf(model->loaded().rows, "VERSE 2").suggestion, "Verse");
}

TEST(CueLibraryFilters, KeepRowsByCueOrRecordingAndOnlyMissing)
{
    Library library;
    // No section cue is called Verse Soft, so this fourth recording appears among the other
    // recordings and not in a row.
    library.add("Stock/English/MAIN/Verse Soft.wav");
    const auto model = library.model("Stock/English");
    Emissions reloads(model.get(), &CueLibraryModel::reloaded);
    model->start();
    ASSERT_TRUE(settle(*model, reloads, 1));
    CueLibraryFilters filters;
    // Takes the filters by reference, so each change to them below applies at the next call.
    const auto cues = [&](const std::vector<MatchRow>& rows) {
        std::vector<std::string> names;
        for (const MatchRow& row : filters.rows(rows)) names.push_back(row.cue);
        return names;
    };
    const std::vector<MatchRow>& sections = model->loaded().sectionRows;

    filters.search = "   ";
    EXPECT_EQ(cues(sections).size(), sections.size()) << "blanks filter nothing";
    // The search drops the blanks around it, ignores case and matches in any part of the name,
    // which is why chor also finds PRE-CHORUS and POST-CHORUS.
    filters.search = " verse ";
    EXPECT_EQ(cues(sections), (std::vector<std::string>{"VERSE", "VERSE 1", "VERSE 2", "VERSE 3", "VERSE 4", "VERSE 5", "VERSE 6"}));
    filters.search = "chor";
    EXPECT_EQ(cues(sections), (std::vector<std::string>{"PRE-CHORUS", "PRE-CHORUS 1", "PRE-CHORUS 2", "PRE-CHORUS 3", "PRE-CHORUS 4", "CHORUS",
                                                         "CHORUS 1", "CHORUS 2", "CHORUS 3", "CHORUS 4", "CHORUS 5", "POST-CHORUS"}));
    filters.search = "soft";
    EXPECT_EQ(filters.otherRecordings(model->loaded().otherRecordings).size(), 1u);
    filters.search = "";
    filters.onlyMissing = true;
    const std::vector<std::string> missing = cues(sections);
    EXPECT_EQ(std::count(missing.begin(), missing.end(), "VERSE"), 0);
    // The three recorded cues VERSE, CHORUS and TAG drop out. The other recordings vanish
    // altogether, since a recording that exists cannot be a missing one.
    EXPECT_EQ(missing.size(), sections.size() - 3);
    EXPECT_TRUE(filters.otherRecordings(model->loaded().otherRecordings).empty());
    // Verse Soft counts among the 4 recordings but not among the 3 cues, and 79 - 3 = 76 cues are
    // left to the generated voice.
    EXPECT_EQ(CueLibraryTexts::summaryLine(CueLibraryModel::Tab::cues, "Stock/English", model->loaded()),
              "3 of 79 cues have a recording · 0 of the family's 4 recordings are yours · 76 use AbleSet's voice")
        << "the filters do not change the counts";
}

// Builds a row by hand in the state a load would leave it in. The url is set only together with
// plays, so a row without a recording has neither.
MatchRow row(std::string cue, std::optional<std::string> plays, bool isExplicit = false, std::optional<std::string> suggestion = std::nullopt)
{
    MatchRow made{cue, cue, std::move(plays), std::nullopt, isExplicit, std::move(suggestion)};
    if (made.plays) made.url = "/f/" + *made.plays + ".wav";
    return made;
}

TEST(CueLibraryTexts, TextsAndCountersReadWordForWord)
{
    Loaded loaded;
    loaded.sectionRows.assign(41, row("VERSE", "Verse"));
    // Grows the list from 41 to 44 by adding three rows without a recording. With 28 and 7 more
    // that makes 79 cues, of which 41 are recorded and 38 are not.
    loaded.sectionRows.resize(44, row("BRIDGE 7", std::nullopt));
    loaded.performanceRows.assign(28, row("SWELL", std::nullopt));
    loaded.countRows.assign(7, row("ONE", std::nullopt));
    loaded.recordings.assign(12, Recording{"Verse", "/f/Verse.wav", false, false});
    for (int i = 0; i < 3; ++i) loaded.recordings[static_cast<size_t>(i)].mine = true;
    EXPECT_EQ(CueLibraryTexts::summaryLine(CueLibraryModel::Tab::cues, "Stock/English", loaded),
              "41 of 79 cues have a recording · 3 of the family's 12 recordings are yours · 38 use AbleSet's voice");
    // On this tab the counts are not used, only the family's name, with its slash shown as an
    // arrow. An empty name becomes a dash.
    EXPECT_EQ(CueLibraryTexts::summaryLine(CueLibraryModel::Tab::otherFamily, "Stock/English", loaded),
              "Answers are saved to Stock ▸ English, so both apps use them from here on. No song on disk is changed.");
    EXPECT_EQ(CueLibraryTexts::summaryLine(CueLibraryModel::Tab::otherFamily, "", loaded),
              "Answers are saved to —, so both apps use them from here on. No song on disk is changed.");

    const struct {
        const char* label;
        std::vector<MatchRow> rows;
        // Set by hand, as these rows do not come from a load; matchedLabel is the only text below
        // that receives it.
        int identicalCount;
        std::string section;
        std::string counter;
        std::string suggestions;
        std::string matched;
    } cases[] = {
        {"no rows", {}, 0, "all recorded", "all 0 covered", "Use 0 suggestions", "Matched on their own (0)"},
        {"one suggestion",
         {row("VERSE 3", std::nullopt, false, "Verse"), row("CHORUS", "Chorus")},
         1, "1 not recorded", "1 of 2 need an answer", "Use 1 suggestion", "Matched on their own (1)"},
        {"two suggestions and other words",
         {row("VERSE 3", std::nullopt, false, "Verse"), row("TAG 2", std::nullopt, false, "Tag"), row("OUTRO", std::nullopt),
          row("BRIDGE", "Ending"), row("PRE-CHORUS", "Pre Chorus"), row("VAMP", "Hold", true)},
         1, "3 not recorded", "3 of 6 need an answer", "Use 2 suggestions", "Matched on their own (2)"},
    };
    for (const auto& c : cases) {
        // matchedLabel needs the whole loaded state, while the other counters work on the rows
        // alone. In the last case VERSE 3, TAG 2 and OUTRO are open, but OUTRO has no suggestion,
        // so 3 need an answer and 2 can be accepted. BRIDGE and PRE-CHORUS matched on their own;
        // VAMP was set by hand and is left out.
        Loaded compared;
        compared.rows = c.rows;
        compared.identicalCount = c.identicalCount;
        EXPECT_EQ(CueLibraryTexts::sectionCounter(c.rows), c.section) << c.label;
        EXPECT_EQ(CueLibraryTexts::compareCounter(c.rows), c.counter) << c.label;
        EXPECT_EQ(CueLibraryTexts::suggestionsButtonTitle(c.rows), c.suggestions) << c.label;
        EXPECT_EQ(CueLibraryTexts::matchedLabel(compared), c.matched) << c.label;
    }

    // A second line appears only when it tells something new. Pre Chorus differs from PRE-CHORUS
    // just in case and hyphen, so nothing is written, while another recording is named and an
    // answer given by hand is marked as such.
    const struct {
        MatchRow row;
        std::optional<std::string> line;
    } lines[] = {
        {row("PRE-CHORUS", "Pre Chorus"), std::nullopt},
        {row("PRE-CHORUS", "Bridge"), "plays “Bridge”"},
        {row("VERSE 2", "Verse Alt", true), "plays “Verse Alt”, set by you"},
        {row("OUTRO", std::nullopt), "Not recorded: AbleSet's generated voice says it"},
    };
    for (const auto& l : lines) EXPECT_EQ(CueLibraryTexts::cueSecondLine(l.row), l.line) << l.row.cue;
}

TEST(CueLibraryTexts, PanelMessagesNameTheCueAndTheFamily)
{
    Library library;
    const auto model = library.model("Stock/English");
    Emissions reloads(model.get(), &CueLibraryModel::reloaded);
    model->start();
    ASSERT_TRUE(settle(*model, reloads, 1));
    EXPECT_EQ(CueLibraryTexts::addPanelMessage(model->selectedFamily(), "VERSE 1"), "Choose your recording of VERSE 1 for Stock ▸ English");
    // Without a cue the message cannot name one and asks for an audio file in general.
    EXPECT_EQ(CueLibraryTexts::addPanelMessage(model->selectedFamily(), std::nullopt), "Choose an audio file to add as a cue for Stock ▸ English");
    // The name comes from the file itself, without folder and extension.
    EXPECT_EQ(CueLibraryTexts::replacePanelMessage("/f/_Imported/Chorus.wav"), "Choose audio to replace your recording of Chorus");
}

}  // namespace cue_library_model_test
}  // namespace kestrova
