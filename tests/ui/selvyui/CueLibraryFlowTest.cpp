// The guide library's widgets over real family folders in a temporary User Library: the Cue
// Library opened from the family controls, families made, own recordings added, played,
// replaced and deleted, answers given and taken back, folder and zip imports, and a guide rack
// imported into a collection. The window's thread never touches a file below the User Library.
#include "ui/AccessibleActions.h"
#include "ui/GuiThreadFileCallsCheck.h"
#include "SelvyUI/ClickPadControls.h"
#include "SelvyUI/CueFamilyControls.h"
#include "SelvyUI/CueLibrarySheet.h"
#include "SelvyUI/CuePrompts.h"
#include "SelvyUI/GuideFamilyImportModel.h"
#include "SelvyUI/GuideFamilyMenu.h"
#include "SelvyUI/GuideRackImportSheet.h"
#include "model/ModelTestSupport.h"
#include "packs/FamilyAliases.h"
#include "packs/GuidePack.h"
#include "support/GuideRackFixtures.h"
#include "support/PackTestFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <future>
#include <memory>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using selvy::ui::CueFamilyControls;
using selvy::ui::CueLibraryModel;
using selvy::ui::CueLibrarySheet;
using selvy::ui::CueTextPrompt;
using selvy::ui::GuideRackImportSheet;
using testing::waitUntil;

/// Notes what the sheet asks the player to do.
class FakePlayer : public selvy::ui::CueLibraryPlayer {
public:
    // Only notes the call and returns, so a test can compare the file, start and length the sheet
    // asked for without any sound being played.
    void play(const fs::path& file, double start, double seconds) override { played.push_back({file, start, seconds}); }
    void stop() override { ++stops; }
    struct Play {
        fs::path file;
        double start;
        double seconds;
    };
    std::vector<Play> played;
    int stops = 0;
};

/// A User Library with Stock/English (Verse, Chorus, Pre Chorus, Bridge) and Vendor/Male, whose
/// songs say VERSE 2, BRIDGE 3, TAG 1 and CHORUS; takes to add lie outside it.
class CueLibraryFlow : public ::testing::Test {
protected:
    // The members initialise in their order of declaration, not in the order written here:
    // m_scratch has to exist before library() can be worked out for m_packs.
    CueLibraryFlow() : m_scratch("cue-library-flow"), m_packs(selvy::GuidePack::guideSamplesFolderURL(library()))
    {
        // The stock files are named in mixed case, while the tests look rows up in capitals:
        // "Chorus.wav" is the row "CHORUS". They lie in MAIN, whereas recordings the user adds go
        // to _Imported, and that difference shows as the badge "Stock" or "Yours".
        for (const char* cue : {"Verse", "Chorus", "Pre Chorus", "Bridge"}) add("Stock/English/MAIN/" + std::string(cue) + ".wav");
        // CHORUS is the one cue both families have under the same name. VERSE 2 and BRIDGE 3 meet
        // only an unnumbered Verse and Bridge in Stock/English, and TAG 1 meets no Tag at all. The
        // counts in the suggestion test rest on this choice.
        for (const char* cue : {"VERSE 2", "BRIDGE 3", "TAG 1", "CHORUS"}) add("Vendor/Male/MAIN/" + std::string(cue) + ".wav");
        fs::create_directories(library());
        pool.setMaxThreadCount(2);
    }
    // The pool is declared before m_scratch, so it is destroyed after it. Without this wait a job
    // still running could work in the scratch folder while that member is being torn down.
    ~CueLibraryFlow() override { pool.waitForDone(); }

    fs::path library() const { return m_scratch.path() / "UL"; }
    /// Worked out once: finding the system folder looks at the disk.
    const fs::path& packs() const { return m_packs; }
    /// Whether the file is there, asked from another thread so the watch of the window's thread
    /// does not note it.
    static bool onDisk(const fs::path& file)
    {
        // The launch::async policy matters: the default policy may put the call off until get(),
        // which would then run it on this very thread and be noted by the watch. The path is
        // captured by value, so the other thread has its own copy.
        return std::async(std::launch::async, [file] { return std::filesystem::exists(file); }).get();
    }
    void add(const std::string& relative) const { selvy::test::writeTone(packs() / relative, 16); }
    // Writes a recording into "takes", which lies beside "UL" and not below it, so a test may call
    // this from the window's thread while the watch is running.
    fs::path take(const std::string& name) const
    {
        selvy::test::writeTone(m_scratch.path() / "takes" / name, 16);
        return m_scratch.path() / "takes" / name;
    }
    fs::path scratch() const { return m_scratch.path(); }

    /// Watches the window's thread for file calls below the User Library.
    bool watch()
    {
        // Kept in a member so that the characters behind the pointer handed to start() stay valid
        // after this method returns. The tests look at the noted calls only when the returned
        // value is true.
        m_watched = library().string();
        const char* roots[] = {m_watched.c_str()};
        return testing::GuiThreadFileCalls::start(roots, 1);
    }

