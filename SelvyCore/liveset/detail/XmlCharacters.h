#pragma once

#include <cstddef>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>

/// The characters XML 1.0 allows: tab, line feed, carriage return, U+0020 to U+D7FF, U+E000
/// to U+FFFD and U+10000 to U+10FFFF, written as they are or as character references. pugixml
/// checks none of this: it reads "&#1;" as the character U+0001, and writes a control character
/// of a name as "&#01;", which no conforming parser (Live's among them) reads.
namespace selvy::detail {

/// True when XML 1.0 allows the character in a document.
bool isXmlCharacter(char32_t character);

/// A character of a document's text that XML 1.0 does not allow.
struct ForbiddenXmlCharacter {
    size_t offset = 0;        ///< byte offset of the character, or of its reference's "&"
    char32_t character = 0;   ///< the character (a reference past U+10FFFF gives U+110000)
};

/// The first character of the XML text that XML 1.0 does not allow, as a byte of its own (a
/// control character; U+FFFE, U+FFFF or a surrogate in UTF-8) or as a character reference
/// ("&#1;", "&#x1F;"); absent when there is none. Other bytes, invalid UTF-8 among them, are
/// not judged here.
std::optional<ForbiddenXmlCharacter> firstForbiddenXmlCharacter(std::string_view xml);

/// "U+0001": how a refusal names the character.
std::string codePointText(char32_t character);

/// Passes pugixml's output on to `next` without the characters XML 1.0 does not allow: the
/// references pugixml writes for control characters ("&#01;"; those of tab, line feed and
/// carriage return stay), control bytes it writes as they are (in comments and CDATA), and
/// U+FFFE and U+FFFF. So a name from outside that holds one is written without it, whichever
/// writer put it into the tree. Call `finish` after the last piece.
class XmlCharacterFilter : public pugi::xml_writer {
public:
    explicit XmlCharacterFilter(pugi::xml_writer& next) : m_next(next) {}
    void write(const void* data, size_t size) override;
    /// Hands on what is held back from the last piece.
    void finish();

private:
    void pass(std::string_view text, bool last);

    pugi::xml_writer& m_next;
    std::string m_held;  ///< the start of a reference or a character cut off by a piece's end
};

}  // namespace selvy::detail
