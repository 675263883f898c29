// The stem tracks a place's routing is put on: a built song's group members, click and guide
// and control lanes left out.
#include "cards/ReturnRouting.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace selvy {

namespace {

// Builds one track with its name in EffectiveName and an empty UserName. Group "-1" means the
// track is in no group.
std::string track(const char* element, const char* name, const char* group)
{
    return std::string("<") + element + R"( Id="1"><TrackGroupId Value=")" + group + R"("/><Name><EffectiveName Value=")" + name +
           R"("/><UserName Value=""/></Name></)" + element + ">";
}

}  // namespace

TEST(StemTrackNames, AreTheGroupsAudioTracksButClickAndGuideByBaseNameOnce)
{
    const std::string set = "<Ableton><LiveSet><Tracks>" + track("AudioTrack", "TEMPO", "-1") + track("MidiTrack", "CLICK", "-1") +
                            track("GroupTrack", "Evening", "-1") + track("AudioTrack", "Drums [noshift]", "7") +
                            track("AudioTrack", "Click Track", "7") + track("AudioTrack", "Keys 1", "7") +
                            track("AudioTrack", "Guide", "7") + track("AudioTrack", "Keys 1", "7") +
                            track("MidiTrack", "Synth", "7") + track("ReturnTrack", "TRACKS +G:TRACKS", "-1") +
                            "</Tracks></LiveSet></Ableton>";
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(set.c_str()));
    // Two of the ten tracks give a name. TEMPO is an audio track but outside the group, and Synth
    // is inside it but MIDI. "Click Track" and "Guide" are left out by name, "Drums [noshift]"
    // loses its tag, and the second "Keys 1" adds nothing.
    EXPECT_EQ(cards::stemTrackNames(document.document_element()), (std::vector<std::string>{"Drums", "Keys 1"}));

    // A document without any element must give an empty list.
    pugi::xml_document empty;
    EXPECT_TRUE(cards::stemTrackNames(empty).empty());
}

}  // namespace selvy