    /// The sheet's hooks: panels answered from `audio`, confirmations from `confirmAnswer`.
    CueLibrarySheet::Hooks hooks()
    {
        // The lambdas capture the fixture, so a sheet made with these hooks must not outlive it.
        // The tests hold their sheets in local variables, which go before the fixture does.
        CueLibrarySheet::Hooks made;
        made.chooseAudio = [this](QWidget*, const QString& message) {
            panelMessages.push_back(message.toStdString());
            // Each call takes one entry from the front of `audio`. An empty list answers with no
            // file, which is how a cancelled panel looks to the sheet.
            std::optional<fs::path> next;
            if (!audio.empty()) {
                next = audio.front();
                audio.erase(audio.begin());
            }
            return next;
        };
        made.confirm = [this](QWidget*, const QString& title, const QString& message, const QString& button) {
            // The question is noted before the answer is given, so a refused confirmation can be
            // checked too. confirmAnswer starts as false, which means every deletion is cancelled
            // until a test sets it.
            confirmations.push_back({title.toStdString(), message.toStdString(), button.toStdString()});
            return confirmAnswer;
        };
        made.reveal = [this](const fs::path& file) { revealed.push_back(file); };
        // The answer goes through the prompt's own answer() function, so `typed` is trimmed as
        // real input would be: " a/b " reaches the sheet as "a/b". Turning the slash into a dash
        // is left to the code behind the sheet.
        made.prompts.askForText = [this](QWidget*, const std::string&, const std::string& title, const std::string&) {
            asked.push_back(title);
            return CueTextPrompt::answer(true, QString::fromStdString(typed));
        };
        // The initial text is noted with a prefix, which lets a test tell this prompt from the
        // plain text prompt in the same list and see what name was offered.
        made.prompts.askForCueName = [this](QWidget*, const std::string& initial) {
            asked.push_back("cue name: " + initial);
            return CueTextPrompt::answer(true, QString::fromStdString(typed));
        };
        return made;
    }
    std::unique_ptr<CueLibrarySheet> sheet(const std::string& family)
    {
        // The pool and the player are handed over as pointers and still belong to the fixture, so
        // the sheet has to be gone before they are.
        auto made = std::make_unique<CueLibrarySheet>(CueLibraryModel::Places{std::nullopt, library()}, family, std::nullopt, hooks(), &pool,
                                                      &player);
        made->show();
        return made;
    }
    /// Waits until the sheet's work has landed: families listed and no reload pending.
    static bool settled(CueLibrarySheet& sheet)
    {
        // Both conditions are needed: before the first load lands the list is empty, and later a
        // reload can be under way while the old list still stands. A library without families
        // would never count as settled here.
        return waitUntil([&] { return !sheet.model().families().empty() && !sheet.model().loading(); });
    }
    /// The row widget of a cue in the sheet's list; null when none shows.
    static QWidget* rowOf(CueLibrarySheet& sheet, const char* kind, const QString& cue)
    {
        // Lets queued updates run first, so the search sees the rows as they are now. A reload may
        // replace the rows, so look the row up again afterwards instead of keeping the pointer.
        QCoreApplication::processEvents();
        // `kind` is the object name of the rows, such as "cueRow" or "matchRow". A row matches by
        // its "cue" or its "recording" property, so one helper serves both tabs.
        for (QWidget* row : sheet.listContent()->findChildren<QWidget*>(kind))
            if (row->property("cue").toString() == cue || row->property("recording").toString() == cue) return row;
        return nullptr;
    }
    static QAction* menuItem(QWidget* row, const QString& text)
    {
        // The button is called "rowMenu" in some rows and "answerMenu" in others, so both names
        // are tried. A row with neither, or a button without a menu, gives null, as does a text
        // that is not in the menu.
        auto* button = row->findChild<QToolButton*>("rowMenu");
        if (!button) button = row->findChild<QToolButton*>("answerMenu");
        if (!button || !button->menu()) return nullptr;
        // The menu is never opened on screen, so the signal is sent by hand. A menu that fills
        // itself when about to show would otherwise have no actions to search.
        emit button->menu()->aboutToShow();
        for (QAction* action : button->menu()->actions())
            if (action->text() == text) return action;
        return nullptr;
    }
    /// Runs the action and waits for the reload it starts to land.
    static bool reloadsAfter(CueLibrarySheet& sheet, const std::function<void()>& action)
    {
        // The counter is connected before the action runs, so even a reload that lands at once is
        // counted. `context` ends the connection when this method returns; without it a later
        // reload would write to a local that no longer exists.
        int reloads = 0;
        QObject context;
        QObject::connect(&sheet.model(), &CueLibraryModel::reloaded, &context, [&] { ++reloads; });
        action();
        return waitUntil([&] { return reloads > 0 && !sheet.model().loading(); });
    }
    static QString badgeOf(QWidget* row)
    {
        // A missing row or badge gives an empty text instead of a crash, so a wait can call this
        // again and again while the rows are being rebuilt.
        auto* badge = row ? row->findChild<QLabel*>("badge") : nullptr;
        return badge ? badge->text() : QString();
    }

    QThreadPool pool;
    FakePlayer player;
    std::vector<fs::path> audio;
    std::vector<std::string> panelMessages;
    struct Confirmation {
        std::string title, message, button;
    };
    std::vector<Confirmation> confirmations;
    bool confirmAnswer = false;
    std::vector<fs::path> revealed;
    std::vector<std::string> asked;
    std::string typed;

private:
    // Has to stay above m_packs, whose initial value is worked out from this folder's path.
    testing::ScratchFolder m_scratch;
    fs::path m_packs;
    std::string m_watched;
};

