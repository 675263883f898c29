// The fixed part of every song build: the built-in track template (about 12 MB of XML, one
// Drum Rack branch per spoken cue on each guide lane) read, copied and written. Shows where
// the time goes: inflating, parsing, copying a parsed tree, serialising and compressing.
#include "foundation/FileError.h"
#include "importer/MultiTracksImporter.h"
#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/detail/Gzip.h"
#include "support/Zlib.h"

#include <benchmark/benchmark.h>
#include <filesystem>

namespace {

const std::string& templateBytes()
{
    static const std::string bytes = selvy::readFile(selvy::MultiTracksImporter::tracksTemplateURL());
    return bytes;
}

const std::string& templateXML()
{
    static const std::string xml = selvy::detail::inflate(templateBytes(), "template");
    return xml;
}

void TemplateInflate(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(selvy::detail::inflate(templateBytes(), "template"));
}

void TemplateParse(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(selvy::ALSDocument::parse(templateXML(), "template"));
}

void TemplateLoad(benchmark::State& state)
{
    const std::filesystem::path file = selvy::MultiTracksImporter::tracksTemplateURL();
    for (auto _ : state) benchmark::DoNotOptimize(selvy::ALSDocument::load(file));
}

void TemplateTreeCopy(benchmark::State& state)
{
    const selvy::ALSDocument document = selvy::ALSDocument::parse(templateXML(), "template");
    for (auto _ : state) {
        pugi::xml_document copy;
        copy.reset(document.xml());
        benchmark::DoNotOptimize(copy.first_child());
    }
}

void TemplateSerialize(benchmark::State& state)
{
    const selvy::ALSDocument document = selvy::ALSDocument::parse(templateXML(), "template");
    for (auto _ : state) benchmark::DoNotOptimize(document.xmlText());
}

void TemplateDeflate(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(selvy::test::gzipCompress(templateXML()));
}

void TemplateWrite(benchmark::State& state)
{
    const selvy::ALSDocument document = selvy::ALSDocument::parse(templateXML(), "template");
    const std::filesystem::path out = std::filesystem::temp_directory_path() / "kestrova-templatebench.als";
    for (auto _ : state) document.write(out);
    std::filesystem::remove(out);
}

BENCHMARK(TemplateInflate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TemplateParse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TemplateLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TemplateTreeCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TemplateSerialize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TemplateDeflate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TemplateWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// One walk over every element of the template, the unit of cost of a whole-set writer step.
void TemplateWalk(benchmark::State& state)
{
    const selvy::ALSDocument document = selvy::ALSDocument::parse(templateXML(), "template");
    for (auto _ : state) {
        int count = 0;
        selvy::XMLElement::forEachElement(document.root(), [&](pugi::xml_node node) { count += selvy::XMLElement::isNamed(node, "FileRef"); });
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(TemplateWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

void TemplateXPathWalk(benchmark::State& state)
{
    const selvy::ALSDocument document = selvy::ALSDocument::parse(templateXML(), "template");
    const pugi::xpath_query query(".//FileRef");
    for (auto _ : state) benchmark::DoNotOptimize(query.evaluate_node_set(document.root()).size());
}
BENCHMARK(TemplateXPathWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

struct CountingWalker : pugi::xml_tree_walker {
    int count = 0;
    bool for_each(pugi::xml_node& node) override
    {
        count += selvy::XMLElement::isNamed(node, "FileRef");
        return true;
    }
};

void TemplateTraverse(benchmark::State& state)
{
    const selvy::ALSDocument document = selvy::ALSDocument::parse(templateXML(), "template");
    for (auto _ : state) {
        CountingWalker walker;
        document.root().traverse(walker);
        benchmark::DoNotOptimize(walker.count);
    }
}
BENCHMARK(TemplateTraverse)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// The same parse without the whitespace text between elements: what keeping the file's
// layout costs.
void TemplateParseWithoutWhitespace(benchmark::State& state)
{
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_buffer(templateXML().data(), templateXML().size(),
                                                 pugi::parse_default | pugi::parse_cdata | pugi::parse_declaration));
    }
}
BENCHMARK(TemplateParseWithoutWhitespace)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// The largest element Id of the whole template: asked before every insertion of new Ids.
void TemplateMaxId(benchmark::State& state)
{
    const selvy::ALSDocument document = selvy::ALSDocument::parse(templateXML(), "template");
    for (auto _ : state) benchmark::DoNotOptimize(selvy::ALSMerger::maxId(document.root()));
}
BENCHMARK(TemplateMaxId)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// Every "FileRef" of the whole template, as the build's searches by name ask: the direct walk
// against the library's own XPath search (TemplateXPathWalk).
void TemplateDescendantsNamed(benchmark::State& state)
{
    const selvy::ALSDocument document = selvy::ALSDocument::parse(templateXML(), "template");
    for (auto _ : state) benchmark::DoNotOptimize(selvy::XMLElement::descendantsNamed(document.root(), "FileRef").size());
}
BENCHMARK(TemplateDescendantsNamed)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
