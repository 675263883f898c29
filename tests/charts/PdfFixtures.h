#pragma once

// Chart PDFs written byte for byte with qpdf's object API, so each test states the fonts,
// character maps and drawing operators it reads.

#include <filesystem>
#include <string>
#include <vector>

namespace selvy::test {

/// A font resource of a fixture page.
struct PdfFixtureFont {
    enum class Kind {
        twoByte,        ///< Type0, two-byte codes equal to the Unicode code points, /DW 500
        oneByte,        ///< simple font with a one-byte character map
        winAnsiOnly,    ///< Helvetica with WinAnsi encoding and no character map
    };
    std::string name = "/F1";
    Kind kind = Kind::twoByte;
    /// The character map stream's text; empty gives the default map of the kind (every printable
    /// ASCII code, written with all three map forms for two-byte fonts).
    std::string characterMap;
};

struct PdfFixturePage {
    std::string content;
    std::vector<PdfFixtureFont> fonts{PdfFixtureFont{}};
    bool resourcesOnPageTree = false;  ///< the fonts sit on /Pages and the page inherits them
};

struct PdfFixtureOptions {
    std::string userPassword;  ///< non-empty: the file is encrypted with it
};

/// Writes the pages as a PDF file.
void writeFixturePdf(const std::filesystem::path& file, const std::vector<PdfFixturePage>& pages,
                     const PdfFixtureOptions& options = {});

/// Content operators that show `text` at (x, y) in font `/F1` at `size` with a two-byte
/// font's hex string ("BT /F1 12 Tf 72 700 Td <0041...> Tj ET").
std::string showTwoByte(const std::string& text, double x, double y, double size = 12, const std::string& font = "/F1");
/// The same with a one-byte string.
std::string showOneByte(const std::string& text, double x, double y, double size = 12, const std::string& font = "/F1");
/// A page of lines shown top down from y 740, 16 units apart, at x 72 (two-byte font).
std::string linesContent(const std::vector<std::string>& lines, double size = 12);

/// The default two-byte character map: bfchar for capitals, a bfrange start entry for small
/// letters and a bfrange array for blanks, digits and signs.
std::string defaultTwoByteMap();

}  // namespace selvy::test
