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
    /// The advance of the font's blank, in thousandths of the size: the width of the code whose
    /// text is " " (by the map the font's text is read with), or a quarter of the size when the
    /// font gives no widths or no blank worth the name.
    double blank = 250;
};

/// A blank narrower than this or wider than that (thousandths of the size) is no word space:
/// a subset font declares 0 for the codes it leaves out.
constexpr double kNarrowestBlank = 100;
constexpr double kWidestBlank = 1200;

double blankOf(const PdfFont& font)
{
    // A blank is the glyph whose text is one, whatever its code: a TrueType subset numbers its
    // glyphs as it meets them and gives the blank whichever code it reached, and its code 32 is
    // another glyph. A simple font whose map names no blank and leaves 32 free keeps 32.
    const CharacterMap& map = font.toUnicode.empty() ? font.encoding : font.toUnicode;
    const auto at32 = map.find(32);
    std::optional<uint32_t> code;
    if (!font.twoByte && at32 != map.end() && at32->second == " ") code = 32;
    for (auto at = map.begin(); !code && at != map.end(); ++at)
        if (at->second == " ") code = at->first;
    if (!code && !font.twoByte && at32 == map.end()) code = 32;
    // A code past the widths the font declares has no width of its own to go by (pdfTeX declares
    // none for 32, which its fonts never show: TeX sets blanks as gaps).
    if (!code || !font.hasWidths() || (font.declaresWidths() && !font.widths.count(*code) && !font.defaultWidth)) return 250;
    const double width = font.widthOf(*code, " ");
    return width >= kNarrowestBlank && width <= kWidestBlank ? width : 250;
}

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
        read.blank = blankOf(read);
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
    /// The text state, which the PDF text model keeps in the graphics state: `q` saves it and
    /// `Q` restores it with the transformation.
    struct TextState {
        const PdfFont* font = nullptr;
        double size = 0;
        double leading = 0;
        double charSpace = 0;  ///< `Tc`: added after every glyph
        double wordSpace = 0;  ///< `Tw`: added after every single-byte code 32
        double scale = 1;      ///< `Tz` / 100: stretches every advance along the line
        double rise = 0;       ///< `Ts`: lifts the glyphs off the line
    };

    /// One shown code: where its text begins in the decoded text and how long it is (0 for a
    /// code without text), its glyph's advance in thousandths of the size, and whether word
    /// spacing follows it.
    struct Code {
        size_t begin = 0, length = 0;
        double width = 0;
        bool wordSpaced = false;
    };

    /// A character where the page draws it, or (`gap`) a forward kerning move of a `TJ` wide
    /// enough to part the text around it. Along the line in text space, from where the showing
    /// operator began.
    struct Placed {
        std::string text;
        double start = 0, end = 0;
        bool blank = false;
        bool gap = false;
    };

    std::map<std::string, PdfFont> m_fonts;
    TextState m_state;
    std::vector<TextState> m_savedStates;
    Affine m_tm, m_tlm;
    std::vector<Code> m_codes;
    bool m_recordUnmapped;
    PageTextSource m_source;
    PageScan m_scan;

    void addRun(TextRun run)
    {
        if (m_scan.runs.size() < Limits::maxChartPageRuns) m_scan.runs.push_back(std::move(run));
    }
    void nextLine()
    {
        m_tlm = translate(m_tlm, 0, -m_state.leading);
        m_tm = m_tlm;
    }
    double effectiveSize(const Affine& p) const { return m_state.size * std::sqrt(p.c * p.c + p.d * p.d); }

    /// How far one text-space unit along the line reaches on the page: widths are measured
    /// where the positions are, so that a font set at size 1 and scaled by its matrix (as many
    /// typesetters write text) gives runs as wide as they look.
    static double horizontalScale(const Affine& p) { return std::sqrt(p.a * p.a + p.b * p.b); }

    /// The map the current font's codes are read with.
    const CharacterMap& textMap() const
    {
        const PdfFont& font = *m_state.font;
        return m_source == PageTextSource::encodings && font.toUnicode.empty() ? font.encoding : font.toUnicode;
    }

    /// The text of the shown bytes; `m_codes` says which code each part of it came from.
    std::string decode(const std::string& bytes)
    {
        std::string text;
        m_codes.clear();
        if (!m_state.font || bytes.empty()) return text;
        const PdfFont& font = *m_state.font;
        const CharacterMap& map = textMap();
        const auto lookUp = [&](uint32_t code, bool record, bool wordSpaced) {
            const auto hit = map.find(code);
            const std::string_view shown = hit != map.end() ? std::string_view(hit->second) : std::string_view();
            m_codes.push_back({text.size(), shown.size(), font.widthOf(code, shown), wordSpaced});
            text += shown;
            if (record && m_recordUnmapped && m_scan.unmapped.size() < kMostUnmappedRecorded &&
                (hit == map.end() || !hasPrintable(hit->second))) {
                const Affine p = concat(m_tm, m_ctm);
                m_scan.unmapped.push_back({code, p.tx, p.ty, effectiveSize(p)});
            }
        };
        if (font.twoByte) {
            for (size_t i = 0; i + 1 < bytes.size(); i += 2)
                lookUp(static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) * 256 + static_cast<unsigned char>(bytes[i + 1]), true, false);
        } else {
            // Word spacing applies to the single-byte code 32 only, whatever it stands for.
            for (unsigned char byte : bytes) lookUp(byte, false, byte == 32);
        }
        return text;
    }

    /// Places the characters of the text just decoded, from `pen` on, as the PDF text model
    /// advances: each glyph by its width (half the size per character for a font that gives no
    /// widths), then the character spacing, and the word spacing after a single-byte code 32,
    /// all stretched by the horizontal scaling. A character inside a code that stands for
    /// several (a ligature) takes its share of the glyph. Returns where the pen stands after.
    double place(const std::string& text, double pen, std::vector<Placed>& out) const
    {
        const TextState& s = m_state;
        const bool measured = s.font->hasWidths();
        const std::vector<size_t> bounds = Text::graphemeBoundaries(text);
        const size_t characters = bounds.size() - 1;
        // The code each character starts in, found by walking both in order.
        std::vector<size_t> startsIn(characters);
        std::vector<size_t> charactersIn(m_codes.size(), 0);
        size_t code = 0;
        const auto codeAt = [&](size_t offset) {
            while (code + 1 < m_codes.size() && offset >= m_codes[code].begin + m_codes[code].length) ++code;
            return code;
        };
        for (size_t c = 0; c < characters; ++c) ++charactersIn[startsIn[c] = codeAt(bounds[c])];
        // Positions are sums of whole widths and spacings taken once, so that glyphs of one width
        // land exactly on their multiples whatever their number.
        double widths = 0;  // thousandths of the size, or characters for a font without widths
        double spaced = 0;  // codes followed by word spacing
        const auto along = [&](double glyphs, double codes) {
            const double glyphSpace = measured ? glyphs / 1000.0 * s.size : glyphs * s.size * 0.5;
            return pen + (glyphSpace + codes * s.charSpace + spaced * s.wordSpace) * s.scale;
        };
        std::vector<double> starts(m_codes.size()), ends(m_codes.size());
        for (size_t i = 0; i < m_codes.size(); ++i) {
            const double glyph = measured ? m_codes[i].width : static_cast<double>(charactersIn[i]);
            starts[i] = along(widths, static_cast<double>(i));
            ends[i] = along(widths + glyph, static_cast<double>(i));
            widths += glyph;
            if (m_codes[i].wordSpaced) spaced += 1;
        }
        const double after = along(widths, static_cast<double>(m_codes.size()));
        const auto at = [&](size_t i, size_t offset) {
            const Code& c = m_codes[i];
            if (offset <= c.begin) return starts[i];
            if (offset >= c.begin + c.length) return ends[i];
            return starts[i] + static_cast<double>(offset - c.begin) / static_cast<double>(c.length) * (ends[i] - starts[i]);
        };
        code = 0;
        for (size_t c = 0; c < characters; ++c) {
            const size_t last = codeAt(bounds[c + 1] - 1);
            double end = at(last, bounds[c + 1]);
            // Glyphs without text after a character are drawn all the same: they widen it.
            for (size_t i = last + 1; i < m_codes.size() && m_codes[i].length == 0; ++i) end = std::max(end, ends[i]);
            std::string character = text.substr(bounds[c], bounds[c + 1] - bounds[c]);
            const bool blank = Text::trimWhitespace(character).empty();
            out.push_back({std::move(character), at(startsIn[c], bounds[c]), end, blank, false});
        }
        return after;
    }

    /// The runs of what one operator showed, starting at `origin`. Text stays one run while its
    /// glyphs stand close; where the spacing sets two glyphs a word gap apart (as Ghostscript
    /// spaces out a row of chords) or a `TJ` kerns them apart, the run ends and a blank run
    /// fills the gap. Blanks that the spacing narrows to less than a word gap part nothing (as
    /// Ghostscript joins the pieces of a word: "Nor th" drawn as "North") and are left out.
    void emitRuns(const std::vector<Placed>& placed, const Affine& origin)
    {
        const double hs = horizontalScale(origin);
        const double size = effectiveSize(origin);
        const double rise = m_state.rise;
        const bool measured = m_state.font && m_state.font->hasWidths();
        const double blank = m_state.font ? m_state.font->blank / 1000.0 * m_state.size * m_state.scale : 0;
        const double wordGap = kWordGapOfBlank * (measured ? blank : 0.25 * m_state.size * m_state.scale);
        const double blankOnPage = measured ? blank * hs : 0;
        const auto pageRun = [&](std::string text, double from, double to, std::vector<double> starts) {
            const double x = origin.a * from + origin.c * rise + origin.tx;
            const double y = origin.b * from + origin.d * rise + origin.ty;
            const double width = (to - from) * hs;
            addRun({std::move(text), x, y, width, size, unevenStarts(std::move(starts), width, hs), blankOnPage});
        };

        std::string text;
        std::vector<double> starts;  // text space, from the run's start
        double runStart = 0, runEnd = 0;
        double inkEnd = 0;  // where the run's last character other than a blank ends
        bool inked = false;
        std::vector<const Placed*> blanks;  // blanks after the last inked character, not yet taken
        const auto take = [&](const Placed& c) {
            if (text.empty()) {
                runStart = c.start;
                runEnd = c.end;
            }
            text += c.text;
            starts.push_back(c.start - runStart);
            runEnd = std::max(runEnd, c.end);
        };
        const auto close = [&] {
            for (const Placed* b : blanks) take(*b);
            blanks.clear();
            if (!text.empty()) pageRun(std::move(text), runStart, runEnd, std::move(starts));
            text.clear();
            starts.clear();
            inked = false;
        };
        for (const Placed& c : placed) {
            if (c.gap) {
                close();
                pageRun(" ", c.start, c.end, {});
            } else if (c.blank) {
                if (inked)
                    blanks.push_back(&c);
                else
                    take(c);
            } else {
                if (inked) {
                    const bool apart = c.start - inkEnd >= wordGap;
                    if (blanks.empty() && apart) {
                        close();
                        pageRun(" ", inkEnd, c.start, {});
                    } else if (!apart) {
                        blanks.clear();
                    }
                }
                for (const Placed* b : blanks) take(*b);
                blanks.clear();
                take(c);
                inkEnd = c.end;
                inked = true;
            }
        }
        close();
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

    void show(const std::string& bytes)
    {
        const std::string text = decode(bytes);
        if (text.empty()) return;
        std::vector<Placed> placed;
        const double pen = place(text, 0, placed);
        emitRuns(placed, concat(m_tm, m_ctm));
        m_tm = translate(m_tm, pen, 0);
    }

    /// Typesetters set a whole line of chords or words as one array, and each keeps its place:
    /// a kerning move forward of more than 15 percent of the size parts the text around it.
    void showArray(QPDFObjectHandle array)
    {
        const Affine start = m_tm;
        const Affine origin = concat(m_tm, m_ctm);
        std::vector<Placed> placed;
        double pen = 0;
        for (int i = 0; i < array.getArrayNItems(); ++i) {
            QPDFObjectHandle item = array.getArrayItem(i);
            if (item.isString()) {
                const std::string text = decode(item.getStringValue());
                if (text.empty()) continue;
                pen = place(text, pen, placed);
            } else if (item.isNumber()) {
                const double d = -(item.getNumericValue() / 1000.0) * m_state.size;
                if (d > 0.15 * m_state.size) placed.push_back({"", pen, pen + d * m_state.scale, false, true});
                pen += d * m_state.scale;
            } else {
                continue;
            }
            // The text matrix follows the pen: codes a later string leaves without text are
            // recorded where that string starts.
            m_tm = translate(start, pen, 0);
        }
        emitRuns(placed, origin);
    }

    void run(const std::string& op) override
    {
        if (op == "q") {
            m_savedStates.push_back(m_state);
        } else if (op == "Q" && !m_savedStates.empty()) {
            m_state = m_savedStates.back();
            m_savedStates.pop_back();
        }
        if (transforms(op)) return;
        if (op == "BT") {
            m_tm = m_tlm = Affine{};
        } else if (op == "Td" || op == "TD") {
            const auto t = popNumbers(2);
            if (op == "TD") m_state.leading = -t[1];
            m_tlm = translate(m_tlm, t[0], t[1]);
            m_tm = m_tlm;
        } else if (op == "Tm") {
            m_tm = m_tlm = popMatrix();
        } else if (op == "T*") {
            nextLine();
        } else if (op == "TL") {
            m_state.leading = popNumber();
        } else if (op == "Tc") {
            m_state.charSpace = popNumber();
        } else if (op == "Tw") {
            m_state.wordSpace = popNumber();
        } else if (op == "Tz") {
            m_state.scale = popNumber() / 100.0;
        } else if (op == "Ts") {
            m_state.rise = popNumber();
        } else if (op == "Tf") {
            m_state.size = popNumber();
            if (auto name = pop(); name && name->isName()) {
                const auto font = m_fonts.find(name->getName());
                m_state.font = font == m_fonts.end() ? nullptr : &font->second;
            }
        } else if (op == "Tj" || op == "'" || op == "\"") {
            auto string = pop();
            if (!string || !string->isString()) return;
            if (op == "\"") {
                // The word and character spacing the line is shown with stay set after it.
                const auto spacing = popNumbers(2);
                m_state.wordSpace = spacing[0];
                m_state.charSpace = spacing[1];
            }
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
