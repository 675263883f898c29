// Writes the seed corpus of each harness into OUT/<harness>/: small sets, rack presets and
// pack zips made by our own writers and test fixtures, so fuzzing starts from the shapes the
// readers expect. Usage: kestrova-fuzz-seeds OUT SKELETON.xml
#include "fixtures/ArchiveFixture.h"
#include "fixtures/ChartPdfFixtures.h"
#include "fixtures/AudioFixtures.h"
#include "fixtures/DownloadFixture.h"
#include "liveset/ALSDocument.h"
#include "link/LiveScene.h"
#include "link/OSCClient.h"
#include "support/GuideRackFixtures.h"
#include "support/Zlib.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using namespace selvy;

namespace {

void put(const fs::path& file, const std::string& bytes)
{
    // An ofstream makes no folders, so the first seed of each harness creates its folder here;
    // later calls find it there.
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

// Reads the whole file, zero bytes included. A file that cannot be opened throws, since it would
// otherwise pass for an empty one and yield an empty seed.
std::string bytesOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    return {std::istreambuf_iterator<char>(in), {}};
}

// The harnesses of gzipped documents read a first byte: even for XML text they gzip, odd for
// the file as it is.
void putDocument(const fs::path& folder, const std::string& name, const std::string& xml)
{
    // The count and character form is needed for the zero: a string built from the literal "\0" is
    // empty, so the prefix would vanish. setFileBytes would then take the XML's own first
    // character, '<' (60, even), as the choice and drop it from the document.
    put(folder / (name + "-xml"), std::string(1, '\0') + xml);
    // Compressed here because the odd byte makes the harness write the rest untouched. Both seeds
    // of a pair lead the reader to the same XML, but mutations hit the text in one and the
    // compressed stream in the other.
    put(folder / (name + "-gz"), std::string(1, '\1') + test::gzipCompress(xml));
}

void setSeeds(const fs::path& out, const fs::path& skeleton)
{
    const fs::path folder = out / "set-loader";
    putDocument(folder, "skeleton", bytesOf(skeleton));
    putDocument(folder, "download", fixtures::downloadSetXml({}));
    fixtures::DownloadSpec odd;
    odd.tempoEvents = {{-63072000, 120}, {2, 60}, {6, 180}};
    odd.meterEvents = {{-63072000, 201}, {4, 99}, {8, 302}};
    // One locator stands twice with the same values and another has a negative position, so the
    // corpus holds a duplicate and a value below zero from the start.
    odd.locators = {{0, "Intro"}, {0, "Intro"}, {-4, "Count"}, {12, "Outro"}};
    odd.stems = {{"Click.wav", fixtures::FixtureStem::Sound::clicks, 0}, {"Bass.m4a", fixtures::FixtureStem::Sound::tone, 55}};
    putDocument(folder, "download-odd", fixtures::downloadSetXml(odd));
    putDocument(folder, "tiny", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton MajorVersion=\"5\" "
                                "Creator=\"Ableton Live 12.1\"><LiveSet /></Ableton>\n");
}

void rackSeeds(const fs::path& out, const fs::path& scratch)
{
    const fs::path folder = out / "adg-reader";
    using test::Branch;
    // The harness keeps a "chorus.wav" in the folder it searches, so this pad finds a sample.
    const std::vector<std::vector<Branch>> racks = {
        {Branch{.name = "Verse 1", .path = "/gone/verse.wav", .end = "99"},
         Branch{.name = "Chorus", .path = "/gone/chorus.wav"},
         Branch{.name = "Bridge", .path = "bridge.aif", .relative = "Samples/bridge.aif", .start = "10", .end = "20"},
         Branch{.name = "", .path = "/gone/x.wav"}},
        {Branch{.name = "Break Down", .path = "/gone/b.wav", .secondPath = "/gone/c.wav",
                .nested = {Branch{.name = "Tag", .path = "/gone/t.wav"}}},
         Branch{.name = "Outro", .samplePart = false}},
    };
    for (size_t i = 0; i < racks.size(); ++i) {
        const fs::path preset = scratch / ("rack" + std::to_string(i) + ".adg");
        test::writeRack(preset, racks[i]);
        const std::string bytes = bytesOf(preset);
        // The preset's own bytes follow the odd prefix, so the harness writes back exactly the
        // file made here. The first rack gives rack0-gz and rack0-xml, the second rack1-gz and
        // rack1-xml.
        put(folder / ("rack" + std::to_string(i) + "-gz"), std::string(1, '\1') + bytes);
        // ALSDocument unpacks the preset to its XML text, which the harness gzips again because of
        // the even prefix. putDocument would not do for this pair: it compresses the text itself
        // and would lose the bytes writeRack made.
        put(folder / ("rack" + std::to_string(i) + "-xml"), std::string(1, '\0') + ALSDocument::load(preset).xmlText());
    }
}

void zipSeeds(const fs::path& out, const fs::path& scratch)
{
    const fs::path folder = out / "pack-zip";
    const fs::path wav = scratch / "cue.wav";
    fixtures::writeAudio(wav, fixtures::tone(0.02, 440, 8000));
    // One sound serves as every audio entry: 0.02 s at 8000 Hz is 160 samples, so a seed stays
    // small even with several copies.
    const std::string audio = bytesOf(wav);
    // The first value of each pack names both its scratch zip and its seed, so it must be unique.
    // An entry with a trailing slash and no bytes stands for a folder, and files that are not
    // audio sit among the sounds.
    const std::vector<std::pair<std::string, std::vector<fixtures::ArchiveEntry>>> packs = {
        {"multitracks", {{"Click and Guide Samples/", ""},
                         {"Click and Guide Samples/English Guides/", ""},
                         {"Click and Guide Samples/English Guides/English Female - CHORUS.wav", audio},
                         {"Click and Guide Samples/Click Tracks/Classic/quarter.wav", audio},
                         {"__MACOSX/._x", "x"}}},
        {"loopcommunity", {{"Cue Pack/WAV/VERSE 1.wav", audio}, {"Cue Pack/WAV/.DS_Store", "junk"}}},
        {"generic", {{"Sunday/CHORUS.wav", audio}, {"Sunday/Notes.txt", "not audio"}}},
    };
    for (const auto& [name, entries] : packs) {
        const fs::path zip = scratch / (name + ".zip");
        fixtures::writeZip(zip, entries);
        // No choice byte goes in front, unlike the set and rack seeds: the zip itself is the seed.
        put(folder / name, bytesOf(zip));
    }
}

void chartPdfSeeds(const fs::path& out, const fs::path& scratch)
{
    const fs::path folder = out / "chart-pdf";
    using test::PdfFixtureFont;
    using test::PdfFixturePage;
    const std::vector<std::string> chart = {"Amazing Grace", "Key: G", "VERSE 1", "G        C      G", "Amazing grace how sweet",
                                            "CHORUS", "D/F#   Em   C", "My chains are gone"};
    const std::vector<std::pair<std::string, std::vector<PdfFixturePage>>> pdfs = {
        {"two-byte", {PdfFixturePage{.content = test::linesContent(chart)}}},
        {"one-byte", {PdfFixturePage{.content = test::showOneByte("INTRO  G  C  D", 72, 700),
                                     .fonts = {PdfFixtureFont{.kind = PdfFixtureFont::Kind::oneByte, .characterMap = {}}}}}},
        {"no-map", {PdfFixturePage{.content = test::showOneByte("Bb  Eb/G  F", 72, 700),
                                   .fonts = {PdfFixtureFont{.kind = PdfFixtureFont::Kind::winAnsiOnly, .characterMap = {}}}}}},
        // Glyphs spaced out, stretched, lifted and kerned, as typesetters place a chord row.
        {"spaced", {PdfFixturePage{.content = "q BT /F1 12 Tf 72 700 Td 36 Tc (GE) Tj 0 Tc -2.5 Tw 50 Tz 3 Ts (Nor th) Tj 12 TL "
                                              "1 0.5 (a b) \" [(A) -300 (B) 200 (C)] TJ ET Q BT (lost) Tj ET",
                                   .fonts = {PdfFixtureFont{.kind = PdfFixtureFont::Kind::oneByte, .characterMap = {},
                                                            .entries = "/FirstChar 32 /Widths [278 278 355]"}}}}},
        // A drawn sharp beside a chord, and a second page whose fonts sit on the page tree.
        {"drawn-sign", {PdfFixturePage{.content = test::showTwoByte("F", 72, 700) + " 0 g 80 700 m 84 708 l 86 708 l 82 700 l f"},
                        PdfFixturePage{.content = test::linesContent({"BRIDGE", "Em  C  G  D"}), .resourcesOnPageTree = true}}},
        // A subset font that gives the blank a code of its own in its character map, shown with
        // word spacing (which widens only the code 32, here a letter).
        {"mapped-blank", {PdfFixturePage{.content = "BT /F1 10 Tf 72 700 Td 5 Tw (\\001\\003\\002\\040\\001) Tj ET",
                                         .fonts = {PdfFixtureFont{.kind = PdfFixtureFont::Kind::oneByte,
                                                                  .characterMap = "begincmap 4 beginbfchar <01> <0041> <02> <006D> "
                                                                                  "<03> <0020> <20> <0078> endbfchar endcmap",
                                                                  .entries = "/FirstChar 1 /Widths [600 600 300]"}}}}},
        // Text drawn as outlines only: filled shapes, some of them the size of sharps and flats.
        {"outlines", {PdfFixturePage{.content = "0 g 72 700 m 72 708 l 77 708 l 77 700 l h f 90 700 m 90 709 l 91 709 l "
                                                "94 703 l 94 700 l h f 100 690 m 130 690 l 115 720 l h f"}}},
    };
    for (const auto& [name, pages] : pdfs) {
        const fs::path pdf = scratch / (name + ".pdf");
        test::writeFixturePdf(pdf, pages);
        // The chart harness writes its input to Chart.pdf unchanged, so the PDF's bytes need no
        // prefix either.
        put(folder / name, bytesOf(pdf));
    }
}

void oscSeeds(const fs::path& out)
{
    using namespace selvy::link;
    const fs::path folder = out / "osc-decoder";
    const auto putMessage = [&](const std::string& name, const OSCClient::Message& message) {
        const std::vector<uint8_t> bytes = message.encode();
        // Built from iterators, not from a char pointer, since an encoded OSC message holds zero
        // bytes as padding and would be cut at the first.
        put(folder / name, std::string(bytes.begin(), bytes.end()));
    };
    LiveScene scene;
    scene.name = "Sunday";
    LiveSectionInfo chorus;
    chorus.n = "CHORUS +loop";
    chorus.e = 16;
    chorus.sig = "7/8";
    putMessage("ping", {"/kestrova/pong", {std::string("12.1.5")}});
    // The scene travels as JSON text in a string argument after two integers, so mutations reach
    // the JSON as well as the OSC framing around it.
    putMessage("scene", {"/kestrova/scene", {int32_t{1}, int32_t{1}, toJSON(scene).dump()}});
    // array() makes a list of one section for certain; brace initialization of json from a single
    // element can give the element itself on some compilers.
    putMessage("sections", {"/kestrova/sections", {nlohmann::json::array({toJSON(chorus)}).dump()}});
    putMessage("numbers", {"/kestrova/dialog", {int32_t{-7}, 0.5f, std::string("")}});
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUT SKELETON.xml\n", argv[0]);
        return 2;
    }
    try {
        const fs::path out = argv[1];
        const fs::path scratch = out / ".scratch";
        // Everything in OUT goes, so SKELETON.xml must lie outside it: it is read only after this.
        // Scratch lies inside OUT and so can be made only afterwards.
        fs::remove_all(out);
        fs::create_directories(scratch);
        setSeeds(out, argv[2]);
        rackSeeds(out, scratch);
        zipSeeds(out, scratch);
        chartPdfSeeds(out, scratch);
        oscSeeds(out);
        // Scratch must not stay in the corpus folder. A failure skips this line, and the next run
        // into the same OUT clears what was left.
        fs::remove_all(scratch);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
