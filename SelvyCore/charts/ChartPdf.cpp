#include "charts/ChartPdf.h"

#include "charts/ChartProPages.h"
#include "charts/ChartText.h"
#include "charts/ChordTokens.h"
#include "charts/PageFragments.h"
#include "charts/PdfFontText.h"
#include "charts/SectionNames.h"
#include "foundation/Limits.h"
#include "foundation/Regex.h"
#include "foundation/Text.h"

#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <stdexcept>

namespace selvy::charts {

// ---------------------------------------------------------------------------------------
// Page space
// ---------------------------------------------------------------------------------------

Affine concat(const Affine& m, const Affine& n)
{
    return {m.a * n.a + m.b * n.c,          m.a * n.b + m.b * n.d,          m.c * n.a + m.d * n.c,
            m.c * n.b + m.d * n.d,          m.tx * n.a + m.ty * n.c + n.tx, m.tx * n.b + m.ty * n.d + n.ty};
}

Affine translate(const Affine& t, double dx, double dy) { return concat(Affine{1, 0, 0, 1, dx, dy}, t); }

namespace {

// ---------------------------------------------------------------------------------------
// Bounded stream reading: a stream that inflates past its bound is not read at all.
// ---------------------------------------------------------------------------------------

class BoundedBuffer : public Pipeline {
public:
    BoundedBuffer(std::string& out, size_t bound) : Pipeline("bounded", nullptr), m_out(out), m_bound(bound) {}
    void write(unsigned char const* data, size_t len) override
    {
        // The decoder may swallow the exception; the flag tells the caller all the same.
        if (len > m_bound - std::min(m_bound, m_out.size())) {
            m_overflowed = true;
            throw std::length_error("stream exceeds its bound");
        }
        m_out.append(reinterpret_cast<const char*>(data), len);
    }
    void finish() override {}
    bool overflowed() const { return m_overflowed; }

private:
    std::string& m_out;
    size_t m_bound;
    bool m_overflowed = false;
};

enum class StreamRead { read, undecodable, overflowed };

/// The decoded bytes of a stream appended to `out`; nothing is appended when the stream cannot
/// be decoded or `out` would pass the bound.
StreamRead readStreamData(QPDFObjectHandle stream, std::string& out, size_t bound)
{
    if (!stream.isStream()) return StreamRead::undecodable;
    const size_t before = out.size();
    BoundedBuffer buffer(out, bound);
    try {
        bool attempted = false;
        if (stream.pipeStreamData(&buffer, &attempted, 0, qpdf_dl_all, true) && !buffer.overflowed()) return StreamRead::read;
    } catch (const std::exception&) {
    }
    out.resize(before);
    return buffer.overflowed() ? StreamRead::overflowed : StreamRead::undecodable;
}

/// The decoded bytes of a stream appended to `out`; false when it cannot be decoded or `out`
/// would pass the bound.
bool appendStreamData(QPDFObjectHandle stream, std::string& out, size_t bound)
{
    return readStreamData(stream, out, bound) == StreamRead::read;
}

/// The streams a page's /Contents lists, in order; one stream may be listed many times.
std::vector<QPDFObjectHandle> contentStreams(QPDFObjectHandle page)
{
    QPDFObjectHandle contents = page.getKey("/Contents");
    if (contents.isArray()) return contents.getArrayAsVector();
    return {contents};
}

/// The page's content streams as one text, or absent when they pass the bound. A stream
/// listed more than once is decoded once.
std::optional<std::string> pageContent(QPDFObjectHandle page)
{
    std::string content;
    std::map<QPDFObjGen, std::string> decoded;
    for (QPDFObjectHandle& stream : contentStreams(page)) {
        if (!stream.isStream()) continue;
        auto [known, fresh] = decoded.try_emplace(stream.getObjGen());
        if (fresh && readStreamData(stream, known->second, Limits::maxChartPageContentBytes) == StreamRead::overflowed)
            return std::nullopt;
        if (known->second.size() + 1 > Limits::maxChartPageContentBytes - content.size()) return std::nullopt;
        content += known->second;
        content += '\n';
    }
    return content;
}

// ---------------------------------------------------------------------------------------
// The work a page asks of a reader, surveyed before any text is extracted: the text extractor
// draws every listed stream and every form object each time it is drawn, so a small file can
// ask for hours. Each stream is read once; a form's cost is counted once and multiplied by the
// times it is drawn.
// ---------------------------------------------------------------------------------------

/// What one content stream holds.
struct StreamTally {
    size_t bytes = 0;
    uint64_t operators = 0;
    std::map<std::string, uint64_t> drawn;   ///< form or image names given to "Do", with their counts
    bool overflowed = false;                 ///< inflates past the page's bound
};

/// Counts the operators of decoded content, and the names drawn with "Do". Stops counting once
/// the page could not pass anyway.
void tallyContent(const std::string& data, StreamTally& tally)
{
    auto input = std::make_shared<BufferInputSource>("content", data);
    QPDFTokenizer tokenizer;
    tokenizer.allowEOF();
    std::string lastName;
    while (tally.operators <= Limits::maxChartPageOperators) {
        const QPDFTokenizer::Token token = tokenizer.readToken(input, "content", true);
        switch (token.getType()) {
        case QPDFTokenizer::tt_eof:
            return;
        case QPDFTokenizer::tt_name:
            lastName = token.getValue();
            continue;
        case QPDFTokenizer::tt_word:
            ++tally.operators;
            if (token.getValue() == "Do" && !lastName.empty()) ++tally.drawn[lastName];
            // An inline image's data follows "ID" and is no content to tokenise.
            if (token.getValue() == "ID") {
                tokenizer.expectInlineImage(input);
                tokenizer.readToken(input, "content", true);
            }
            break;
        default:
            break;
        }
        lastName.clear();
    }
}

/// Where a page exceeds a bound of the work it may ask for.
class PageSurvey {
public:
    std::optional<PdfRefusal> survey(QPDFPageObjectHelper page)
    {
        m_forms.clear();
        QPDFObjectHandle resources = page.getAttribute("/Resources", false);
        const QPDFObjGen owner = page.getObjectHandle().getObjGen();
        const std::vector<QPDFObjectHandle> streams = contentStreams(page.getObjectHandle());
        if (streams.size() > Limits::maxChartPageStreams) return PdfRefusal::pageTooManyStreams;
        uint64_t bytes = 0;
        Cost cost;
        for (const QPDFObjectHandle& listed : streams) {
            QPDFObjectHandle stream = listed;
            if (!stream.isStream()) continue;
            const StreamTally& tally = tallyOf(stream);
            if (tally.overflowed) return PdfRefusal::pageTooLarge;
            bytes += tally.bytes + 1;
            if (bytes > Limits::maxChartPageContentBytes) return PdfRefusal::pageTooLarge;
            add(cost, costOfTally(tally, resources, owner, 0));
            if (cost.height > Limits::maxChartFormDepth) return PdfRefusal::formsTooDeep;
            if (cost.operators > Limits::maxChartPageOperators) return PdfRefusal::pageTooBusy;
        }
        return std::nullopt;
    }

private:
    /// What drawing something once asks for; `height` is how deep its forms nest.
    struct Cost {
        uint64_t operators = 0;
        size_t height = 0;
    };

