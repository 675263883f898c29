/*
 * Checks how a song's tracks are placed in a template's track list. A track is identified by a key
 * made of its group path, name and kind; a song track can fold into the template track with the
 * same key, or it is added as a new one. A shared map and the song's own map can redirect a track
 * or leave it out, and claims keep a later song off a track that an earlier one took. The tests
 * compare the resulting track list and, in places, the placements reported on the way.
 */
#include "merger/ALSMergerTemplateMap.h"

#include "liveset/ALSDocument.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/XMLElement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace selvy {

namespace {

/// A track: tag, Id, group, name, and its arrangement clips' names.
std::string mappedTrackXml(const char* tag, const char* id, const char* group, const char* name, const std::vector<const char*>& clips = {},
                           const char* extra = "")
{
    std::string xml = std::string("<") + tag + " Id=\"" + id + "\"><Name><EffectiveName Value=\"" + name + "\"/></Name><TrackGroupId Value=\"" +
                      group + "\"/>" + extra;
    // A group track gets no clip lane, so clips passed for one are ignored.
    if (std::string(tag) != "GroupTrack") {
        xml += "<DeviceChain><MainSequencer><Sample><ArrangerAutomation><Events>";
        for (const char* clip : clips) xml += std::string("<AudioClip><Name Value=\"") + clip + "\"/></AudioClip>";
        xml += "</Events></ArrangerAutomation></Sample></MainSequencer></DeviceChain>";
    }
    return xml + "</" + tag + ">";
}

// Owns the document that the nodes from tracks() and children() point into, so those nodes are
// valid only while the set lives. Both methods read the tree on each call and so show tracks added
// in the meantime.
struct MappingSet {
    explicit MappingSet(const std::string& tracks)
        : document(ALSDocument::parse("<Ableton><LiveSet><Tracks>" + tracks + "</Tracks></LiveSet></Ableton>", "template.als"))
    {
    }
    pugi::xml_node tracks() const { return document.root().child("LiveSet").child("Tracks"); }
    std::vector<pugi::xml_node> children() const { return XMLElement::childElements(tracks()); }
    /// "name@group[clips]" per track, in list order.
    std::vector<std::string> layout() const
    {
        std::vector<std::string> rows;
        for (pugi::xml_node track : children()) {
            // Shows the group by Id, not by name, so a layout also reveals whether a song's group
            // reference was rewritten to the template's Id.
            std::string row = ALSMerger::effectiveName(track).value_or("?") + "@" + ALSMerger::trackGroupId(track);
            for (pugi::xml_node clip : XMLElement::descendantsNamed(track, "AudioClip")) row += std::string("[") + clip.child("Name").attribute("Value").value() + "]";
            rows.push_back(row);
        }
        return rows;
    }
    ALSDocument document;
};

// The path names the enclosing groups from the outside in, without the track itself, and is empty
// at top level. XML 1.0 does not allow the separator character in text, so it does not clash with
// a valid name.
std::string key(const char* path, const char* name, const char* kind) { return std::string(path) + '\x01' + name + '\x01' + kind; }

// Template Ids start at 10 and song Ids at 50, so a group number in a layout tells which set it
// came from. The clip "t" marks the template's own content.
const std::string kTemplate = mappedTrackXml("GroupTrack", "10", "-1", "Band") + mappedTrackXml("AudioTrack", "11", "10", "Keys", {"t"}) +
                              mappedTrackXml("AudioTrack", "12", "-1", "Click") + mappedTrackXml("ReturnTrack", "13", "-1", "Bus");

// Edits target in place and returns the placements in the order they were reported. With null
// claims, songs share the template's tracks.
std::vector<ALSMerger::Placement> place(MappingSet& target, MappingSet& song, const ALSMerger::TemplateMap& shared,
                                        const ALSMerger::TemplateMap& own, ALSMerger::TrackClaims* claims, bool copy = true)
{
    std::vector<ALSMerger::Placement> placements;
    ALSMerger::mapSongOntoTemplate(song.children(), target.tracks(), shared, own, 0, copy, claims,
                                   [&placements](const ALSMerger::Placement& p) { placements.push_back(p); });
    return placements;
}

}  // namespace

TEST(TemplateMapping, KeysAndPaths)
{
    // The two Bass tracks have the same name and kind, so the path alone keeps their keys apart.
    // Track 3 is in group 2 (Band), which is in group 1 (Stems), hence "Stems/Band".
    const MappingSet set(mappedTrackXml("GroupTrack", "1", "-1", "Stems") + mappedTrackXml("GroupTrack", "2", "1", "Band") +
                         mappedTrackXml("AudioTrack", "3", "2", "Bass") + mappedTrackXml("AudioTrack", "4", "-1", "Bass"));
    const auto entries = ALSMerger::templateEntries(set.tracks());
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(std::get<1>(entries[2]), key("Stems/Band", "Bass", "AudioTrack"));
    EXPECT_EQ(std::get<2>(entries[2]), 2);
    EXPECT_EQ(std::get<1>(entries[3]), key("", "Bass", "AudioTrack"));
    EXPECT_EQ(std::get<1>(entries[1]), key("Stems", "Band", "GroupTrack"));
}