// The family controls open the sheet through their hook, which passes on the folder and the chosen
// family; the test builds the sheet from these and then checks what both tabs show. Switching is
// tried by click and by accessible action, and each time the model's tab and the buttons' checked
// state have to agree.
TEST_F(CueLibraryFlow, OpensFromTheControlsOnTheChosenFamilyAndComparesTheFirstOther)
{
    const bool watching = watch();
    std::unique_ptr<CueLibrarySheet> opened;
    CueFamilyControls::Hooks controlHooks;
    controlHooks.openCueLibrary = [&](QWidget*, const std::optional<fs::path>& root, const std::string& family) {
        opened = std::make_unique<CueLibrarySheet>(CueLibraryModel::Places{root, library()}, family, std::nullopt, hooks(), &pool, &player);
        opened->show();
    };
    CueFamilyControls controls(library(), packs(), std::nullopt, controlHooks, &pool);
    controls.setFamilies({"Stock/English", "Vendor/Male"});
    controls.setFamily("Stock/English");
    controls.show();
    controls.cueLibraryButton()->click();
    ASSERT_TRUE(opened);
    ASSERT_TRUE(settled(*opened));

    EXPECT_TRUE(opened->cuesTabButton()->isChecked());
    EXPECT_EQ(opened->familyMenu()->text(), "Stock ▸ English");
    // Return is "Done", even while the first button, "New Family…", has the focus.
    opened->newFamilyButton()->setFocus();
    // In a Qt dialog an auto-default button becomes the default one when it gets the focus, which
    // would take Return away from "Done". The events run first so that such a change would show in
    // the checks below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened->newFamilyButton()->isDefault());
    auto* done = opened->findChild<QPushButton*>("cueLibraryDone");
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->isDefault());
    EXPECT_EQ(opened->model().compareFamily(), "Vendor/Male");
    QWidget* chorus = rowOf(*opened, "cueRow", "CHORUS");
    ASSERT_TRUE(chorus);
    EXPECT_EQ(badgeOf(chorus), "Stock");
    EXPECT_TRUE(opened->summaryLabel()->text().contains("of the family's 4 recordings are yours")) << opened->summaryLabel()->text().toStdString();

    opened->otherTabButton()->click();
    // Asks about visibility relative to the sheet, so the result depends on whether the tab hides
    // the widget and not on the state of the window itself.
    EXPECT_FALSE(opened->addButton()->isVisibleTo(opened.get()));
    EXPECT_FALSE(opened->searchField()->isVisibleTo(opened.get()));
    ASSERT_TRUE(opened->compareMenu());
    EXPECT_EQ(opened->compareMenu()->text(), "Vendor ▸ Male");
    EXPECT_TRUE(opened->summaryLabel()->text().startsWith("Answers are saved to Stock ▸ English,"));
    EXPECT_TRUE(rowOf(*opened, "matchRow", "TAG 1"));
    // A screen reader's Toggle opens the tabs as a click does.
    kestrova::testing::toggleAccessibly(opened->cuesTabButton());
    EXPECT_EQ(opened->model().tab(), CueLibraryModel::Tab::cues);
    EXPECT_TRUE(opened->addButton()->isVisibleTo(opened.get()));
    EXPECT_FALSE(opened->otherTabButton()->isChecked());
    kestrova::testing::toggleAccessibly(opened->otherTabButton());
    EXPECT_EQ(opened->model().tab(), CueLibraryModel::Tab::otherFamily);
    EXPECT_FALSE(opened->cuesTabButton()->isChecked());
    if (watching) testing::expectNoGuiThreadFileCalls();
}

/// Types `text` into the text prompt once it shows, key by key, and presses Return.
void answerPromptWhenShown(const QString& text)
{
    // Has to be called before the press that opens the prompt. While a modal prompt runs its own
    // event loop the code after the press does not continue, but a timer still fires inside that
    // loop and can reach the prompt.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, text] {
        auto* prompt = qobject_cast<CueTextPrompt*>(QApplication::activeModalWidget());
        if (!prompt) return;
        // This runs inside the timer's own signal, so the timer is deleted later and not on the
        // spot. Stopping it keeps another tick from typing a second time while the key events are
        // handled.
        poll->deleteLater();
        poll->stop();
        // Selecting everything makes the typed text replace whatever the prompt started with,
        // instead of being added to it.
        prompt->lineEdit()->selectAll();
        QTest::keyClicks(prompt->lineEdit(), text);
        QTest::keyClick(prompt->lineEdit(), Qt::Key_Return);
    });
    poll->start();
}

/// The sheet with the app's own text prompt, answered key by key.
class CueLibraryNewFamily : public CueLibraryFlow {
protected:
    std::unique_ptr<CueLibrarySheet> promptingSheet()
    {
        // Only the text prompt is exchanged for the app's own dialog. The panel, the confirmation
        // and the cue name prompt still answer from the fixture, so `typed` plays no part in
        // naming a family here.
        CueLibrarySheet::Hooks made = hooks();
        made.prompts.askForText = selvy::ui::CuePrompts::dialogs().askForText;
        auto shown = std::make_unique<CueLibrarySheet>(CueLibraryModel::Places{std::nullopt, library()}, "Stock/English", std::nullopt, made,
                                                       &pool, &player);
        shown->show();
        return shown;
    }
    /// Presses the button a screen reader finds as "New Family" and types `name` into the prompt.
    static void newFamily(CueLibrarySheet& sheet, const QString& name)
    {
        // The search goes by accessible name and not through newFamilyButton(), so it fails if a
        // screen reader could not find the button under that name.
        QPushButton* button = nullptr;
        for (QPushButton* each : sheet.findChildren<QPushButton*>())
            if (each->accessibleName() == "New Family") button = each;
        // In a helper this ends only the helper, not the test that called it.
        ASSERT_TRUE(button);
        answerPromptWhenShown(name);
        kestrova::testing::pressAccessibly(button);
    }
};

// Follows a name from the keys typed to the folder made: " Choir/Alt " loses its outer blanks and
// its slash becomes a dash, giving "Choir-Alt". Asking for the same family a second time has to
// select it and leave its files alone.
TEST_F(CueLibraryNewFamily, MakesTheCleanedNameAndSelectsAFamilyThatExistsAlready)
{
    std::unique_ptr<CueLibrarySheet> shown = promptingSheet();
    ASSERT_TRUE(settled(*shown));
    const auto selects = [&](const std::string& family) {
        return waitUntil([&] { return shown->model().selectedFamily() == family && !shown->model().loading(); });
    };
    newFamily(*shown, " Choir/Alt ");
    ASSERT_TRUE(selects("Choir-Alt"));
    EXPECT_TRUE(onDisk(packs() / "Choir-Alt/_Imported"));
    // Puts a recording into the folder without the sheet's knowledge. When the family is chosen
    // again below, the row can say "Yours" only if the folder has been read afresh.
    add("Choir-Alt/_Imported/VERSE 1.wav");

    // Every "/" is a "-", whatever lies between them.
    newFamily(*shown, "Mine/./Alt");
    ASSERT_TRUE(selects("Mine-.-Alt"));
    EXPECT_FALSE(shown->model().cueError().has_value());

    // The family is there already: no error, it is shown with the recordings it has.
    const std::vector<std::string> families = shown->model().families();
    // "Mine-.-Alt" is selected at this point, so the wait below succeeds only if the selection
    // really moves back to "Choir-Alt".
    newFamily(*shown, "Choir/Alt");
    ASSERT_TRUE(selects("Choir-Alt"));
    QCoreApplication::processEvents();
    // gtest evaluates the text after << only when the check fails, which here means there is an
    // error, so the dereference does not meet an empty optional.
    EXPECT_FALSE(shown->model().cueError().has_value()) << *shown->model().cueError();
    EXPECT_FALSE(shown->errorLabel()->isVisibleTo(shown.get()));
    // The same list as before the second request: the family is not entered twice.
    EXPECT_EQ(shown->model().families(), families);
    EXPECT_EQ(shown->familyMenu()->text(), "Choir-Alt");
    EXPECT_EQ(badgeOf(rowOf(*shown, "cueRow", "VERSE 1")), "Yours");
    EXPECT_TRUE(onDisk(packs() / "Choir-Alt/_Imported/VERSE 1.wav"));
}

