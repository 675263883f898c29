#include "liveset/detail/NameMarkers.h"

namespace selvy::detail {

namespace {

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The marker is ASCII, so comparing bytes is safe: no byte of a multi-byte UTF-8 sequence
// can equal an ASCII byte.
bool matchesAt(std::string_view text, size_t at, std::string_view marker)
{
    if (text.size() - at < marker.size()) return false;
    for (size_t i = 0; i < marker.size(); ++i)
        if (asciiLower(text[at + i]) != asciiLower(marker[i])) return false;
    return true;
}

}  // namespace

std::string removingIgnoringCase(std::string_view text, std::string_view marker)
{
    if (marker.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (matchesAt(text, i, marker)) {
            i += marker.size();
        } else {
            out.push_back(text[i]);
            ++i;
        }
    }
    return out;
}

bool containsIgnoringCase(std::string_view text, std::string_view marker)
{
    if (marker.empty()) return true;
    for (size_t i = 0; i + marker.size() <= text.size(); ++i)
        if (matchesAt(text, i, marker)) return true;
    return false;
}

}  // namespace selvy::detail
