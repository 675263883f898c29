// The guide family controls' folder or zip import without any widget: it runs on a worker, the
// first family added is reported once, and each failure leaves its own line until the next
// import starts.
#include "SelvyUI/GuideFamilyImportModel.h"
#include "model/ModelTestSupport.h"
#include "support/PackTestFiles.h"

#include "packs/GuideFamilies.h"
#include "packs/PackImport.h"

#include <gtest/gtest.h>

#include <QThreadPool>

namespace kestrova {
namespace guide_family_import_model_test {

namespace fs = std::filesystem;
using selvy::ui::GuideFamilyImportModel;

// The imports share one model and one library, so each starts from what the last one left: the
// reported families add up, and a failure's line stands until the next call clears it.
TEST(GuideFamilyImportModel, ReportsTheFirstFamilyOnceAndEachFailureInItsOwnWords)
{
    testing::ScratchFolder scratch("family-import");
    const fs::path library = scratch.path() / "UL";
    const fs::path in = scratch.path() / "In";
    selvy::test::writeTone(in / "My Take/VERSE.wav", 16);
    // This recording and the Spanish one sit in sibling folders of the same download, so a single
    // import has two families to add and must still report just one.
    selvy::test::writeTone(in / "Download/WAV/English/VERSE.wav", 16);
    selvy::test::writeTone(in / "Download/WAV/Spanish/CORO.wav", 16);
    testing::writeFileBytes(in / "Silent Download/WAV/English/readme.txt", "no audio");
    testing::writeFileBytes(in / "Notes/readme.txt", "no audio");
    testing::writeFileBytes(in / "broken.zip", "not a zip");
    // The second entry's name leads out of the folder being unpacked. Taken from either "In" or
    // "UL" it resolves to evil.wav directly in the scratch folder, the place the last check looks
    // at.
    selvy::test::writeRawZip(in / "evil.zip", {{"Pack/VERSE.wav", "x"}, {"../evil.wav", "x"}});

    QThreadPool worker;
    GuideFamilyImportModel model(library, &worker);
    std::vector<QString> reported;
    QObject::connect(&model, &GuideFamilyImportModel::familiesChanged, [&](const QString& family) { reported.push_back(family); });
    // Runs one import to its end. The first two checks come straight after the call, so the end of
    // an import must arrive later, during the wait, and the old failure line must already be gone
    // by then.
    const auto import = [&](const fs::path& chosen) {
        model.importFromFolderOrZip(chosen);
        EXPECT_TRUE(model.importing()) << "the import runs on the worker";
        EXPECT_FALSE(model.importError()) << "a new import clears the last line at once";
        EXPECT_TRUE(testing::waitUntil([&] { return !model.importing(); }));
    };

    import(in / "My Take");
    // A folder with a recording directly inside it becomes a family named after the folder itself.
    EXPECT_EQ(reported, std::vector<QString>{"My Take"});
    import(in / "Download");
    ASSERT_EQ(reported.size(), 2u) << "two families added, the first one reported";
    const std::vector<std::string> installed = selvy::GuidePack::installedFamilies(library);
    // Which of the two families comes first is left open. The reported name only has to be spelled
    // as the library lists it, so it can be used to select the family.
    EXPECT_NE(std::find(installed.begin(), installed.end(), reported.back().toStdString()), installed.end());

    const struct {
        const char* label;
        fs::path chosen;
        std::string line;  // the start of the line shown
        std::string names; // what else the line must name
    } failures[] = {
        {"a vendor pack without audio", in / "Silent Download", GuideFamilyImportModel::nothingFound, ""},
        {"a folder without audio", in / "Notes", "No audio files found in that folder or zip.", ""},
        {"a file that is no zip", in / "broken.zip", "Couldn't unzip that file. ", "broken.zip"},
        {"a zip climbing out", in / "evil.zip", "Couldn't unzip that file. ", "../evil.wav"},
    };
    for (const auto& f : failures) {
        import(f.chosen);
        // Stops the test when there is no line, because the next two checks dereference the
        // optional.
        ASSERT_TRUE(model.importError()) << f.label;
        EXPECT_TRUE(model.importError()->starts_with(f.line)) << f.label << ": " << *model.importError();
        EXPECT_NE(model.importError()->find(f.names), std::string::npos) << f.label << ": " << *model.importError();
    }
    // The two are the reports from the successful imports above; the four failures add none.
    EXPECT_EQ(reported.size(), 2u) << "no failure reports a family";
    EXPECT_FALSE(fs::exists(scratch.path() / "evil.wav"));
}

TEST(GuideFamilyImportModel, UnknownFailuresKeepTheirOwnDescription)
{
    // An exception of no special type keeps its what() text behind a fixed opening.
    EXPECT_EQ(GuideFamilyImportModel::importErrorMessage(std::runtime_error("Disk full.")), "Import failed: Disk full.");
    // For the pack importer's own error the kind picks the sentence, and the detail "x" does not
    // show up in it.
    EXPECT_EQ(GuideFamilyImportModel::importErrorMessage(selvy::GuidePack::ImportError(selvy::GuidePack::ImportError::Kind::emptyName, "x")),
              "Couldn't work out a family name.");
}

}  // namespace guide_family_import_model_test
}  // namespace kestrova
