#include "foundation/Regex.h"

#include <pcre2.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

namespace selvy {

namespace {

/// The widest aligned block the compiled matcher loads at once (a 512-bit vector).
constexpr size_t kScanBlock = 64;

/// The text a match runs over. The compiled matcher scans with aligned vector loads that take
/// in bytes past the text's end (a short string's spare inline bytes, an allocation's slack):
/// it never acts on them, but their contents are undefined, and a memory checker sees a branch
/// decided by them. The copy starts on a block and is followed by whole blocks of zeros, so
/// every byte a scan can touch holds a defined value. Offsets into the copy are offsets into
/// the text.
class Subject {
public:
    explicit Subject(std::string_view text) : m_size(text.size())
    {
        const size_t capacity = (text.size() / kScanBlock + 2) * kScanBlock;
        char* data = m_inline;
        if (capacity > sizeof m_inline) {
            data = static_cast<char*>(std::aligned_alloc(kScanBlock, capacity));
            if (!data) throw std::bad_alloc();
            m_heap.reset(data);
        }
        if (!text.empty()) std::memcpy(data, text.data(), text.size());
        std::memset(data + text.size(), 0, capacity - text.size());
        m_data = data;
    }
    Subject(const Subject&) = delete;
    Subject& operator=(const Subject&) = delete;

    PCRE2_SPTR data() const { return reinterpret_cast<PCRE2_SPTR>(m_data); }
    size_t size() const { return m_size; }

private:
    struct Free {
        void operator()(char* data) const { std::free(data); }
    };
    alignas(kScanBlock) char m_inline[4 * kScanBlock];
    std::unique_ptr<char, Free> m_heap;
    const char* m_data = nullptr;
    size_t m_size = 0;
};

}  // namespace

struct Regex::Impl {
    pcre2_code* code = nullptr;
    ~Impl() { pcre2_code_free(code); }

    /// The first match at or after byte `from` of the subject, its groups cut from `text` (the
    /// subject's original); absent when there is none.
    std::optional<Match> search(const Subject& subject, std::string_view text, size_t from) const;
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

std::optional<Regex::Match> Regex::Impl::search(const Subject& subject, std::string_view text, size_t from) const
{
    if (from > subject.size()) return std::nullopt;
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    const int rc = pcre2_match(code, subject.data(), subject.size(), from, 0, data, nullptr);
    if (rc < 0) {
        pcre2_match_data_free(data);
        return std::nullopt;
    }
    uint32_t count = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &count);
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

std::optional<Regex::Match> Regex::search(std::string_view text, size_t from) const
{
    if (from > text.size()) return std::nullopt;
    return m_impl->search(Subject(text), text, from);
}

bool Regex::fullMatch(std::string_view text) const
{
    // Try every match start so that an anchored whole-text match is found even when an
    // earlier, shorter match exists.
    const Subject subject(text);
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(m_impl->code, nullptr);
    const int rc = pcre2_match(m_impl->code, subject.data(), subject.size(), 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED, data, nullptr);
    pcre2_match_data_free(data);
    return rc >= 0;
}

std::vector<Regex::Match> Regex::searchAll(std::string_view text) const
{
    std::vector<Match> matches;
    const Subject subject(text);
    size_t from = 0;
    while (from <= text.size()) {
        auto match = m_impl->search(subject, text, from);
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