TEST_F(CueLibraryNewFamily, SaysWhyNothingWasMadeForANameThatWouldBeHiddenOrHideOtherFamilies)
{
    std::unique_ptr<CueLibrarySheet> shown = promptingSheet();
    ASSERT_TRUE(settled(*shown));
    // Moves the selection to a family other than the one the sheet opened on, so the checks below
    // show that a refused name leaves the current selection alone instead of falling back to the
    // first one.
    newFamily(*shown, "My Voice");
    ASSERT_TRUE(waitUntil([&] { return shown->model().selectedFamily() == "My Voice" && !shown->model().loading(); }));
    const std::vector<std::string> families = shown->model().families();

    struct Refused {
        const char* typed;
        const char* named;  ///< what the message line says
    };
    // The rule is applied to the cleaned name: "../Escape Family" becomes "..-Escape Family",
    // which starts with a dot and so would be hidden. "Stock" is refused for another reason, as it
    // already holds Stock/English.
    for (const Refused& refused : {Refused{"..", "\"..\" is not a name"}, Refused{"...", "hidden folder"}, Refused{".Hidden", "hidden folder"},
                                   Refused{"../Escape Family", "hidden folder"},
                                   Refused{"Stock", "\"Stock\" is a folder of families (Stock/English)"}}) {
        SCOPED_TRACE(refused.typed);
        newFamily(*shown, refused.typed);
        ASSERT_TRUE(waitUntil([&] { return shown->model().cueError().has_value(); }));
        QCoreApplication::processEvents();
        const QString message = shown->errorLabel()->text();
        EXPECT_TRUE(message.startsWith("Couldn't create the family: ")) << message.toStdString();
        EXPECT_TRUE(message.contains(refused.named)) << message.toStdString();
        EXPECT_TRUE(shown->errorLabel()->isVisibleTo(shown.get()));
        EXPECT_EQ(shown->model().selectedFamily(), "My Voice");
        EXPECT_EQ(shown->model().families(), families);
    }
    // Looks for the folders under their cleaned names, which is where a family made by mistake
    // would have landed.
    EXPECT_FALSE(onDisk(packs() / "..-Escape Family"));
    EXPECT_FALSE(onDisk(packs() / ".Hidden"));
    EXPECT_FALSE(onDisk(packs() / "..."));
    EXPECT_FALSE(onDisk(packs() / "Stock/MAIN"));
}

// Takes one cue through its whole life in a new, empty family: silent, added, listened to,
// replaced, kept after a cancelled deletion and finally deleted. Each step waits for the reload of
// the one before, since the rows and their menus are looked up anew from its result.
TEST_F(CueLibraryFlow, NewFamilyThenARecordingAddedPlayedReplacedAndDeleted)
{
    const bool watching = watch();
    std::unique_ptr<CueLibrarySheet> shown = sheet("Stock/English");
    ASSERT_TRUE(settled(*shown));

    typed = " a/b ";
    shown->newFamilyButton()->click();
    ASSERT_TRUE(waitUntil([&] { return shown->model().selectedFamily() == "a-b" && !shown->model().loading(); }));
    EXPECT_EQ(shown->familyMenu()->text(), "a-b");
    EXPECT_EQ(asked, std::vector<std::string>{"New guide family"});

    // A silent cue's own "Add Recording…" stores the take under the cue's name.
    audio = {take("take3.m4a")};
    // The new family has no recordings yet, but its silent cues are listed too, and such a row
    // carries a button of its own for adding one.
    QWidget* verse = rowOf(*shown, "cueRow", "VERSE 1");
    ASSERT_TRUE(verse);
    auto* addButton = verse->findChild<QPushButton*>("addRecording");
    ASSERT_TRUE(addButton);
    addButton->click();
    // The name comes from the cue and the extension from the chosen file: "take3.m4a" is stored as
    // "VERSE 1.m4a".
    const fs::path stored = packs() / "a-b/_Imported/VERSE 1.m4a";
    ASSERT_TRUE(waitUntil([&] { return badgeOf(rowOf(*shown, "cueRow", "VERSE 1")) == "Yours" && !shown->model().loading(); }));
    EXPECT_EQ(panelMessages.back(), "Choose your recording of VERSE 1 for a-b");
    EXPECT_TRUE(onDisk(stored));

    auto* listen = rowOf(*shown, "cueRow", "VERSE 1")->findChild<QToolButton*>("listen");
    ASSERT_TRUE(listen && listen->isEnabled());
    listen->click();
    ASSERT_EQ(player.played.size(), 1u);
    EXPECT_EQ(player.played[0].file, stored);
    EXPECT_EQ(player.played[0].start, 0);
    EXPECT_EQ(player.played[0].seconds, CueLibraryModel::listenSeconds);
    // The fake player never reports an end, so the row still shows as playing here. The row is
    // looked up again because starting to play may have changed the list.
    EXPECT_TRUE(rowOf(*shown, "cueRow", "VERSE 1")->findChild<QToolButton*>("listen")->property("playing").toBool());

    // Replacing with a .wav leaves one own file for the cue.
    audio = {take("better.wav")};
    QAction* replace = menuItem(rowOf(*shown, "cueRow", "VERSE 1"), "Replace Your Recording…");
    ASSERT_TRUE(replace);
    ASSERT_TRUE(reloadsAfter(*shown, [&] { replace->trigger(); }));
    EXPECT_TRUE(onDisk(packs() / "a-b/_Imported/VERSE 1.wav"));
    // The new file has another extension, so it does not overwrite the old one by itself. The .m4a
    // has to be removed as well, or the cue would have two own recordings.
    EXPECT_FALSE(onDisk(stored));
    EXPECT_EQ(panelMessages.back(), "Choose audio to replace your recording of VERSE 1");

    // Cancelled, then confirmed.
    QAction* remove = menuItem(rowOf(*shown, "cueRow", "VERSE 1"), "Delete Your Recording…");
    ASSERT_TRUE(remove);
    // confirmAnswer is still false, so the question is asked and refused. The file has to stay,
    // and the model must not go on holding the cue as one to delete.
    remove->trigger();
    ASSERT_EQ(confirmations.size(), 1u);
    EXPECT_EQ(confirmations[0].title, "Delete your recording of “VERSE 1”?");
    // This family has no other recording of the cue, so the message speaks of the generated voice.
    // Over a stock recording the wording is different, as the next test shows.
    EXPECT_EQ(confirmations[0].message, "Songs that say it fall back to AbleSet's generated voice. You can add it again later.");
    EXPECT_EQ(confirmations[0].button, "Delete Recording");
    EXPECT_TRUE(onDisk(packs() / "a-b/_Imported/VERSE 1.wav"));
    EXPECT_FALSE(shown->model().cueToDelete());
    confirmAnswer = true;
    ASSERT_TRUE(reloadsAfter(*shown, [&] { menuItem(rowOf(*shown, "cueRow", "VERSE 1"), "Delete Your Recording…")->trigger(); }));
    EXPECT_FALSE(onDisk(packs() / "a-b/_Imported/VERSE 1.wav"));
    // With its only recording gone the cue is silent again, and its row offers the add button as
    // it did at the start.
    ASSERT_TRUE(waitUntil([&] { return rowOf(*shown, "cueRow", "VERSE 1") && rowOf(*shown, "cueRow", "VERSE 1")->findChild<QPushButton*>("addRecording"); }));
    if (watching) testing::expectNoGuiThreadFileCalls();
}