TEST(TemplateMapping, ASongFoldsIntoItsTemplateTrackAndAddsWhatIsNew)
{
    MappingSet target(kTemplate);
    MappingSet song(mappedTrackXml("GroupTrack", "50", "-1", "Band") + mappedTrackXml("AudioTrack", "51", "50", "Keys", {"s1"}) +
                    mappedTrackXml("MidiTrack", "52", "50", "Keys") + mappedTrackXml("GroupTrack", "53", "-1", "Drums") +
                    mappedTrackXml("AudioTrack", "54", "53", "Kick", {"k"}, "<LinkedTrackGroupId Value=\"4\"/>") +
                    mappedTrackXml("AudioTrack", "55", "-1", "Click", {"c"}));
    const auto placements = place(target, song, {}, {}, nullptr);
    // Keys joins the template's Keys, and group 50 turns into 10 for the MIDI Keys added beside
    // it. Drums is new and keeps its Id, so Kick still refers to 53. The song's Click becomes a
    // track of its own although its key matches the template's. New top-level tracks go in before
    // the return.
    EXPECT_EQ(target.layout(), (std::vector<std::string>{"Band@-1", "Keys@10[t][s1]", "Keys@10", "Click@-1", "Drums@-1", "Kick@53[k]",
                                                         "Click@-1[c]", "Bus@-1"}));
    ASSERT_EQ(placements.size(), 6u);
    EXPECT_FALSE(placements[1].added);
    EXPECT_EQ(placements[1].target, key("Band", "Keys", "AudioTrack"));
    EXPECT_TRUE(placements[2].added);  // a MIDI track does not fold into an audio one
    EXPECT_TRUE(placements[3].added);
    // This is Kick. Its link group 4 comes from the song's set and is reset to -1, so it cannot
    // meet an unrelated group 4 in the target.
    EXPECT_STREQ(XMLElement::elementAtPath(target.children()[5], "LinkedTrackGroupId").attribute("Value").value(), "-1");
}

TEST(TemplateMapping, WithClaimsASecondSongAddsItsTrackNextToTheFirst)
{
    for (const bool claimed : {true, false}) {
        SCOPED_TRACE(claimed ? "claims" : "shared tracks");
        MappingSet target(kTemplate);
        // Has to outlive the inner loop: it is what tells the second song that the first has taken
        // Keys. The template's own clip does not count as a claim.
        ALSMerger::TrackClaims claims;
        for (const char* clip : {"first", "second"}) {
            MappingSet song(mappedTrackXml("GroupTrack", "50", "-1", "Band") + mappedTrackXml("AudioTrack", "51", "50", "Keys", {clip}));
            place(target, song, {}, {}, claimed ? &claims : nullptr);
        }
        EXPECT_EQ(target.layout(), claimed ? (std::vector<std::string>{"Band@-1", "Keys@10[t][first]", "Keys@10[second]", "Click@-1", "Bus@-1"})
                                           : (std::vector<std::string>{"Band@-1", "Keys@10[t][first][second]", "Click@-1", "Bus@-1"}));
    }
}

TEST(TemplateMapping, MapsSendTracksOrLeaveThemOut)
{
    MappingSet target(kTemplate);
    MappingSet song(mappedTrackXml("GroupTrack", "50", "-1", "Band") + mappedTrackXml("AudioTrack", "51", "50", "Keys", {"k"}) +
                    mappedTrackXml("AudioTrack", "52", "50", "Piano", {"p"}) + mappedTrackXml("GroupTrack", "53", "-1", "Extras") +
                    mappedTrackXml("AudioTrack", "54", "53", "Shaker", {"s"}) + mappedTrackXml("AudioTrack", "55", "53", "Pad", {"pad"}));
    const ALSMerger::TemplateMap shared = {
        {key("Band", "Piano", "AudioTrack"), ALSMerger::TemplateTarget::track(key("Band", "Keys", "AudioTrack"))},  // Keys is wanted: refused
        {key("", "Extras", "GroupTrack"), ALSMerger::TemplateTarget::leaveOut()},
        {key("Band", "Keys", "AudioTrack"), ALSMerger::TemplateTarget::leaveOut()},
    };
    const ALSMerger::TemplateMap own = {
        {key("Band", "Keys", "AudioTrack"), ALSMerger::TemplateTarget::stay()},  // hides the shared entry
        {key("Extras", "Pad", "AudioTrack"), ALSMerger::TemplateTarget::group(key("", "Band", "GroupTrack"))},
    };
    // With copy false, Keys does not get the clip "k", while Piano and Pad are new tracks and
    // still bring theirs. Piano is refused its target because the song has a Keys of its own, so
    // it is added under its own name. Pad goes to Band by its own entry although its group Extras
    // is left out.
    const auto placements = place(target, song, shared, own, nullptr, false);
    EXPECT_EQ(target.layout(), (std::vector<std::string>{"Band@-1", "Keys@10[t]", "Piano@10[p]", "Pad@10[pad]", "Click@-1", "Bus@-1"}));
    ASSERT_EQ(placements.size(), 6u);
    EXPECT_FALSE(placements[1].mapped);
    // Set because the entry came from the song's own map; stay() itself does not count as mapped.
    EXPECT_TRUE(placements[1].perSong);
    EXPECT_EQ(placements[1].target, key("Band", "Keys", "AudioTrack"));  // taken over, nothing copied
    EXPECT_TRUE(placements[2].refused);
    EXPECT_EQ(placements[2].wanted, key("Band", "Keys", "AudioTrack"));
    EXPECT_FALSE(placements[3].target);  // the left-out group
    EXPECT_FALSE(placements[4].target);  // and its member without a target of its own
    EXPECT_TRUE(placements[5].added);
}

}  // namespace selvy
