// A song's colour written into its title locator and the title-lane clips that name one.
#include "library/SetTitles.h"

#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"
#include "merger/MergeError.h"

#include <gtest/gtest.h>

namespace selvy {

namespace {

using Named = std::vector<std::pair<std::string, std::string>>;  // (time, name)

// Times and names are copied into the XML as they are, so names here must hold no quotes,
// ampersands or angle brackets. The clips go on a track called "SONG TITLE", whose name makes it
// the title lane.
ALSDocument titledSet(const Named& locators, const Named& laneClips)
{
    std::string xml = "<Ableton><LiveSet><Tracks><MidiTrack Id=\"1\"><Name><EffectiveName Value=\"SONG TITLE\"/></Name>"
                      "<DeviceChain><MainSequencer><ClipTimeable><ArrangerAutomation><Events>";
    for (const auto& [time, name] : laneClips)
        xml += "<MidiClip Id=\"0\"><CurrentStart Value=\"" + time + "\"/><Name Value=\"" + name + "\"/></MidiClip>";
    xml += "</Events></ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain></MidiTrack></Tracks><Locators><Locators>";
    for (const auto& [time, name] : locators) xml += "<Locator Id=\"0\"><Time Value=\"" + time + "\"/><Name Value=\"" + name + "\"/></Locator>";
    return ALSDocument::parse(xml + "</Locators></Locators></LiveSet></Ableton>", "titled set");
}

// Returns names in document order, with "?" for an element that has none, so that the list stays
// aligned with the elements.
std::vector<std::string> namesOf(pugi::xml_node root, std::string_view element)
{
    std::vector<std::string> names;
    for (pugi::xml_node node : XMLElement::descendantsNamed(root, element))
        names.push_back(XMLElement::valueAtPath(node, "Name").value_or("?"));
    return names;
}

}  // namespace

TEST(TitleColourSync, ReplacesOrRemovesColoursOfTitlesAndTheirLaneClips)
{
    ALSDocument set = titledSet({{"0", "Grace [Blue] {Band}"}, {"32", "Loop [Blue] {Click Loop}"}, {"64", "Second {}"}},
                                {{"0", "Grace [Blue] #live"}, {"4", "Grace"}, {"32", "Loop [Blue]"}, {"64", "Second [green]"}});
    // The four changes are the titles Grace and Second and the clips at 0 and 64. Titles and clips
    // follow different rules: "Second {}" had no colour and gains one, while the plain "Grace"
    // clip at beat 4 does not. The text in braces is not composed anew, so "Click Loop" keeps its
    // capital L.
    EXPECT_EQ(SetTitles::syncTitleLanes(set.root(), "red"), 4);
    EXPECT_EQ(namesOf(set.root(), "Locator"), (std::vector<std::string>{"Grace [red] {Band}", "Loop [Blue] {Click Loop}", "Second [red] {}"}));
    EXPECT_EQ(namesOf(set.root(), "MidiClip"), (std::vector<std::string>{"Grace [red] #live", "Grace", "Loop [Blue]", "Second [red]"}))
        << "a lane clip without a colour gets none; click loops keep theirs";
    EXPECT_EQ(SetTitles::syncTitleLanes(set.root(), "red"), 0);

    // No value means remove. The same four names change again, and their tags and braces stay.
    EXPECT_EQ(SetTitles::syncTitleLanes(set.root(), std::nullopt), 4);
    EXPECT_EQ(namesOf(set.root(), "Locator"), (std::vector<std::string>{"Grace {Band}", "Loop [Blue] {Click Loop}", "Second {}"}));
    EXPECT_EQ(namesOf(set.root(), "MidiClip"), (std::vector<std::string>{"Grace #live", "Grace", "Loop [Blue]", "Second"}));

    // An empty node is an error here and not a set without titles, so it throws instead of
    // returning 0.
    EXPECT_THROW(SetTitles::syncTitleLanes(pugi::xml_node(), "red"), ALSMerger::MergeError);
}

}  // namespace selvy
