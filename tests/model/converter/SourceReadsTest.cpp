// Reading a source before it becomes a job, without any model or service: plain files in a
// temporary folder.
#include "converter/DraftService.h"
#include "model/ModelTestSupport.h"
#include "converter/SourceReads.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::writeFileBytes;

// Both folders carry a draft that names the folder it lies in, so they differ in what matters:
// Stems holds audio, Silent holds only a text file.
TEST(SourceReadsAlone, AStemFolderResumesItsOwnDraftAndAFolderWithoutAudioReadsNoFurther)
{
    const fs::path root = fs::temp_directory_path() / "SourceReadsAlone";
    fs::remove_all(root);
    ConvertJob draft;
    draft.sourceFolder = root / "Stems";
    draft.alsURL = root / "Stems";
    draft.meta.title = "Resumed";
    writeFileBytes(root / "Stems" / "Bass.wav", "");
    writeFileBytes(root / "Stems" / "keys.AIF", "");
    writeFileBytes(root / "Stems" / "notes.txt", "");
    writeFileBytes(root / "Stems" / ".kestrova-draft.json", draft.draftBytes());
    writeFileBytes(root / "Silent" / "notes.txt", "");
    ConvertJob silentDraft = draft;
    silentDraft.sourceFolder = root / "Silent";
    silentDraft.alsURL = root / "Silent";
    writeFileBytes(root / "Silent" / ".kestrova-draft.json", silentDraft.draftBytes());
    // Without this check, the missing draft at the end could just as well mean that the draft was
    // refused for its own content. With it, only the lack of audio explains the result.
    ASSERT_TRUE(DraftService::resumableDraft(root / "Silent", root / "Silent")) << "the draft itself would be trusted";

    const StemFolder stems = SourceReads::readStemFolder(root / "Stems", {}, std::nullopt);
    // Empty files are enough to count as stems. The extension is matched whatever its letter case,
    // so keys.AIF gives "keys", while notes.txt and the hidden draft file give nothing.
    EXPECT_EQ(stems.stems, (std::vector<std::string>{"Bass", "keys"}));
    EXPECT_FALSE(stems.alreadyConverted) << "stems without a card of theirs are new";
    ASSERT_TRUE(stems.draft);
    EXPECT_EQ(stems.draft->meta.title, "Resumed");
    EXPECT_TRUE(stems.unpitched.empty()) << "a resumed draft keeps its own choices";

    const StemFolder silent = SourceReads::readStemFolder(root / "Silent", {}, std::nullopt);
    EXPECT_TRUE(silent.stems.empty());
    // The read has to stop at the empty stem list, before the draft is offered.
    EXPECT_FALSE(silent.draft) << "a folder without audio is no song, whatever draft lies in it";
    fs::remove_all(root);
}

}  // namespace
}  // namespace kestrova
