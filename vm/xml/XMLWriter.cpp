#include "vm/xml/XMLWriter.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/Namespace.h"
#include "vm/core/RCList.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/VMCore.h"
#include "vm/xml/E4XNode.h"
#include "vm/xml/XMLSettings.h"

#include <string>
#include <unordered_set>

namespace vm {

namespace {

constexpr uint32_t kAncestorListCapacity = 128;

String* prefixStringOf(Atom prefix)
{
    return atomKind(prefix) == kStringTag && !atomIsNull(prefix) ? static_cast<String*>(atomPointer(prefix)) : nullptr;
}

bool samePrefixString(Atom a, Atom b)
{
    if (a == b)
        return true;
    String* left = prefixStringOf(a);
    String* right = prefixStringOf(b);
    return left && right && left->equals(right);
}

bool sameUri(String* a, String* b)
{
    return a == b || a->equals(b);
}

bool prefixInUse(const RCList<Namespace>& list, Atom prefix)
{
    for (uint32_t i = 0, n = list.length(); i < n; ++i) {
        if (samePrefixString(list.get(i)->prefix(), prefix))
            return true;
    }
    return false;
}

// Writes "prefix:" when the namespace has a non-empty prefix.
void writePrefix(TextWriter& writer, const Namespace* ns)
{
    String* prefix = prefixStringOf(ns->prefix());
    if (prefix && !prefix->isEmpty()) {
        writer.writeString(prefix);
        writer.writeChar(':');
    }
}

void writeSpaces(TextWriter& writer, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        writer.writeChar(' ');
}

} // namespace

bool XMLWriter::prettyLayout() const
{
    return settings.prettyPrinting && settings.prettyIndent >= 0;
}

Namespace* XMLWriter::findNamespaceByURI(String* uri, const RCList<Namespace>& ancestorNamespaces)
{
    for (uint32_t i = 0, n = ancestorNamespaces.length(); i < n; ++i) {
        Namespace* ns = ancestorNamespaces.get(i);
        if (sameUri(ns->uri(), uri))
            return ns;
    }
    Atom prefix = uri->isEmpty() ? core->emptyString()->toAtom() : kUndefinedAtom;
    return Namespace::create(core->collector(), prefix, uri, Namespace::kPublic, core->currentApiVersion());
}

Namespace* XMLWriter::generatePrefix(String* uri, const RCList<Namespace>& ancestorNamespaces)
{
    gc::GC* collector = core->collector();
    if (!prefixInUse(ancestorNamespaces, core->emptyString()->toAtom()))
        return Namespace::create(collector, core->emptyString()->toAtom(), uri, Namespace::kPublic,
                                 core->currentApiVersion());
    // Three letters first, "aaa" to "zzz"; when every one is taken, longer
    // prefixes in the same order. The list is finite, so one is always free.
    std::unordered_set<std::string> taken;
    for (uint32_t i = 0, n = ancestorNamespaces.length(); i < n; ++i) {
        String* prefix = prefixStringOf(ancestorNamespaces.get(i)->prefix());
        if (!prefix)
            continue;
        std::string text;
        for (int32_t j = 0; j < prefix->length(); ++j)
            text += char(prefix->charAt(j) < 0x80 ? prefix->charAt(j) : 0);
        taken.insert(text);
    }
    for (size_t length = 3;; ++length) {
        std::string letters(length, 'a');
        for (;;) {
            if (!taken.count(letters)) {
                String* prefix = core->internStringLatin1(letters.data(), int32_t(length));
                return Namespace::create(collector, prefix->toAtom(), uri, Namespace::kPublic, core->currentApiVersion());
            }
            size_t position = length;
            while (position > 0 && letters[position - 1] == 'z')
                letters[--position] = 'a';
            if (position == 0)
                break;
            ++letters[position - 1];
        }
    }
}

void XMLWriter::write(TextWriter& writer, const E4XNode* node, RCList<Namespace>& ancestorNamespaces,
                      int32_t indent, bool deep)
{
    nativeStackCheck();
    bool pretty = prettyLayout();
    if (pretty && indent >= 1)
        writeSpaces(writer, indent);
    switch (node->getKind()) {
    case E4XNode::kText:
        writer.writeString(core->escapeElementText(node->getValue(), pretty));
        return;
    case E4XNode::kCData:
        writer.writeCString("<![CDATA[").writeString(node->getValue()).writeCString("]]>");
        return;
    case E4XNode::kAttribute:
        writer.writeString(core->escapeAttributeValue(node->getValue()->toAtom()));
        return;
    case E4XNode::kComment:
        writer.writeCString("<!--").writeString(node->getValue()).writeCString("-->");
        return;
    case E4XNode::kProcessingInstruction:
        writer.writeCString("<?");
        if (String* target = node->localName())
            writer.writeString(target).writeChar(' ');
        writer.writeString(node->getValue()).writeCString("?>");
        return;
    default:
        writeElement(writer, node, ancestorNamespaces, indent, deep);
    }
}

void XMLWriter::writeElement(TextWriter& writer, const E4XNode* node, RCList<Namespace>& ancestorNamespaces,
                             int32_t indent, bool deep)
{
    gc::GC* collector = core->collector();
    bool pretty = prettyLayout();
    RCList<Namespace> inScope(collector, 8);
    node->collectInScopeNamespaces(core, inScope);
    uint32_t start = ancestorNamespaces.length();
    for (uint32_t i = 0, n = inScope.length(); i < n; ++i) {
        Namespace* ns = inScope.get(i);
        bool declared = false;
        for (uint32_t j = 0, m = ancestorNamespaces.length(); j < m && !declared; ++j) {
            Namespace* held = ancestorNamespaces.get(j);
            declared = sameUri(held->uri(), ns->uri()) && samePrefixString(held->prefix(), ns->prefix());
        }
        if (!declared)
            ancestorNamespaces.add(ns);
    }

    Multiname name;
    if (!node->getQName(name, publicNS)) {
        name.name = core->emptyString();
        name.ns = publicNS;
    }
    Namespace* elementNs = findNamespaceByURI(name.singleNamespace()->uri(), ancestorNamespaces);
    if (elementNs->prefix() == kUndefinedAtom) {
        elementNs = generatePrefix(elementNs->uri(), ancestorNamespaces);
        ancestorNamespaces.add(elementNs);
    }
    for (uint32_t i = 0, n = node->numAttributes(); i < n; ++i) {
        Multiname attributeName;
        if (!node->getAttributeAt(i)->getQName(attributeName, publicNS))
            continue;
        Namespace* ns = findNamespaceByURI(attributeName.singleNamespace()->uri(), ancestorNamespaces);
        if (ns->prefix() == kUndefinedAtom)
            ancestorNamespaces.add(generatePrefix(ns->uri(), ancestorNamespaces));
    }

    writer.writeChar('<');
    writePrefix(writer, elementNs);
    writer.writeString(name.name);
    for (uint32_t i = 0, n = node->numAttributes(); i < n; ++i) {
        E4XNode* attribute = node->getAttributeAt(i);
        Multiname attributeName;
        if (!attribute->getQName(attributeName, publicNS))
            continue;
        writer.writeChar(' ');
        writePrefix(writer, findNamespaceByURI(attributeName.singleNamespace()->uri(), ancestorNamespaces));
        writer.writeString(attributeName.name).writeCString("=\"");
        writer.writeString(core->escapeAttributeValue(attribute->getValue()->toAtom())).writeChar('"');
    }
    for (uint32_t i = start, n = ancestorNamespaces.length(); i < n; ++i) {
        Namespace* ns = ancestorNamespaces.get(i);
        if (ns->uri()->isEmpty())
            continue;
        writer.writeCString(" xmlns");
        String* prefix = prefixStringOf(ns->prefix());
        if (prefix && !prefix->isEmpty())
            writer.writeChar(':').writeString(prefix);
        writer.writeCString("=\"").writeString(ns->uri()).writeChar('"');
    }

    uint32_t childCount = node->numChildren();
    if (childCount == 0) {
        writer.writeCString("/>");
        return;
    }
    writer.writeChar('>');
    if (!deep)
        return;

    bool inlineText = childCount == 1 && (node->getChildAt(0)->getKind() & (E4XNode::kText | E4XNode::kCData));
    int32_t childIndent = settings.prettyPrinting && !inlineText ? indent + settings.prettyIndent : 0;
    RCList<Namespace> childNamespaces(collector, kAncestorListCapacity);
    for (uint32_t i = 0; i < start; ++i) {
        Namespace* ns = ancestorNamespaces.get(i);
        bool shadowed = false;
        for (uint32_t j = start, n = ancestorNamespaces.length(); j < n && !shadowed; ++j)
            shadowed = samePrefixString(ancestorNamespaces.get(j)->prefix(), ns->prefix());
        if (!shadowed)
            childNamespaces.add(ns);
    }
    for (uint32_t j = start, n = ancestorNamespaces.length(); j < n; ++j)
        childNamespaces.add(ancestorNamespaces.get(j));
    uint32_t childBase = childNamespaces.length();
    for (uint32_t i = 0; i < childCount; ++i) {
        if (pretty && !inlineText)
            writer.writeChar('\n');
        write(writer, node->getChildAt(i), childNamespaces, childIndent, deep);
        while (childNamespaces.length() > childBase)
            childNamespaces.removeLast();
    }
    if (pretty && !inlineText) {
        writer.writeChar('\n');
        if (indent >= 1)
            writeSpaces(writer, indent);
    }
    writer.writeCString("</");
    writePrefix(writer, elementNs);
    writer.writeString(name.name).writeChar('>');
}

String* XMLWriter::toXMLString(const E4XNode* node)
{
    TextWriter writer(core);
    RCList<Namespace> ancestors(core->collector(), kAncestorListCapacity);
    write(writer, node, ancestors, 0, true);
    return writer.toString();
}

String* XMLWriter::toString(const E4XNode* node)
{
    int32_t kind = node->getKind();
    if (kind & (E4XNode::kAttribute | E4XNode::kText | E4XNode::kCData))
        return node->getValue();
    if (!node->hasSimpleContent())
        return toXMLString(node);
    String* result = core->emptyString();
    for (uint32_t i = 0, n = node->numChildren(); i < n; ++i) {
        E4XNode* child = node->getChildAt(i);
        if (child->getKind() & (E4XNode::kComment | E4XNode::kProcessingInstruction))
            continue;
        result = core->concatStrings(result, toString(child));
    }
    return result;
}

} // namespace vm