    std::map<QPDFObjGen, StreamTally> m_tallies;                   // every stream of the document, read once
    std::map<std::pair<QPDFObjGen, QPDFObjGen>, Cost> m_forms;    // a form with the owner of its resources
    std::vector<std::pair<QPDFObjGen, QPDFObjGen>> m_path;        // the forms being counted, outermost first

    static uint64_t capped(uint64_t value, uint64_t cap) { return std::min(value, cap + 1); }

    static void add(Cost& total, const Cost& more, uint64_t times = 1)
    {
        total.operators = capped(total.operators + capped(more.operators * times, Limits::maxChartPageOperators),
                                 Limits::maxChartPageOperators);
        total.height = std::max(total.height, more.height);
    }

    const StreamTally& tallyOf(QPDFObjectHandle stream)
    {
        auto [known, fresh] = m_tallies.try_emplace(stream.getObjGen());
        if (!fresh) return known->second;
        std::string data;
        const StreamRead read = readStreamData(stream, data, Limits::maxChartPageContentBytes);
        known->second.overflowed = read == StreamRead::overflowed;
        known->second.bytes = data.size();
        if (read == StreamRead::read) tallyContent(data, known->second);
        return known->second;
    }

    /// A stream's own work and that of the forms it draws, `depth` forms down.
    Cost costOfTally(const StreamTally& tally, QPDFObjectHandle resources, QPDFObjGen owner, size_t depth)
    {
        Cost cost{tally.operators, 0};
        if (tally.drawn.empty()) return cost;
        QPDFObjectHandle xobjects = resources.isDictionary() ? resources.getKey("/XObject") : QPDFObjectHandle::newNull();
        if (!xobjects.isDictionary()) return cost;
        for (const auto& [name, times] : tally.drawn) {
            QPDFObjectHandle form = xobjects.getKey(name);
            if (!form.isStream() || !form.getDict().getKey("/Subtype").isNameAndEquals("/Form")) continue;
            Cost drawn = costOfForm(form, resources, owner, depth + 1);
            drawn.height += 1;
            add(cost, drawn, times);
            if (cost.height > Limits::maxChartFormDepth || cost.operators > Limits::maxChartPageOperators) break;
        }
        return cost;
    }

