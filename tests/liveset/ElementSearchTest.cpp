#include "importer/MultiTracksImporter.h"
#include "liveset/ALSDocument.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/XMLElement.h"
#include "support/CorpusChecks.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace selvy {

namespace {

// References that walk the tree one node at a time, as plainly as the library allows.
std::vector<pugi::xml_node> namedByLibrary(pugi::xml_node element, const char* name)
{
    std::vector<pugi::xml_node> found;
    XMLElement::forEachElement(element, [&](pugi::xml_node node) {
        if (node != element && std::strcmp(node.name(), name) == 0) found.push_back(node);
    });
    return found;
}

int64_t largestIdByLibrary(pugi::xml_node element)
{
    int64_t best = 0;
    const auto visit = [&](pugi::xml_node node) {
        const char* text = node.attribute("Id").value();
        int64_t value = 0;
        const auto result = std::from_chars(text, text + std::strlen(text), value);
        if (*text && result.ec == std::errc() && *result.ptr == '\0' && value > best) best = value;
    };
    visit(element);
    XMLElement::forEachElement(element, visit);
    return best;
}

/// A spread of the set's element names: the first ten and every fortieth after them, with
/// names of Live's and one no set has.
std::vector<std::string> namesToAsk(pugi::xml_node root)
{
    std::set<std::string> seen;
    std::vector<std::string> names;
    XMLElement::forEachElement(root, [&](pugi::xml_node node) {
        if (seen.insert(node.name()).second && (seen.size() <= 10 || seen.size() % 40 == 0)) names.push_back(node.name());
    });
    for (const char* name : {"FileRef", "DrumBranch", "AudioClip", "Name", "Missing"}) names.push_back(name);
    return names;
}

void expectSameAsTheLibrary(pugi::xml_node root, const std::string& what)
{
    for (const std::string& name : namesToAsk(root)) {
        EXPECT_EQ(XMLElement::descendantsNamed(root, name), namedByLibrary(root, name.c_str())) << what << ": " << name;
    }
    EXPECT_EQ(ALSMerger::maxId(root), largestIdByLibrary(root)) << what;
}

}  // namespace

TEST(ElementSearch, SearchesOfTheTrackTemplateFindWhatTheLibraryFinds)
{
    ALSDocument document = ALSDocument::load(MultiTracksImporter::tracksTemplateURL());
    expectSameAsTheLibrary(document.root(), "template");

    // Nodes a build adds and removes after the parse are found the same way.
    pugi::xml_node liveSet = XMLElement::firstChildNamed(document.root(), "LiveSet");
    pugi::xml_node added = XMLElement::addChildNamed(liveSet, "FileRef");
    XMLElement::setAttributeValue(added, "Id", "99999999");
    XMLElement::addChildNamed(added, "FileRef");
    added.append_child(pugi::node_pcdata).set_value("\n");
    added.append_child(pugi::node_pi).set_name("FileRef");  // not an element: never found
    liveSet.remove_child(XMLElement::firstChildNamed(liveSet, "Tracks"));
    expectSameAsTheLibrary(document.root(), "template after edits");
    EXPECT_EQ(ALSMerger::maxId(document.root()), 99999999);
    for (pugi::xml_node track : XMLElement::childElements(XMLElement::firstChildNamed(liveSet, "MasterTrack")))
        EXPECT_EQ(XMLElement::descendantsNamed(track, "Manual"), namedByLibrary(track, "Manual"));
}

TEST(ElementSearch, SearchesOfRealSetsFindWhatTheLibraryFinds)
{
    SKIP_WITHOUT_CORPUS();
    for (const std::filesystem::path& set : test::corpusSets()) {
        try {
            const ALSDocument document = ALSDocument::load(set);
            expectSameAsTheLibrary(document.root(), set.filename().string());
        } catch (const std::exception&) {
            // The corpus holds damaged files on purpose; other tests read those.
        }
    }
}

}  // namespace selvy
