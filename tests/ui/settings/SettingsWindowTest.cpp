// The Settings window over the real model and the app's defaults file: each section's choice is
// changed as a user does, the window closed, the app started again, and the window reopened.
#include "ui/ShellTest.h"
#include "ui/TypeKeyByKey.h"
#include "SelvyUI/AbleSetTransferSection.h"
#include "SelvyUI/AddOnsSettings.h"
#include "SelvyUI/ToggleSwitch.h"
#include "settings/views/SettingsWindow.h"
#include "library/AddOns.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

namespace kestrova {

namespace {

namespace fs = std::filesystem;
using testing::waitUntil;

// Each test works through the fixture's own open() and close(), which find the window by the name
// "settings". The model, the defaults file and the temporary root belong to the harness, so they
// outlast the window.
class SettingsWindowFlow : public testing::ShellTest {
protected:
    SettingsWindowFlow() : ShellTest("settings-window") {}
    void SetUp() override
    {
        // Made before the base SetUp runs. Main.json is the only canvas in the folder, and the
        // summary "all 1" further down counts it.
        fs::create_directories(harness.root() / "AbleSet Model" / "AbleSet" / "Canvases");
        std::ofstream(harness.root() / "AbleSet Model" / "AbleSet" / "Canvases" / "Main.json") << "{}";
        ShellTest::SetUp();
    }
    SettingsWindow* open() { return qobject_cast<SettingsWindow*>(shell->openWindow("settings")); }
    void close()
    {
        // A QPointer turns null when its object is destroyed, so the wait below ends on the
        // window's deletion and not merely on its being hidden.
        QPointer<QWidget> window = shell->window("settings");
        ASSERT_TRUE(window);
        window->close();
        ASSERT_TRUE(waitUntil([&] { return window.isNull(); })) << "the window is let go when closed";
    }
};

TEST_F(SettingsWindowFlow, EachSectionsChoiceSurvivesClosingAndARestart)
{
    SettingsWindow* window = open();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->findChild<QGroupBox*>("ableSetCard"));
    EXPECT_EQ(window->findChild<QGroupBox*>("addOnsCard")->title(), "Add-ons");

    // AbleSet: a source of the user's own and the spoken cues off.
    selvy::ui::AbleSetTransferSection* ableSet = window->ableSetSection();
    // A copy: the changed source reaches the section only by way of the model's setter, which is
    // what the label check then proves.
    auto options = ableSet->options();
    options.source = (harness.root() / "AbleSet Model").string();
    harness.model().soundLibrary().setAbleSetTransfer(options);
    // Read with no events run in between, so the section has to follow the model within the setter
    // call itself.
    EXPECT_EQ(ableSet->findChild<QLabel*>("sourceName")->text(), "AbleSet Model") << "the section follows the model";
    ableSet->findChild<QCheckBox*>("spokenCues")->click();
    EXPECT_FALSE(harness.model().soundLibrary().ableSetTransfer().cues);
    // Add-ons: AbleSet off.
    window->findChild<selvy::ui::ToggleSwitch*>("ableSetAddOn")->click();
    // Previews: other skip words, stored when the field is left.
    auto* words = window->findChild<QLineEdit*>("skipWordsText");
    words->setText("count in, click");
    // setText does not emit editingFinished, but Return does, so the key press stands for the user
    // finishing with the field.
    QTest::keyClick(words, Qt::Key_Return);
    // Song titles: the tempo on, the artist off.
    window->findChild<QCheckBox*>("BPM")->click();
    window->findChild<QCheckBox*>("Artist")->click();
    close();

    launch();
    window = open();
    ASSERT_TRUE(window);
    // The earlier section died with its window, so the pointer is fetched again before anything is
    // read through it.
    ableSet = window->ableSetSection();
    EXPECT_EQ(ableSet->options().source, (harness.root() / "AbleSet Model").string());
    EXPECT_FALSE(ableSet->findChild<QCheckBox*>("spokenCues")->isChecked());
    EXPECT_EQ(ableSet->findChild<QLabel*>("sourceName")->text(), "AbleSet Model");
    ASSERT_TRUE(waitUntil([&] { return !ableSet->listingPending(); })) << "the folders are listed on the file queue";
    EXPECT_EQ(ableSet->findChild<QLabel*>("canvasSummary")->text(), "all 1");
    EXPECT_FALSE(window->findChild<selvy::ui::ToggleSwitch*>("ableSetAddOn")->isChecked());
    // Read from the defaults as well as from the switch, so a switch that merely looks off would
    // not pass.
    EXPECT_FALSE(selvy::AddOns::ableSetEnabled(harness.defaults()));
    EXPECT_EQ(window->findChild<QLineEdit*>("skipWordsText")->text(), "count in, click");
    EXPECT_TRUE(window->findChild<QCheckBox*>("BPM")->isChecked());
    EXPECT_FALSE(window->findChild<QCheckBox*>("Artist")->isChecked());
    EXPECT_TRUE(window->findChild<QLabel*>("titleSample")->text().startsWith("Mercy {"));