TEST_F(CueLibraryFlow, AnOwnRecordingOverAStockOneSaysTheStockOnePlaysAgain)
{
    std::unique_ptr<CueLibrarySheet> shown = sheet("Stock/English");
    ASSERT_TRUE(settled(*shown));
    audio = {take("mine.aif")};
    QAction* use = menuItem(rowOf(*shown, "cueRow", "CHORUS"), "Use Your Own Recording…");
    ASSERT_TRUE(use);
    use->trigger();
    ASSERT_TRUE(waitUntil([&] { return badgeOf(rowOf(*shown, "cueRow", "CHORUS")) == "Yours" && !shown->model().loading(); }));
    // The own file takes the stock file's spelling, "Chorus", and not the "CHORUS" shown in the
    // row. It lies in _Imported, so the stock file in MAIN is left in place and can play again
    // after the deletion.
    EXPECT_TRUE(onDisk(packs() / "Stock/English/_Imported/Chorus.aif"));
    confirmAnswer = true;
    menuItem(rowOf(*shown, "cueRow", "CHORUS"), "Delete Your Recording…")->trigger();
    ASSERT_EQ(confirmations.size(), 1u);
    EXPECT_EQ(confirmations[0].message, "The family's stock recording plays again. You can add yours again later.");
    ASSERT_TRUE(waitUntil([&] { return badgeOf(rowOf(*shown, "cueRow", "CHORUS")) == "Stock" && !shown->model().loading(); }));

    // "Add a Recording…" asks for a name, offering the file's own.
    typed = "  Tag  ";
    audio = {take("voice_line.aif")};
    // The chosen file's name without its extension is offered, but the typed answer decides: "
    // Tag  " is trimmed and "voice_line.aif" is stored as "Tag.aif".
    ASSERT_TRUE(reloadsAfter(*shown, [&] { shown->addButton()->click(); }));
    EXPECT_EQ(asked.back(), "cue name: voice_line");
    EXPECT_TRUE(onDisk(packs() / "Stock/English/_Imported/Tag.aif"));
}

TEST_F(CueLibraryFlow, SuggestionsAreAnsweredAtOnceAndTakenBack)
{
    const bool watching = watch();
    std::unique_ptr<CueLibrarySheet> shown = sheet("Stock/English");
    ASSERT_TRUE(settled(*shown));
    shown->otherTabButton()->click();
    auto* use = shown->listContent()->findChild<QPushButton*>("useSuggestions");
    ASSERT_TRUE(use);
    // The two are VERSE 2 and BRIDGE 3. CHORUS and TAG 1 are not counted among them.
    EXPECT_EQ(use->text(), "Use 2 suggestions");
    int reloads = 0;
    QObject::connect(&shown->model(), &CueLibraryModel::reloaded, shown.get(), [&] { ++reloads; });
    use->click();
    ASSERT_TRUE(waitUntil([&] { return reloads == 1 && !shown->model().loading(); }));
    // The wait above ends at the first reload. Emptying the pool and then running the queued
    // events gives a second one the chance to arrive, without which the count below would prove
    // little.
    pool.waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(reloads, 1) << "two answers, one reload";
    for (const char* cue : {"VERSE 2", "BRIDGE 3"}) {
        QWidget* row = rowOf(*shown, "matchRow", cue);
        ASSERT_TRUE(row) << cue;
        EXPECT_TRUE(row->findChild<QToolButton*>("undoAnswer")) << cue << " stands under Set by you";
    }
    EXPECT_FALSE(shown->listContent()->findChild<QPushButton*>("useSuggestions"));

    // The undo button and the menu's "Back to automatic" each take one answer back.
    rowOf(*shown, "matchRow", "VERSE 2")->findChild<QToolButton*>("undoAnswer")->click();
    // Once the answer is taken back the row offers the suggestion again, and its "useIt" button is
    // the sign of that.
    ASSERT_TRUE(waitUntil([&] { return rowOf(*shown, "matchRow", "VERSE 2") && rowOf(*shown, "matchRow", "VERSE 2")->findChild<QPushButton*>("useIt"); }));
    QAction* automatic = menuItem(rowOf(*shown, "matchRow", "BRIDGE 3"), "Back to automatic");
    ASSERT_TRUE(automatic);
    automatic->trigger();
    ASSERT_TRUE(waitUntil([&] {
        QWidget* row = rowOf(*shown, "matchRow", "BRIDGE 3");
        return row && row->findChild<QPushButton*>("useIt") && !shown->model().loading();
    }));
    if (watching) testing::expectNoGuiThreadFileCalls();
    // The order matters: the answers are read on this thread just below, so the watch has to be
    // judged before that, and the pool has to be empty so that the last write is on disk.
    pool.waitForDone();
    const auto answers = selvy::GuidePack::aliases("Stock/English", library());
    // Taking an answer back removes its entry altogether, so nothing is left behind for either
    // cue.
    EXPECT_TRUE(answers.empty());
}

