#include "foundation/Regex.h"

#include <pcre2.h>
#include <stdexcept>

namespace selvy {

struct Regex::Impl {
    pcre2_code* code = nullptr;
    ~Impl() { pcre2_code_free(code); }
};

Regex::Regex(std::string_view pattern, Options options) : m_impl(std::make_unique<Impl>())
{
    uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
    if (options.caseInsensitive) flags |= PCRE2_CASELESS;
    int error = 0;
    PCRE2_SIZE offset = 0;
    m_impl->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags, &error, &offset, nullptr);
    if (!m_impl->code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, sizeof message);
        throw std::invalid_argument("Bad regular expression \"" + std::string(pattern) + "\" at " + std::to_string(offset) + ": " +
                                    reinterpret_cast<const char*>(message));
    }
    pcre2_jit_compile(m_impl->code, PCRE2_JIT_COMPLETE);
}

Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::~Regex() = default;

std::optional<Regex::Match> Regex::search(std::string_view text, size_t from) const
{
    if (from > text.size()) return std::nullopt;
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(m_impl->code, nullptr);
    const int rc = pcre2_match(m_impl->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from, 0, data, nullptr);
    if (rc < 0) {
        pcre2_match_data_free(data);
        return std::nullopt;
    }
    uint32_t count = 0;
    pcre2_pattern_info(m_impl->code, PCRE2_INFO_CAPTURECOUNT, &count);
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    Match match;
    match.start = ovector[0];
    match.end = ovector[1];
    for (uint32_t i = 0; i <= count; ++i) {
        const PCRE2_SIZE start = ovector[2 * i];
        const PCRE2_SIZE end = ovector[2 * i + 1];
        if (static_cast<int>(i) >= rc || start == PCRE2_UNSET) {
            match.groups.emplace_back(std::nullopt);
        } else {
            match.groups.emplace_back(std::string(text.substr(start, end - start)));
        }
    }
    pcre2_match_data_free(data);
    return match;
}

bool Regex::fullMatch(std::string_view text) const
{
    // Try every match start so that an anchored whole-text match is found even when an
    // earlier, shorter match exists.
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(m_impl->code, nullptr);
    const int rc = pcre2_match(m_impl->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                               PCRE2_ANCHORED | PCRE2_ENDANCHORED, data, nullptr);
    pcre2_match_data_free(data);
    return rc >= 0;
}

std::vector<Regex::Match> Regex::searchAll(std::string_view text) const
{
    std::vector<Match> matches;
    size_t from = 0;
    while (from <= text.size()) {
        auto match = search(text, from);
        if (!match) break;
        size_t next = match->end;
        if (match->end == match->start) {
            // Step over one whole UTF-8 code point after an empty match.
            next = match->end + 1;
            while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
        }
        matches.push_back(std::move(*match));
        from = next;
    }
    return matches;
}

std::string Regex::replaceAll(std::string_view text, std::string_view replacement) const
{
    std::string out;
    size_t last = 0;
    for (const Match& match : searchAll(text)) {
        out.append(text.substr(last, match.start - last));
        for (size_t i = 0; i < replacement.size(); ++i) {
            const char c = replacement[i];
            if (c == '$' && i + 1 < replacement.size()) {
                const char n = replacement[i + 1];
                if (n == '$') {
                    out += '$';
                    ++i;
                    continue;
                }
                if (n >= '0' && n <= '9') {
                    out += match.group(static_cast<size_t>(n - '0'));
                    ++i;
                    continue;
                }
            }
            out += c;
        }
        last = match.end;
    }
    out.append(text.substr(last));
    return out;
}

}  // namespace selvy