    // And back: every choice to its first state, which a restart shows again.
    ableSet->findChild<QCheckBox*>("spokenCues")->click();
    window->findChild<selvy::ui::ToggleSwitch*>("ableSetAddOn")->click();
    close();
    launch();
    window = open();
    EXPECT_TRUE(window->ableSetSection()->findChild<QCheckBox*>("spokenCues")->isChecked());
    EXPECT_TRUE(window->findChild<selvy::ui::ToggleSwitch*>("ableSetAddOn")->isChecked());
    EXPECT_EQ(harness.defaults().boolValue("addon.ableSet"), true);
}

TEST_F(SettingsWindowFlow, ThePreviewCacheHasNoLibraryUntilTheSongLibraryIsGivenAFolder)
{
    // The converter builds into a folder of its own; the Song Library was never given one.
    const fs::path built = harness.root() / "Built";
    fs::create_directories(built);
    harness.model().settings().setDestination(built);
    // An unset root and an empty one count alike here. The destination set above is a different
    // setting and must not stand in for it.
    ASSERT_EQ(harness.settings().string("ks12.libraryRoot").value_or(""), "");
    // A preview mix in the cache, which a library would count as no song's.
    const fs::path previews = harness.root() / "support" / "Kestrova12" / "Previews";
    fs::create_directories(previews);
    // Not real audio, just 4096 bytes with a .wav name; the usage text needs no more than a file
    // to count.
    std::ofstream(previews / "mix-left-over.wav") << std::string(4096, 'x');

    const auto cacheCard = [](SettingsWindow* window) { return window->findChild<QGroupBox*>("previewCacheCard"); };
    const auto renderAll = [](QWidget* card) -> QAbstractButton* {
        for (QAbstractButton* button : card->findChildren<QAbstractButton*>())
            if (button->accessibleName() == "Render all now") return button;
        return nullptr;
    };
    // Matched by its beginning, because the rest of the name carries a count, as in "What's using
    // it: 0 songs".
    const auto breakdown = [](QWidget* card) -> QAbstractButton* {
        for (QAbstractButton* button : card->findChildren<QAbstractButton*>())
            if (button->accessibleName().startsWith("What's using it")) return button;
        return nullptr;
    };
    SettingsWindow* window = open();
    ASSERT_TRUE(window);
    QWidget* card = cacheCard(window);
    ASSERT_TRUE(card);
    ASSERT_TRUE(waitUntil([&] { return card->findChild<QLabel*>("cacheUsage")->text().startsWith("1 files"); })) << "the cache is read";
    // The two checks that follow expect something to be absent or disabled. Running the pending
    // events first keeps them from passing just because an update had not arrived yet.
    QCoreApplication::processEvents();
    QAbstractButton* render = renderAll(card);
    ASSERT_TRUE(render);
    EXPECT_FALSE(render->isEnabled()) << "no library chosen: nothing to render";
    // A missing button and a hidden one both pass. isVisibleTo asks about the button relative to
    // the window, not about the screen.
    EXPECT_FALSE(breakdown(card) && breakdown(card)->isVisibleTo(window)) << "no library chosen: no breakdown";
    close();

    // Chosen in the Song Library, the folder is the section's too.
    harness.settings().set("ks12.libraryRoot", built.string());
    window = open();
    ASSERT_TRUE(window);
    card = cacheCard(window);
    ASSERT_TRUE(card);
    // The button is looked up afresh on each poll, since it may not exist until the card has read
    // the cache and the library.
    ASSERT_TRUE(waitUntil([&] { return breakdown(card) && breakdown(card)->isVisibleTo(window); })) << "the mix is no library song's";
    EXPECT_EQ(breakdown(card)->accessibleName().toStdString(), "What's using it: 0 songs");
    ASSERT_TRUE(renderAll(card));
    EXPECT_TRUE(renderAll(card)->isEnabled());
}

TEST_F(SettingsWindowFlow, EscapeInLeaveOutOfPreviewsPutsBackTheWordsTheFieldHeldWhenEntered)
{
    SettingsWindow* window = open();
    ASSERT_TRUE(window);
    window->activateWindow();
    // Typed keys and the focus checks below depend on an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QPointer<QLineEdit> words;
    for (QLineEdit* field : window->findChildren<QLineEdit*>())
        if (field->accessibleName() == "Leave out of previews") words = field;
    ASSERT_TRUE(words);
    // Reads the defaults again at each call, so the same lambda serves before and after a store.
    const auto stored = [&] { return harness.defaults().object("previewSkipWords"); };

    testing::typeOver(words, "count in", testing::KeyArrival::keyboard);
    QTest::keyClick(words, Qt::Key_Escape);
    // Lets a close that Escape might have set off take effect. The QPointer would then be null,
    // and the assertion fails instead of a dead field being read.
    QCoreApplication::processEvents();
    ASSERT_TRUE(words) << "Escape closed the window over the typing";
    EXPECT_EQ(words->text(), "click, guide");
    QTest::keyClick(words, Qt::Key_Tab);
    ASSERT_TRUE(waitUntil([&] { return !words->hasFocus(); }));
    // The field shows "click, guide" with nothing stored, so those words are the default, and
    // putting them back must not write them out.
    EXPECT_FALSE(stored().has_value()) << "leaving the field stores the words put back";

    // Return stores the words: Escape comes back to them, never to what was there before.
    testing::typeOver(words, "count in, Click", testing::KeyArrival::keyboard);
    QTest::keyClick(words, Qt::Key_Return);
    // Storing also tidies the text: the "Click" typed above comes back as "click".
    EXPECT_EQ(words->text(), "count in, click");
    // The field now reads "count in, click, pad"; Escape drops only the part typed since Return.
    QTest::keyClicks(words, ", pad");
    QTest::keyClick(words, Qt::Key_Escape);
    EXPECT_EQ(words->text(), "count in, click");
    close();
    // Checked after closing, so the abandoned "pad" was not stored on the way out either. The text
    // is kept as a list, one entry for each phrase between commas.
    EXPECT_EQ(stored(), nlohmann::json::array({"count in", "click"}));
}

}  // namespace

}  // namespace kestrova
