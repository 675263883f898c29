/*
 * Finds, reads and edits elements of a pugixml tree through node handles. Path lookups are chains
 * of first-child steps, and the value readers put an attribute read on top of them, so a missing
 * step comes out as an absent value. Deep searches go through XPath when the name allows it and
 * through a plain walk otherwise. The only state kept between calls is a per-thread store of
 * compiled queries.
 */
#include "liveset/XMLElement.h"

#include "music/SetNumbers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace selvy::XMLElement {

namespace {

/// Names that can stand in an XPath step as they are.
bool isPlainName(std::string_view name)
{
    // The name is pasted into query text, so anything outside this set, such as a colon or a
    // leading digit, must take the plain walk instead. The casts matter because the character
    // tests are undefined for negative `char` values.
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name.front())) || name.front() == '_')) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
    });
}

/// The compiled ".//name" query, made once per name and thread.
const pugi::xpath_query& descendantQuery(std::string_view name)
{
    // One map per thread means no lock is needed. Entries are never removed, so a returned
    // reference stays valid until the thread ends, and the map grows by one query for each
    // distinct name.
    thread_local std::unordered_map<std::string, std::unique_ptr<pugi::xpath_query>> queries;
    auto it = queries.find(std::string(name));
    if (it == queries.end())
        it = queries.emplace(std::string(name), std::make_unique<pugi::xpath_query>((".//" + std::string(name)).c_str())).first;
    return *it->second;
}

}  // namespace

std::vector<pugi::xml_node> descendantsNamed(pugi::xml_node element, std::string_view name)
{
    std::vector<pugi::xml_node> found;
    if (!element) return found;
    if (isPlainName(name)) {
        // pugixml walks its own tree several times faster than a walk through its public
        // calls, and the sets are large: a guide Drum Rack alone is megabytes of XML. Its
        // descendant axis is a loop, not recursion, so deep nesting is no danger.
        const pugi::xpath_node_set nodes = descendantQuery(name).evaluate_node_set(element);
        found.reserve(nodes.size());
        for (const pugi::xpath_node& node : nodes) found.push_back(node.node());
        return found;
    }
    // The walk starts at `element` itself, which ".//name" never returns, so it is skipped here to
    // make both branches agree.
    forEachElement(element, [&](pugi::xml_node node) {
        if (node != element && isNamed(node, name)) found.push_back(node);
    });
    return found;
}

pugi::xml_node firstChildNamed(pugi::xml_node element, std::string_view name)
{
    // An empty handle has no first child, so the loop does not run and the result is empty too;
    // this lets lookups be chained without checks.
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (isNamed(child, name)) return child;
    }
    return {};
}

std::vector<pugi::xml_node> childrenNamed(pugi::xml_node element, std::string_view name)
{
    std::vector<pugi::xml_node> found;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (isNamed(child, name)) found.push_back(child);
    }
    return found;
}

pugi::xml_node elementAtPath(pugi::xml_node element, std::string_view path)
{
    pugi::xml_node current = element;
    size_t start = 0;
    while (current && start <= path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string_view::npos ? path.size() : slash;
        // In "A//B" the middle component has `end == start` and is skipped, giving the same result
        // as "A/B"; a trailing slash is harmless for the same reason. There is no backtracking: if
        // the first A has no B, the result is empty even when a second A has one.
        if (end > start) current = firstChildNamed(current, path.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return current;
}

std::vector<pugi::xml_node> childElements(pugi::xml_node element)
{
    std::vector<pugi::xml_node> found;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) found.push_back(child);
    }
    return found;
}

namespace {
pugi::xml_attribute findAttribute(pugi::xml_node element, std::string_view name)
{
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
        const char* own = a.name();
        // `name` need not end in a zero byte, so the lengths are compared first and `memcmp` then
        // stays within both strings.
        if (std::strlen(own) == name.size() && std::memcmp(own, name.data(), name.size()) == 0) return a;
    }
    return {};
}
}  // namespace

std::optional<std::string> attributeValue(pugi::xml_node element, std::string_view name)
{
    if (pugi::xml_attribute a = findAttribute(element, name)) return std::string(a.value());
    return std::nullopt;
}

void setAttributeValue(pugi::xml_node element, std::string_view name, std::string_view value)
{
    if (!element) return;
    pugi::xml_attribute a = findAttribute(element, name);
    // pugixml wants zero-terminated text, hence the temporary strings. The new attribute lands in
    // `a`, so the line below serves both cases.
    if (!a) a = element.append_attribute(std::string(name).c_str());
    a.set_value(std::string(value).c_str());
}

std::optional<size_t> indexOfChild(pugi::xml_node element, pugi::xml_node child)
{
    // The parent check turns away a foreign node without walking the children.
    if (!element || !child || child.parent() != element) return std::nullopt;
    // Text nodes count as well: with children text, A, B the index of B is 2. `childAt` and
    // `insertCopyAt` count the same way, so an index from here can be passed to them.
    size_t index = 0;
    for (pugi::xml_node node = element.first_child(); node; node = node.next_sibling(), ++index) {
        if (node == child) return index;
    }
    return std::nullopt;
}

pugi::xml_node addChildNamed(pugi::xml_node element, std::string_view name)
{
    return element.append_child(std::string(name).c_str());
}

pugi::xml_node arrangerEvents(pugi::xml_node track)
{
    // The first path wins as soon as its `Events` element exists, even if that element holds no
    // clips.
    if (pugi::xml_node events = elementAtPath(track, "DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events")) return events;
    return elementAtPath(track, "DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events");
}

std::optional<std::string> valueAtPath(pugi::xml_node element, std::string_view path)
{
    pugi::xml_node target = elementAtPath(element, path);
    if (!target) return std::nullopt;
    return attributeValue(target, "Value");
}

std::optional<double> childNumber(pugi::xml_node element, std::string_view name, Numbers numbers)
{
    if (!element) return std::nullopt;
    // Asking an empty handle for an attribute gives an empty attribute, so the one check below
    // covers both a missing child and a missing "Value".
    const pugi::xml_attribute value = firstChildNamed(element, name).attribute("Value");
    if (!value) return std::nullopt;
    const std::optional<double> number = music::parseNumber(value.value());
    if (number && numbers == Numbers::FiniteOnly && !std::isfinite(*number)) return std::nullopt;
    return number;
}

pugi::xml_node childAt(pugi::xml_node element, size_t index)
{
    pugi::xml_node node = element.first_child();
    // Stops early once the siblings run out; with three children, index 3 or more gives the empty
    // handle.
    for (size_t i = 0; node && i < index; ++i) node = node.next_sibling();
    return node;
}

pugi::xml_node insertCopyAt(pugi::xml_node element, size_t index, pugi::xml_node node)
{
    // An index equal to the number of children finds nothing here and so appends. The original
    // `node` stays where it is, so a move also needs the caller to remove it, and later edits must
    // go through the returned handle to reach the copy.
    if (pugi::xml_node before = childAt(element, index)) return element.insert_copy_before(node, before);
    return element.append_copy(node);
}

}  // namespace selvy::XMLElement
