// The guide rack import sheet's state and actions without any widget: the preset read and the
// import run on a worker, a read of older choices never lands after a newer one, and an import
// that could not write every cue names them instead of closing as done.
#include "SelvyUI/GuideRackImportModel.h"
#include "model/ModelTestSupport.h"
#include "support/GuideRackFixtures.h"
#include "support/PackTestFiles.h"

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThreadPool>

namespace kestrova {
namespace guide_rack_import_model_test {

namespace fs = std::filesystem;

/// Counts a signal's emissions for as long as it lives.
class Emissions {
public:
    template <class Sender, class Signal>
    Emissions(Sender* sender, Signal signal)
    {
        // The context object ties the connection to this counter's life: when the counter goes,
        // the slot is disconnected, so a later signal can't reach a destroyed count.
        QObject::connect(sender, signal, &m_context, [this] { ++m_count; });
    }
    int count() const { return m_count; }

private:
    QObject m_context;
    int m_count = 0;
};
using selvy::ui::GuideRackImportModel;

/// A guide root, a folder of samples and a rack whose pads name them at places that are gone.
class RackPlace {
public:
    // Only two of the three pads have a recording with their file name in the samples folder.
    // Outro has none, so a search there finds 2 of 3.
    RackPlace() : m_scratch("guide-rack")
    {
        selvy::test::writeTone(samples() / "Verse take.wav", 64);
        selvy::test::writeTone(samples() / "Tag take.wav", 64);
        selvy::test::writeRack(rack(), {{.name = "Verse", .path = "/gone/Verse take.wav"},
                                        {.name = "Tag", .path = "/gone/Tag take.wav"},
                                        {.name = "Outro", .path = "/gone/Outro take.wav"}});
        // With one thread the tasks run one after another in the order they were queued, which the
        // test of older and newer reads relies on.
        pool.setMaxThreadCount(1);
    }
    // The scratch folder is declared after the pool and so destroyed before it. Without this wait
    // a task could still be using the folder while it goes away.
    ~RackPlace() { pool.waitForDone(); }
    fs::path root() const { return m_scratch.path() / "Guide Samples"; }
    fs::path samples() const { return m_scratch.path() / "Samples"; }
    fs::path rack() const { return m_scratch.path() / "Racks" / "Verse Pack.adg"; }
    fs::path library() const { return m_scratch.path() / "UL"; }