    Cost costOfForm(QPDFObjectHandle form, QPDFObjectHandle inherited, QPDFObjGen inheritedOwner, size_t depth)
    {
        // A form without resources of its own draws with those of whoever draws it.
        QPDFObjectHandle own = form.getDict().getKey("/Resources");
        const bool hasOwn = own.isDictionary();
        const auto key = std::pair{form.getObjGen(), hasOwn ? form.getObjGen() : inheritedOwner};
        // Past the depth bound, or a form that draws itself: nothing is counted further, and
        // the height alone refuses the page.
        const Cost endless{0, Limits::maxChartFormDepth + 1};
        if (depth > Limits::maxChartFormDepth || std::find(m_path.begin(), m_path.end(), key) != m_path.end()) return endless;
        if (const auto known = m_forms.find(key); known != m_forms.end()) return known->second;
        const StreamTally& tally = tallyOf(form);
        Cost cost = tally.overflowed ? Cost{Limits::maxChartPageOperators + 1, 0} : Cost{};
        if (!tally.overflowed) {
            m_path.push_back(key);
            cost = costOfTally(tally, hasOwn ? own : inherited, key.second, depth);
            m_path.pop_back();
        }
        m_forms.emplace(key, cost);
        return cost;
    }
};

// ---------------------------------------------------------------------------------------
// Fonts and the content-stream scanner
// ---------------------------------------------------------------------------------------

struct PdfFont {
    bool twoByte = false;
    CharacterMap toUnicode;
    /// The text of each code by a simple font's encoding; read only when it carries no
    /// character map and the page's maps show no text.
    CharacterMap encoding;
    /// Glyph advances in thousandths of the size, by code, as the font declares them; a
    /// standard font that declares none advances by its own metrics, any other font half its
    /// size per character.
    std::map<uint32_t, double> widths;
    std::optional<double> defaultWidth;
    std::optional<StandardFontMetrics> metrics;
    bool declaresWidths() const { return defaultWidth || !widths.empty(); }
    bool hasWidths() const { return declaresWidths() || metrics; }
    /// The advance of one code that stands for `text`.
    double widthOf(uint32_t code, std::string_view text) const
    {
        const auto hit = widths.find(code);
        if (hit != widths.end()) return hit->second;
        if (!declaresWidths() && metrics) return metrics->widthOf(text);
        return defaultWidth.value_or(500);
    }
};

/// Codes a font's width table may declare (two-byte codes end at 65535).
constexpr size_t kMostDeclaredWidths = 65'536;

double finiteWidth(QPDFObjectHandle number)
{
    const double width = number.isNumber() ? number.getNumericValue() : 500;
    return std::isfinite(width) && std::abs(width) < 1e6 ? width : 500;
}

/// The glyph advances a font declares: /FirstChar and /Widths of a simple font, /DW and /W of
/// the descendant of a two-byte one.
void readWidths(QPDFObjectHandle font, PdfFont& read)
{
    if (read.twoByte) {
        QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
        if (!descendants.isArray() || descendants.getArrayNItems() < 1) return;
        QPDFObjectHandle descendant = descendants.getArrayItem(0);
        if (!descendant.isDictionary()) return;
        if (QPDFObjectHandle dw = descendant.getKey("/DW"); dw.isNumber()) read.defaultWidth = finiteWidth(dw);
        QPDFObjectHandle w = descendant.getKey("/W");
        if (!w.isArray()) return;
        const int items = w.getArrayNItems();
        for (int i = 0; i + 1 < items && read.widths.size() < kMostDeclaredWidths;) {
            QPDFObjectHandle first = w.getArrayItem(i);
            QPDFObjectHandle next = w.getArrayItem(i + 1);
            if (!first.isInteger() || first.getIntValue() < 0 || first.getIntValue() > 0xFFFF) break;
            auto code = static_cast<uint32_t>(first.getIntValue());
            if (next.isArray()) {
                for (int j = 0; j < next.getArrayNItems() && code <= 0xFFFF && read.widths.size() < kMostDeclaredWidths; ++j)
                    read.widths[code++] = finiteWidth(next.getArrayItem(j));
                i += 2;
                continue;
            }
            if (i + 2 >= items || !next.isInteger()) break;
            const long long last = std::min<long long>(next.getIntValue(), 0xFFFF);
            const double width = finiteWidth(w.getArrayItem(i + 2));
            for (long long c = code; c <= last && read.widths.size() < kMostDeclaredWidths; ++c)
                read.widths[static_cast<uint32_t>(c)] = width;
            i += 3;
        }
        return;
    }
    QPDFObjectHandle first = font.getKey("/FirstChar");
    QPDFObjectHandle widths = font.getKey("/Widths");
    if (!first.isInteger() || !widths.isArray() || first.getIntValue() < 0 || first.getIntValue() > 255) return;
    // Codes outside the table advance by the descriptor's missing width, when it gives one.
    QPDFObjectHandle descriptor = font.getKey("/FontDescriptor");
    if (descriptor.isDictionary())
        if (QPDFObjectHandle missing = descriptor.getKey("/MissingWidth"); missing.isNumber()) read.defaultWidth = finiteWidth(missing);
    for (int i = 0; i < widths.getArrayNItems() && first.getIntValue() + i <= 255; ++i)
        read.widths[static_cast<uint32_t>(first.getIntValue() + i)] = finiteWidth(widths.getArrayItem(i));
}

/// The text of a simple font's codes by its /Encoding: a base encoding named or in a dictionary
/// with /Differences laid over it. A font that names none reads by the standard encoding when it
/// is one of the standard text fonts, whose own encoding that is; any other keeps its encoding
/// inside its font program, and no text.
CharacterMap encodingOf(QPDFObjectHandle font, const std::string& baseFont)
{
    QPDFObjectHandle encoding = font.getKey("/Encoding");
    const bool standardFont = StandardFontMetrics::named(baseFont).has_value();
    if (encoding.isName()) return encodingMap(encoding.getName().substr(1), {});
    if (!encoding.isDictionary()) return standardFont ? encodingMap("StandardEncoding", {}) : CharacterMap{};
    QPDFObjectHandle base = encoding.getKey("/BaseEncoding");
    const std::string baseName = base.isName() ? base.getName().substr(1) : "StandardEncoding";
    std::vector<std::pair<uint32_t, std::string>> differences;
    QPDFObjectHandle list = encoding.getKey("/Differences");
    if (list.isArray()) {
        long long code = -1;
        for (int i = 0; i < list.getArrayNItems() && differences.size() < 256; ++i) {
            QPDFObjectHandle item = list.getArrayItem(i);
            if (item.isInteger()) {
                code = item.getIntValue();
            } else if (item.isName() && code >= 0 && code <= 255) {
                differences.emplace_back(static_cast<uint32_t>(code++), item.getName().substr(1));
            }
        }
    }
    return encodingMap(baseName, differences);
}

/// The fonts of the page's own resources (inherited resources are not consulted).
std::map<std::string, PdfFont> readFonts(QPDFObjectHandle page)
{
    std::map<std::string, PdfFont> fonts;
    QPDFObjectHandle resources = page.getKey("/Resources");
    if (!resources.isDictionary()) return fonts;
    QPDFObjectHandle fontDictionary = resources.getKey("/Font");
    if (!fontDictionary.isDictionary()) return fonts;
    for (auto& [name, font] : fontDictionary.ditems()) {
        if (!font.isDictionary()) continue;
        PdfFont read;
        read.twoByte = font.getKey("/Subtype").isNameAndEquals("/Type0");
        std::string bytes;
        if (appendStreamData(font.getKey("/ToUnicode"), bytes, Limits::maxChartCharacterMapBytes))
            read.toUnicode = parseToUnicode(bytes);
        readWidths(font, read);
        if (!read.twoByte) {
            const std::string baseFont = font.getKey("/BaseFont").isName() ? font.getKey("/BaseFont").getName() : "";
            if (!read.declaresWidths()) read.metrics = StandardFontMetrics::named(baseFont);
            if (read.toUnicode.empty()) read.encoding = encodingOf(font, baseFont);
        }
        fonts[name] = std::move(read);
    }
    return fonts;
}

/// Shown codes without text recorded per page for the diagnostics; a page showing more is
/// hostile, and its report counts only these.
constexpr size_t kMostUnmappedRecorded = 200'000;

bool hasPrintable(std::string_view text)
{
    for (char32_t c : Text::codePoints(text))
        if (c >= 0x20 && c != 0xFFFD) return true;
    return false;
}

/// A content-stream reader that collects the operands of each operator and hands the operator
/// to `run`; operands `run` does not take are dropped before the next operator.
class OperatorScanner {
public:
    virtual ~OperatorScanner() = default;

