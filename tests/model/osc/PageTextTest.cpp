// The text of a documentation page the OSC command scan reads: its markup left out, its
// character references decoded, and text without markup kept as it is.
#include "osc/PageText.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace kestrova {
namespace {

// The comparison is exact, so blanks in the expected text count.
struct PageTextCase {
    const char* label;
    std::string page;
    std::string text;
};

void PrintTo(const PageTextCase& c, std::ostream* out) { *out << c.label; }

class PageTexts : public ::testing::TestWithParam<PageTextCase> {};

TEST_P(PageTexts, AreWhatThePageShows) { EXPECT_EQ(pageText(GetParam().page), GetParam().text); }

// A tag, a comment, or a whole script or style element becomes one blank, so "</td><td>" leaves
// two and words on either side never run together. Left open, a comment or script swallows the
// rest of the page, while an unclosed tag stays as text. A "<" followed by a blank or a digit
// opens no tag. "&#47;" and "&#x2F;" are the same slash in decimal and hexadecimal.
INSTANTIATE_TEST_SUITE_P(
    Pages, PageTexts,
    ::testing::Values(
        PageTextCase{"plain text stays as it is", "Send /global/play, then /loop/enable", "Send /global/play, then /loop/enable"},
        PageTextCase{"each tag reads as a blank", "<td>/global/play</td><td>/loop/enable</td>", " /global/play  /loop/enable "},
        PageTextCase{"closing tags are no text", "</body></html>", "  "},
        PageTextCase{"attributes are markup", "<a href=\"/docs/loop\" class='x'>Loop</a>", " Loop "},
        PageTextCase{"a comment is left out", "a<!-- /draft/page -->b", "a b"},
        PageTextCase{"a comment never closed ends the page", "a<!-- /draft", "a "},
        PageTextCase{"a script's and a style's code are left out",
                 "<script type=\"module\">go('/api/x') < 2</script>t<STYLE>p{background:url(/img/bg)}</STYLE>u", " t u"},
        PageTextCase{"a script never closed ends the page", "t<script>go('/api/x')", "t "},
        PageTextCase{"references are decoded", "/global&#47;play &amp; &lt;b&gt; &#x2F;x&nbsp;&quot;", "/global/play & <b> /x \""},
        PageTextCase{"an unknown or unfinished reference stays", "&copy; &foo and &", "&copy; &foo and &"},
        PageTextCase{"a less-than sign that opens no tag stays", "a < b and 1<2", "a < b and 1<2"},
        PageTextCase{"a tag never closed stays text", "see <b /x/y", "see <b /x/y"},
        PageTextCase{"declarations and instructions are markup", "<!DOCTYPE html><?xml version=\"1.0\"?>x", "  x"}),
    selvy::test::LabelName{});

}  // namespace
}  // namespace kestrova
