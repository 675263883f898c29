/*
 * Turns JSON values into C++ types and stops at the first value of the wrong shape by throwing
 * `DecodeError`. The scalar readers check one value each; the list and map readers apply them to
 * the elements, so one bad element fails the whole collection. `what` is passed down unchanged and
 * starts the message, so an error in a list names the list and not the position. File paths are
 * written as percent-encoded URL text and read back by the reverse steps.
 */
#include "common/JsonFields.h"

#include "foundation/JsonNumbers.h"

#include <cmath>
#include <limits>
#include <system_error>

namespace kestrova::strict {

namespace {

// Never returns, which lets the readers end in a call to it without a return value. A text given
// for `tempo` where a number is needed reads "tempo: expected a number".
[[noreturn]] void failJson(std::string_view what, std::string_view expected)
{
    throw DecodeError(std::string(what) + ": expected " + std::string(expected));
}

// Bytes that may stand in a URL path as they are. "%" is left out, so a literal one is written as
// "%25" and cannot be taken for an escape when read back.
bool isUnreservedPathByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/' || c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' ||
           c == '*' || c == '+' || c == ',' || c == ';' || c == '=' || c == ':' || c == '@';
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

const Json& object(const Json& value, std::string_view what)
{
    if (!value.is_object()) failJson(what, "an object");
    return value;
}

// The reference points into `objectValue` and is good only as long as that document lives
// unchanged; the same holds for the pointer from `optional`.
const Json& required(const Json& objectValue, std::string_view key)
{
    const auto found = objectValue.find(std::string(key));
    if (found == objectValue.end() || found->is_null()) throw DecodeError("missing required key \"" + std::string(key) + "\"");
    return *found;
}

const Json* optional(const Json& objectValue, std::string_view key)
{
    const auto found = objectValue.find(std::string(key));
    if (found == objectValue.end() || found->is_null()) return nullptr;
    return &*found;
}

bool toBool(const Json& value, std::string_view what)
{
    if (!value.is_boolean()) failJson(what, "a Boolean");
    return value.get<bool>();
}

// 3 and 3.0 both give 3, while 3.5 is refused. An integer too large for `int64_t`, such as
// 9223372036854775808, gets its own message about the range.
int64_t toInt(const Json& value, std::string_view what)
{
    // A whole number written with a fraction part ("3.0") is still that integer.
    if (const std::optional<int64_t> whole = selvy::JsonNumbers::wholeNumber(value, selvy::JsonNumbers::Fractions::wholeAccepted)) return *whole;
    if (value.is_number_integer()) failJson(what, "an integer in range");
    failJson(what, "an integer");
}

// Integers are accepted too and converted, so 4 reads as 4.0.
double toDouble(const Json& value, std::string_view what)
{
    if (!value.is_number()) failJson(what, "a number");
    return value.get<double>();
}

std::string toString(const Json& value, std::string_view what)
{
    if (!value.is_string()) failJson(what, "a string");
    return value.get<std::string>();
}

// Fails in two stages: a value that is not text is reported as "expected a string", and text that
// does not parse as "expected a UUID".
selvy::Uuid toUuid(const Json& value, std::string_view what)
{
    const auto parsed = selvy::Uuid::parse(toString(value, what));
    if (!parsed) failJson(what, "a UUID");
    return *parsed;
}

const Json& toArray(const Json& value, std::string_view what)
{
    if (!value.is_array()) failJson(what, "an array");
    return value;
}

std::vector<std::string> toStrings(const Json& value, std::string_view what)
{
    return toList<std::string>(value, what, [&](const Json& element) { return toString(element, what); });
}

std::vector<double> toDoubles(const Json& value, std::string_view what)
{
    return toList<double>(value, what, [&](const Json& element) { return toDouble(element, what); });
}

std::vector<bool> toBools(const Json& value, std::string_view what)
{
    return toList<bool>(value, what, [&](const Json& element) { return toBool(element, what); });
}

// Repeated names are no error; they collapse into one, and the order of the list is lost.
std::set<std::string> toStringSet(const Json& value, std::string_view what)
{
    const std::vector<std::string> names = toStrings(value, what);
    return {names.begin(), names.end()};
}

std::map<std::string, std::string> toStringMap(const Json& value, std::string_view what)
{
    std::map<std::string, std::string> out;
    for (const auto& [key, element] : object(value, what).items()) out[key] = toString(element, what);
    return out;
}

std::map<std::string, int64_t> toIntMap(const Json& value, std::string_view what)
{
    std::map<std::string, int64_t> out;
    for (const auto& [key, element] : object(value, what).items()) out[key] = toInt(element, what);
    return out;
}

std::map<std::string, bool> toBoolMap(const Json& value, std::string_view what)
{
    std::map<std::string, bool> out;
    for (const auto& [key, element] : object(value, what).items()) out[key] = toBool(element, what);
    return out;
}

// The result depends on the disk as well as on the path: the closing "/" is added only if the
// folder exists at the time of the call.
std::string fileURLText(const std::filesystem::path& path)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "file://";
    // The byte is unsigned so that the shift gives a digit from 0 to 15 for bytes above 127 too. A
    // space, 0x20, becomes "%20", and a two-byte UTF-8 letter becomes two escapes.
    for (const unsigned char c : path.generic_string()) {
        if (isUnreservedPathByte(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    // With an error code, a path that is missing or cannot be read counts as no directory instead
    // of throwing.
    std::error_code error;
    if (out.back() != '/' && std::filesystem::is_directory(path, error)) out += '/';
    return out;
}

std::filesystem::path toFileURL(const Json& value, std::string_view what)
{
    const std::string text = toString(value, what);
    constexpr std::string_view scheme = "file://";
    if (text.size() <= scheme.size() || text.compare(0, scheme.size(), scheme) != 0) failJson(what, "a file URL");
    std::string path;
    for (size_t i = scheme.size(); i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            const int high = i + 2 < text.size() ? hexDigitValue(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? hexDigitValue(text[i + 2]) : -1;
            if (high < 0 || low < 0) failJson(what, "a well-formed file URL");
            path += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (static_cast<unsigned char>(c) <= 0x20 || c == '#' || c == '?') {
            // Spaces and control bytes have to be escaped, and a bare "#" or "?" would begin a
            // fragment or a query, which a file path does not have.
            failJson(what, "a well-formed file URL");
        } else {
            path += c;
        }
    }
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) failJson(what, "an absolute file URL");
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return std::filesystem::path(path);
}

}  // namespace kestrova::strict
