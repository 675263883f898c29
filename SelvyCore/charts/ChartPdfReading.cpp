// Reading a chart from a chart PDF's two views, and the diagnostics over them. Only the public
// face of `ChartPdf` is used here: the PDF libraries' headers stay in ChartPdf.cpp.
#include "charts/ChartPdf.h"

#include "charts/ChartProPages.h"
#include "charts/ChartText.h"
#include "charts/ChordTokens.h"
#include "charts/PageFragments.h"
#include "charts/SectionNames.h"
#include "foundation/Limits.h"
#include "foundation/Regex.h"
#include "foundation/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <stdexcept>

namespace selvy::charts {

// ---------------------------------------------------------------------------------------
// Reading a chart
// ---------------------------------------------------------------------------------------

namespace {

bool showsText(const PageScan& scan)
{
    return std::any_of(scan.runs.begin(), scan.runs.end(), [](const TextRun& run) { return !Text::trimWhitespace(run.text).empty(); });
}

std::string withoutBlanks(std::string_view text)
{
    std::string kept;
    for (char c : text)
        if (c != ' ' && c != '\t') kept += c;
    return kept;
}

/// The field as a line of the first page draws it, when the two hold the same characters but
/// for their blanks: the document text keeps every blank the page shows, also one its spacing
/// draws away (a typesetter joining the pieces of "North" as "Nor th" drawn close together).
void respaceAsDrawn(std::optional<std::string>& field, const std::vector<Frag>& firstPage)
{
    if (!field || field->empty()) return;
    const std::string letters = withoutBlanks(*field);
    for (const FragRow& row : groupRows(firstPage, 6)) {
        std::string drawn = Text::trimWhitespace(rowText(row));
        if (drawn != *field && withoutBlanks(drawn) == letters) {
            field = std::move(drawn);
            return;
        }
    }
}

}  // namespace

std::optional<PageScan> readPageText(const ChartPdf& pdf, size_t number, bool recordUnmapped, PageTextSource* source)
{
    if (source) *source = PageTextSource::characterMaps;
    std::optional<PageScan> scan = pdf.scanPage(number, recordUnmapped);
    if (!scan || showsText(*scan)) return scan;
    // A page whose fonts carry no character maps (as typesetters that print through PostScript
    // leave them) still names its characters by its fonts' encodings, and places them by its
    // fonts' widths; a page with maps is read through them alone, as it always was.
    std::optional<PageScan> encoded = pdf.scanPage(number, recordUnmapped, PageTextSource::encodings);
    if (!encoded || !showsText(*encoded)) return scan;
    if (source) *source = PageTextSource::encodings;
    return encoded;
}

std::vector<Frag> readPageFragments(const ChartPdf& pdf, size_t number)
{
    const auto scan = readPageText(pdf, number, false);
    std::vector<Frag> fragments = scan ? buildFragments(mergeAccidentals(scan->runs, scan->marks)) : std::vector<Frag>{};
    // A page whose fonts name no characters at all shows no runs; its text comes from the
    // extractor's lines instead, so that a document mixing such pages loses none of them.
    if (fragments.empty()) fragments = pdf.fallbackFragments(number);
    return fragments;
}

std::vector<std::vector<Frag>> readPages(const ChartPdf& pdf)
{
    std::vector<std::vector<Frag>> pages;
    for (size_t number = 1; number <= pdf.pageCount(); ++number) pages.push_back(readPageFragments(pdf, number));
    return pages;
}

bool holdsText(const ChartPdf& pdf)
{
    if (!Text::trimWhitespace(pdf.documentText()).empty()) return true;
    for (size_t number = 1; number <= pdf.pageCount(); ++number)
        if (const auto scan = readPageText(pdf, number, false); scan && showsText(*scan)) return true;
    return false;
}

std::optional<std::string> noTextToRead(const ChartPdf& pdf, const ParsedChart& chart)
{
    // Only a chart that reads as nothing is looked at again: most PDFs never pay for it.
    if (chart.title || !Text::trimWhitespace(chart.body).empty() || holdsText(pdf)) return std::nullopt;
    return std::string("has no text to read: its pages hold drawn shapes or pictures only; export the chart with its text "
                       "(not as outlines or an image) and choose that PDF.");
}

ParsedChart parsePDFDocument(const ChartPdf& pdf)
{
    const std::vector<std::string> lines = chartLines(pdf.documentText());
    // A PDF of no known layout is read from its pages as Chart Pro's are: its words are placed
    // by their positions on the page, which its extracted text keeps only roughly.
    ParsedChart chart = detectFormat(lines) == ChartFormat::unknown ? parseChartPro(lines) : parseLines(lines);
    if (chart.format != ChartFormat::chartPro) return chart;
    const std::vector<std::vector<Frag>> pages = readPages(pdf);
    if (!pages.empty()) {
        respaceAsDrawn(chart.title, pages.front());
        respaceAsDrawn(chart.artist, pages.front());
    }
    // The notes the text reader left out are now kept as the sections' cues.
    std::erase_if(chart.warnings, [](const std::string& warning) { return warning.starts_with("Skipped"); });
    if (auto map = readSongMap(pages)) {
        chart.format = ChartFormat::songMap;
        chart.sectionCues = std::move(*map);
        chart.body.clear();
        return chart;
    }
    AssembledChart assembled = assembleLines(pages);
    if (!assembled.body.empty()) chart.body = cleanChordTokens(assembled.body);
    chart.sectionCues = std::move(assembled.cues);
    for (std::string& warning : chordWarnings(chart.body)) chart.warnings.push_back(std::move(warning));
    return chart;
}

std::optional<ParsedChart> parsePDF(const std::filesystem::path& file)
{
    const OpenedPdf opened = ChartPdf::open(file);
    if (!opened.pdf) return std::nullopt;
    return parsePDFDocument(*opened.pdf);
}

// ---------------------------------------------------------------------------------------
// Diagnostics
// ---------------------------------------------------------------------------------------

ChartNotation chordNotation(std::string_view token)
{
    static const Regex roman("^(VII|VI|IV|III|II|I|V)");
    const std::string trimmed = Text::trimHorizontal(token);
    if (trimmed.empty()) return ChartNotation::other;
    // Solfège syllables are matched as written ("Fa", "FA", "Sol"): an upper-cased prefix
    // test would take the letter chords "Fadd9" and "Faug" for solfège.
    for (std::string_view syllable : {"DO", "RE", "MI", "FA", "SOL", "SO", "LA", "TI", "SI"}) {
        const std::string titled = std::string(1, syllable[0]) + Text::lower(syllable.substr(1));
        if (trimmed.starts_with(syllable) || trimmed.starts_with(titled)) {
            const std::string_view rest = std::string_view(trimmed).substr(syllable.size());
            if (rest.empty() || !(rest.front() >= 'a' && rest.front() <= 'z') || rest.starts_with("m") ||
                rest.starts_with("maj") || rest.starts_with("min"))
                return ChartNotation::solfege;
        }
    }
    if (roman.matches(Text::upper(trimmed))) return ChartNotation::roman;
    const char first = trimmed.front();
    if (first >= 'A' && first <= 'G') return ChartNotation::letter;
    if (first >= '1' && first <= '7') return ChartNotation::number;
    return ChartNotation::other;
}

std::string defectReport(std::string_view fileName, const ParsedChart& chart)
{
    const Regex header("\\b" + sectionWordPattern() + "\\b", Regex::Options{true});
    static const Regex bracket("\\[([^\\]]*)\\]");
    const std::string lowerName = Text::lower(fileName);
    const bool numberChart = lowerName.find("number") != std::string::npos && lowerName.find("numeral") == std::string::npos &&
                             lowerName.find("doremi") == std::string::npos;
    std::vector<std::string> defects;
    for (std::string_view raw : splitAtLineFeeds(chart.body)) {
        const std::string line = Text::trimHorizontal(raw);
        if (line.starts_with('{')) continue;
        if (header.matches(line)) defects.push_back("HEADER-LEAK: " + line);
        for (const Regex::Match& match : bracket.searchAll(line)) {
            const std::string token = Text::trimHorizontal(match.group(1));
            if (token.empty()) continue;
            if (!isWholeChord(token)) {
                defects.push_back("NOT-CHORD: [" + token + "]  in: " + line);
                continue;
            }
            const ChartNotation notation = chordNotation(token);
            if (numberChart && notation == ChartNotation::letter)
                defects.push_back("LETTER-IN-NUMBERS: [" + token + "]  in: " + line);
            else if (!numberChart && notation == ChartNotation::number)
                defects.push_back("BARE-NUMBER: [" + token + "]  in: " + line);
        }
    }
    if (defects.empty()) return "OK  " + std::string(fileName);
    return "DEFECTS(" + std::to_string(defects.size()) + ")  " + std::string(fileName) + "\n    " + Text::join(defects, "\n    ");
}

namespace {

std::string listNotation(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) out += (i ? ", \"" : "\"") + items[i] + "\"";
    return out + "]";
}

}  // namespace