    void take(QPDFObjectHandle object)
    {
        if (!object.isOperator()) {
            m_operands.push_back(object);
            return;
        }
        run(object.getOperatorValue());
        m_operands.clear();
    }

protected:
    virtual void run(const std::string& op) = 0;

    std::optional<QPDFObjectHandle> pop()
    {
        if (m_operands.empty()) return std::nullopt;
        QPDFObjectHandle top = m_operands.back();
        m_operands.pop_back();
        return top;
    }
    double popNumber()
    {
        auto top = pop();
        return top && top->isNumber() ? top->getNumericValue() : 0.0;
    }
    /// `n` numbers in operand order; an operand that is no number reads as 0.
    std::vector<double> popNumbers(size_t n)
    {
        std::vector<double> numbers(n);
        for (size_t i = n; i-- > 0;) numbers[i] = popNumber();
        return numbers;
    }
    Affine popMatrix()
    {
        const auto m = popNumbers(6);
        return {m[0], m[1], m[2], m[3], m[4], m[5]};
    }

    /// The current transformation with its `cm`, `q` and `Q` (an unmatched `Q` changes nothing).
    bool transforms(const std::string& op)
    {
        if (op == "cm") {
            m_ctm = concat(popMatrix(), m_ctm);
        } else if (op == "q") {
            m_ctmStack.push_back(m_ctm);
        } else if (op == "Q") {
            if (!m_ctmStack.empty()) {
                m_ctm = m_ctmStack.back();
                m_ctmStack.pop_back();
            }
        } else {
            return false;
        }
        return true;
    }

    Affine m_ctm;

private:
    std::vector<QPDFObjectHandle> m_operands;
    std::vector<Affine> m_ctmStack;
};

/// Every painted path of a page, kept when its outline is a sharp or a flat sign. Paths inside
/// form objects are not entered; a path ended with "n" (a clip) is dropped.
class PathScanner : public OperatorScanner {
public:
    std::vector<AccidentalMark> result() { return std::move(m_marks); }

private:
    std::vector<std::pair<double, double>> m_points;
    std::vector<AccidentalMark> m_marks;

