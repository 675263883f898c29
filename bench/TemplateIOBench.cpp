// The fixed part of every song build: the built-in track template (about 12 MB of XML, one
// Drum Rack branch per spoken cue on each guide lane) read, copied and written. Shows where
// the time goes: inflating, parsing, copying a parsed tree, serialising and compressing.
#include "foundation/FileError.h"
#include "importer/MultiTracksImporter.h"
#include "liveset/ALSDocument.h"
#include "liveset/detail/Gzip.h"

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
    for (auto _ : state) benchmark::DoNotOptimize(selvy::detail::deflateGzip(templateXML(), "template"));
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
