/*
 * Builds whole sets from generated downloads and checks the written files. Most tests write a
 * download, sometimes edit a copy of the skeleton set, run build, then load the result from disk
 * and compare its tracks, locators and envelopes as rows of text. Two shared checks close many of
 * them: expectSoundIds for the Ids and expectLiveAccepts for the structure. The refusal tests
 * expect an exception and no output folder.
 */
#include "importer/MultiTracksImporter.h"

#include "fixtures/AudioFixtures.h"
#include "fixtures/DownloadFixture.h"
#include "foundation/FileError.h"
#include "foundation/Regex.h"
#include "liveset/ALSDocument.h"
#include "liveset/LiveVersionRules.h"
#include "music/SetNumbers.h"
#include "liveset/XMLElement.h"
#include "liveset/ALSMergerElements.h"
#include "support/CorpusChecks.h"
#include "support/TestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <zlib.h>

namespace selvy {

namespace fs = std::filesystem;

using MultiTracksImporter::ImportError;

namespace {

/// One track of a built set as the tests compare it.
struct TrackRow {
    // The fields hold the XML's own text, so "2" and "2.0" would differ. A missing value becomes
    // an empty string, which keeps the track's row in the comparison instead of hiding it.
    std::string element;
    std::string name;
    std::string group;  ///< the TrackGroupId Value
    std::string color;
    bool operator==(const TrackRow&) const = default;
};

// GoogleTest prints rows through this operator when two lists differ; without it a failure would
// show raw bytes.
std::ostream& operator<<(std::ostream& out, const TrackRow& row)
{
    return out << row.element << " '" << row.name << "' group " << row.group << " colour " << row.color;
}

std::vector<TrackRow> trackRows(const ALSDocument& set)
{
    std::vector<TrackRow> rows;
    // Tracks of every kind come in document order, so a comparison of rows also checks where the
    // group, its stems and the return stand.
    for (pugi::xml_node track : XMLElement::childElements(XMLElement::firstChildNamed(set.liveSet(), "Tracks"))) {
        rows.push_back({track.name(), XMLElement::valueAtPath(track, "Name/EffectiveName").value_or(""),
                        XMLElement::valueAtPath(track, "TrackGroupId").value_or(""), XMLElement::valueAtPath(track, "Color").value_or("")});
    }
    return rows;
}

/// (time, name) of every locator, in document order, with the Ids 0, 1, 2 … checked.
std::vector<std::pair<std::string, std::string>> locatorRows(const ALSDocument& set)
{
    std::vector<std::pair<std::string, std::string>> rows;
    int expectedId = 0;
    // The list sits in an element of the same name, hence the doubled path. A locator without a
    // time or name shows as "?" and so cannot pass for one with an empty name.
    for (pugi::xml_node locator : XMLElement::childrenNamed(XMLElement::elementAtPath(set.liveSet(), "Locators/Locators"), "Locator")) {
        EXPECT_EQ(locator.attribute("Id").value(), std::to_string(expectedId++));
        rows.emplace_back(XMLElement::valueAtPath(locator, "Time").value_or("?"), XMLElement::valueAtPath(locator, "Name").value_or("?"));
    }
    return rows;
}

/// "time=value" of the master's tempo envelope events, with their Ids checked.
std::vector<std::string> tempoEnvelope(const ALSDocument& set)
{
    // The master is called MainTrack in the Live 12 set and MasterTrack in the Live 11 one; trying
    // both lets one helper serve sets built on either skeleton.
    pugi::xml_node master = XMLElement::firstChildNamed(set.liveSet(), "MainTrack");
    if (!master) master = XMLElement::firstChildNamed(set.liveSet(), "MasterTrack");
    const auto target = XMLElement::attributeValue(XMLElement::elementAtPath(master, "DeviceChain/Mixer/Tempo/AutomationTarget"), "Id");
    std::vector<std::string> points;
    for (pugi::xml_node envelope : XMLElement::childrenNamed(XMLElement::elementAtPath(master, "AutomationEnvelopes/Envelopes"), "AutomationEnvelope")) {
        // An envelope says what it automates by carrying the Id of the target in PointeeId.
        // Envelopes of other master parameters are passed over, so their events do not mix with
        // the tempo points.
        if (XMLElement::valueAtPath(envelope, "EnvelopeTarget/PointeeId") != target) continue;
        // Event Ids are expected to run from 0 without gaps within an envelope, in the same order
        // as the points.
        int expectedId = 0;
        for (pugi::xml_node event : XMLElement::childrenNamed(XMLElement::elementAtPath(envelope, "Automation/Events"), "FloatEvent")) {
            EXPECT_EQ(event.attribute("Id").value(), std::to_string(expectedId++));
            points.push_back(std::string(event.attribute("Time").value()) + "=" + event.attribute("Value").value());
        }
    }
    return points;
}

/// "time=value" of the master's time-signature envelope events; their Ids checked unique.
std::vector<std::string> meterEnvelope(const ALSDocument& set)
{
    pugi::xml_node master = XMLElement::firstChildNamed(set.liveSet(), "MainTrack");
    if (!master) master = XMLElement::firstChildNamed(set.liveSet(), "MasterTrack");
    const auto target = XMLElement::attributeValue(XMLElement::elementAtPath(master, "DeviceChain/Mixer/TimeSignature/AutomationTarget"), "Id");
    std::vector<std::string> points;
    // The set lives outside the envelope loop, so an Id repeated in a second matching envelope
    // would be caught too. Unlike the tempo events, these need not count up from 0.
    std::set<std::string> ids;
    for (pugi::xml_node envelope : XMLElement::childrenNamed(XMLElement::elementAtPath(master, "AutomationEnvelopes/Envelopes"), "AutomationEnvelope")) {
        if (XMLElement::valueAtPath(envelope, "EnvelopeTarget/PointeeId") != target) continue;
        for (pugi::xml_node event : XMLElement::childrenNamed(XMLElement::elementAtPath(envelope, "Automation/Events"), "EnumEvent")) {
            EXPECT_TRUE(ids.insert(event.attribute("Id").value()).second) << "event Id " << event.attribute("Id").value();
            points.push_back(std::string(event.attribute("Time").value()) + "=" + event.attribute("Value").value());
        }
    }
    return points;
}

// These elements own an Id that envelopes can point at. The suffix test takes in longer names that
// end in ModulationTarget. PointeeId is not among them, because it refers to such an Id in its
// Value and owns none.
bool isPointeeHolder(std::string_view name)
{
    return name == "AutomationTarget" || name == "ModulationTarget" || name == "Pointee" || name == "ControllerTargets" ||
           name.ends_with("ModulationTarget");
}

/// The Id invariants Live relies on: track Ids and pointee Ids unique, every envelope pointing
/// at an existing pointee, and the counter above every Id.
void expectSoundIds(const ALSDocument& set)
{
    std::map<std::string, int> pointees;
    int64_t largest = 0;
    // One walk over the whole document gathers both facts. The largest Id is taken over every
    // element with a numeric Id, not just the pointees, so the counter is held to the stricter
    // bound.
    XMLElement::forEachElement(set.root(), [&](pugi::xml_node element) {
        const auto id = music::parseInteger(element.attribute("Id").value());
        if (id) largest = std::max(largest, *id);
        if (isPointeeHolder(element.name()) && element.attribute("Id")) ++pointees[element.attribute("Id").value()];
    });
    for (const auto& [id, count] : pointees) EXPECT_EQ(count, 1) << "pointee Id " << id;
    // Track Ids are checked apart from pointee Ids, so the same number may occur once in each
    // group without a failure.
    std::set<std::string> trackIds;
    for (pugi::xml_node track : XMLElement::childElements(XMLElement::firstChildNamed(set.liveSet(), "Tracks")))
        EXPECT_TRUE(trackIds.insert(track.attribute("Id").value()).second) << "track Id " << track.attribute("Id").value();
    // Each reference must find its number among the pointees collected above, so this loop has to
    // run after the walk.
    for (pugi::xml_node pointee : XMLElement::descendantsNamed(set.root(), "PointeeId"))
        EXPECT_TRUE(pointees.count(pointee.attribute("Value").value())) << "envelope target " << pointee.attribute("Value").value();
    const auto next = music::parseInteger(XMLElement::valueAtPath(set.liveSet(), "NextPointeeId").value_or(""));
    // The assertion returns from the helper when the counter is missing or not a number; the line
    // after it would otherwise dereference an empty optional.
    ASSERT_TRUE(next);
    EXPECT_GT(*next, largest);
}

/// Live of that version opens the set: no fatal rule broken, and the structure of sets Live
/// writes, without missing elements or Id faults.
void expectLiveAccepts(const fs::path& set, LiveVersion version)
{
    // Every violation is looked at, but one that is not fatal does not fail the test.
    for (const auto& violation : LiveVersionRules::validate(set, version))
        EXPECT_FALSE(violation.fatal) << violation.rule << ": " << violation.detail;
    // The conformance part needs the external tools. Where no tools folder is set, the check ends
    // here with the version rules alone.
    if (test::toolsDir().empty()) return;
    // The pattern is static so that it is compiled once for all calls. Its groups are the unknown,
    // missing and Id fault counts; the third is compared at the end, and the missing elements are
    // judged by context instead of by their count.
    static const Regex summary("conformance: [0-9.]+% \\(unknown (\\d+), missing (\\d+), idfaults (\\d+)\\)");
    const std::string report = test::livecheck(set, version == LiveVersion::live11 ? "live11" : "live12-sets");
    const auto match = summary.search(report);
    ASSERT_TRUE(match) << report;
    // Every real set happens to hold an audio track, so the model counts one as always written; a
    // download without stems rightly has none.
    const bool hasAudioTrack = !XMLElement::descendantsNamed(ALSDocument::load(set).liveSet().child("Tracks"), "AudioTrack").empty();
    // A missing element is forgiven in one case: the set has no audio track and the context is the
    // AudioTrack under Tracks. Any other context fails, and so does this one in a set that has
    // audio tracks.
    for (const std::string& context : test::livecheckContexts(set, version == LiveVersion::live11 ? "live11" : "live12-sets", "missing"))
        EXPECT_TRUE(!hasAudioTrack && context == "Ableton/LiveSet/Tracks > AudioTrack") << "missing element: " << context;
    EXPECT_EQ(match->group(3), "0") << "Id faults: " << report;
}

// Without a third argument the build uses the Live 12 skeleton. copySamples is left at its
// default, under which the stems are not copied, so a test that wants copies sets it afterwards.
MultiTracksImporter::BuildParameters parametersFor(const fixtures::Download& download, const fs::path& output,
                                                   const fs::path& skeleton = MultiTracksImporter::skeletonURL())
{
    MultiTracksImporter::BuildParameters parameters;
    parameters.downloadSet = download.set;
    parameters.skeleton = skeleton;
    parameters.outputFolder = output;
    return parameters;
}

/// A small download: one short WAV stem "Bass.wav", the given name and tempo events.
fixtures::DownloadSpec smallSpec(const std::string& folderName, std::vector<MultiTracksImporter::TimedValue> tempo, double seconds = 0.5)
{
    // Fields not set here, such as the locators, keep the fixture's defaults. The default half
    // second makes one beat at 120 BPM. With an empty tempo list the tempo has to come from the
    // folder name.
    fixtures::DownloadSpec spec;
    spec.folderName = folderName;
    spec.tempoEvents = std::move(tempo);
    spec.meterEvents = {{-63072000, 201}};
    spec.stems = {{"Bass.wav", fixtures::FixtureStem::Sound::tone, 55}};
    spec.playedFiles = {"Bass.wav"};
    spec.seconds = seconds;
    spec.finderLitter = false;
    return spec;
}

/// The Live 12 skeleton, edited, written into `folder`.
fs::path editedSkeleton(const fs::path& folder, const std::function<void(pugi::xml_node liveSet)>& edit)
{
    // The skeleton is edited in memory and written under a new path, so the shared file stays as
    // it is for other tests. The file name is fixed: a second call with the same folder overwrites
    // the first skeleton.
    ALSDocument skeleton = ALSDocument::load(MultiTracksImporter::skeletonURL());
    edit(skeleton.liveSet());
    const fs::path file = folder / "Skeleton.als";
    skeleton.write(file);
    return file;
}

// Writes a valid gzip stream around any text, which gives a file that unpacks properly and fails
// only when its content is parsed as XML.
void writeGzip(const fs::path& file, const std::string& text)
{
    gzFile out = gzopen(file.c_str(), "wb");
    ASSERT_TRUE(out);
    gzwrite(out, text.data(), static_cast<unsigned>(text.size()));
    gzclose(out);
}

// Looks at the direct children of Tracks and takes the first of that element name in document
// order.
pugi::xml_node firstTrack(pugi::xml_node liveSet, std::string_view element)
{
    return XMLElement::firstChildNamed(XMLElement::firstChildNamed(liveSet, "Tracks"), element);
}

}  // namespace

TEST(MultiTracksImport, BuildsAGeneratedDownloadOnTheLive12Skeleton)
{
    test::TempDir dir;
    const auto download = fixtures::writeDownload(dir / "downloads");
    // Downloads and output lie in separate folders, so the checks below can tell where a path in
    // the set leads.
    const auto result = MultiTracksImporter::build(parametersFor(download, dir / "out"));

    EXPECT_EQ(result, (MultiTracksImporter::Result{dir / "out" / "Fixture Song.als", 6, "Fixture Song", 72, "201", 6.667}));
    // The set is loaded back from disk, so everything below tests what was written, not what the
    // builder held in memory.
    const ALSDocument set = ALSDocument::load(result.alsURL);
    // The skeleton's group, model and return wear colours 2, 16 and 9; the stems take the
    // free ones in turn. The group keeps the skeleton's Id 2.
    EXPECT_EQ(trackRows(set), (std::vector<TrackRow>{{"MidiTrack", "SONG TITLE", "-1", "13"},
                                                    {"GroupTrack", "Fixture Song", "-1", "2"},
                                                    {"AudioTrack", "Click", "2", "0"},
                                                    {"AudioTrack", "Guide", "2", "1"},
                                                    {"AudioTrack", "Drums", "2", "3"},
                                                    {"AudioTrack", "Keys", "2", "4"},
                                                    {"AudioTrack", "Bass", "2", "5"},
                                                    {"AudioTrack", "Pad", "2", "6"},
                                                    {"ReturnTrack", "A-Return", "-1", "9"}}));
    // The download has points at -63072000 and 4. The point at 0 is added by the build and repeats
    // the 72 that is in force there.
    EXPECT_EQ(tempoEnvelope(set), (std::vector<std::string>{"-63072000=72", "0=72", "4=96"}));
    EXPECT_EQ(XMLElement::valueAtPath(set.liveSet(), "MainTrack/DeviceChain/Mixer/Tempo/Manual"), "72");
    EXPECT_EQ(XMLElement::valueAtPath(set.liveSet(), "MainTrack/DeviceChain/Mixer/TimeSignature/Manual"), "201");
    EXPECT_EQ(meterEnvelope(set), (std::vector<std::string>{"-63072000=201", "8=302"})) << "the song turns 6/8 at beat 8";
    // Chorus at beat 8 lies past the song's 6.667 beats; the end is rounded to two bars.
    EXPECT_EQ(locatorRows(set), (std::vector<std::pair<std::string, std::string>>{
                                    {"0", "Fixture Song {Key: Ab}"}, {"4.0", "Verse"}, {"8", "SONG END"}}));

    // The title clip carries the title in capitals and runs to beat 8, the rounded end of the
    // song, while the stem clips below end at the exact 6.667.
    const pugi::xml_node title = firstTrack(set.liveSet(), "MidiTrack");
    const pugi::xml_node titleClip = XMLElement::descendantsNamed(title, "MidiClip").front();
    EXPECT_EQ(XMLElement::valueAtPath(titleClip, "Name"), "FIXTURE SONG");
    EXPECT_EQ(XMLElement::valueAtPath(titleClip, "CurrentEnd"), "8");
    EXPECT_EQ(XMLElement::valueAtPath(titleClip, "Loop/OutMarker"), "8");

    // Index 2 is the third audio track, after Click and Guide.
    const pugi::xml_node drums = XMLElement::childrenNamed(XMLElement::firstChildNamed(set.liveSet(), "Tracks"), "AudioTrack")[2];
    const pugi::xml_node clip = XMLElement::descendantsNamed(drums, "AudioClip").front();
    EXPECT_EQ(XMLElement::valueAtPath(clip, "Name"), "Drums");
    EXPECT_EQ(XMLElement::valueAtPath(clip, "Color"), "3");
    // The clip's end on the timeline is in beats, its loop end in seconds. The duration is in
    // sample frames: 5 s at 44100 per second make 220500.
    EXPECT_EQ(XMLElement::valueAtPath(clip, "CurrentEnd"), "6.667");
    EXPECT_EQ(XMLElement::valueAtPath(clip, "Loop/LoopEnd"), "5");
    EXPECT_EQ(XMLElement::valueAtPath(clip, "SampleRef/DefaultDuration"), "220500");
    // The relative path names the stem within the download's folder, and the absolute path leads
    // to the file where it lies. With copySamples both point into the output folder instead.
    EXPECT_EQ(XMLElement::valueAtPath(clip, "SampleRef/FileRef/RelativePath"), "MultiTracks/Drums.m4a");
    EXPECT_EQ(XMLElement::valueAtPath(clip, "SampleRef/FileRef/Path"), (download.stems / "Drums.m4a").string());
    EXPECT_EQ(XMLElement::valueAtPath(clip, "SampleRef/FileRef/OriginalFileSize"), std::to_string(fs::file_size(download.stems / "Drums.m4a")));

    // The six provisional stem Ids 90000…90005 are in the set when fresh Ids are counted, and
    // the counter ends 1000 above the last one given.
    EXPECT_STREQ(firstTrack(set.liveSet(), "AudioTrack").attribute("Id").value(), "90006");
    EXPECT_EQ(XMLElement::valueAtPath(set.liveSet(), "NextPointeeId"), std::to_string(ALSMerger::maxId(set.root()) + 1001));
    expectSoundIds(set);
    expectLiveAccepts(result.alsURL, LiveVersion::live12);
    EXPECT_FALSE(fs::exists(dir / "out" / "Samples")) << "stems stay where they lie";
}

// The download has no tempo event, so both envelope points take the 100 from the folder name. The
// same Id and structure checks run as for Live 12, here against the rules for Live 11.
TEST(MultiTracksImport, BuildsOnTheLive11SkeletonToo)
{
    test::TempDir dir;
    const auto download = fixtures::writeDownload(dir / "downloads", smallSpec("Eleven - Band - D - 100 BPM", {}));
    const auto result = MultiTracksImporter::build(parametersFor(download, dir / "out", MultiTracksImporter::skeletonURL(false)));
    const ALSDocument set = ALSDocument::load(result.alsURL);
    EXPECT_EQ(XMLElement::valueAtPath(set.liveSet(), "MasterTrack/DeviceChain/Mixer/Tempo/Manual"), "100");
    EXPECT_EQ(tempoEnvelope(set), (std::vector<std::string>{"-63072000=100", "0=100"}));
    expectSoundIds(set);
    expectLiveAccepts(result.alsURL, LiveVersion::live11);
}

TEST(MultiTracksImport, EnvelopesOfTheModelTrackFollowEachCopy)
{
    test::TempDir dir;
    const fs::path skeleton = editedSkeleton(dir.path(), [](pugi::xml_node liveSet) {
        const pugi::xml_node model = firstTrack(liveSet, "AudioTrack");
        // The new envelope must point at the Id that the model's volume has in this skeleton, so
        // the Id is read from the file and not written into the test.
        const std::string volume =
            XMLElement::elementAtPath(model, "DeviceChain/Mixer/Volume/AutomationTarget").attribute("Id").value();
        auto envelope = parseFragment("<AutomationEnvelope Id=\"0\"><EnvelopeTarget><PointeeId Value=\"" + volume +
                                          "\" /></EnvelopeTarget><Automation><Events><FloatEvent Id=\"0\" Time=\"-63072000\" "
                                          "Value=\"0.5\" /></Events><AutomationTransformViewState><IsTransformPending Value=\"false\" />"
                                          "<TimeAndValueTransforms /></AutomationTransformViewState></Automation></AutomationEnvelope>",
                                      "envelope");
        // append_copy makes a deep copy, so the parsed fragment may go away when the lambda
        // returns.
        XMLElement::elementAtPath(model, "AutomationEnvelopes/Envelopes").append_copy(envelope->document_element());
    });
    fixtures::DownloadSpec spec = smallSpec("Env - Band - E - 90 BPM", {});
    spec.stems = {{"A.wav"}, {"B.wav"}, {"C.wav"}};
    // With no played files the set gives no order, and the stems come from the folder listing.
    spec.playedFiles = {};
    spec.seconds = 0.2;
    const auto download = fixtures::writeDownload(dir / "downloads", spec);
    const auto result = MultiTracksImporter::build(parametersFor(download, dir / "out", skeleton));
    const ALSDocument set = ALSDocument::load(result.alsURL);

    std::set<std::string> targets;
    for (pugi::xml_node track : XMLElement::childrenNamed(XMLElement::firstChildNamed(set.liveSet(), "Tracks"), "AudioTrack")) {
        const auto target = XMLElement::valueAtPath(track, "AutomationEnvelopes/Envelopes/AutomationEnvelope/EnvelopeTarget/PointeeId");
        // Copying a track gives its volume target a fresh Id, and the envelope's reference must
        // change with it. If the reference kept the model's Id, a copy would point at a target
        // outside its own track, or at none.
        EXPECT_EQ(target, XMLElement::attributeValue(XMLElement::elementAtPath(track, "DeviceChain/Mixer/Volume/AutomationTarget"), "Id"));
        targets.insert(target.value_or(""));
    }
    // Three different targets prove that no two copies share one, which the comparison inside the
    // loop would not show by itself.
    EXPECT_EQ(targets.size(), 3u) << "each copy automates its own volume";
    expectSoundIds(set);
    expectLiveAccepts(result.alsURL, LiveVersion::live12);
}

TEST(MultiTracksImport, KeepsOneGroupOneReturnAndTheTitleLaneOfABusySkeleton)
{
    test::TempDir dir;
    // Makes the skeleton crowded: two groups, three audio tracks and two returns. The copies need
    // track Ids of their own, 900 to 903, but the pointee Ids inside them stay duplicates of the
    // originals. The finished set must be free of such duplicates all the same.
    const fs::path skeleton = editedSkeleton(dir.path(), [](pugi::xml_node liveSet) {
        pugi::xml_node tracks = XMLElement::firstChildNamed(liveSet, "Tracks");
        const pugi::xml_node group = firstTrack(liveSet, "GroupTrack");
        const pugi::xml_node model = firstTrack(liveSet, "AudioTrack");
        const pugi::xml_node ret = firstTrack(liveSet, "ReturnTrack");
        XMLElement::setAttributeValue(XMLElement::firstChildNamed(model, "Color"), "Value", "14");
        MultiTracksImporter::setTrackName(model, "BASS");
        // The first argument is what is copied and the second is the place: this puts a copy of
        // the model after the group. It becomes the "Vocals" candidate with colour 0.
        pugi::xml_node second = tracks.insert_copy_after(model, group);
        XMLElement::setAttributeValue(second, "Id", "900");
        MultiTracksImporter::setTrackName(second, "Vocals");
        XMLElement::setAttributeValue(XMLElement::firstChildNamed(second, "Color"), "Value", "0");
        XMLElement::setAttributeValue(tracks.insert_copy_after(group, group), "Id", "901");
        // This copy is taken after the model was renamed and recoloured, so it is another BASS
        // with colour 14.
        XMLElement::setAttributeValue(tracks.append_copy(model), "Id", "902");
        XMLElement::setAttributeValue(tracks.append_copy(ret), "Id", "903");
    });
    fixtures::DownloadSpec spec = smallSpec("Busy - Band - F - 120 BPM", {});
    // The names exercise the ways to a colour. Bass matches the candidate BASS and takes 14. Keys
    // 1 takes 1, the lowest colour not in use, and Strings then takes 3, because 2 belongs to the
    // group.
    spec.stems = {{"Bass.wav"}, {"Keys 1.wav"}, {"Keys 2.wav"}, {"Lead Vocals.wav"}, {"Strings.wav"}};
    spec.playedFiles = {};
    spec.seconds = 0.2;
    const auto download = fixtures::writeDownload(dir / "downloads", spec);
    const auto result = MultiTracksImporter::build(parametersFor(download, dir / "out", skeleton));
    const ALSDocument set = ALSDocument::load(result.alsURL);
    // Used colours: the candidates 14, 0 and 14, the group's 2, the return's 9. "Keys 1" and
    // "Keys 2" share a colour; "Lead Vocals" matches the word "vocals".
    EXPECT_EQ(trackRows(set), (std::vector<TrackRow>{{"MidiTrack", "SONG TITLE", "-1", "13"},
                                                    {"GroupTrack", "Busy", "-1", "2"},
                                                    {"AudioTrack", "Bass", "2", "14"},
                                                    {"AudioTrack", "Keys 1", "2", "1"},
                                                    {"AudioTrack", "Keys 2", "2", "1"},
                                                    {"AudioTrack", "Lead Vocals", "2", "0"},
                                                    {"AudioTrack", "Strings", "2", "3"},
                                                    {"ReturnTrack", "A-Return", "-1", "9"}}));
    expectSoundIds(set);
    expectLiveAccepts(result.alsURL, LiveVersion::live12);
}

TEST(MultiTracksImport, AModelTrackWithoutAClipTakesTheClipTemplate)
{
    test::TempDir dir;
    // Just the clips are removed. The track keeps its Sample elements, which sets this case apart
    // from the refused skeleton whose Sample elements are taken out as well.
    const fs::path skeleton = editedSkeleton(dir.path(), [](pugi::xml_node liveSet) {
        pugi::xml_node events = XMLElement::arrangerEvents(firstTrack(liveSet, "AudioTrack"));
        while (pugi::xml_node clip = XMLElement::firstChildNamed(events, "AudioClip")) events.remove_child(clip);
    });
    const auto download = fixtures::writeDownload(dir / "downloads", smallSpec("Bare - Band - G - 120 BPM", {}));
    const auto result = MultiTracksImporter::build(parametersFor(download, dir / "out", skeleton));
    const ALSDocument set = ALSDocument::load(result.alsURL);
    const auto clips = XMLElement::descendantsNamed(firstTrack(set.liveSet(), "AudioTrack"), "AudioClip");
    // The count is asserted before clips[0] is used, and it also shows that one stem gives one
    // clip. Half a second at 120 BPM is one beat, hence the end at "1" below.
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(XMLElement::valueAtPath(clips[0], "Name"), "Bass");
    EXPECT_EQ(XMLElement::valueAtPath(clips[0], "CurrentEnd"), "1");
    EXPECT_EQ(XMLElement::valueAtPath(clips[0], "SampleRef/FileRef/RelativePath"), "MultiTracks/Bass.wav");
    expectSoundIds(set);
    expectLiveAccepts(result.alsURL, LiveVersion::live12);
}

// Skeleton faults must surface before the output folder is created. The kinds and the exact
// sentences are compared, so a change of wording has to be made here too.
TEST(MultiTracksImport, SkeletonsWithoutGroupOrModelTrackAreRefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char* what;
        std::function<void(pugi::xml_node)> edit;
        ImportError::Kind kind;
        const char* sentence;
    };
    // Returns an edit that removes every track of one kind. The inner lambda copies the pointer,
    // because the parameter is gone by the time the edit runs; the string literals it points at
    // live on.
    auto removeAll = [](const char* element) {
        return [element](pugi::xml_node liveSet) {
            pugi::xml_node tracks = XMLElement::firstChildNamed(liveSet, "Tracks");
            while (pugi::xml_node track = XMLElement::firstChildNamed(tracks, element)) tracks.remove_child(track);
        };
    };
    // Without any tracks both the group and the model are missing. The expected error names the
    // group, so the group has to be looked for first.
    const Case cases[] = {
        {"no group", removeAll("GroupTrack"), ImportError::Kind::skeletonMissingGroupTrack, "skeleton has no GroupTrack"},
        {"no tracks at all", [](pugi::xml_node liveSet) { liveSet.remove_child("Tracks"); }, ImportError::Kind::skeletonMissingGroupTrack,
         "skeleton has no GroupTrack"},
        {"no audio track", removeAll("AudioTrack"), ImportError::Kind::skeletonMissingModelTrack, "skeleton has no model AudioTrack with a clip"},
        {"a model without clip or sample",
         [](pugi::xml_node liveSet) {
             for (pugi::xml_node sample : XMLElement::descendantsNamed(firstTrack(liveSet, "AudioTrack"), "Sample"))
                 sample.parent().remove_child(sample);
         },
         ImportError::Kind::skeletonMissingModelTrack, "skeleton has no model AudioTrack with a clip"},
    };
    test::TempDir dir;
    const auto download = fixtures::writeDownload(dir / "downloads", smallSpec("Song - C - 120 BPM", {}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case writes over the Skeleton.als of the one before, starting again from the
        // unedited skeleton, so the damage does not add up.
        const fs::path skeleton = editedSkeleton(dir.path(), c.edit);
        try {
            MultiTracksImporter::build(parametersFor(download, dir / "out", skeleton));
            ADD_FAILURE() << "built";
        } catch (const ImportError& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_STREQ(e.what(), c.sentence);
        }
        // All cases share one output path. A folder left behind by one case would also make the
        // later ones fail.
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

// The point at beat 0 is added when the download has none there, and it takes the value of the
// last point before it. The base tempo is a separate matter: it comes from the first stored event,
// or from the folder name when there are no events.
TEST(MultiTracksImport, TempoEnvelopeStartsAtZeroWithTheTempoInForce)
{
    struct Case {
        const char* folder;
        std::vector<MultiTracksImporter::TimedValue> events;
        int64_t baseTempo;
        std::vector<std::string> envelope;
    };
    // In the last case the first stored event gives the base tempo, 100.5 rounded to 101. The
    // envelope is sorted by time, keeps 100.5 unrounded and has 90 at beat 0, since the point at
    // 16 has not been reached. In the second case an event already sits at 0, so nothing is added
    // and the folder's 80 gives way to 120.
    const Case cases[] = {
        {"Song - C - 71.6 BPM", {}, 72, {"-63072000=72", "0=72"}},
        {"Song - C - 80 BPM", {{0, 120}, {64, 140}}, 120, {"0=120", "64=140"}},
        {"Song - C", {{-63072000, 90}, {32, 100}}, 90, {"-63072000=90", "0=90", "32=100"}},
        {"Song - C", {{16, 100.5}, {-63072000, 90}}, 101, {"-63072000=90", "0=90", "16=100.5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        test::TempDir dir;
        const auto download = fixtures::writeDownload(dir.path(), smallSpec(c.folder, c.events, 0.1));
        const auto result = MultiTracksImporter::build(parametersFor(download, dir / "out"));
        EXPECT_EQ(result.baseTempo, c.baseTempo);
        const ALSDocument set = ALSDocument::load(result.alsURL);
        EXPECT_EQ(tempoEnvelope(set), c.envelope);
        EXPECT_EQ(XMLElement::valueAtPath(set.liveSet(), "MainTrack/DeviceChain/Mixer/Tempo/Manual"), std::to_string(c.baseTempo));
    }
}

// The end marker goes to the nearest bar line, which may lie before or after the exact end, while
// result.endBeats keeps the exact length.
TEST(MultiTracksImport, LocatorsWithinTheSongAndAnEndRoundedToWholeBars)
{
    struct Case {
        const char* folder;  ///< its tempo and the stem's length make the song's length
        double seconds;
        std::vector<std::pair<double, int64_t>> meter;
        double endBeats;
        std::vector<std::pair<std::string, std::string>> locators;
    };
    // The length is seconds times BPM / 60, with the tempo unrounded: 20 s at 390.9 give 130.3
    // beats. In bars of 4 that is 32.6, so 33 bars or 132; 129.9 beats are 32.5 bars less a
    // little, so 32 bars or 128. In bars of 3 the same 129.9 give 43 bars or 129. Without tempo
    // and meter the song counts 120 BPM and 4 beats to the bar.
    const Case cases[] = {
        {"Song - X - C - 600 BPM", 20, {{-63072000, 201}}, 200, {{"0", "Song {Key: C}"}, {"16.0", "Verse"}, {"200", "SONG END"}}},
        // Neither the title's piece nor an artist's ("X") is ever named the key.
        {"Song - 390.9 BPM", 20, {{-63072000, 201}}, 130.3, {{"0", "Song {Key: }"}, {"16.0", "Verse"}, {"132", "SONG END"}}},
        {"Song - X - 389.7 BPM", 20, {{-63072000, 201}}, 129.9, {{"0", "Song {Key: }"}, {"16.0", "Verse"}, {"128", "SONG END"}}},
        {"Song - X - 389.7 BPM", 20, {{40, 302}, {-63072000, 302}}, 129.9, {{"0", "Song {Key: }"}, {"16.0", "Verse"}, {"129", "SONG END"}}},
        {"Song", 5, {}, 10, {{"0", "Song {Key: }"}, {"12", "SONG END"}}},  // 2.5 bars round up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        test::TempDir dir;
        fixtures::DownloadSpec spec = smallSpec(c.folder, {}, c.seconds);
        spec.meterEvents = c.meter;
        // Count lies before the song and Far after its end, so both are dropped. Start gives way
        // to the title's locator at 0. Verse survives except in the last case, where the song has
        // just 10 beats.
        spec.locators = {{16, "Verse"}, {-4, "Count"}, {0, "Start"}, {500, "Far"}};
        const auto download = fixtures::writeDownload(dir.path(), spec);
        const auto result = MultiTracksImporter::build(parametersFor(download, dir / "out"));
        EXPECT_EQ(result.endBeats, c.endBeats);
        const ALSDocument set = ALSDocument::load(result.alsURL);
        EXPECT_EQ(locatorRows(set), c.locators);
        const pugi::xml_node titleClip = XMLElement::descendantsNamed(firstTrack(set.liveSet(), "MidiTrack"), "MidiClip").front();
        // The title clip must end where the SONG END locator stands.
        EXPECT_EQ(XMLElement::valueAtPath(titleClip, "CurrentEnd"), c.locators.back().first);
    }
}

// Unlike the tempo envelope, the meter envelope gets no added point at beat 0. The end is found by
// counting bars from the start through each change of meter and taking the line nearest to the
// exact length.
TEST(MultiTracksImport, EveryMeterChangeOfTheDownloadIsCarriedAndTheSongEndsOnABarOfItsMeter)
{
    struct Case {
        const char* what;
        std::vector<std::pair<double, int64_t>> meter;  ///< as stored in the download
        double seconds;                                 ///< at 120 BPM: twice as many beats
        std::vector<std::string> envelope;
        std::string songEnd;
    };
    // A change off the bar line waits for the running bar to finish. In the second case the bar
    // from 4 to 8 stays whole, the next lines are 11 and 14, and a length of 13 beats goes to 14.
    // In the third the lines are 8, 11, 14, 17 and then 21, as the change at 16 falls inside a
    // bar; 20.2 beats go to 21.
    const Case cases[] = {
        // Bars 0, 4, 8, then 6/8 bars of 3 beats: 11, 14, 17, 20, 23.
        {"4/4 turning 6/8 on a bar", {{-63072000, 201}, {8, 302}}, 10.1, {"-63072000=201", "8=302"}, "20"},
        {"6/8 from beat 6, off the bar line", {{-63072000, 201}, {6, 302}}, 6.5, {"-63072000=201", "6=302"}, "14"},
        {"three meters stored out of order", {{16, 201}, {-63072000, 201}, {8, 302}}, 10.1, {"-63072000=201", "8=302", "16=201"}, "21"},
        {"two meters on one beat: the later plays", {{-63072000, 201}, {8, 201}, {8, 302}}, 10.1, {"-63072000=201", "8=302"}, "20"},
        {"one meter", {{-63072000, 302}}, 10.1, {"-63072000=302"}, "21"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        fixtures::DownloadSpec spec = smallSpec("Meter - Band - C - 120 BPM", {{-63072000, 120}}, c.seconds);
        spec.meterEvents = c.meter;
        // Without locators of the download the list holds only what the build adds, and SONG END
        // is its last row.
        spec.locators = {};
        const auto download = fixtures::writeDownload(dir.path(), spec);
        const auto result = MultiTracksImporter::build(parametersFor(download, dir / "out"));
        const ALSDocument set = ALSDocument::load(result.alsURL);
        EXPECT_EQ(meterEnvelope(set), c.envelope);
        EXPECT_EQ(locatorRows(set).back(), (std::pair<std::string, std::string>{c.songEnd, "SONG END"}));
        expectSoundIds(set);
        expectLiveAccepts(result.alsURL, LiveVersion::live12);
    }
}

// Three stems cover three states of the target folder: Bass is there already but lacks its
// analysis file, Keys is there with other content, and Pad is missing altogether.
TEST(MultiTracksImport, CopiedStemsArePointedAtAndKeptWhenAlreadyThere)
{
    test::TempDir dir;
    fixtures::DownloadSpec spec = smallSpec("Copy - Band - A - 120 BPM", {});
    spec.stems = {{"Bass.wav"}, {"Keys.wav"}, {"Pad.wav"}};
    spec.playedFiles = {};
    const auto download = fixtures::writeDownload(dir / "downloads", spec);
    test::writeBytes(download.stems / "Bass.wav.asd", "analysis");
    test::writeBytes(download.stems / "Keys.wav.asd", "new analysis");

    const fs::path imported = dir / "out" / "Samples" / "Imported";
    fs::create_directories(imported);
    fs::copy_file(download.stems / "Bass.wav", imported / "Bass.wav");
    // The copy is dated a day back, so that a second copy of the same bytes would show in the file
    // time.
    const auto oldTime = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(imported / "Bass.wav", oldTime);
    test::writeBytes(imported / "Keys.wav", "a stale file of another song");
    test::writeBytes(imported / "Keys.wav.asd", "old analysis");

    auto parameters = parametersFor(download, dir / "out");
    parameters.copySamples = true;
    const auto result = MultiTracksImporter::build(parameters);

    EXPECT_EQ(fs::last_write_time(imported / "Bass.wav"), oldTime) << "the same file is not copied again";
    EXPECT_EQ(test::readBytes(imported / "Bass.wav.asd"), "analysis") << "its analysis file was still missing";
    EXPECT_EQ(test::readBytes(imported / "Keys.wav"), test::readBytes(download.stems / "Keys.wav")) << "a stale copy is replaced";
    // The audio file and its .asd are decided apart: Keys.wav is replaced, while an analysis file
    // that is already there is kept.
    EXPECT_EQ(test::readBytes(imported / "Keys.wav.asd"), "old analysis");
    EXPECT_EQ(test::readBytes(imported / "Pad.wav"), test::readBytes(download.stems / "Pad.wav"));
    // The download has no analysis file for Pad, and its absence must not stop the copy.
    EXPECT_FALSE(fs::exists(imported / "Pad.wav.asd"));

    const ALSDocument set = ALSDocument::load(result.alsURL);
    const auto tracks = XMLElement::childrenNamed(XMLElement::firstChildNamed(set.liveSet(), "Tracks"), "AudioTrack");
    ASSERT_EQ(tracks.size(), 3u);
    // Stems not named by the set follow in name order, so index 1 is Keys, the one whose file was
    // replaced.
    const pugi::xml_node ref = XMLElement::descendantsNamed(tracks[1], "FileRef").front();
    EXPECT_EQ(XMLElement::valueAtPath(ref, "RelativePath"), "Samples/Imported/Keys.wav");
    EXPECT_EQ(XMLElement::valueAtPath(ref, "Path"), (imported / "Keys.wav").string());
    EXPECT_EQ(XMLElement::valueAtPath(ref, "RelativePathType"), "3") << "the template's type stays";
}

TEST(MultiTracksImport, AnUnusableDownloadIsReportedAndNothingIsWritten)
{
    struct Case {
        const char* what;
        // The damage is done after a complete download was written, so each case differs from a
        // usable one in a single point.
        std::function<void(const fixtures::Download&)> damage;
        const char* message;  ///< a piece of the error's sentence
    };
    // The first four cases must name the set file in their message, the last one the stems folder.
    // The third is proper gzip around text that is not XML, so unpacking succeeds and parsing has
    // to fail.
    const Case cases[] = {
        {"not gzip", [](const fixtures::Download& d) { test::writeBytes(d.set, "<Ableton>"); }, "MultiTrack.als"},
        {"truncated",
         [](const fixtures::Download& d) { fs::resize_file(d.set, fs::file_size(d.set) / 2); },
         "MultiTrack.als"},
        {"gzip but not XML", [](const fixtures::Download& d) { writeGzip(d.set, "Live set, version 8"); }, "MultiTrack.als"},
        {"missing", [](const fixtures::Download& d) { fs::remove(d.set); }, "MultiTrack.als"},
        {"no stems folder", [](const fixtures::Download& d) { fs::remove_all(d.stems); }, "no MultiTracks stems folder at "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const auto download = fixtures::writeDownload(dir / "downloads", smallSpec("Song - C - 120 BPM", {}, 0.1));
        c.damage(download);
        try {
            MultiTracksImporter::build(parametersFor(download, dir / "out"));
            ADD_FAILURE() << "built";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

// With no stems the group would have no members, so it is left out along with the model track, and
// the title lane and the return remain. This is the set without an audio track that
// expectLiveAccepts makes its exception for.
TEST(MultiTracksImport, AnEmptyStemsFolderGivesASetWithoutAnEmptyGroup)
{
    test::TempDir dir;
    fixtures::DownloadSpec spec = smallSpec("Empty - Band - C - 120 BPM", {});
    spec.stems = {};
    spec.playedFiles = {"Gone.wav"};
    const auto download = fixtures::writeDownload(dir / "downloads", spec);
    const auto result = MultiTracksImporter::build(parametersFor(download, dir / "out"));
    EXPECT_EQ(result.stemCount, 0);
    // No stem can be measured here, so the length does not come from audio; 80 beats is the same
    // length that a reading without stems or locators gives.
    EXPECT_EQ(result.endBeats, 80);
    const ALSDocument set = ALSDocument::load(result.alsURL);
    EXPECT_EQ(trackRows(set), (std::vector<TrackRow>{{"MidiTrack", "SONG TITLE", "-1", "13"}, {"ReturnTrack", "A-Return", "-1", "9"}}));
    expectLiveAccepts(result.alsURL, LiveVersion::live12);
}

TEST(MultiTracksImport, ATitleLaneWithoutAClipIsOnlyRenamed)
{
    test::TempDir dir;
    // Removes the clip from the title lane and leaves the lane itself in place.
    const fs::path skeleton = editedSkeleton(dir.path(), [](pugi::xml_node liveSet) {
        pugi::xml_node events = XMLElement::arrangerEvents(firstTrack(liveSet, "MidiTrack"));
        events.remove_child("MidiClip");
    });
    const auto download = fixtures::writeDownload(dir / "downloads", smallSpec("Lane - Band - C - 120 BPM", {}, 0.1));
    const auto result = MultiTracksImporter::build(parametersFor(download, dir / "out", skeleton));
    const ALSDocument set = ALSDocument::load(result.alsURL);
    const pugi::xml_node title = firstTrack(set.liveSet(), "MidiTrack");
    EXPECT_EQ(XMLElement::valueAtPath(title, "Name/EffectiveName"), "SONG TITLE");
    // The build must not make up a clip for the lane, unlike the audio model, which gets one from
    // a template.
    EXPECT_TRUE(XMLElement::descendantsNamed(title, "MidiClip").empty());
}

TEST(MultiTracksImport, TitlesAndTemposASetCannotHoldAreRefused)
{
    test::TempDir dir;
    // A folder name without separators is the title as a whole. With ".als" the file name would
    // have 253 + 4 = 257 characters, more than the 255 that common file systems take.
    const auto titled = fixtures::writeDownload(dir / "downloads", smallSpec(std::string(253, 'a'), {}, 0.1));
    try {
        MultiTracksImporter::build(parametersFor(titled, dir / "out"));
        ADD_FAILURE() << "built";
    } catch (const ImportError& e) {
        EXPECT_EQ(e.kind(), ImportError::Kind::unusableTitle) << e.what();
    }
    // Checked before the second half, which uses the same output path.
    EXPECT_FALSE(fs::exists(dir / "out"));

    // Without a tempo point of its own the song would play at its folder's tempo.
    const auto fast = fixtures::writeDownload(dir / "downloads", smallSpec("Song - C - 99999999999999999999 BPM", {}, 0.1));
    try {
        MultiTracksImporter::build(parametersFor(fast, dir / "out"));
        ADD_FAILURE() << "built";
    } catch (const FileError& e) {
        // This refusal is a FileError that carries the path of the download's set, not an
        // ImportError like the one for the title.
        EXPECT_EQ(e.path(), fast.set);
        EXPECT_NE(std::string(e.what()).find("has no tempo point of its own, and the tempo 1e+20 BPM"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(dir / "out"));
}

}  // namespace selvy
