/*
 * Builds small PDF documents in memory with qpdf's object API and writes them to disk, together
 * with the content strings that draw text on their pages. writeFixturePdf turns each page's
 * content into a stream and its font list into a resource dictionary, where a font normally
 * carries a character map as its /ToUnicode stream. The show functions write each byte of a text
 * as a hex code equal to its value, and the default maps work from the same numbering, so the
 * codes on a page and the font that shows them must agree in width.
 */
#include "charts/PdfFixtures.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>

namespace selvy::test {

namespace {

// Pads with zeros to at least `digits` capital hex digits, so hex(0x41, 4) gives "0041". A larger
// value is not cut: it simply prints more digits.
std::string hex(unsigned value, int digits)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
    return buffer;
}

// `body` must end in a line break, since "endcmap" is joined straight onto it.
std::string cmapText(const std::string& body)
{
    return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CMapName /Fixture def\n"
           "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
           body + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

std::string defaultOneByteMap()
{
    // The count has to match the entries that follow: 0x20 up to but not including 0x7F makes 95.
    std::string body = "95 beginbfchar\n";
    for (unsigned c = 0x20; c < 0x7F; ++c) body += "<" + hex(c, 2) + "> <" + hex(c, 4) + ">\n";
    return cmapText(body + "endbfchar\n");
}

QPDFObjectHandle makeFont(QPDF& pdf, const PdfFixtureFont& font)
{
    using Kind = PdfFixtureFont::Kind;
    // Returns before a map is attached, so `characterMap` has no effect on this kind.
    if (font.kind == Kind::winAnsiOnly)
        return pdf.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    QPDFObjectHandle dictionary;
    if (font.kind == Kind::twoByte) {
        // With /Identity-H each pair of bytes is the glyph's number itself, and with no /W array
        // every glyph takes the /DW width: 500 thousandths, or 6 units at size 12.
        dictionary = QPDFObjectHandle::parse(
            "<< /Type /Font /Subtype /Type0 /BaseFont /FixtureSans /Encoding /Identity-H"
            " /DescendantFonts [ << /Type /Font /Subtype /CIDFontType2 /BaseFont /FixtureSans"
            " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 500"
            " /FontDescriptor << /Type /FontDescriptor /FontName /FixtureSans /Flags 32 /FontBBox [0 -200 1000 900]"
            " /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >> >> ] >>");
    } else {
        dictionary = QPDFObjectHandle::parse(
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    }
    const std::string map = !font.characterMap.empty() ? font.characterMap
                            : font.kind == Kind::twoByte ? defaultTwoByteMap()
                                                         : defaultOneByteMap();
    // A PDF stream can only be an indirect object, so the dictionary holds a reference to it.
    dictionary.replaceKey("/ToUnicode", pdf.newStream(map));
    return pdf.makeIndirectObject(dictionary);
}

QPDFObjectHandle makeResources(QPDF& pdf, const std::vector<PdfFixtureFont>& fonts)
{
    QPDFObjectHandle fontDictionary = QPDFObjectHandle::newDictionary();
    // Names are dictionary keys and need their leading slash; of two fonts with the same name the
    // later one stays.
    for (const PdfFixtureFont& font : fonts) fontDictionary.replaceKey(font.name, makeFont(pdf, font));
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fontDictionary);
    return resources;
}

}  // namespace

std::string defaultTwoByteMap()
{
    std::string body = "26 beginbfchar\n";
    for (unsigned c = 'A'; c <= 'Z'; ++c) body += "<" + hex(c, 4) + "> <" + hex(c, 4) + ">\n";
    // The first range gives only its starting target and counts up from it, so 0062 becomes 0062;
    // the second spells out a target for each code, 33 in all from 0020 to 0040.
    body += "endbfchar\n2 beginbfrange\n<0061> <007A> <0061>\n<0020> <0040> [";
    for (unsigned c = 0x20; c <= 0x40; ++c) body += "<" + hex(c, 4) + ">";
    body += "]\nendbfrange\n1 beginbfrange\n<005B> <0060> [<005B> <005C> <005D> <005E> <005F> <0060>]\n"
            "<007B> <007E> <007B>\nendbfrange\n";
    return cmapText(body);
}

void writeFixturePdf(const std::filesystem::path& file, const std::vector<PdfFixturePage>& pages,
                     const PdfFixtureOptions& options)
{
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper document(pdf);
    for (const PdfFixturePage& fixture : pages) {
        QPDFObjectHandle page =
            pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>"));
        page.replaceKey("/Contents", pdf.newStream(fixture.content));
        // A page that inherits gets no /Resources entry of its own. The tree's root node is
        // shared, so a later inheriting page replaces the fonts an earlier one put there.
        if (!fixture.resourcesOnPageTree) page.replaceKey("/Resources", makeResources(pdf, fixture.fonts));
        document.addPage(page, false);
        // Set after the page joins the tree, which would otherwise push them down onto it.
        if (fixture.resourcesOnPageTree)
            pdf.getRoot().getKey("/Pages").replaceKey("/Resources", makeResources(pdf, fixture.fonts));
    }
    QPDFWriter writer(pdf, file.string().c_str());
    // Fixes the file's /ID, which would otherwise differ from one run to the next.
    writer.setStaticID(true);
    writer.setCompressStreams(true);
    if (!options.userPassword.empty())
        writer.setR6EncryptionParameters(options.userPassword.c_str(), "owner", true, true, true, true, true, true,
                                         qpdf_r3p_full, true);
    writer.write();
}

std::string showTwoByte(const std::string& text, double x, double y, double size, const std::string& font)
{
    std::string codes;
    // The unsigned loop variable matters: a negative char would widen to eight digits, such as
    // FFFFFFE9 for E9. Codes stand for bytes, so a UTF-8 "é" becomes two of them.
    for (unsigned char c : text) codes += hex(c, 4);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "BT %s %g Tf %g %g Td <", font.c_str(), size, x, y);
    return buffer + codes + "> Tj ET\n";
}

std::string showOneByte(const std::string& text, double x, double y, double size, const std::string& font)
{
    std::string codes;
    // Two digits a byte, so "A" is <41>; a two-byte font would read such a string in pairs of
    // characters.
    for (unsigned char c : text) codes += hex(c, 2);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "BT %s %g Tf %g %g Td <", font.c_str(), size, x, y);
    return buffer + codes + "> Tj ET\n";
}

std::string linesContent(const std::vector<std::string>& lines, double size)
{
    std::string content;
    double y = 740;
    for (const std::string& line : lines) {
        // An empty line draws nothing but still takes its 16 units: with lines "a", "" and "b",
        // "b" stands at y 708.
        if (!line.empty()) content += showTwoByte(line, 72, y, size);
        y -= 16;
    }
    return content;
}

}  // namespace selvy::test
