#include "liveset/ALSDocument.h"

#include "foundation/AtomicFile.h"
#include "foundation/FileError.h"
#include "liveset/SetFileError.h"
#include "liveset/SetLimits.h"
#include "liveset/XMLElement.h"
#include "liveset/detail/BlockQueue.h"
#include "liveset/detail/Gzip.h"
#include "liveset/detail/ParseArena.h"
#include "liveset/detail/XmlCharacters.h"

#include <atomic>
#include <cstring>
#include <new>
#include <thread>

namespace selvy {

namespace {

class StringWriter : public pugi::xml_writer {
public:
    explicit StringWriter(std::string& out) : m_out(out) {}
    void write(const void* data, size_t size) override { m_out.append(static_cast<const char*>(data), size); }

private:
    std::string& m_out;
};

void checkParsed(const pugi::xml_document& doc, const pugi::xml_parse_result& result, const std::string& source)
{
    if (!result)
        throw XMLParseError("\"" + source + "\" is not a readable Live set: " + result.description() + " at byte " +
                                std::to_string(result.offset) + ".",
                            result.offset);
    if (!doc.document_element())
        throw XMLParseError("\"" + source + "\" is not a readable Live set: it has no root element.", 0);
}

/// pugixml reads any character reference and any control byte; XML 1.0, and Live, read none
/// of those it forbids. A set holding one is not well-formed, so it is refused as one that
/// does not parse, before anything of it is read.
void refuseForbiddenCharacters(std::string_view xml, const std::string& source)
{
    const std::optional<detail::ForbiddenXmlCharacter> found = detail::firstForbiddenXmlCharacter(xml);
    if (!found) return;
    throw XMLParseError("\"" + source + "\" is not a readable Live set: it holds the character " + detail::codePointText(found->character) +
                            ", which XML does not allow, at byte " + std::to_string(found->offset) + ".",
                        static_cast<std::ptrdiff_t>(found->offset));
}

[[noreturn]] void outOfMemory(const std::string& source)
{
    throw SetLimitError("There is not enough memory to open \"" + source + "\".");
}

std::unique_ptr<pugi::xml_document> parseText(std::string_view xml, const std::string& source)
{
    auto doc = std::make_unique<pugi::xml_document>();
    if (xml.empty()) throw XMLParseError("\"" + source + "\" is empty: it holds no Live set.", 0);
    if (xml.size() > SetLimits::kMaxInflatedBytes)
        throw SetLimitError("\"" + source + "\" holds more XML than any Live set; it is not read.");
    // As a load does: the text is copied once into memory the parser owns, from one mapping
    // that also holds the tree, and parsed where it lies. A batch parses its template's text
    // for every song, and a plain copy-and-parse took twice as long on its page faults.
    refuseForbiddenCharacters(xml, source);
    const detail::ParseArenaScope arena(xml.size() * 6);
    char* text = static_cast<char*>(detail::allocateParserMemory(xml.size()));
    if (!text) outOfMemory(source);
    std::memcpy(text, xml.data(), xml.size());
    const pugi::xml_parse_result result = doc->load_buffer_inplace_own(text, xml.size(), kSetParseOptions, pugi::encoding_utf8);
    if (result.status == pugi::status_out_of_memory) outOfMemory(source);
    checkParsed(*doc, result, source);
    checkSetBounds(*doc, source);
    return doc;
}

std::atomic<uint64_t> g_loads{0};
std::atomic<uint64_t> g_writes{0};

}  // namespace

SetFileCounts setFileCounts() { return {g_loads.load(), g_writes.load()}; }

ALSDocument::ALSDocument(std::unique_ptr<pugi::xml_document> xml) : m_xml(std::move(xml)) {}

ALSDocument ALSDocument::copy() const
{
    auto xml = std::make_unique<pugi::xml_document>();
    xml->reset(*m_xml);
    ALSDocument document(std::move(xml));
    document.m_endsWithLineBreak = m_endsWithLineBreak;
    return document;
}

namespace {

[[noreturn]] void tooDeep(const std::string& source)
{
    throw SetLimitError("\"" + source + "\" nests elements more than " + std::to_string(SetLimits::kMaxDepth) +
                        " deep, deeper than any Live set; it is not read.");
}

[[noreturn]] void tooManyElements(const std::string& source)
{
    throw SetLimitError("\"" + source + "\" holds more than " + std::to_string(SetLimits::kMaxElements) +
                        " elements, more than any Live set; it is not read.");
}

[[noreturn]] void tooManyAttributes(const std::string& source, const char* element)
{
    throw SetLimitError("\"" + source + "\" has an element <" + SetLimits::boundedName(element) + "> with more than " +
                        std::to_string(SetLimits::kMaxAttributesPerElement) + " attributes, more than any Live set; it is not read.");
}

}  // namespace

void checkSetBounds(const pugi::xml_document& doc, const std::string& source)
{
    // One loop over the tree in document order, keeping the depth of the node in hand.
    size_t elements = 0;
    size_t depth = 1;
    pugi::xml_node node = doc.first_child();
    while (node) {
        if (node.type() == pugi::node_element) {
            if (depth > SetLimits::kMaxDepth) tooDeep(source);
            if (++elements > SetLimits::kMaxElements) tooManyElements(source);
            size_t attributes = 0;
            for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
                if (++attributes > SetLimits::kMaxAttributesPerElement) tooManyAttributes(source, node.name());
            if (pugi::xml_node child = node.first_child()) {
                node = child;
                ++depth;
                continue;
            }
        }
        while (!node.next_sibling()) {
            node = node.parent();
            --depth;
            if (!node || node == doc) return;
        }
        node = node.next_sibling();
    }
}

ALSDocument ALSDocument::load(const std::filesystem::path& file)
{
    std::string compressed;
    return load(file, compressed);
}

ALSDocument ALSDocument::load(const std::filesystem::path& file, std::string& compressed)
{
    g_loads.fetch_add(1, std::memory_order_relaxed);
    compressed = readFile(file);
    return loadBytes(compressed, file.string());
}

ALSDocument ALSDocument::loadBytes(std::string_view compressed, const std::string& source)
{
    try {
        // A large set's text and tree come from one mapping sized from the length the file
        // states: the tree takes about four times the text, and what stays untouched of
        // the reservation costs no memory.
        const detail::ParseArenaScope arena(detail::statedInflatedSize(compressed) * 6);
        detail::MallocBuffer xml = detail::inflateToBuffer(compressed, source);
        if (xml.size == 0) throw XMLParseError("\"" + source + "\" is empty: it holds no Live set.", 0);
        const bool endsWithLineBreak = xml.data[xml.size - 1] == '\n';
        refuseForbiddenCharacters(std::string_view(xml.data, xml.size), source);
        // The parser works in the inflated text itself and keeps it (it frees it through the
        // same functions the buffer came from), instead of copying it first.
        auto doc = std::make_unique<pugi::xml_document>();
        const size_t size = xml.size;
        const pugi::xml_parse_result result = doc->load_buffer_inplace_own(xml.release(), size, kSetParseOptions, pugi::encoding_utf8);
        if (result.status == pugi::status_out_of_memory) outOfMemory(source);
        checkParsed(*doc, result, source);
        checkSetBounds(*doc, source);
        ALSDocument document(std::move(doc));
        document.m_endsWithLineBreak = endsWithLineBreak;
        return document;
    } catch (const std::bad_alloc&) {
        outOfMemory(source);
    }
}

ALSDocument ALSDocument::parse(std::string_view xml, const std::string& source)
{
    try {
        ALSDocument document(parseText(xml, source));
        document.m_endsWithLineBreak = !xml.empty() && xml.back() == '\n';
        return document;
    } catch (const std::bad_alloc&) {
        outOfMemory(source);
    }
}

namespace {

class QueueWriter : public pugi::xml_writer {
public:
    explicit QueueWriter(detail::BlockQueue& out) : m_out(out) {}
    void write(const void* data, size_t size) override { m_out.append(std::string_view(static_cast<const char*>(data), size)); }

private:
    detail::BlockQueue& m_out;
};

/// Gives `xml` the declaration Live writes (version 1.0, UTF-8); changes nothing when it has it.
void settle(pugi::xml_document& xml)
{
    pugi::xml_node declaration = xml.first_child();
    if (declaration && declaration.type() == pugi::node_declaration && std::string_view(declaration.attribute("version").value()) == "1.0" &&
        std::string_view(declaration.attribute("encoding").value()) == "UTF-8")
        return;
    if (!declaration || declaration.type() != pugi::node_declaration) declaration = xml.prepend_child(pugi::node_declaration);
    XMLElement::setAttributeValue(declaration, "version", "1.0");
    XMLElement::setAttributeValue(declaration, "encoding", "UTF-8");
}

}  // namespace

void ALSDocument::settleDeclaration() { settle(*m_xml); }

void ALSDocument::serialize(pugi::xml_writer& writer) const
{
    // A settled document is only read from here on.
    settle(*m_xml);

    // No indentation flag and no raw flag: pugixml then writes exactly the whitespace text
    // the tree holds, a line break after the declaration and the root, and "<X />" for
    // elements without children, as Live does. A name from outside (a draft, a plan, a file
    // name, a chart) may hold a control character, which XML cannot hold in any form: every
    // writer's text passes the one filter here, which leaves such characters out.
    if (m_endsWithLineBreak) {
        detail::XmlCharacterFilter filter(writer);
        m_xml->save(filter, "", 0, pugi::encoding_utf8);
        filter.finish();
        return;
    }
    // pugixml ends the text with a line break; hold back the last byte of each piece so the
    // final one can be dropped.
    struct TrimLast : pugi::xml_writer {
        pugi::xml_writer& next;
        std::string held;
        explicit TrimLast(pugi::xml_writer& n) : next(n) {}
        void write(const void* data, size_t size) override
        {
            if (size == 0) return;
            if (!held.empty()) next.write(held.data(), held.size());
            next.write(data, size - 1);
            held.assign(static_cast<const char*>(data) + size - 1, 1);
        }
    } trim(writer);
    detail::XmlCharacterFilter filter(trim);
    m_xml->save(filter, "", 0, pugi::encoding_utf8);
    filter.finish();
    if (!trim.held.empty() && trim.held != "\n") writer.write(trim.held.data(), trim.held.size());
}

std::string ALSDocument::xmlText() const
{
    std::string out;
    StringWriter writer(out);
    serialize(writer);
    return out;
}

std::string ALSDocument::gzipped(const std::string& source) const
{
    // Serialising is several times faster than deflating, so a helper thread writes the text
    // into the queue while this thread compresses it: the write then costs little more than
    // the compression alone, and zlib's tables stay warm on one core.
    detail::BlockQueue queue;
    std::exception_ptr serializeError;
    std::thread producer([&] {
        try {
            QueueWriter writer(queue);
            serialize(writer);
        } catch (...) {
            serializeError = std::current_exception();
        }
        queue.close();
    });
    std::string compressed;
    try {
        compressed = detail::deflateBlocks(queue, source);
    } catch (...) {
        queue.abandon();
        producer.join();
        throw;
    }
    producer.join();
    if (serializeError) std::rethrow_exception(serializeError);
    return compressed;
}

void ALSDocument::write(const std::filesystem::path& file) const
{
    writeFileAtomically(file, gzipped(file.string()));
    g_writes.fetch_add(1, std::memory_order_relaxed);
}

pugi::xml_node ALSDocument::root() const { return m_xml->document_element(); }

pugi::xml_node ALSDocument::liveSet() const { return XMLElement::firstChildNamed(root(), "LiveSet"); }

std::optional<std::string> ALSDocument::rootAttribute(std::string_view name) const
{
    const pugi::xml_node r = root();
    if (!r) return std::nullopt;
    return XMLElement::attributeValue(r, name);
}

std::unique_ptr<pugi::xml_document> parseFragment(std::string_view xml, const std::string& what)
{
    auto doc = std::make_unique<pugi::xml_document>();
    const pugi::xml_parse_result result = doc->load_buffer(xml.data(), xml.size(), kSetParseOptions, pugi::encoding_utf8);
    if (!result) throw XMLParseError(what + " is not well-formed XML: " + result.description() + ".", result.offset);
    if (!doc->document_element()) throw XMLParseError(what + " holds no element.", 0);
    checkSetBounds(*doc, what);
    return doc;
}

}  // namespace selvy