TEST_F(CueLibraryFlow, FolderAndZipImportsReportTheFirstFamilyOrSayWhatWentWrong)
{
    const fs::path in = scratch() / "In";
    selvy::test::writeTone(in / "Download/WAV/English/VERSE.wav", 16);
    selvy::test::writeTone(in / "Download/WAV/Spanish/CORO.wav", 16);
    // This folder is laid out like a real download but holds no audio, so the import has to go by
    // the files it finds and not by the folder names.
    testing::writeFileBytes(in / "Silent Download/WAV/English/readme.txt", "no audio");
    testing::writeFileBytes(in / "broken.zip", "not a zip");
    std::optional<fs::path> chosen;
    CueFamilyControls::Hooks controlHooks;
    controlHooks.chooseFolderOrZip = [&](QWidget*, const QString& message) {
        EXPECT_EQ(message, "Choose a guide-cue folder or a .zip download");
        return chosen;
    };
    CueFamilyControls controls(library(), packs(), std::nullopt, controlHooks, &pool);
    controls.setFamilies({"Stock/English"});
    controls.show();
    std::vector<QString> reported;
    QObject::connect(&controls, &CueFamilyControls::familiesChanged, [&](const QString& family) { reported.push_back(family); });
    const bool watching = watch();
    const auto import = [&](const fs::path& item) {
        chosen = item;
        controls.importFromFolderOrZip();
        // No events have run since the call, so the import cannot have reported its end yet,
        // however quick the worker is.
        EXPECT_FALSE(controls.importButton()->isVisibleTo(&controls)) << "a running import hides the menu";
        return waitUntil([&] { return !controls.importModel().importing(); });
    };
    ASSERT_TRUE(import(in / "Download"));
    // The download holds two families, English and Spanish, but the signal comes once for the
    // whole import.
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_TRUE(controls.importButton()->isVisibleTo(&controls));
    EXPECT_FALSE(controls.importErrorLabel()->isVisibleTo(&controls));
    ASSERT_TRUE(import(in / "Silent Download"));
    EXPECT_EQ(controls.importErrorLabel()->text(), "No guide cues found in that folder or zip.");
    ASSERT_TRUE(import(in / "broken.zip"));
    EXPECT_TRUE(controls.importErrorLabel()->text().startsWith("Couldn't unzip that file.")) << controls.importErrorLabel()->text().toStdString();
    // The count is unchanged after both failed imports, so a failure does not announce any family.
    EXPECT_EQ(reported.size(), 1u);
    if (watching) testing::expectNoGuiThreadFileCalls();

    // A cancelled panel keeps the last line.
    chosen.reset();
    // With `chosen` empty the hook answers like a cancelled panel. The line about the broken zip
    // has to stay, since no new import has begun that could replace it.
    controls.importFromFolderOrZip();
    EXPECT_TRUE(controls.importErrorLabel()->isVisibleTo(&controls));
}

TEST_F(CueLibraryFlow, TheRackSheetImportsIntoACollectionOnceAndCloses)
{
    selvy::test::writeTone(scratch() / "Samples/Verse take.wav", 64);
    const fs::path rack = scratch() / "Racks/Verse Pack.adg";
    // The second pad points to a file that does not exist, so two pads are read but only one can
    // be imported. The summary and the button's text below both follow from this.
    selvy::test::writeRack(rack, {{.name = "Verse", .path = (scratch() / "Samples/Verse take.wav").string()},
                                  {.name = "Outro", .path = "/gone/Outro take.wav"}});
    GuideRackImportSheet::Hooks rackHooks;
    rackHooks.chooseRack = [&](QWidget*) { return std::optional<fs::path>(rack); };
    const bool watching = watch();
    GuideRackImportSheet sheet(packs(), library(), rackHooks, &pool);
    sheet.show();
    EXPECT_EQ(sheet.importButton()->text(), "Import");
    EXPECT_FALSE(sheet.importButton()->isEnabled());
    // The collections are listed in the background, so the picker may not hold "Stock" yet when
    // the sheet first shows.
    ASSERT_TRUE(waitUntil([&] { return sheet.collectionPicker()->findText("Stock") >= 0; }));
    sheet.chooseRack();
    ASSERT_TRUE(waitUntil([&] { return sheet.model().choices().report.has_value() && !sheet.model().reading(); }));
    sheet.collectionPicker()->setCurrentIndex(sheet.collectionPicker()->findText("Stock"));
    // Qt sends activated() only when the user picks an item, not for setCurrentIndex(), so the
    // signal is sent by hand to let the sheet take up the choice.
    emit sheet.collectionPicker()->activated(sheet.collectionPicker()->currentIndex());
    // The family's name is the rack's file name without its extension, placed below the chosen
    // collection.
    EXPECT_EQ(sheet.familyPathLabel()->text(), "Stock/Verse Pack");
    EXPECT_EQ(sheet.importButton()->text(), "Import 1 Cue");
    auto* summary = sheet.reportContent()->findChild<QLabel*>("rackSummary");
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->text(), "2 pads, 1 sample found");

    int imported = 0;
    QString family;
    QObject::connect(&sheet, &GuideRackImportSheet::imported, [&](const QString& name) {
        ++imported;
        family = name;
    });
    sheet.importButton()->click();
    // The sheet closes by itself once the import has succeeded; the test never closes it.
    ASSERT_TRUE(waitUntil([&] { return !sheet.isVisible(); }));
    EXPECT_EQ(imported, 1);
    EXPECT_EQ(family, "Stock/Verse Pack");
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    if (watching) testing::expectNoGuiThreadFileCalls();
    pool.waitForDone();
    EXPECT_TRUE(onDisk(packs() / "Stock/Verse Pack"));
}

