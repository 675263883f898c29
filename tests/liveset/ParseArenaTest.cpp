/*
 * Checks the memory arena that backs the parsing of large sets: when one is created, what it
 * holds, and that it goes away with its last block. The count of live arenas covers the whole
 * process, so each test records it first and checks only the change. Most tests go through loading
 * and destroying documents, on one thread or several. The last calls the allocator directly to
 * reach the edge of an arena.
 */
#include "liveset/detail/ParseArena.h"

#include "liveset/ALSDocument.h"
#include "liveset/SetFileError.h"
#include "liveset/detail/Gzip.h"
#include "support/TestSupport.h"
#include "support/Zlib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <thread>
#include <vector>

namespace selvy {

namespace {

/// A set of about `tracks` × 90 bytes of XML, every track named by its number.
std::string setXml(int tracks)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton MajorVersion=\"5\" Creator=\"Ableton Live 12.1\">\n\t<LiveSet>\n\t\t<Tracks>\n";
    for (int i = 0; i < tracks; ++i)
        xml += "\t\t\t<AudioTrack Id=\"" + std::to_string(i) + "\"><Name Value=\"Track " + std::to_string(i) + "\" /></AudioTrack>\n";
    return xml + "\t\t</Tracks>\n\t</LiveSet>\n</Ableton>\n";
}

// Counts elements only, so that text nodes between the tracks would not change the result.
size_t trackCount(const ALSDocument& document)
{
    size_t n = 0;
    for (pugi::xml_node track = document.liveSet().child("Tracks").first_child(); track; track = track.next_sibling())
        n += track.type() == pugi::node_element;
    return n;
}

}  // namespace

TEST(ParseArena, ALargeSetLivesInOneArenaUntilItsDocumentIsGone)
{
    test::TempDir dir;
    // 20000 tracks make about 1.8 MB of XML, while the small set of 10 stays near 900 bytes.
    const std::string xml = setXml(20000);
    test::writeBytes(dir / "large.als", test::gzipCompress(xml));
    test::writeBytes(dir / "small.als", test::gzipCompress(setXml(10)));
    // Other tests in this process may hold sets of their own.
    const size_t before = detail::liveParseArenas();
    {
        // The optional lets the test destroy this document at a chosen moment, while the small one
        // is still alive.
        std::optional<ALSDocument> large(ALSDocument::load(dir / "large.als"));
        EXPECT_EQ(detail::liveParseArenas(), before + 1);
        EXPECT_EQ(trackCount(*large), 20000u);
        // A plain comparison inside EXPECT_TRUE keeps a failure from printing both texts, which
        // are megabytes long.
        EXPECT_TRUE(large->xmlText() == ALSDocument::parse(xml, "large").xmlText()) << "the same tree as parsed from memory";
        const ALSDocument small = ALSDocument::load(dir / "small.als");
        EXPECT_EQ(detail::liveParseArenas(), before + 1) << "a small set keeps to malloc";

        // Editing after the load: new nodes come from malloc, removed ones go back to the arena.
        pugi::xml_node tracks = large->liveSet().child("Tracks");
        for (int i = 0; i < 5000; ++i) tracks.remove_child(tracks.child("AudioTrack"));
        for (int i = 0; i < 3000; ++i) tracks.append_child("MidiTrack").append_attribute("Id") = i;
        // 20000 tracks less 5000 removed plus 3000 added. The tree now mixes nodes from both
        // sources, and destroying it has to return each one to where it came from.
        EXPECT_EQ(trackCount(*large), 18000u);
        large.reset();
        EXPECT_EQ(detail::liveParseArenas(), before) << "unmapped with the last page";
    }
}

TEST(ParseArena, AFailedLoadLeavesNoArena)
{
    test::TempDir dir;
    std::string xml = setXml(20000);
    // The damage sits halfway through, so the parser has already built part of the tree when it
    // fails, and that part has to be released too.
    xml.insert(xml.size() / 2, "<Broken");
    test::writeBytes(dir / "broken.als", test::gzipCompress(xml));
    const size_t before = detail::liveParseArenas();
    EXPECT_THROW((void)ALSDocument::load(dir / "broken.als"), XMLParseError);
    EXPECT_EQ(detail::liveParseArenas(), before);
}

TEST(ParseArena, LoadsOnManyThreadsFreedOnOthers)
{
    test::TempDir dir;
    const int kinds = 4;
    // Each file has a different number of tracks, so a document that picked up another thread's
    // data would show a wrong count.
    for (int k = 0; k < kinds; ++k) test::writeBytes(dir / (std::to_string(k) + ".als"), test::gzipCompress(setXml(15000 + k)));
    const size_t before = detail::liveParseArenas();
    // The slots exist before the threads start and each thread fills only its own, so no lock is
    // needed.
    std::vector<std::optional<ALSDocument>> loaded(8);
    std::vector<std::thread> loaders;
    for (size_t i = 0; i < loaded.size(); ++i)
        loaders.emplace_back([&, i] { loaded[i].emplace(ALSDocument::load(dir / (std::to_string(i % kinds) + ".als"))); });
    for (std::thread& t : loaders) t.join();
    EXPECT_EQ(detail::liveParseArenas(), before + loaded.size());
    for (size_t i = 0; i < loaded.size(); ++i) EXPECT_EQ(trackCount(*loaded[i]), 15000u + i % kinds) << i;
    // Each document is destroyed on a thread other than the one that loaded it.
    std::vector<std::thread> freers;
    // Shifting by one modulo the size still gives every thread a different slot, so each document
    // is reset exactly once.
    for (size_t i = 0; i < loaded.size(); ++i) freers.emplace_back([&, i] { loaded[(i + 1) % loaded.size()].reset(); });
    for (std::thread& t : freers) t.join();
    EXPECT_EQ(detail::liveParseArenas(), before);
}

TEST(ParseArena, AFullArenaFallsBackToMalloc)
{
    const size_t before = detail::liveParseArenas();
    void* fromArena = nullptr;
    void* beyond = nullptr;
    {
        // This is the smallest size that gets an arena; one byte less is tried at the end and
        // leaves the scope inactive.
        const detail::ParseArenaScope scope(detail::ParseArenaScope::kMinArenaBytes);
        ASSERT_TRUE(scope.active());
        fromArena = detail::allocateParserMemory(detail::ParseArenaScope::kMinArenaBytes - 1000);
        // Less than 1000 bytes are left in the arena, so a block of 1 MiB cannot fit and has to
        // come from elsewhere.
        beyond = detail::allocateParserMemory(1 << 20);
        ASSERT_TRUE(fromArena && beyond);
        // Writing every byte of both blocks shows that they are usable over their full length.
        std::memset(fromArena, 1, detail::ParseArenaScope::kMinArenaBytes - 1000);
        std::memset(beyond, 2, 1 << 20);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(fromArena) % 64, 0u);
    }
    // The scope has ended, but the arena must outlive it for as long as a block inside is in use.
    EXPECT_EQ(detail::liveParseArenas(), before + 1) << "held by its block";
    detail::freeParserMemory(beyond);
    // Freeing the outside block leaves the count alone, which shows that it was never part of the
    // arena.
    EXPECT_EQ(detail::liveParseArenas(), before + 1);
    detail::freeParserMemory(fromArena);
    EXPECT_EQ(detail::liveParseArenas(), before);

    const detail::ParseArenaScope small(detail::ParseArenaScope::kMinArenaBytes - 1);
    EXPECT_FALSE(small.active());
    EXPECT_EQ(detail::liveParseArenas(), before);
    // Null is accepted and ignored, as with free().
    detail::freeParserMemory(nullptr);
}

}  // namespace selvy