    void add(double x, double y)
    {
        m_points.emplace_back(m_ctm.a * x + m_ctm.c * y + m_ctm.tx, m_ctm.b * x + m_ctm.d * y + m_ctm.ty);
    }
    void addPairs(size_t count)
    {
        const auto numbers = popNumbers(2 * count);
        for (size_t i = 0; i < count; ++i) add(numbers[2 * i], numbers[2 * i + 1]);
    }
    void finishPath()
    {
        if (m_marks.size() < Limits::maxChartPageMarks)
            if (const auto mark = accidentalOfPath(m_points)) m_marks.push_back(*mark);
        m_points.clear();
    }

    void run(const std::string& op) override
    {
        if (transforms(op)) return;
        if (op == "m" || op == "l") {
            addPairs(1);
        } else if (op == "c") {
            addPairs(3);
        } else if (op == "v" || op == "y") {
            addPairs(2);
        } else if (op == "re") {
            const auto r = popNumbers(4);
            add(r[0], r[1]);
            add(r[0] + r[2], r[1] + r[3]);
        } else if (op == "f" || op == "F" || op == "f*" || op == "b" || op == "b*" || op == "B" || op == "B*" || op == "s" ||
                   op == "S") {
            finishPath();
        } else if (op == "n") {
            m_points.clear();
        }
    }
};

class TextScanner : public OperatorScanner {
public:
    TextScanner(std::map<std::string, PdfFont> fonts, bool recordUnmapped, PageTextSource source)
        : m_fonts(std::move(fonts)), m_recordUnmapped(recordUnmapped), m_source(source)
    {
    }

    PageScan result() { return std::move(m_scan); }

private:
    /// One shown code with text: where its text begins in the decoded text, how long it is, and
    /// the glyph advance (thousandths of the size) of the codes before it and of itself.
    struct Piece {
        size_t begin = 0, length = 0;
        double before = 0, width = 0;
    };

    std::map<std::string, PdfFont> m_fonts;
    const PdfFont* m_font = nullptr;
    double m_size = 0;
    Affine m_tm, m_tlm;
    double m_leading = 0;
    double m_charSpace = 0;
    double m_decodedWidth = 0;
    std::vector<Piece> m_pieces;
    bool m_recordUnmapped;
    PageTextSource m_source;
    PageScan m_scan;

    void addRun(TextRun run)
    {
        if (m_scan.runs.size() < Limits::maxChartPageRuns) m_scan.runs.push_back(std::move(run));
    }
    void nextLine()
    {
        m_tlm = translate(m_tlm, 0, -m_leading);
        m_tm = m_tlm;
    }
    /// How far the text just decoded moves the pen: its glyphs' widths, or half the size per
    /// character for a font that gives none, plus the character spacing.
    double advance(size_t characters) const
    {
        const double glyphs = m_font && m_font->hasWidths() ? m_decodedWidth / 1000.0 * m_size
                                                            : static_cast<double>(characters) * m_size * 0.5;
        return static_cast<double>(characters) * m_charSpace + glyphs;
    }
    double effectiveSize(const Affine& p) const { return m_size * std::sqrt(p.c * p.c + p.d * p.d); }

    /// The map the current font's codes are read with.
    const CharacterMap& textMap() const
    {
        return m_source == PageTextSource::encodings && m_font->toUnicode.empty() ? m_font->encoding : m_font->toUnicode;
    }

    /// The text of the shown bytes; `m_decodedWidth` becomes the sum of their glyph widths and
    /// `m_pieces` says which code each part of the text came from.
    std::string decode(const std::string& bytes)
    {
        std::string text;
        m_decodedWidth = 0;
        m_pieces.clear();
        if (!m_font || bytes.empty()) return text;
        const CharacterMap& map = textMap();
        const auto lookUp = [&](uint32_t code, bool record) {
            const auto hit = map.find(code);
            const std::string_view shown = hit != map.end() ? std::string_view(hit->second) : std::string_view();
            const double width = m_font->widthOf(code, shown);
            if (!shown.empty()) m_pieces.push_back({text.size(), shown.size(), m_decodedWidth, width});
            m_decodedWidth += width;
            text += shown;
            if (record && m_recordUnmapped && m_scan.unmapped.size() < kMostUnmappedRecorded &&
                (hit == map.end() || !hasPrintable(hit->second))) {
                const Affine p = concat(m_tm, m_ctm);
                m_scan.unmapped.push_back({code, p.tx, p.ty, effectiveSize(p)});
            }
        };
        if (m_font->twoByte) {
            for (size_t i = 0; i + 1 < bytes.size(); i += 2)
                lookUp(static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) * 256 + static_cast<unsigned char>(bytes[i + 1]), true);
        } else {
            for (unsigned char byte : bytes) lookUp(byte, false);
        }
        return text;
    }

