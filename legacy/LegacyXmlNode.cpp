#include "legacy/LegacyXmlNode.h"

#include <algorithm>
#include <memory>

#include "legacy/LegacyContext.h"
#include "legacy/LegacyPlayerServices.h"
#include "legacy/ScriptObject.h"
#include "legacy/StringRep16.h"
#include "net/text/XmlTextParser16.h"

namespace legacy {

namespace {

const StringRep16* newText(LegacyContext& context, std::u16string units)
{
    return LegacyContext::asText(context.makeString(std::move(units)));
}

// An "xmlns" attribute's declared prefix; empty for the default namespace.
std::optional<std::u16string> declaredPrefix(const StringRep16* name)
{
    if (!name || name->units().compare(0, 5, u"xmlns") != 0)
        return std::nullopt;
    if (name->units().size() < 7 || name->units()[5] != u':')
        return std::u16string();
    return name->units().substr(6);
}

}  // namespace

LegacyXmlNode::LegacyXmlNode(LegacyContext& context, int nodeType, std::int32_t textOffset, std::int32_t textLength,
                             const StringRep16* text, ScriptObject* scriptObject)
    : m_context(context), m_textOffset(textOffset), m_textLength(textLength), m_nodeType(static_cast<std::uint8_t>(nodeType))
{
    if (text)
        store(m_text, ScriptAtom::fromPointer(text, ScriptAtom::kStringTag));
    storeObject(m_scriptObject, scriptObject);
    m_textState = nodeType == kElement ? kName : kValue;
}

LegacyXmlNode::~LegacyXmlNode()
{
    for (const Field* field : {&m_attributes, &m_text, &m_childNodesArray, &m_scriptObject})
        dropAtomReference(field->m_value);
}

bool LegacyXmlNode::gcTrace(gc::GC* collector, std::size_t)
{
    for (const Field* field : {&m_attributes, &m_text, &m_childNodesArray, &m_scriptObject})
        traceAtom(collector, field->m_value);
    collector->traceGCPointer(m_parent);
    for (const LegacyXmlNode* child : m_children)
        collector->traceGCPointer(child);
    return false;
}

LegacyXmlNode* LegacyXmlNode::create(LegacyContext& context, int nodeType, std::u16string text)
{
    const StringRep16* rep = newText(context, std::move(text));
    return make(context, nodeType, 0, 0, rep, nullptr);
}

void LegacyXmlNode::adopt(LegacyXmlNode* child)
{
    gc::GC::writeBarrier(collector(), child, &child->m_parent, this);
    // The children changed: a node the collector already traced is traced again.
    gc::GC::writeBarrier(collector(), this, &m_firstChild, m_firstChild);
}

std::u16string LegacyXmlNode::text() const
{
    const StringRep16* source = textRep();
    if (!source)
        return {};
    if (m_textLength != 0)
        return source->units().substr(static_cast<std::size_t>(m_textOffset), static_cast<std::size_t>(m_textLength));
    if (m_textOffset != 0)
        return {};
    return source->units();
}

const StringRep16* LegacyXmlNode::textRep() const
{
    return LegacyContext::asText(m_text.value());
}

void LegacyXmlNode::resetText(const StringRep16* text, int state)
{
    store(m_text, text ? ScriptAtom::fromPointer(text, ScriptAtom::kStringTag) : ScriptAtom::null());
    m_textOffset = 0;
    m_textLength = 0;
    m_textState = static_cast<std::uint8_t>(state);
    m_prefixCache.reset();
    m_localNameCache.reset();
}

bool LegacyXmlNode::nodeName(std::u16string& out) const
{
    if (m_textState != kName)
        return false;
    out = text();
    return true;
}

bool LegacyXmlNode::nodeValue(std::u16string& out)
{
    if (m_textState == kEncodedValue)
        resetText(newText(m_context, net::decodeXmlEntities(text(), m_context.contentVersion(), false, true)), kValue);
    if (m_textState != kValue)
        return false;
    out = text();
    return true;
}

void LegacyXmlNode::setName(std::u16string name)
{
    resetText(newText(m_context, std::move(name)), kName);
}

void LegacyXmlNode::setValue(std::u16string value)
{
    resetText(newText(m_context, std::move(value)), kValue);
}

bool LegacyXmlNode::prefix(std::u16string& out)
{
    if (!m_prefixCache) {
        std::u16string name;
        if (!nodeName(name))
            return false;
        std::size_t colon = name.find(u':');
        m_prefixCache = colon != std::u16string::npos && colon + 1 < name.size() ? name.substr(0, colon) : std::u16string();
    }
    out = *m_prefixCache;
    return true;
}

bool LegacyXmlNode::localName(std::u16string& out)
{
    if (!m_localNameCache) {
        std::u16string name;
        if (!nodeName(name))
            return false;
        std::size_t colon = name.find(u':');
        m_localNameCache = colon != std::u16string::npos && colon + 1 < name.size() ? name.substr(colon + 1) : name;
    }
    out = *m_localNameCache;
    return true;
}

bool LegacyXmlNode::attributeValue(const std::u16string& name, std::u16string& out) const
{
    if (!m_attributes.object())
        return false;
    ScriptSlot* slot = m_attributes.object()->findSlot(m_context.internName(name));
    if (!slot)
        return false;
    out = m_context.toText(slot->value);
    return true;
}

bool LegacyXmlNode::isAncestorOf(const LegacyXmlNode* node) const
{
    // A childless node is nobody's ancestor but its own: parsing appends only such nodes.
    if (m_children.empty())
        return node == this;
    for (const LegacyXmlNode* current = node; current; current = current->m_parent) {
        if (current == this)
            return true;
    }
    return false;
}

bool LegacyXmlNode::hiddenFromSiblings() const
{
    return m_context.contentVersion() == 5 && (m_nodeType == kXmlDeclaration || m_nodeType == kDoctype);
}

void LegacyXmlNode::setSiblingLinks(std::size_t index)
{
    LegacyXmlNode* node = m_children[index];
    if (node->hiddenFromSiblings()) {
        node->m_previousSibling = nullptr;
        node->m_nextSibling = nullptr;
        return;
    }
    LegacyXmlNode* previous = nullptr;
    for (std::size_t i = index; i-- > 0;) {
        if (!m_children[i]->hiddenFromSiblings()) {
            previous = m_children[i];
            break;
        }
    }
    LegacyXmlNode* next = nullptr;
    for (std::size_t i = index + 1; i < m_children.size(); ++i) {
        if (!m_children[i]->hiddenFromSiblings()) {
            next = m_children[i];
            break;
        }
    }
    node->m_previousSibling = previous;
    node->m_nextSibling = next;
    if (previous)
        previous->m_nextSibling = node;
    else
        m_firstChild = node;
    if (next)
        next->m_previousSibling = node;
}

void LegacyXmlNode::refillChildNodes()
{
    if (!m_childNodesArray.object())
        return;
    m_childNodesArray.object()->setLength(0);
    for (LegacyXmlNode* child : m_children) {
        ScriptObject* object = child->scriptObject(true);
        m_childNodesArray.object()->push(object ? LegacyContext::objectAtom(object) : ScriptAtom::undefined());
    }
}

void LegacyXmlNode::appendChild(LegacyXmlNode* child)
{
    if (!child || child->isAncestorOf(this) || child->m_parent == this)
        return;
    if (child->m_parent)
        child->m_parent->removeChild(child);
    m_children.push_back(child);
    adopt(child);
    setSiblingLinks(m_children.size() - 1);
    refillChildNodes();
}

void LegacyXmlNode::insertBefore(LegacyXmlNode* child, LegacyXmlNode* before)
{
    if (!before) {
        appendChild(child);
        return;
    }
    if (!child || before->m_parent != this || child->isAncestorOf(this) || child->m_parent == this)
        return;
    if (child->m_parent)
        child->m_parent->removeChild(child);
    auto at = std::find(m_children.begin(), m_children.end(), before);
    if (at == m_children.end())
        return;
    std::size_t index = static_cast<std::size_t>(at - m_children.begin());
    m_children.insert(at, child);
    adopt(child);
    setSiblingLinks(index);
    refillChildNodes();
}

void LegacyXmlNode::removeChild(LegacyXmlNode* child)
{
    if (!child || child->m_parent != this)
        return;
    auto at = std::find(m_children.begin(), m_children.end(), child);
    if (at == m_children.end())
        return;
    if (m_children.size() == 1) {
        m_firstChild = nullptr;
    } else if (!child->hiddenFromSiblings()) {
        if (child->m_previousSibling)
            child->m_previousSibling->m_nextSibling = child->m_nextSibling;
        else if (m_firstChild == child)
            m_firstChild = child->m_nextSibling;
        if (child->m_nextSibling)
            child->m_nextSibling->m_previousSibling = child->m_previousSibling;
    }
    m_children.erase(at);
    child->m_previousSibling = nullptr;
    child->m_nextSibling = nullptr;
    child->m_parent = nullptr;
    refillChildNodes();
}

void LegacyXmlNode::detachChildren()
{
    for (LegacyXmlNode* child : m_children) {
        child->m_previousSibling = nullptr;
        child->m_nextSibling = nullptr;
        child->m_parent = nullptr;
    }
    m_children.clear();
    m_firstChild = nullptr;
    refillChildNodes();
}

void LegacyXmlNode::removeAllChildren()
{
    detachChildren();
}

LegacyXmlNode* LegacyXmlNode::cloneNode(bool deep) const
{
    LegacyXmlNode* clone = make(m_context, m_nodeType, m_textOffset, m_textLength, textRep(), nullptr);
    // Strings are immutable here, so sharing serves both the span and the whole-string cases.
    clone->m_textState = m_textState;
    if (m_attributes.object())
        clone->setAttributes(m_attributes.object());
    if (deep) {
        for (const LegacyXmlNode* child : m_children)
            clone->appendChild(child->cloneNode(true));
    }
    return clone;
}

bool LegacyXmlNode::namespaceForPrefix(const std::u16string& prefix, std::u16string& out) const
{
    for (const LegacyXmlNode* node = this; node; node = node->m_parent) {
        if (!node->m_attributes.object())
            continue;
        const auto& slots = node->m_attributes.object()->slots();
        for (auto slot = slots.rbegin(); slot != slots.rend(); ++slot) {
            if (!slot->inUse())
                continue;
            std::optional<std::u16string> declared = declaredPrefix(LegacyContext::asText(slot->name));
            if (declared && *declared == prefix) {
                out = m_context.toText(slot->value);
                return true;
            }
        }
    }
    return false;
}

std::optional<std::u16string> LegacyXmlNode::prefixForNamespace(const std::u16string& uri) const
{
    for (const LegacyXmlNode* node = this; node; node = node->m_parent) {
        if (!node->m_attributes.object())
            continue;
        const auto& slots = node->m_attributes.object()->slots();
        for (auto slot = slots.rbegin(); slot != slots.rend(); ++slot) {
            if (!slot->inUse())
                continue;
            std::optional<std::u16string> declared = declaredPrefix(LegacyContext::asText(slot->name));
            if (declared && m_context.toText(slot->value) == uri)
                return declared;
        }
    }
    return std::nullopt;
}

ScriptObject* LegacyXmlNode::scriptObject(bool create)
{
    if (m_scriptObject.object() || !create)
        return m_scriptObject.object();
    if (m_context.contentVersion() != 5 && (m_nodeType == kXmlDeclaration || m_nodeType == kDoctype))
        return nullptr;
    ScriptObject* object = m_context.newObject();
    int kind = scriptKind();
    object->setNativeDataTraced(this);
    object->setKind(kind);
    storeObject(m_scriptObject, object);
    if (LegacyPlayerServices* services = m_context.services()) {
        services->setClassByName(object, kind == ScriptObject::kXmlDocument ? "XML" : "XMLNode");
        services->defineXmlNodeProperties(object);
    }
    return object;
}

int LegacyXmlNode::scriptKind() const
{
    return ScriptObject::kXmlNode;
}

ScriptObject* LegacyXmlNode::childNodesArray()
{
    if (!m_childNodesArray.object()) {
        storeObject(m_childNodesArray, m_context.newArray());
        refillChildNodes();
    }
    return m_childNodesArray.object();
}

ScriptObject* LegacyXmlNode::attributesObject()
{
    if (!m_attributes.object())
        storeObject(m_attributes, m_context.newObject());
    return m_attributes.object();
}

void LegacyXmlNode::setAttributes(const ScriptObject* source)
{
    if (!source) {
        storeObject(m_attributes, nullptr);
        return;
    }
    ScriptObject* copy = m_context.newObject();
    for (const ScriptSlot& slot : source->slots()) {
        if (slot.inUse())
            copy->setMember(slot.name, slot.value);
    }
    storeObject(m_attributes, copy);
}

void LegacyXmlNode::writeStart(std::u16string& out)
{
    if (m_nodeType != kElement) {
        std::u16string value;
        if (nodeValue(value)) {
            legacyXmlEscape(value);
            out += value;
        }
        return;
    }
    std::u16string name;
    bool named = nodeName(name);
    if (named)
        out += u'<' + name;
    if (m_attributes.object()) {
        const auto& slots = m_attributes.object()->slots();
        for (auto slot = slots.rbegin(); slot != slots.rend(); ++slot) {
            if (!slot->inUse())
                continue;
            std::u16string value = m_context.toText(slot->value);
            legacyXmlEscape(value);
            out += u' ';
            out += LegacyContext::asText(slot->name)->units();
            out += u"=\"";
            out += value;
            out += u'"';
        }
    }
    if (named)
        out += m_children.empty() ? u" />" : u">";
}

void LegacyXmlNode::writeEnd(std::u16string& out) const
{
    std::u16string name;
    if (m_nodeType == kElement && !m_children.empty() && nodeName(name))
        out += u"</" + name + u'>';
}

void LegacyXmlNode::writeTo(std::u16string& out)
{
    // Parsed trees can nest far deeper than the C++ stack allows recursion.
    struct Pending {
        LegacyXmlNode* node;
        std::size_t nextChild;
    };
    std::vector<Pending> stack{{this, 0}};
    writeStart(out);
    while (!stack.empty()) {
        Pending& top = stack.back();
        if (top.node->m_nodeType != kElement || top.nextChild == top.node->m_children.size()) {
            top.node->writeEnd(out);
            stack.pop_back();
            continue;
        }
        LegacyXmlNode* child = top.node->m_children[top.nextChild++];
        child->writeStart(out);
        stack.push_back({child, 0});
    }
}

void legacyXmlEscape(std::u16string& text)
{
    if (text.find_first_of(u"\"&'<>") == std::u16string::npos)
        return;
    std::u16string escaped;
    escaped.reserve(text.size() + text.size() / 2);
    for (char16_t unit : text) {
        switch (unit) {
        case u'"':
            escaped += u"&quot;";
            break;
        case u'&':
            escaped += u"&amp;";
            break;
        case u'\'':
            escaped += u"&apos;";
            break;
        case u'<':
            escaped += u"&lt;";
            break;
        case u'>':
            escaped += u"&gt;";
            break;
        default:
            escaped += unit;
        }
    }
    text = std::move(escaped);
}

}  // namespace legacy