// One pad's sample exists but is a text file. The report has to mark that pad, and the import has
// to write the other cue and then name the one it could not write.
TEST_F(CueLibraryFlow, ARackWithAPadThatIsNoRecordingShowsThatPadAndImportsTheOthers)
{
    selvy::test::writeTone(scratch() / "Samples/Verse take.wav", 64);
    selvy::test::writeBytes(scratch() / "Samples/Chorus notes.txt", "not a recording");
    const fs::path rack = scratch() / "Racks/Mixed Pack.adg";
    selvy::test::writeRack(rack, {{.name = "Verse", .path = (scratch() / "Samples/Verse take.wav").string()},
                                  {.name = "Chorus", .path = (scratch() / "Samples/Chorus notes.txt").string()}});
    GuideRackImportSheet::Hooks rackHooks;
    rackHooks.chooseRack = [&](QWidget*) { return std::optional<fs::path>(rack); };
    GuideRackImportSheet sheet(packs(), library(), rackHooks, &pool);
    sheet.show();
    sheet.chooseRack();
    // Waits for a report or a failure, whichever comes, so a rack that cannot be read ends the
    // wait at once and the next line prints the reason.
    ASSERT_TRUE(waitUntil([&] { return !sheet.model().reading() && (sheet.model().choices().report || sheet.model().failure()); }));
    ASSERT_TRUE(sheet.model().choices().report.has_value()) << sheet.model().failure().value_or("");
    QWidget* chorus = nullptr;
    for (auto* row : sheet.reportContent()->findChildren<QWidget*>("padRow"))
        if (row->property("pad").toString() == "Chorus") chorus = row;
    ASSERT_TRUE(chorus);
    QStringList texts;
    for (auto* label : chorus->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("not a recording")) << texts.join(" | ").toStdString();

    sheet.importButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !sheet.model().working(); }));
    pool.waitForDone();
    EXPECT_EQ(sheet.model().failure().value_or(""), "These cues could not be written: CHORUS.");
    // No collection was picked, so the family lies directly below the guide folder. The file is
    // named after the pad, in capitals: the pad "Verse" with the sample "Verse take.wav" becomes
    // VERSE.wav.
    EXPECT_TRUE(onDisk(packs() / "Mixed Pack/MAIN/VERSE.wav"));
    EXPECT_FALSE(onDisk(packs() / "Mixed Pack/MAIN/CHORUS.txt"));
}

/// What a click pad row shows for the tables it is given.
struct PadRowCase {
    // Becomes part of the test's name, so it has to keep to letters and digits.
    const char* name;
    std::map<std::string, std::string> families;
    std::map<std::string, int64_t> pitches;
    const char* label;
    const char* pitch;
    std::vector<std::string> checked;  // the menu items with a check mark
};

// gtest finds this function through the argument's namespace and prints the name when a case
// fails; without it the struct would be shown as raw bytes.
void PrintTo(const PadRowCase& c, std::ostream* out)
{
    *out << c.name;
}

class ClickPadRow : public ::testing::TestWithParam<PadRowCase> {};

TEST_P(ClickPadRow, ShowsTheTablesValuesAndMarksTheChoice)
{
    const PadRowCase& c = GetParam();
    // "Wood" stands both at the top and in the Vintage group on purpose, so that a case can show
    // both entries being marked.
    selvy::GuidePack::ClickNode tree{"", {"classic", "Wood"}, {{"Vintage", {"Wood", "Cowbell"}, {}}}};
    // The model writes into the tables it is given, and the test parameter is const, so each run
    // works on its own copies.
    std::map<std::string, std::string> families = c.families;
    std::map<std::string, int64_t> pitches = c.pitches;
    selvy::ui::ClickPadControls row(selvy::ui::ClickPadModel("Quarter", tree, families, pitches), 80);
    EXPECT_EQ(row.familyButton()->text().toStdString(), c.label);
    EXPECT_EQ(row.pitchStepper()->text().toStdString(), c.pitch);
    EXPECT_FALSE(row.muteButton()) << "no mute table, no mute button";
    std::vector<std::string> checked;
    // Goes down into submenus and gathers the entries that have an icon, since the mark is drawn
    // as an icon. It is a std::function so that it can call itself.
    std::function<void(QMenu*)> collect = [&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (action->menu()) collect(action->menu());
            else if (!action->icon().isNull()) checked.push_back(action->text().toStdString());
        }
    };
    collect(row.familyMenu());
    EXPECT_EQ(checked, c.checked);
}

// The pad "Quarter" is looked up under "QUARTER", so the key "Quarter" in the last case finds
// nothing and the default shows. Family names match in any case: "wood" marks both "Wood" entries
// but is shown as stored. "Glass" is not in the tree, so it is still shown but nothing is marked.
INSTANTIATE_TEST_SUITE_P(
    Tables, ClickPadRow,
    ::testing::Values(PadRowCase{"NoEntry", {}, {}, "Classic", "0 st", {"Classic (default)"}},
                      PadRowCase{"ClassicInCapitals", {{"QUARTER", "CLASSIC"}}, {{"QUARTER", -5}}, "Classic", "-5 st", {"Classic (default)"}},
                      PadRowCase{"WoodInAnyGroup", {{"QUARTER", "wood"}}, {{"QUARTER", 3}}, "wood", "+3 st", {"Wood", "Wood"}},
                      PadRowCase{"GoneFromTheTree", {{"QUARTER", "Glass"}}, {}, "Glass", "0 st", {}},
                      PadRowCase{"OtherPadsKeysIgnored", {{"Quarter", "Wood"}}, {{"EIGHTH", 7}}, "Classic", "0 st", {"Classic (default)"}}),
    [](const ::testing::TestParamInfo<PadRowCase>& param) { return std::string(param.param.name); });

