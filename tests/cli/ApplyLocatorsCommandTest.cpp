// `kestrova apply` and the locators a musician placed in Live: an apply moves only the locators
// of the sections it changes, and the song still ends after its last section.
#include "library/SetTitles.h"
#include "liveset/ALSDocument.h"
#include "liveset/SetLocators.h"
#include "liveset/XMLElement.h"
#include "racks/ReadSet.h"
#include "racks/SongEnd.h"
#include "support/BeatLiterals.h"
#include "support/CliRun.h"
#include "support/ApplyDrafts.h"
#include "support/LiveAccepts.h"
#include "support/PackTestFiles.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"
#include "support/TimingPrinters.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <ostream>
#include <string>
#include <vector>

namespace selvy {

namespace fs = std::filesystem;

using liveset::TimedName;
using music::operator""_beat;

namespace {

using test::DraftSection;
using Sections = std::vector<DraftSection>;

const Sections kBuilt = {{0, "Intro", "", ""}, {8, "Verse", "", ""}, {16, "Chorus", "", ""}};

Sections plus(Sections sections, const Sections& more)
{
    sections.insert(sections.end(), more.begin(), more.end());
    return sections;
}

/// The song built from a folder of stems, given three sections by a first apply; the set then
/// holds its title, "> VERSE" at 8, "> CHORUS" at 16 and "SONG END" at 32, and its audio ends
/// long before any section.
class ApplyLocators : public test::BuiltEveningSong {
protected:
    void SetUp() override
    {
        test::BuiltEveningSong::SetUp();
        if (HasFatalFailure()) return;
        apply(kBuilt);
        ASSERT_EQ(locators(), (std::vector<TimedName>{{8_beat, "> VERSE"}, {16_beat, "> CHORUS"}, {32_beat, "SONG END"}}));
    }

    /// Writes the job's draft with these sections and applies it.
    void apply(const Sections& sections)
    {
        const nlohmann::json draft = test::editDraft(set, sections);
        const fs::path file = dir / "job.json";
        test::writeBytes(file, draft.dump());
        const auto applied = cli("apply " + test::q(file));
        ASSERT_EQ(applied.exitCode, 0) << applied.err;
    }

    /// What a musician does in Live: places locators, and may delete the song's end.
    void editInLive(const std::vector<TimedName>& placed, bool deleteSongEnd)
    {
        ALSDocument document = ALSDocument::load(set);
        pugi::xml_node list = XMLElement::elementAtPath(document.liveSet(), "Locators/Locators");
        if (deleteSongEnd)
            for (const pugi::xml_node locator : XMLElement::childrenNamed(list, "Locator"))
                if (XMLElement::valueAtPath(locator, "Name") == "SONG END") list.remove_child(locator);
        int64_t id = 50;  // Live gives a new locator the next Id it has
        for (const TimedName& locator : placed) racks::appendLocator(locator.name, id, list, locator.beat.beats());
        document.write(set);
    }