    QThreadPool pool;

private:
    testing::ScratchFolder m_scratch;
};

TEST(GuideRackImportModel, ReadsOffTheMainThreadAndImportsOnceIntoTheChosenCollection)
{
    RackPlace place;
    // One family already in the guide root makes "Stock" show up as a collection that can be
    // chosen.
    selvy::test::writeTone(place.root() / "Stock/English/MAIN/VERSE.wav", 16);
    GuideRackImportModel model(place.root(), place.library(), &place.pool);
    std::vector<QString> imported;
    QObject::connect(&model, &GuideRackImportModel::imported, [&](const QString& family) { imported.push_back(family); });
    Emissions finished(&model, &GuideRackImportModel::finished);

    model.refreshCollections();
    model.chooseRack(place.rack());
    EXPECT_TRUE(model.reading()) << "the read is on the worker";
    // Both conditions are needed: the end of the read does not say that the collection names have
    // arrived too.
    ASSERT_TRUE(testing::waitUntil([&] { return !model.reading() && !model.collectionNames().empty(); }));
    EXPECT_EQ(model.collectionNames(), (std::vector<std::string>{"Stock"}));
    EXPECT_EQ(model.choices().summaryText(), "3 pads, 0 samples found");
    // A report alone is not enough to import; at least one pad needs a sample, and the rack's own
    // paths lead nowhere.
    EXPECT_FALSE(model.canImport());

    // Adding a folder reads the rack again with it, which takes the found samples from 0 to 2.
    model.locateSamples(place.samples());
    ASSERT_TRUE(testing::waitUntil([&] { return !model.reading(); }));
    EXPECT_EQ(model.choices().summaryText(), "3 pads, 2 samples found");
    EXPECT_EQ(model.choices().importButtonTitle(), "Import 2 Cues");

    model.choices().collection = "Stock";
    model.performImport();
    EXPECT_TRUE(model.working());
    ASSERT_TRUE(testing::waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(imported, std::vector<QString>{"Stock/Verse Pack"});
    EXPECT_FALSE(model.working());
    // The recording is named after the cue in the report, and its 64 frames match the "Tag
    // take.wav" it came from.
    EXPECT_EQ(selvy::test::audioFrames(place.root() / "Stock/Verse Pack/MAIN/TAG.wav"), 64);
}

TEST(GuideRackImportModel, AnOlderReadNeverReplacesANewerOne)
{
    RackPlace place;
    GuideRackImportModel model(place.root(), place.library(), &place.pool);
    QSemaphore busy;
    // Holds the pool's only thread, so both reads below are requested before either can start, and
    // the first is already outdated when it runs.
    place.pool.start([&busy] { busy.acquire(); });
    model.chooseRack(place.rack());                // reads without the samples
    model.locateSamples(place.samples());          // reads with them
    int reads = 0;
    // Adds 1 for each change signalled while a report is present. An outdated read that landed
    // would raise the sum to 2.
    QObject::connect(&model, &GuideRackImportModel::changed, [&] { reads += model.choices().report.has_value(); });
    busy.release();
    ASSERT_TRUE(testing::waitUntil([&] { return !model.reading(); }));
    // Waits for the worker and then delivers the answers still queued, so a late one from the
    // older read would be seen before the count is checked.
    place.pool.waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(reads, 1);
    // Only the read that knew the samples folder finds 2; the other would have left 0.
    EXPECT_EQ(model.choices().foundCount(), 2);
}

TEST(GuideRackImportModel, FailuresStayOnTheSheetWithEveryChoice)
{
    RackPlace place;
    GuideRackImportModel model(place.root(), place.library(), &place.pool);
    Emissions finished(&model, &GuideRackImportModel::finished);

    const fs::path notRack = place.samples() / "notes.adg";
    testing::writeFileBytes(notRack, "not a preset");
    model.chooseRack(notRack);
    ASSERT_TRUE(testing::waitUntil([&] { return !model.reading(); }));
    EXPECT_EQ(model.failure(), "could not read notes.adg as an Ableton preset");
    EXPECT_FALSE(model.choices().report);

    // A new choice of rack also has to clear the failure of the last one, which is checked once
    // its report is in.
    model.chooseRack(place.rack());
    model.locateSamples(place.samples());
    ASSERT_TRUE(testing::waitUntil([&] { return !model.reading() && model.choices().report; }));
    EXPECT_FALSE(model.failure());

    // A folder in the way of one recording: the import names the cue and the sheet stays.
    testing::writeFileBytes(place.root() / "Verse Pack/MAIN/TAG.wav/kept", "a folder, not a recording");
    // Leaving out the Verse pad makes TAG the only cue due, and its target is taken by a folder
    // that isn't empty.
    model.choices().toggleLeftOut(model.choices().report->pads[0]);
    model.performImport();
    // The wait is on working, because a failed import does not emit finished and waiting for that
    // would time out.
    ASSERT_TRUE(testing::waitUntil([&] { return !model.working(); }));
    EXPECT_EQ(model.failure(), "These cues could not be written: TAG.");
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(model.choices().isLeftOut(model.choices().report->pads[0])) << "every choice stays";
    EXPECT_FALSE(fs::exists(place.root() / "Verse Pack/MAIN/VERSE.wav")) << "the cue left out is not written";

    // With no collection chosen this text is the whole family path. It is refused as a name, and
    // the failure line quotes it unchanged.
    model.choices().leafName = "../../Out";
    model.performImport();
    ASSERT_TRUE(testing::waitUntil([&] { return !model.working(); }));
    EXPECT_EQ(model.failure(), "../../Out cannot be used as a folder or file name");
    EXPECT_FALSE(fs::exists(place.root().parent_path() / "Out"));
}

}  // namespace guide_rack_import_model_test
}  // namespace kestrova
