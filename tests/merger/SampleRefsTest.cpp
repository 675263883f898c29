/*
 * Checks how sample references are rewritten to carry the absolute path of their file, and how the
 * project folder that some of them start from is found. A table row gives a FileRef's inner XML
 * and the files to create; the test builds the clip, rebases it, compares all children in order,
 * and rebases it once more. Real files are needed, because a relative reference in the current
 * form is made absolute only if its file exists.
 */
#include "merger/ALSMergerSampleRefs.h"

#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {
namespace {

namespace fs = std::filesystem;

/// The children of a FileRef as "Name=Value" lines, in order.
std::vector<std::string> fileRefChildren(pugi::xml_node fileRef)
{
    std::vector<std::string> out;
    for (pugi::xml_node child : XMLElement::childElements(fileRef)) out.push_back(std::string(child.name()) + "=" + child.attribute("Value").value());
    return out;
}

/// A FileRef inside a clip, rebased as if read from `setFile`; `root` is replaced in the
/// XML by the temporary folder.
struct RebaseCase {
    std::string label;
    std::string fileRef;                 // inner XML of the FileRef, "ROOT" standing for the folder
    std::string setFile;                 // below the folder
    std::vector<std::string> files;      // created below the folder (6 bytes each)
    std::vector<std::string> expected;   // FileRef children afterwards, "ROOT" for the folder
    bool settled = true;                 // a second run changes nothing further
};

void PrintTo(const RebaseCase& value, std::ostream* out) { *out << value.label; }

std::string withRootFolder(std::string text, const std::string& root)
{
    // The search resumes behind the inserted folder, so a folder path that itself contains "ROOT"
    // is not replaced again without end.
    for (size_t at = text.find("ROOT"); at != std::string::npos; at = text.find("ROOT", at + root.size())) text.replace(at, 4, root);
    return text;
}

// Marks rows whose children stay as they were. A real child line contains "=", so this text cannot
// be mistaken for one.
const std::vector<std::string> kUnchanged = {"unchanged"};

// The legacy rows turn into nine children, with the size taken from the file or 0 when it is
// missing. Elements with an empty or absent Dir are skipped, so the first row joins Samples,
// Imported and the name. Dots stay in RelativePath but are resolved in Path: "../Shared/./Loops"
// from S becomes ROOT/Shared/Loops. In the current form, types 1 and 3 become type 0 with an empty
// RelativePath once the file is found. Type 3 there starts at the project folder, but in the
// legacy form at the set's folder.
const RebaseCase kRebaseCases[] = {
    {"legacy elements with file",
     R"(<Name Value="Kick.wav"/><RelativePath><RelativePathElement Dir="Samples"/><RelativePathElement Dir=""/><RelativePathElement/><RelativePathElement Dir="Imported"/></RelativePath><LivePackName Value="Pack"/><OriginalCrc Value="77"/>)",
     "S/Song.als", {"S/Samples/Imported/Kick.wav"},
     {"RelativePathType=1", "RelativePath=Samples/Imported/Kick.wav", "Path=ROOT/S/Samples/Imported/Kick.wav", "Type=2",
      "LivePackName=", "LivePackId=", "OriginalFileSize=6", "OriginalCrc=0", "SourceHint="},
     false},  // the converted set-relative reference is made absolute by the next run
    {"legacy elements without file",
     R"(<Name Value="Kick.wav"/><RelativePath><RelativePathElement Dir="Samples"/></RelativePath>)", "S/Song.als", {},
     {"RelativePathType=1", "RelativePath=Samples/Kick.wav", "Path=ROOT/S/Samples/Kick.wav", "Type=2", "LivePackName=",
      "LivePackId=", "OriginalFileSize=0", "OriginalCrc=0", "SourceHint="}},
    {"legacy value path with dots",
     R"(<Name Value="Loop.wav"/><RelativePath Value="../Shared/./Loops"/><RelativePathType Value="1"/>)", "S/Song.als", {},
     {"RelativePathType=1", "RelativePath=../Shared/./Loops/Loop.wav", "Path=ROOT/Shared/Loops/Loop.wav", "Type=2", "LivePackName=",
      "LivePackId=", "OriginalFileSize=0", "OriginalCrc=0", "SourceHint="}},
    {"legacy without name",
     R"(<HasRelativePath Value="true"/><RelativePath Value="A//B/"/>)", "S/Song.als", {},
     {"RelativePathType=1", "RelativePath=A/B", "Path=ROOT/S/A/B", "Type=2", "LivePackName=", "LivePackId=", "OriginalFileSize=0",
      "OriginalCrc=0", "SourceHint="}},
    {"legacy project type resolves from the set folder",
     R"(<Name Value="V.wav"/><RelativePathType Value="3"/>)", "P/Sets/Song.als", {"P/Ableton Project Info/x", "P/Sets/V.wav"},
     {"RelativePathType=3", "RelativePath=V.wav", "Path=ROOT/P/Sets/V.wav", "Type=2", "LivePackName=", "LivePackId=",
      "OriginalFileSize=6", "OriginalCrc=0", "SourceHint="}},
    {"project relative found",
     R"(<RelativePathType Value="3"/><RelativePath Value="Samples/Processed/Vox.wav"/><Path Value="/old/Vox.wav"/><Type Value="1"/>)",
     "P/Sets/Song.als", {"P/Ableton Project Info/x", "P/Samples/Processed/Vox.wav"},
     {"RelativePathType=0", "RelativePath=", "Path=ROOT/P/Samples/Processed/Vox.wav", "Type=1"}},
    {"project relative missing", R"(<RelativePathType Value="3"/><RelativePath Value="Samples/Vox.wav"/><Path Value="/old"/>)",
     "P/Sets/Song.als", {"P/Ableton Project Info/x"}, kUnchanged},
    {"project relative without project folder",
     R"(<RelativePathType Value="3"/><RelativePath Value="Vox.wav"/><Path Value="/old"/>)", "Q/Song.als", {"Q/Vox.wav"},
     {"RelativePathType=0", "RelativePath=", "Path=ROOT/Q/Vox.wav"}},
    {"set relative found becomes absolute",
     R"(<RelativePathType Value="1"/><RelativePath Value="Samples/A.wav"/><Path Value="/old/A.wav"/>)", "S/Song.als", {"S/Samples/A.wav"},
     {"RelativePathType=0", "RelativePath=", "Path=ROOT/S/Samples/A.wav"}},
    {"missing Path is appended last",
     R"(<RelativePathType Value="1"/><RelativePath Value="A.wav"/><Type Value="1"/>)", "S/Song.als", {"S/A.wav"},
     {"RelativePathType=0", "RelativePath=", "Type=1", "Path=ROOT/S/A.wav"}},
    {"absolute type untouched", R"(<RelativePathType Value="0"/><RelativePath Value="A.wav"/><Path Value="/x"/>)", "S/Song.als",
     {"S/A.wav"}, kUnchanged},
    {"other type untouched", R"(<RelativePathType Value="5"/><RelativePath Value="A.wav"/><Path Value="/x"/>)", "S/Song.als",
     {"S/A.wav"}, kUnchanged},
    {"empty relative path untouched", R"(<RelativePathType Value="1"/><RelativePath Value=""/><Path Value="/x"/>)", "S/Song.als",
     {"S/A.wav"}, kUnchanged},
    {"no type untouched", R"(<RelativePath Value="A.wav"/><Path Value="/x"/>)", "S/Song.als", {"S/A.wav"}, kUnchanged},
};

class SampleRefRebase : public ::testing::TestWithParam<RebaseCase> {};

TEST_P(SampleRefRebase, ReferencesCarryTheirAbsolutePath)
{
    const RebaseCase& c = GetParam();
    const test::TempDir dir;
    // Six bytes, which is the OriginalFileSize=6 that legacy rows expect. The set file itself is
    // not created; only its path is used.
    for (const std::string& file : c.files) test::writeBytes(dir / file, "abcdef");
    const std::string root = dir.path().string();
    const auto doc = parseFragment("<AudioClip><SampleRef><FileRef>" + c.fileRef + "</FileRef></SampleRef></AudioClip>", "clip");
    const pugi::xml_node fileRef = XMLElement::elementAtPath(doc->document_element(), "SampleRef/FileRef");
    // Taken before the rebase, because the call edits these nodes in place and the unchanged rows
    // are compared with this copy.
    const std::vector<std::string> before = fileRefChildren(fileRef);
    ALSMerger::rebaseSampleRefs(doc->document_element(), dir / c.setFile);
    std::vector<std::string> expected = c.expected == kUnchanged ? before : c.expected;
    for (std::string& line : expected) line = withRootFolder(line, root);
    EXPECT_EQ(fileRefChildren(fileRef), expected);

    // A converted legacy reference is now in the current form, so the second run treats it by
    // those rules. The legacy row with type 3 can still settle: V.wav lies in P/Sets, the second
    // run looks for it in P, finds nothing and leaves the reference alone.
    const std::vector<std::string> once = fileRefChildren(fileRef);
    ALSMerger::rebaseSampleRefs(doc->document_element(), dir / c.setFile);
    if (c.settled) {
        EXPECT_EQ(fileRefChildren(fileRef), once) << "a second run changes nothing further";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SampleRefRebase, ::testing::ValuesIn(kRebaseCases), test::LabelName{});

TEST(SampleRefRebase, EveryReferenceToOneFileIsRewritten)
{
    const test::TempDir dir;
    test::writeBytes(dir / "S/A.wav", "x");
    // Two references to the same file at different depths, neither with a Path, so the loop below
    // sees only what the rebase wrote.
    const auto doc = parseFragment(R"(<R><FileRef><RelativePathType Value="1"/><RelativePath Value="A.wav"/></FileRef>)"
                                   R"(<X><FileRef><RelativePathType Value="1"/><RelativePath Value="A.wav"/></FileRef></X></R>)",
                                   "set");
    ALSMerger::rebaseSampleRefs(doc->document_element(), dir / "S/Song.als");
    for (pugi::xml_node fileRef : XMLElement::descendantsNamed(doc->document_element(), "FileRef"))
        EXPECT_EQ(XMLElement::valueAtPath(fileRef, "Path"), (dir / "S/A.wav").string());
}

TEST(ProjectFolder, NearestFolderWithProjectInfo)
{
    const test::TempDir dir;
    // Writing this empty file also creates the marker folder around it.
    test::writeBytes(dir / "P/Ableton Project Info/Project8_1.cfg", "");
    fs::create_directories(dir / "P/Sets/Old");
    fs::create_directories(dir / "Loose");
    // Song.als is not created for these checks; the folders alone decide. Old and Sets have no
    // marker yet, so the search climbs to P.
    EXPECT_EQ(ALSMerger::projectFolder(dir / "P/Sets/Old/Song.als"), dir / "P");
    EXPECT_EQ(ALSMerger::projectFolder(dir / "P/Song.als"), dir / "P");
    EXPECT_EQ(ALSMerger::projectFolder(dir / "Loose/Song.als"), dir / "Loose");
    // Comes last because it changes the result for the same path: Sets now has an entry of that
    // name and is nearer than P.
    test::writeBytes(dir / "P/Sets/Ableton Project Info", "a file counts as well");
    EXPECT_EQ(ALSMerger::projectFolder(dir / "P/Sets/Old/Song.als"), dir / "P/Sets");
}

}  // namespace
}  // namespace selvy
