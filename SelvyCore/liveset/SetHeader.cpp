#include "liveset/SetHeader.h"

#include "foundation/FileKind.h"
#include "foundation/Limits.h"
#include "liveset/ALSDocument.h"
#include "liveset/SetFileError.h"
#include "liveset/SetLimits.h"

#include <pugixml.hpp>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace selvy {

namespace detail {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isNameStart(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u == ':' || u >= 0x80;
}

}  // namespace

RootTagEnd findRootTagEnd(std::string_view text)
{
    using State = RootTagEnd::State;
    size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    const auto skipPast = [&](std::string_view end) {
        const size_t found = text.find(end, at);
        if (found == std::string_view::npos) return false;
        at = found + end.size();
        return true;
    };
    while (true) {
        while (at < text.size() && isSpace(text[at])) ++at;
        if (text.size() - at < 4) return {State::needMore, 0};
        const std::string_view rest = text.substr(at);
        if (rest[0] != '<') return {State::unusual, 0};
        if (rest.starts_with("<?")) {
            if (!skipPast("?>")) return {State::needMore, 0};
            continue;
        }
        if (rest.starts_with("<!--")) {
            if (!skipPast("-->")) return {State::needMore, 0};
            continue;
        }
        if (!isNameStart(rest[1])) return {State::unusual, 0};
        char quote = 0;
        for (size_t i = at + 1; i < text.size(); ++i) {
            const char c = text[i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                return {State::found, i};
            } else if (c == '<') {
                return {State::unusual, 0};
            }
        }
        return {State::needMore, 0};
    }
}

}  // namespace detail

namespace {

// A set's root start tag is a few hundred bytes; this bounds the search in data that only
// begins like a set.
constexpr size_t kMaxHeaderBytes = size_t{1} << 20;

SetHeader headerOf(pugi::xml_node root)
{
    SetHeader header;
    header.rootName = root.name();
    for (pugi::xml_attribute a = root.first_attribute(); a; a = a.next_attribute()) header.attributes.emplace_back(a.name(), a.value());
    return header;
}

/// The whole set's root, for every file whose beginning is not plainly a set's: the load
/// gives the answer, or the failure, of reading the whole file.
SetHeader headerByLoading(const std::filesystem::path& file) { return headerOf(ALSDocument::load(file).root()); }

/// The inflated beginning of the file up to the root's start tag; empty when it does not read
/// as a set's beginning.
std::optional<std::string> inflatedHeaderText(const std::filesystem::path& file)
{
    // Opened without blocking and read only when it is a regular file: a named pipe with no
    // writer would otherwise hold the open forever. Anything else is for the loader to refuse.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    z_stream stream{};
    if (inflateInit2(&stream, 47) != Z_OK) return std::nullopt;
    struct End {
        z_stream& s;
        ~End() { inflateEnd(&s); }
    } end{stream};

    std::array<char, 16384> input{};
    std::string text;
    while (text.size() < kMaxHeaderBytes) {
        if (stream.avail_in == 0) {
            ssize_t got = 0;
            do {
                got = ::read(fd, input.data(), input.size());
            } while (got < 0 && errno == EINTR);
            if (got <= 0) return std::nullopt;
            stream.next_in = reinterpret_cast<Bytef*>(input.data());
            stream.avail_in = static_cast<uInt>(got);
        }
        const size_t before = text.size();
        text.resize(before + 16384);
        stream.next_out = reinterpret_cast<Bytef*>(text.data() + before);
        stream.avail_out = 16384;
        const int rc = ::inflate(&stream, Z_NO_FLUSH);
        text.resize(before + (16384 - stream.avail_out));
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return std::nullopt;
        const detail::RootTagEnd tag = detail::findRootTagEnd(text);
        if (tag.state == detail::RootTagEnd::State::found) {
            text.resize(tag.offset);
            return text;
        }
        if (tag.state == detail::RootTagEnd::State::unusual || rc == Z_STREAM_END) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> SetHeader::attribute(std::string_view name) const
{
    for (const auto& [key, value] : attributes) {
        if (key == name) return value;
    }
    return std::nullopt;
}

SetHeader readSetHeader(const std::filesystem::path& file)
{
    std::optional<std::string> text = inflatedHeaderText(file);
    if (!text) return headerByLoading(file);
    // The start tag, closed on the spot, parsed as the loader parses the whole set: entities,
    // line breaks and white space in values read exactly the same.
    if (!text->ends_with('/')) text->push_back('/');
    text->push_back('>');
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(text->data(), text->size(), kSetParseOptions, pugi::encoding_utf8);
    if (!parsed || !doc.document_element()) return headerByLoading(file);
    try {
        checkSetBounds(doc, file.string());
    } catch (const SetLimitError&) {
        return headerByLoading(file);
    }
    return headerOf(doc.document_element());
}

std::optional<std::string> setFileProblem(const std::filesystem::path& file)
{
    const std::string quoted = "\"" + file.string() + "\"";
    if (const auto reason = notAFileReason(file)) return quoted + " cannot be read: " + *reason + ".";
    std::error_code error;
    const uintmax_t bytes = std::filesystem::file_size(file, error);
    if (!error && bytes > Limits::maxSetFileBytes)
        return quoted + " holds " + std::to_string(bytes) + " bytes, more than any Live set, so it is not read.";
    try {
        const SetHeader header = readSetHeader(file);
        if (header.rootName != "Ableton") return quoted + " holds XML but no Live set (its root is <" + header.rootName + ">).";
    } catch (const std::exception& failure) {
        return std::string(failure.what());
    }
    return std::nullopt;
}

}  // namespace selvy
