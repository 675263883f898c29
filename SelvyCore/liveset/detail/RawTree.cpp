/*
 * Parses a small probe document, edits it, and compares what the raw readers return with pugixml's
 * own answers, node by node. The raw walk runs last, once every node has matched, so it follows
 * only links already checked. One disagreement makes the whole answer false, and that answer is
 * kept for the process.
 */
#include "liveset/detail/RawTree.h"

namespace selvy::detail {

namespace {

bool attributesAgree(pugi::xml_node node)
{
    const pugi::xml_attribute_struct* expected = node.first_attribute().internal_object();
    if (raw::firstAttribute(node.internal_object()) != expected) return false;
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
        const pugi::xml_attribute_struct* own = attribute.internal_object();
        // Names and values are compared as pointers, not as text, so equal strings at different
        // addresses count as a mismatch.
        if (raw::attributeName(own) != attribute.name() || raw::attributeValue(own) != attribute.value() ||
            raw::nextAttribute(own) != attribute.next_attribute().internal_object())
            return false;
    }
    return true;
}

bool nodeAgrees(pugi::xml_node node)
{
    const pugi::xml_node_struct* own = node.internal_object();
    const char* name = raw::name(own);
    // The library answers "" for a node without a name (text, comments).
    const bool nameAgrees = name ? name == node.name() : *node.name() == '\0';
    // The node's value and previous sibling are left out, since `raw` has no reader for them.
    return nameAgrees && raw::type(own) == node.type() && raw::parent(own) == node.parent().internal_object() &&
           raw::firstChild(own) == node.first_child().internal_object() &&
           raw::nextSibling(own) == node.next_sibling().internal_object() && attributesAgree(node);
}

bool probeAgrees()
{
    pugi::xml_document probe;
    const char text[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<A x=\"1\" Id=\"7\">\n\t<B>text<C/></B>\n\t<!--note--><![CDATA[data]]>"
                        "<D y=\"2\" z=\"3\"/><?pi data?>\n</A>\n";
    // The added flags keep whitespace, comments, the declaration and the processing instruction,
    // which `parse_default` drops.
    if (!probe.load_buffer(text, sizeof text - 1, pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_comments | pugi::parse_declaration | pugi::parse_pi))
        return false;
    // Nodes and attributes added after the parse, as builds add them, must read the same way.
    pugi::xml_node added = probe.document_element().append_child("E");
    added.append_attribute("Value") = "new";
    added.append_attribute("Id") = "8";
    probe.document_element().first_child().set_value("\n\t\t");

    size_t checked = 0;
    for (pugi::xml_node node = probe; node;) {
        if (!nodeAgrees(node)) return false;
        ++checked;
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling()) node = node.parent();
        // From C the climb stops at B, which has a sibling; past the document the node is empty
        // and the loop ends.
        if (node) node = node.next_sibling();
    }
    // And the walk itself reaches every node below the document once, in order.
    size_t walked = 0;
    raw::forEachNodeBelow(probe.internal_object(), [&](const pugi::xml_node_struct*) { ++walked; });
    // The probe gives 14 nodes, three of them whitespace text; the walk skips the document itself
    // and so counts 13.
    return checked >= 13 && walked == checked - 1;
}

}  // namespace

bool rawTreeReadable()
{
    static const bool readable = probeAgrees();
    return readable;
}

}  // namespace selvy::detail