    /// The set's locators in time order, its title locator left out.
    std::vector<TimedName> locators() const
    {
        std::vector<TimedName> listed;
        for (const TimedName& locator : racks::readSet(set, liveset::locatorList))
            if (!SetTitles::isTitleLocatorName(locator.name)) listed.push_back(locator);
        return listed;
    }
};

/// Locators placed in Live, the applies that follow, and the locators the set ends with.
struct PlacedLocatorCase {
    const char* label;
    std::vector<TimedName> placed;
    bool songEndDeleted = false;
    std::vector<Sections> applies;
    std::vector<TimedName> expected;
};

void PrintTo(const PlacedLocatorCase& c, std::ostream* os) { *os << c.label; }

const Sections kIntroRecoloured = {{0, "Intro", "", "FC393D"}, {8, "Verse", "", ""}, {16, "Chorus", "", ""}};

const PlacedLocatorCase kPlacedLocatorCases[] = {
    {"a locator beside a section's keeps its name through a recolour of another section",
     {{16_beat, "KEY CHANGE"}},
     false,
     {kIntroRecoloured},
     {{8_beat, "> VERSE"}, {16_beat, "> CHORUS"}, {16_beat, "KEY CHANGE"}, {32_beat, "SONG END"}}},
    {"a locator beside a renamed section keeps its name", {{16_beat, "KEY CHANGE"}}, false,
     {{{0, "Intro", "", ""}, {8, "Verse", "", ""}, {16, "Bridge", "", ""}}},
     {{8_beat, "> VERSE"}, {16_beat, "> BRIDGE"}, {16_beat, "KEY CHANGE"}, {32_beat, "SONG END"}}},
    {"a section added where a locator stands gets a locator of its own",
     {{24_beat, "SOLO"}},
     false,
     {plus(kBuilt, {{24, "Tag", "", ""}})},
     {{8_beat, "> VERSE"}, {16_beat, "> CHORUS"}, {24_beat, "SOLO"}, {24_beat, "> TAG"}, {32_beat, "SONG END"}}},
    {"a section removed again takes only its own locator",
     {{24_beat, "SOLO"}},
     false,
     {plus(kBuilt, {{24, "Tag", "", ""}}), kBuilt},
     {{8_beat, "> VERSE"}, {16_beat, "> CHORUS"}, {24_beat, "SOLO"}, {32_beat, "SONG END"}}},
    {"a song whose end was deleted ends after a section added past its audio",
     {},
     true,
     {plus(kBuilt, {{40, "Outro", "", ""}})},
     {{8_beat, "> VERSE"}, {16_beat, "> CHORUS"}, {40_beat, "> OUTRO"}, {56_beat, "SONG END"}}},
    {"a song whose end was deleted ends after its last section",
     {},
     true,
     {kIntroRecoloured},
     {{8_beat, "> VERSE"}, {16_beat, "> CHORUS"}, {32_beat, "SONG END"}}},
};

}  // namespace

class ApplyWithPlacedLocators : public ApplyLocators, public ::testing::WithParamInterface<PlacedLocatorCase> {};

TEST_P(ApplyWithPlacedLocators, MovesOnlyTheSectionsOwnLocatorsAndEndsAfterTheLastSection)
{
    const PlacedLocatorCase& c = GetParam();
    editInLive(c.placed, c.songEndDeleted);
    for (const Sections& sections : c.applies) apply(sections);
    EXPECT_EQ(locators(), c.expected);
    test::expectLive12Opens(set);
}

INSTANTIATE_TEST_SUITE_P(Edits, ApplyWithPlacedLocators, ::testing::ValuesIn(kPlacedLocatorCases), test::LabelName{});

namespace {

/// The song's end retyped in Live with other blanks between its words: a near miss of the one
/// name AbleSet and the set's readers take as the song's end.
struct SongEndSpelling {
    const char* label;
    const char* name;
};

void PrintTo(const SongEndSpelling& c, std::ostream* os) { *os << c.label; }

}  // namespace

class ApplyWithSongEndSpelledOtherwise : public ApplyLocators, public ::testing::WithParamInterface<SongEndSpelling> {
protected:
    /// The song's end renamed and moved in Live (to let the last chord ring).
    void respellSongEnd(const std::string& name, double beat)
    {
        ALSDocument document = ALSDocument::load(set);
        for (const pugi::xml_node locator : XMLElement::childrenNamed(XMLElement::elementAtPath(document.liveSet(), "Locators/Locators"), "Locator")) {
            if (XMLElement::valueAtPath(locator, "Name") != "SONG END") continue;
            XMLElement::setAttributeValue(XMLElement::firstChildNamed(locator, "Name"), "Value", name);
            XMLElement::setAttributeValue(XMLElement::firstChildNamed(locator, "Time"), "Value", std::to_string(static_cast<int>(beat)));
        }
        document.write(set);
    }
};

TEST_P(ApplyWithSongEndSpelledOtherwise, IsNoSongEndSoTheSetGetsTheRealOneAndTheArrangementEndsThere)
{
    const std::string name = GetParam().name;
    respellSongEnd(name, 40);
    apply(kIntroRecoloured);
    EXPECT_EQ(locators(), (std::vector<TimedName>{{8_beat, "> VERSE"}, {16_beat, "> CHORUS"}, {32_beat, "SONG END"}, {40_beat, name}}))
        << "the song ends after its last section, and the musician's locator stays";

    const auto card = cli("card " + test::q(set) + " --write");
    ASSERT_EQ(card.exitCode, 0) << card.err;
    const auto planned = cli("arrange plan " + test::q(set) + " --sections INTRO,VERSE,CHORUS");
    ASSERT_EQ(planned.exitCode, 0) << planned.err;
    const nlohmann::json plan = nlohmann::json::parse(planned.out);
    EXPECT_EQ(plan["sourceEnd"], 32.0) << plan;
    EXPECT_EQ(plan["outputEnd"], 32.0) << "the chorus plays on to the song's end: " << plan;
}

INSTANTIATE_TEST_SUITE_P(Spellings, ApplyWithSongEndSpelledOtherwise,
                         ::testing::Values(SongEndSpelling{"two spaces", "SONG  END"}, SongEndSpelling{"a no break space", "SONG\xC2\xA0" "END"},
                                           SongEndSpelling{"a tab", "SONG\tEND"}, SongEndSpelling{"a space and a tab in lower case", "song \t end"}),
                         test::LabelName{});

}  // namespace selvy
