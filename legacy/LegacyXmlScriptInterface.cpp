#include "legacy/LegacyXmlScriptInterface.h"

#include <iterator>
#include <memory>
#include <string>

#include "legacy/LegacyContext.h"
#include "legacy/LegacyValueConversion.h"
#include "legacy/LegacyXmlDocument.h"
#include "legacy/ScriptObject.h"
#include "legacy/StringRep16.h"

namespace legacy {

namespace {

enum NodeProperty {
    kAttributes,
    kChildNodes,
    kFirstChild,
    kLastChild,
    kNextSibling,
    kNodeName,
    kNodeType,
    kNodeValue,
    kParentNode,
    kPreviousSibling,
    kPrefix,
    kLocalName,
    kNamespaceUri,
    kNodePropertyCount,
};

enum DocumentProperty { kContentType, kDocTypeDecl, kIgnoreWhite, kLoaded, kStatus, kXmlDecl, kDocumentPropertyCount };

static_assert(std::size(LegacyXmlScriptInterface::kNodePropertyNames) == kNodePropertyCount);
static_assert(std::size(LegacyXmlScriptInterface::kDocumentPropertyNames) == kDocumentPropertyCount);

bool isUndefined(ScriptAtom value)
{
    return value.kind() == ScriptAtom::kUndefined;
}

bool acceptsNodeData(ScriptObject* object)
{
    return object && (object->isPlainObject() || object->kind() == ScriptObject::kXmlDocument ||
                      object->kind() == ScriptObject::kXmlNode);
}

}  // namespace

LegacyXmlNode* LegacyXmlScriptInterface::nodeOf(ScriptAtom value)
{
    ScriptObject* object = LegacyContext::asObject(value);
    if (!object || (object->kind() != ScriptObject::kXmlDocument && object->kind() != ScriptObject::kXmlNode))
        return nullptr;
    return static_cast<LegacyXmlNode*>(object->aux().nativeData);
}

LegacyXmlDocument* LegacyXmlScriptInterface::documentOf(ScriptAtom value)
{
    ScriptObject* object = LegacyContext::asObject(value);
    if (!object || object->kind() != ScriptObject::kXmlDocument)
        return nullptr;
    return static_cast<LegacyXmlDocument*>(object->aux().nativeData);
}

ScriptAtom LegacyXmlScriptInterface::objectOf(LegacyXmlNode* node)
{
    ScriptObject* object = node ? node->scriptObject(true) : nullptr;
    return object ? LegacyContext::objectAtom(object) : ScriptAtom::null();
}

ScriptAtom LegacyXmlScriptInterface::textOrNull(bool present, const std::u16string& text)
{
    return present ? m_context.makeString(text) : ScriptAtom::null();
}

ScriptAtom LegacyXmlScriptInterface::call(int method, ScriptAtom self, const ScriptAtom* arguments, int argumentCount,
                                          bool constructing)
{
    ScriptObject* object = LegacyContext::asObject(self);
    auto argument = [&](int index) { return index < argumentCount ? arguments[index] : ScriptAtom::undefined(); };
    switch (method) {
    case kNodeConstructor: {
        if (!constructing || argumentCount < 2 || isUndefined(arguments[0]) || isUndefined(arguments[1]) || !acceptsNodeData(object))
            return ScriptAtom::undefined();
        int type = legacyNumberToInteger(m_context.toNumber(arguments[0])) & 0xFF;
        ScriptAtom text = m_context.makeString(m_context.toText(arguments[1]));
        object->setNativeDataTraced(LegacyXmlNode::make(m_context, type, 0, 0, LegacyContext::asText(text), object));
        object->setKind(ScriptObject::kXmlNode);
        return ScriptAtom::undefined();
    }
    case kDocumentConstructor: {
        if (!constructing || !acceptsNodeData(object))
            return ScriptAtom::undefined();
        ScriptAtom text = argument(0);
        LegacyXmlDocument::attachNew(m_context, isUndefined(text) ? std::u16string() : m_context.toText(text), object);
        return ScriptAtom::undefined();
    }
    case kLoadVarsConstructor:
        if (constructing && object && object->isPlainObject())
            object->setKind(ScriptObject::kLoadVars);
        return ScriptAtom::undefined();
    default:
        break;
    }

    LegacyXmlNode* node = nodeOf(self);
    if (!node)
        return ScriptAtom::undefined();
    switch (method) {
    case kCloneNode:
        return objectOf(node->cloneNode(m_context.toBoolean(argument(0))));
    case kRemoveNode:
        if (node->parent())
            node->parent()->removeChild(node);
        return ScriptAtom::undefined();
    case kInsertBefore: {
        LegacyXmlNode* child = nodeOf(argument(0));
        if (!child || argumentCount < 2 || argument(1).kind() == ScriptAtom::kNull)
            return ScriptAtom::undefined();
        LegacyXmlNode* before = nodeOf(argument(1));
        if (!before)
            node->appendChild(child);
        else
            node->insertBefore(child, before);
        return ScriptAtom::undefined();
    }
    case kAppendChild:
        if (LegacyXmlNode* child = nodeOf(argument(0)))
            node->appendChild(child);
        return ScriptAtom::undefined();
    case kHasChildNodes:
        return ScriptAtom::makeBool(node->hasChildren());
    case kToString: {
        std::u16string text;
        text.reserve(128);
        node->writeTo(text);
        return m_context.makeString(std::move(text));
    }
    case kGetNamespaceForPrefix: {
        if (isUndefined(argument(0)))
            return ScriptAtom::null();
        std::u16string uri;
        bool found = node->namespaceForPrefix(m_context.toText(argument(0)), uri);
        return textOrNull(found && !uri.empty(), uri);
    }
    case kGetPrefixForNamespace: {
        if (isUndefined(argument(0)))
            return ScriptAtom::null();
        std::optional<std::u16string> prefix = node->prefixForNamespace(m_context.toText(argument(0)));
        return textOrNull(prefix.has_value(), prefix.value_or(std::u16string()));
    }
    default:
        break;
    }

    LegacyXmlDocument* document = documentOf(self);
    if (!document || isUndefined(argument(0)))
        return ScriptAtom::undefined();
    switch (method) {
    case kCreateElement:
        return objectOf(LegacyXmlNode::create(m_context, LegacyXmlNode::kElement, m_context.toText(argument(0))));
    case kCreateTextNode:
        return objectOf(LegacyXmlNode::create(m_context, LegacyXmlNode::kText, m_context.toText(argument(0))));
    case kParseXml:
        document->parse(m_context.toText(argument(0)));
        return ScriptAtom::undefined();
    default:
        return ScriptAtom::undefined();
    }
}

ScriptAtom LegacyXmlScriptInterface::nodeProperty(ScriptAtom self, int methodId, const ScriptAtom* argument)
{
    LegacyXmlNode* node = nodeOf(self);
    int property = methodId / 2;
    if (!node || methodId < 0 || property >= kNodePropertyCount)
        return ScriptAtom::undefined();
    if (methodId % 2 == 1) {
        if (!argument || isUndefined(*argument))
            return ScriptAtom::undefined();
        if (property == kAttributes) {
            if (ScriptObject* source = LegacyContext::asObject(*argument))
                node->setAttributes(source);
        } else if (property == kNodeName) {
            node->setName(m_context.toText(*argument));
        } else if (property == kNodeValue) {
            node->setValue(m_context.toText(*argument));
        }
        return ScriptAtom::undefined();
    }
    std::u16string text;
    switch (property) {
    case kAttributes:
        return LegacyContext::objectAtom(node->attributesObject());
    case kChildNodes:
        return LegacyContext::objectAtom(node->childNodesArray());
    case kFirstChild:
        return objectOf(node->firstChild());
    case kLastChild: {
        LegacyXmlNode* last = node->firstChild();
        while (last && last->nextSibling())
            last = last->nextSibling();
        return objectOf(last);
    }
    case kNextSibling:
        return objectOf(node->nextSibling());
    case kNodeName:
        return textOrNull(node->nodeName(text), text);
    case kNodeType:
        return m_context.makeNumber(node->nodeType());
    case kNodeValue:
        return textOrNull(node->nodeValue(text), text);
    case kParentNode:
        return objectOf(node->parent());
    case kPreviousSibling:
        return objectOf(node->previousSibling());
    case kPrefix:
        return textOrNull(node->prefix(text), text);
    case kLocalName:
        return textOrNull(node->localName(text), text);
    case kNamespaceUri: {
        std::u16string prefix;
        if (!node->prefix(prefix))
            return ScriptAtom::null();
        node->namespaceForPrefix(prefix, text);
        return m_context.makeString(text);
    }
    default:
        return ScriptAtom::undefined();
    }
}

ScriptAtom LegacyXmlScriptInterface::documentProperty(ScriptAtom self, int methodId, const ScriptAtom* argument)
{
    LegacyXmlDocument* document = documentOf(self);
    int property = methodId / 2;
    if (!document || methodId < 0 || property >= kDocumentPropertyCount)
        return ScriptAtom::undefined();
    if (methodId % 2 == 1) {
        if (!argument || isUndefined(*argument))
            return ScriptAtom::undefined();
        ScriptAtom value = *argument;
        switch (property) {
        case kContentType:
            document->setContentType(m_context.toText(value));
            break;
        case kDocTypeDecl:
            document->setDocTypeDecl(m_context.toText(value));
            break;
        case kIgnoreWhite:
            document->setIgnoreWhite(m_context.toBoolean(value));
            break;
        case kLoaded:
            document->setLoaded(m_context.toBoolean(value));
            break;
        case kStatus:
            document->setStatus(legacyNumberToInteger(m_context.toNumber(value)));
            break;
        case kXmlDecl:
            document->setXmlDecl(m_context.toText(value));
            break;
        default:
            break;
        }
        return ScriptAtom::undefined();
    }
    auto optionalText = [this](const std::optional<std::u16string>& text) {
        return text ? m_context.makeString(*text) : ScriptAtom::undefined();
    };
    switch (property) {
    case kContentType:
        return m_context.makeString(document->contentType());
    case kDocTypeDecl:
        return optionalText(document->docTypeDecl());
    case kIgnoreWhite:
        return ScriptAtom::makeBool(document->ignoreWhite());
    case kLoaded:
        return document->loaded() ? ScriptAtom::makeBool(*document->loaded()) : ScriptAtom::undefined();
    case kStatus:
        return m_context.makeNumber(document->status());
    case kXmlDecl:
        return optionalText(document->xmlDecl());
    default:
        return ScriptAtom::undefined();
    }
}

}  // namespace legacy
