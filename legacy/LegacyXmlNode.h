#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gc/GC.h"
#include "gc/GCFinalizedObject.h"
#include "legacy/LegacyContext.h"
#include "legacy/ScriptAtom.h"

namespace legacy {

class LegacyContext;
class ScriptObject;
class StringRep16;

// A node of the first-generation XML tree. Parsed nodes keep a span of their document's source
// text and make the substring only when asked. `children` is the truth; the first-child and
// sibling links are derived from it. Nodes live in their context's collector: a tree lives while
// the script object of one of its nodes, or a native working on it, reaches it (a node's object
// traces the node, a node its parent, children, text and objects).
class LegacyXmlNode : public gc::GCFinalizedObject {
public:
    enum NodeType : std::uint8_t { kElement = 1, kText = 3, kXmlDeclaration = 4, kDoctype = 5 };
    enum TextState : std::uint8_t { kNoText = 0, kName = 1, kValue = 2, kEncodedValue = 3 };

    // An element takes `text` as its name, any other node as its value.
    LegacyXmlNode(LegacyContext& context, int nodeType, std::int32_t textOffset, std::int32_t textLength,
                  const StringRep16* text, ScriptObject* scriptObject);
    ~LegacyXmlNode() override;
    bool gcTrace(gc::GC* collector, std::size_t cursor) override;
    LegacyXmlNode(const LegacyXmlNode&) = delete;
    LegacyXmlNode& operator=(const LegacyXmlNode&) = delete;
    // A node (or document) made in the context's collector.
    template <class Node = LegacyXmlNode, class... Arguments>
    static Node* make(LegacyContext& context, Arguments&&... arguments)
    {
        return new (&context.collector(), gc::GC::kContainsPointers | gc::GC::kExactlyTraced)
            Node(context, std::forward<Arguments>(arguments)...);
    }
    static LegacyXmlNode* create(LegacyContext& context, int nodeType, std::u16string text);

    LegacyContext& context() const { return m_context; }
    int nodeType() const { return m_nodeType; }
    int textState() const { return m_textState; }
    LegacyXmlNode* parent() const { return m_parent; }
    LegacyXmlNode* firstChild() const { return m_firstChild; }
    LegacyXmlNode* nextSibling() const { return m_nextSibling; }
    LegacyXmlNode* previousSibling() const { return m_previousSibling; }
    const std::vector<LegacyXmlNode*>& children() const { return m_children; }
    bool hasChildren() const { return !m_children.empty(); }

    bool nodeName(std::u16string& out) const;
    // Decodes a value that still holds references on first read.
    bool nodeValue(std::u16string& out);
    bool prefix(std::u16string& out);
    bool localName(std::u16string& out);
    bool attributeValue(const std::u16string& name, std::u16string& out) const;
    void setName(std::u16string name);
    void setValue(std::u16string value);
    // The value still holds entity references, decoded on first read.
    void markValueEncoded() { m_textState = kEncodedValue; }

    void appendChild(LegacyXmlNode* child);
    void insertBefore(LegacyXmlNode* child, LegacyXmlNode* before);
    void removeChild(LegacyXmlNode* child);
    void removeAllChildren();
    LegacyXmlNode* cloneNode(bool deep) const;
    bool isAncestorOf(const LegacyXmlNode* node) const;

    bool namespaceForPrefix(const std::u16string& prefix, std::u16string& out) const;
    std::optional<std::u16string> prefixForNamespace(const std::u16string& uri) const;

    ScriptObject* scriptObject(bool create);
    ScriptObject* childNodesArray();
    ScriptObject* attributesObject();
    ScriptObject* existingAttributes() const { return m_attributes.object(); }
    // A fresh plain object with a copy of every property of `source`, or none.
    void setAttributes(const ScriptObject* source);

    virtual void writeTo(std::u16string& out);

protected:
    // A value the node holds, traced and counted through the node.
    class Field {
    public:
        ScriptAtom value() const { return m_value; }
        ScriptObject* object() const { return LegacyContext::asObject(m_value); }

    private:
        friend class LegacyXmlNode;
        ScriptAtom m_value = ScriptAtom::null();
    };
    void store(Field& field, ScriptAtom value) { storeAtomWithBarrier(collector(), this, &field.m_value, value); }
    void storeObject(Field& field, ScriptObject* object) { store(field, LegacyContext::objectAtom(object)); }
    // Links a child in, which the collector then finds through this node.
    void adopt(LegacyXmlNode* child);
    // The kind of the script object that stands for the node.
    virtual int scriptKind() const;
    std::u16string text() const;
    const StringRep16* textRep() const;
    void resetText(const StringRep16* text, int state);
    void detachChildren();
    void setSiblingLinks(std::size_t index);
    void refillChildNodes();
    // The text before and after the node's children.
    void writeStart(std::u16string& out);
    void writeEnd(std::u16string& out) const;
    bool hiddenFromSiblings() const;

    LegacyContext& m_context;
    LegacyXmlNode* m_nextSibling = nullptr;
    LegacyXmlNode* m_previousSibling = nullptr;
    LegacyXmlNode* m_parent = nullptr;
    LegacyXmlNode* m_firstChild = nullptr;
    Field m_attributes;
    Field m_text;
    std::int32_t m_textOffset = 0;
    std::int32_t m_textLength = 0;
    std::uint8_t m_textState = kNoText;
    std::uint8_t m_nodeType = kElement;
    std::optional<std::u16string> m_prefixCache;
    std::optional<std::u16string> m_localNameCache;
    Field m_childNodesArray;
    Field m_scriptObject;
    std::vector<LegacyXmlNode*> m_children;
};

// Replaces double quote, "&", "'", "<" and ">" by their references.
void legacyXmlEscape(std::u16string& text);

}  // namespace legacy