    /// Where each character of the text just decoded starts, in text space from its start:
    /// the widths of the glyphs before it and the character spacing of the characters before it.
    /// Empty for a font that gives no widths, whose characters are all as wide.
    std::vector<double> characterStarts(const std::string& text) const
    {
        if (!m_font || !m_font->hasWidths()) return {};
        std::vector<double> starts;
        const std::vector<size_t> bounds = Text::graphemeBoundaries(text);
        size_t piece = 0;
        for (size_t g = 0; g + 1 < bounds.size(); ++g) {
            const size_t at = bounds[g];
            while (piece + 1 < m_pieces.size() && m_pieces[piece + 1].begin <= at) ++piece;
            double glyphs = 0;
            if (piece < m_pieces.size()) {
                const Piece& p = m_pieces[piece];
                // A character inside a code's text (a ligature's second letter) takes its share.
                const double inside = p.length > 0 && at > p.begin ? static_cast<double>(at - p.begin) / static_cast<double>(p.length) : 0;
                glyphs = p.before + std::min(inside, 1.0) * p.width;
            }
            starts.push_back(static_cast<double>(g) * m_charSpace + glyphs / 1000.0 * m_size);
        }
        return starts;
    }

    /// The starts scaled to the page, or empty when they share the width evenly.
    static std::vector<double> unevenStarts(std::vector<double> starts, double width, double scale)
    {
        const double n = static_cast<double>(starts.size());
        bool even = true;
        for (size_t i = 0; i < starts.size(); ++i) {
            starts[i] *= scale;
            if (std::abs(starts[i] - static_cast<double>(i) * width / n) > 1e-9 * std::max(1.0, std::abs(width))) even = false;
        }
        if (even) starts.clear();
        return starts;
    }

    /// How far one text-space unit along the line reaches on the page: widths are measured
    /// where the positions are, so that a font set at size 1 and scaled by its matrix (as many
    /// typesetters write text) gives runs as wide as they look.
    static double horizontalScale(const Affine& p) { return std::sqrt(p.a * p.a + p.b * p.b); }

    void show(const std::string& bytes)
    {
        const std::string text = decode(bytes);
        if (text.empty()) return;
        const Affine p = concat(m_tm, m_ctm);
        const size_t n = Text::graphemeCount(text);
        const double width = advance(n) * horizontalScale(p);
        addRun({text, p.tx, p.ty, width, effectiveSize(p), unevenStarts(characterStarts(text), width, horizontalScale(p))});
        m_tm = translate(m_tm, advance(n), 0);
    }

    /// One run per stretch of the array between wide kerning gaps. A gap wider than 15 percent of
    /// the size is a blank run of its own, and the text after it starts where the gap ends:
    /// typesetters set a whole line of chords or words as one array, and each keeps its place.
    void showArray(QPDFObjectHandle array)
    {
        std::string collected;
        double collectedWidth = 0;
        std::vector<double> collectedStarts;  // text space, from the run's start; kerning inside a run is not counted
        Affine start = concat(m_tm, m_ctm);
        const auto emit = [&] {
            if (collected.empty()) return;
            const Affine end = concat(m_tm, m_ctm);
            const double width = collectedWidth * horizontalScale(end);
            std::vector<double> starts = m_font && m_font->hasWidths() ? collectedStarts : std::vector<double>{};
            addRun({collected, start.tx, start.ty, width, effectiveSize(end), unevenStarts(std::move(starts), width, horizontalScale(end))});
            collected.clear();
            collectedWidth = 0;
            collectedStarts.clear();
        };
        for (int i = 0; i < array.getArrayNItems(); ++i) {
            QPDFObjectHandle item = array.getArrayItem(i);
            if (item.isString()) {
                if (collected.empty()) start = concat(m_tm, m_ctm);
                const std::string text = decode(item.getStringValue());
                if (text.empty()) continue;
                collected += text;
                for (double at : characterStarts(text)) collectedStarts.push_back(collectedWidth + at);
                const double moved = advance(Text::graphemeCount(text));
                collectedWidth += moved;
                m_tm = translate(m_tm, moved, 0);
            } else if (item.isNumber()) {
                const double d = -(item.getNumericValue() / 1000.0) * m_size;
                if (d > 0.15 * m_size) {
                    emit();
                    const Affine gap = concat(m_tm, m_ctm);
                    addRun({" ", gap.tx, gap.ty, d * horizontalScale(gap), effectiveSize(gap)});
                }
                m_tm = translate(m_tm, d, 0);
            }
        }
        emit();
    }

    void run(const std::string& op) override
    {
        if (transforms(op)) return;
        if (op == "BT") {
            m_tm = m_tlm = Affine{};
        } else if (op == "Td" || op == "TD") {
            const auto t = popNumbers(2);
            if (op == "TD") m_leading = -t[1];
            m_tlm = translate(m_tlm, t[0], t[1]);
            m_tm = m_tlm;
        } else if (op == "Tm") {
            m_tm = m_tlm = popMatrix();
        } else if (op == "T*") {
            nextLine();
        } else if (op == "TL") {
            m_leading = popNumber();
        } else if (op == "Tc") {
            m_charSpace = popNumber();
        } else if (op == "Tf") {
            m_size = popNumber();
            if (auto name = pop(); name && name->isName()) {
                const auto font = m_fonts.find(name->getName());
                m_font = font == m_fonts.end() ? nullptr : &font->second;
            }
        } else if (op == "Tj" || op == "'" || op == "\"") {
            auto string = pop();
            if (!string || !string->isString()) return;
            if (op == "\"") popNumbers(2);
            if (op != "Tj") nextLine();
            show(string->getStringValue());
        } else if (op == "TJ") {
            if (auto array = pop(); array && array->isArray()) showArray(*array);
        }
    }
};

/// Hands every object of the content stream to both scanners, so a page is parsed once.
class BothScanners : public QPDFObjectHandle::ParserCallbacks {
public:
    BothScanners(OperatorScanner& text, OperatorScanner& paths) : m_text(text), m_paths(paths) {}
    void handleObject(QPDFObjectHandle object) override
    {
        m_text.take(object);
        m_paths.take(object);
    }
    void handleEOF() override {}

private:
    OperatorScanner& m_text;
    OperatorScanner& m_paths;
};

std::vector<QPDFPageObjectHelper> pagesOf(QPDF& qpdf) { return QPDFPageDocumentHelper(qpdf).getAllPages(); }

void ignorePopplerMessages(const std::string&, void*) {}

}  // namespace