std::string defectReportOfFile(const std::filesystem::path& file)
{
    const OpenedPdf opened = ChartPdf::open(file);
    if (!opened.pdf) return "OPEN-FAIL " + file.filename().string();
    return defectReport(file.filename().string(), parsePDFDocument(*opened.pdf));
}

namespace {

/// Top of the page first; along a line, left first.
template <class Item>
void sortReadingOrder(std::vector<Item>& items)
{
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.y > b.y || (a.y == b.y && a.x < b.x); });
}

}  // namespace

std::string marksReport(const ChartPdf& pdf)
{
    std::string report;
    for (size_t page = 1; page <= pdf.pageCount(); ++page) {
        const auto scan = pdf.scanPage(page, false);
        if (!scan) continue;
        std::vector<AccidentalMark> marks = scan->marks;
        const auto sharps = std::count_if(marks.begin(), marks.end(), [](const AccidentalMark& m) { return m.kind == AccidentalKind::sharp; });
        report += "PAGE " + std::to_string(page) + ": " + std::to_string(marks.size()) + " marks  (♯ " + std::to_string(sharps) +
                  ", ♭ " + std::to_string(static_cast<long>(marks.size()) - sharps) + ")\n";
        sortReadingOrder(marks);
        for (const AccidentalMark& mark : marks) {
            char buffer[128];
            std::snprintf(buffer, sizeof buffer, "   %s  x=%.1f y=%.1f h=%.1f\n", mark.kind == AccidentalKind::sharp ? "#" : "b",
                          mark.x, mark.y, mark.size);
            report += buffer;
        }
    }
    return report;
}