TEST(ClickPadRowWrites, StepperAndMenuWriteThePadsKeyAtOnce)
{
    selvy::GuidePack::ClickNode tree{"", {"classic"}, {{"Vintage", {"Cowbell"}, {}}}};
    std::map<std::string, std::string> families;
    std::map<std::string, int64_t> pitches;
    std::map<std::string, bool> mutes;
    selvy::ui::ClickPadControls row(selvy::ui::ClickPadModel("Quarter", tree, families, pitches, &mutes), 80);
    int changes = 0;
    QObject::connect(&row, &selvy::ui::ClickPadControls::changed, [&] { ++changes; });
    // The value is held to the stepper's upper limit, so 30 is stored as 24.
    row.pitchStepper()->setValue(30);
    EXPECT_EQ(pitches, (std::map<std::string, int64_t>{{"QUARTER", 24}}));
    row.pitchStepper()->setValue(0);
    // A pitch of 0 is the same as having no entry, so the key is removed instead of being stored
    // with 0.
    EXPECT_TRUE(pitches.empty());
    QMenu* vintage = nullptr;
    for (QAction* action : row.familyMenu()->actions())
        if (action->menu()) vintage = action->menu();
    ASSERT_TRUE(vintage);
    vintage->actions().front()->trigger();
    EXPECT_EQ(families.at("QUARTER"), "Cowbell");
    // The first entry is the default. Unlike a pitch of 0, choosing it stores a value under the
    // pad's key.
    row.familyMenu()->actions().front()->trigger();
    EXPECT_EQ(families.at("QUARTER"), "classic") << "the tree's own spelling of the default";
    ASSERT_TRUE(row.muteButton());
    row.muteButton()->click();
    EXPECT_EQ(row.muteButton()->toolTip(), "Muted: click to unmute this pad");
    row.muteButton()->click();
    // Unmuting stores false and leaves the key in the table, so after two clicks there is an entry
    // and not an empty map.
    EXPECT_EQ(mutes, (std::map<std::string, bool>{{"QUARTER", false}}));
    // Two pitch steps, two family choices and two mute clicks: each sends the signal once.
    EXPECT_EQ(changes, 6);
}

TEST(CueNamePrompt, OffersEveryKnownCueInCodePointOrderAndTrimsTheAnswer)
{
    const QStringList items = CueTextPrompt::cueNameItems();
    for (const char* name : {"EXHORTAION", "COUNTIN 4/4", "COUNTIN 6/8", "BIG ENDING"}) EXPECT_TRUE(items.contains(name)) << name;
    // Comparing the UTF-8 bytes gives code point order. QString's own comparison goes by UTF-16
    // units, which can differ for characters outside the basic plane.
    EXPECT_TRUE(std::is_sorted(items.begin(), items.end(), [](const QString& a, const QString& b) { return a.toStdString() < b.toStdString(); }));
    CueTextPrompt prompt(CueTextPrompt::Field::cueName, "Name this cue", "Pick a known cue so songs auto-place it, or type your own.", "voice_line", "Add");
    EXPECT_EQ(prompt.text(), "voice_line");
    ASSERT_TRUE(prompt.comboBox());
    // The offered name "voice_line" stands in the text field only; it is not added to the list of
    // known cues.
    EXPECT_EQ(prompt.comboBox()->count(), items.size());
    // Blanks and tabs at the ends are dropped, and an accepted answer with nothing left counts as
    // no answer, just like a cancelled one. The case of the letters is kept: "verse 1" stays as
    // typed.
    const struct {
        bool accepted;
        const char* text;
        std::optional<std::string> answer;
    } cases[] = {{true, " \tMy Cue\t ", "My Cue"}, {true, " \t ", std::nullopt}, {false, "VERSE", std::nullopt}, {true, "verse 1", "verse 1"}};
    for (const auto& c : cases) EXPECT_EQ(CueTextPrompt::answer(c.accepted, c.text), c.answer) << c.text;
}

TEST(GuideFamilyMenuWidget, NestsByFolderAndChoosesTheListedPath)
{
    selvy::ui::GuideFamilyMenu menu;
    EXPECT_FALSE(menu.isEnabled()) << "nothing listed";
    EXPECT_EQ(menu.text(), "—");
    // "A" is a family and also the folder of "A/B", and "/C//D/" has empty parts. The menu skips
    // the empty parts for its levels but keeps the listed text as the family's identity.
    menu.setFamilies({"A", "A/B", "/C//D/"});
    menu.setSelection("/C//D/");
    QStringList top;
    for (QAction* action : menu.familyMenu()->actions()) top << action->text() + (action->menu() ? "▸" : "");
    EXPECT_EQ(top, (QStringList{"A▸", "C▸"})) << "a family that holds others offers only them";
    QString chosen;
    QObject::connect(&menu, &selvy::ui::GuideFamilyMenu::familyChosen, [&](const QString& family) { chosen = family; });
    QMenu* c = menu.familyMenu()->actions()[1]->menu();
    ASSERT_EQ(c->actions().size(), 1);
    EXPECT_FALSE(c->actions()[0]->icon().isNull()) << "the check mark follows the exact listed text";
    // Choosing an entry reports the path as it was listed, "A/B", and the button's own text
    // follows without setSelection() being called.
    menu.familyMenu()->actions()[0]->menu()->actions()[0]->trigger();
    EXPECT_EQ(chosen, "A/B");
    EXPECT_EQ(menu.text(), "A ▸ B");
}

}  // namespace
}  // namespace kestrova