// ---------------------------------------------------------------------------------------
// The document
// ---------------------------------------------------------------------------------------

struct ChartPdf::Impl {
    std::filesystem::path file;
    QPDF qpdf;
    std::vector<QPDFPageObjectHelper> pages;
    std::unique_ptr<poppler::document> text;
};

ChartPdf::ChartPdf(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
ChartPdf::~ChartPdf() = default;

OpenedPdf ChartPdf::open(const std::filesystem::path& file)
{
    OpenedPdf opened;
    std::error_code error;
    const auto bytes = std::filesystem::file_size(file, error);
    if (error) {
        opened.refusal = PdfRefusal::unreadable;
        return opened;
    }
    if (bytes > Limits::maxChartFileBytes) {
        opened.refusal = PdfRefusal::tooLarge;
        return opened;
    }
    auto impl = std::make_unique<Impl>();
    impl->file = file;
    try {
        impl->qpdf.setSuppressWarnings(true);
        impl->qpdf.processFile(file.string().c_str());
        // The page count the file claims is checked before the page tree is walked.
        QPDFObjectHandle count = impl->qpdf.getRoot().getKey("/Pages").getKey("/Count");
        if (count.isInteger() && count.getIntValue() > static_cast<long long>(Limits::maxChartPages)) {
            opened.pages = static_cast<size_t>(count.getIntValue());
            opened.refusal = PdfRefusal::tooManyPages;
            return opened;
        }
        impl->pages = pagesOf(impl->qpdf);
    } catch (const std::exception& e) {
        const std::string message = e.what();
        opened.refusal = message.find("password") != std::string::npos ? PdfRefusal::encrypted : PdfRefusal::unreadable;
        return opened;
    }
    opened.pages = impl->pages.size();
    if (impl->pages.size() > Limits::maxChartPages) {
        opened.refusal = PdfRefusal::tooManyPages;
        return opened;
    }
    PageSurvey survey;
    for (QPDFPageObjectHelper& page : impl->pages) {
        std::optional<PdfRefusal> refusal;
        try {
            refusal = survey.survey(page);
        } catch (const std::exception&) {
            // A page whose objects do not read is left to the readers, which take what they can.
        }
        if (refusal) {
            opened.refusal = refusal;
            return opened;
        }
    }

    poppler::set_debug_error_function(ignorePopplerMessages, nullptr);
    impl->text.reset(poppler::document::load_from_file(file.string()));
    if (!impl->text) {
        opened.refusal = PdfRefusal::unreadable;
        return opened;
    }
    if (impl->text->is_locked()) {
        opened.refusal = PdfRefusal::encrypted;
        return opened;
    }
    opened.pdf.reset(new ChartPdf(std::move(impl)));
    return opened;
}

size_t ChartPdf::pageCount() const { return m_impl->pages.size(); }

std::string ChartPdf::documentText() const
{
    std::string text;
    const int pages = std::min(m_impl->text->pages(), static_cast<int>(Limits::maxChartPages));
    for (int i = 0; i < pages; ++i) {
        std::unique_ptr<poppler::page> page(m_impl->text->create_page(i));
        if (!page) continue;
        const poppler::byte_array utf8 = page->text(page->page_rect(), poppler::page::physical_layout).to_utf8();
        if (!text.empty() && text.back() != '\n') text += '\n';
        text.append(utf8.begin(), utf8.end());
    }
    // Page breaks come out as form feeds; they end a line like any other break.
    std::replace(text.begin(), text.end(), '\f', '\n');
    return text;
}

std::optional<PageScan> ChartPdf::scanPage(size_t number, bool recordUnmapped, PageTextSource source) const
{
    if (number == 0 || number > m_impl->pages.size()) return std::nullopt;
    QPDFObjectHandle page = m_impl->pages[number - 1].getObjectHandle();
    TextScanner text(readFonts(page), recordUnmapped, source);
    PathScanner paths;
    if (const auto content = pageContent(page)) {
        try {
            QPDFObjectHandle stream = m_impl->qpdf.newStream(*content);
            BothScanners both(text, paths);
            QPDFObjectHandle::parseContentStream(stream, &both);
        } catch (const std::exception&) {
            // A content stream that does not parse ends the scan with what was read so far.
        }
    }
    PageScan scan = text.result();
    scan.marks = paths.result();
    return scan;
}

std::map<std::string, CharacterMap> ChartPdf::fontMaps(size_t number, PageTextSource source) const
{
    std::map<std::string, CharacterMap> maps;
    if (number == 0 || number > m_impl->pages.size()) return maps;
    for (auto& [name, font] : readFonts(m_impl->pages[number - 1].getObjectHandle()))
        maps[name] = std::move(source == PageTextSource::encodings && font.toUnicode.empty() ? font.encoding : font.toUnicode);
    return maps;
}

std::vector<size_t> ChartPdf::findFirstText(const std::vector<std::string>& phrases) const
{
    // Opening a page lays out its text, the dearest part of a search: a search that tries
    // several phrases opens each page once, when the first phrase reaches it.
    const int count = std::min(m_impl->text->pages(), static_cast<int>(Limits::maxChartPages));
    std::vector<std::unique_ptr<poppler::page>> pages(static_cast<size_t>(std::max(count, 0)));
    std::vector<bool> opened(pages.size(), false);
    for (const std::string& phrase : phrases) {
        if (phrase.empty()) continue;
        std::vector<size_t> found;
        const poppler::ustring wanted = poppler::ustring::from_utf8(phrase.data(), static_cast<int>(phrase.size()));
        for (int i = 0; i < count && found.size() < Limits::maxChartSearchMatches; ++i) {
            const auto at = static_cast<size_t>(i);
            if (!opened[at]) {
                pages[at].reset(m_impl->text->create_page(i));
                opened[at] = true;
            }
            if (!pages[at]) continue;
            poppler::rectf box;
            auto direction = poppler::page::search_from_top;
            while (found.size() < Limits::maxChartSearchMatches &&
                   pages[at]->search(wanted, box, direction, poppler::case_insensitive)) {
                found.push_back(at + 1);
                direction = poppler::page::search_next_result;
            }
        }
        if (!found.empty()) return found;
    }
    return {};
}

std::optional<RenderedPage> ChartPdf::renderPage(size_t number, int width) const
{
    if (number == 0 || number > static_cast<size_t>(m_impl->text->pages()) || number > Limits::maxChartPages || width <= 0)
        return std::nullopt;
    std::unique_ptr<poppler::page> page(m_impl->text->create_page(static_cast<int>(number - 1)));
    if (!page) return std::nullopt;
    const poppler::rectf box = page->page_rect(poppler::crop_box);
    if (box.width() <= 0 || box.height() <= 0) return std::nullopt;
    const int pixels = std::min(width, Limits::maxChartRenderWidth);
    const double dpi = 72.0 * pixels / box.width();
    if (box.height() * dpi / 72.0 > Limits::maxChartRenderHeight) return std::nullopt;
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_image_format(poppler::image::format_argb32);
    const poppler::image image = renderer.render_page(page.get(), dpi, dpi);
    if (!image.is_valid() || image.format() != poppler::image::format_argb32) return std::nullopt;
    RenderedPage rendered{image.width(), image.height(), image.bytes_per_row(), {}};
    const char* data = image.const_data();
    rendered.pixels.assign(data, data + static_cast<size_t>(image.bytes_per_row()) * static_cast<size_t>(image.height()));
    return rendered;
}

std::vector<Frag> ChartPdf::fallbackFragments(size_t number) const
{
    std::vector<Frag> fragments;
    if (number == 0 || number > static_cast<size_t>(m_impl->text->pages())) return fragments;
    std::unique_ptr<poppler::page> page(m_impl->text->create_page(static_cast<int>(number - 1)));
    if (!page) return fragments;
    // The extractor measures from the crop box's top-left corner with y down; page space has y
    // up from the page's origin.
    const poppler::rectf crop = page->page_rect(poppler::crop_box);
    const double top = crop.y() + crop.height();
    struct Line {
        std::string text;
        double left = 0, right = 0, upper = 0, lower = 0;  // extractor space, y down
    };
    std::vector<Line> lines;
    bool spaceAfterLast = false;
    for (const poppler::text_box& word : page->text_list()) {
        const poppler::rectf box = word.bbox();
        const poppler::byte_array utf8 = word.text().to_utf8();
        const std::string text(utf8.begin(), utf8.end());
        const double middle = box.y() + box.height() / 2;
        const bool sameLine = !lines.empty() && middle >= lines.back().upper && middle <= lines.back().lower &&
                              box.x() >= lines.back().left;
        if (!sameLine) {
            lines.push_back({text, box.x(), box.x() + box.width(), box.y(), box.y() + box.height()});
        } else {
            Line& line = lines.back();
            line.text += (spaceAfterLast ? " " : "") + text;
            line.right = std::max(line.right, box.x() + box.width());
            line.upper = std::min(line.upper, box.y());
            line.lower = std::max(line.lower, box.y() + box.height());
        }
        spaceAfterLast = word.has_space_after();
    }
    for (const Line& line : lines) {
        std::string text = Text::trimWhitespace(line.text);
        if (text.empty()) continue;
        fragments.push_back({std::move(text), crop.x() + line.left, line.right - line.left, top - line.lower});
    }
    return fragments;
}

}  // namespace selvy::charts