std::string pageLinesReport(const ChartPdf& pdf, size_t page)
{
    if (!pdf.scanPage(page, false)) return "cannot open";
    // The lines the reader reads: the page's runs glued, or the extractor's lines.
    std::vector<Frag> fragments = readPageFragments(pdf, page);
    sortReadingOrder(fragments);
    std::string report;
    for (const Frag& fragment : fragments) {
        char buffer[128];
        std::snprintf(buffer, sizeof buffer, "  y=%.1f x=%.1f w=%.1f  '", fragment.y, fragment.x, fragment.w);
        report += buffer + fragment.text + "'\n";
    }
    return report;
}

std::string pageRunsReport(const ChartPdf& pdf, size_t page)
{
    const auto scan = readPageText(pdf, page, false);
    if (!scan) return "cannot open";
    std::string report;
    for (const TextRun& run : scan->runs) {
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, "  y=%.1f x=%.1f w=%.1f sz=%.1f  '", run.y, run.x, run.w, run.size);
        report += buffer + run.text + "'\n";
    }
    return report;
}

std::vector<std::string> scalarCodes(std::string_view text)
{
    std::vector<std::string> codes;
    for (char32_t c : Text::codePoints(text)) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
        codes.emplace_back(buffer);
    }
    return codes;
}

std::string fontMapReport(const ChartPdf& pdf)
{
    std::string report;
    for (size_t page = 1; page <= pdf.pageCount(); ++page) {
        report += "==== PAGE " + std::to_string(page) + " ====\n";
        // The maps the reader reads the page with, and the codes they leave without text.
        PageTextSource source = PageTextSource::characterMaps;
        const auto scan = readPageText(pdf, page, true, &source);
        for (const auto& [name, map] : pdf.fontMaps(page, source)) {
            std::vector<std::string> accidentals;
            std::set<std::string> symbols;
            std::set<std::string> texts;
            for (const auto& [code, text] : map) {
                texts.insert(text);
                const std::u32string points = Text::codePoints(text);
                if (points.size() == 1 && !Text::isLetter(points[0]) && !Text::isDigit(points[0])) symbols.insert(text);
            }
            for (const char* sign : {"#", "♯", "b", "♭"})
                if (texts.count(sign)) accidentals.emplace_back(sign);
            report += "  font " + name + ": " + std::to_string(map.size()) + " entries; accidental-targets=" +
                      listNotation(accidentals) + "; symbol-targets=" +
                      listNotation(std::vector<std::string>(symbols.begin(), symbols.end())) + "\n";
            for (const auto& [code, text] : map) {
                const std::u32string points = Text::codePoints(text);
                if (!std::all_of(points.begin(), points.end(), [](char32_t c) { return c < 32 || c == 0xFFFD; })) continue;
                char buffer[32];
                std::snprintf(buffer, sizeof buffer, "      CID 0x%04X -> [", static_cast<unsigned>(code));
                report += buffer + (text.empty() ? std::string("empty") : Text::join(scalarCodes(text), ",")) + "]\n";
            }
        }
        const std::vector<UnmappedCode> unmapped = scan ? scan->unmapped : std::vector<UnmappedCode>{};
        report += "  UNMAPPED CIDs: " + std::to_string(unmapped.size()) + "\n";
        std::map<uint32_t, std::vector<const UnmappedCode*>> groups;
        for (const UnmappedCode& code : unmapped) groups[code.code].push_back(&code);
        std::vector<std::pair<uint32_t, std::vector<const UnmappedCode*>>> ordered(groups.begin(), groups.end());
        std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
        for (size_t i = 0; i < ordered.size() && i < 20; ++i) {
            const auto& [code, occurrences] = ordered[i];
            std::set<long long> sizes;
            for (const UnmappedCode* occurrence : occurrences) sizes.insert(std::llround(occurrence->size));
            std::vector<std::string> sizeTexts;
            for (long long size : sizes) sizeTexts.push_back(std::to_string(size));
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "    CID 0x%04X ×%d  sizes=", static_cast<unsigned>(code), static_cast<int>(occurrences.size()));
            std::string sizesList = "[" + Text::join(sizeTexts, ", ") + "]";
            char example[64];
            std::snprintf(example, sizeof example, "  e.g. (x=%.0f y=%.0f)\n", occurrences.front()->x, occurrences.front()->y);
            report += buffer + sizesList + example;
        }
    }
    return report;
}

}  // namespace selvy::charts
