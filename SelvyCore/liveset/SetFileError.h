#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace selvy {

/// A set file's data could not be inflated or deflated. Carries zlib's failure kind
/// ("stream", "data", "memory", "buffer", "version" or "other") and zlib's message
/// ("Unknown gzip error" when zlib gives none).
class GzipError : public std::runtime_error {
public:
    GzipError(std::string kind, std::string zlibMessage, const std::string& sentence)
        : std::runtime_error(sentence), m_kind(std::move(kind)), m_zlibMessage(std::move(zlibMessage)) {}
    const std::string& kind() const { return m_kind; }
    const std::string& zlibMessage() const { return m_zlibMessage; }

private:
    std::string m_kind;
    std::string m_zlibMessage;
};

/// Inflated set data that is not well-formed XML (an empty file among them). Says where.
class XMLParseError : public std::runtime_error {
public:
    XMLParseError(const std::string& sentence, std::ptrdiff_t offset)
        : std::runtime_error(sentence), m_offset(offset) {}
    std::ptrdiff_t offset() const { return m_offset; }

private:
    std::ptrdiff_t m_offset;
};

/// A set beyond one of the bounds in `SetLimits` (too large inflated, too many elements or
/// attributes, nested too deep), or one the memory does not hold. Read as not well-formed:
/// nothing of it is used.
class SetLimitError : public XMLParseError {
public:
    explicit SetLimitError(const std::string& sentence) : XMLParseError(sentence, 0) {}
};

}  // namespace selvy
