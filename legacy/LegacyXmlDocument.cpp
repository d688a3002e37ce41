#include "legacy/LegacyXmlDocument.h"

#include <memory>

#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "legacy/StringRep16.h"
#include "net/text/XmlTextParser16.h"

namespace legacy {

LegacyXmlDocument::LegacyXmlDocument(LegacyContext& context, ScriptObject* scriptObject)
    : LegacyXmlNode(context, kElement, 0, 0, nullptr, scriptObject)
{
}

LegacyXmlDocument* LegacyXmlDocument::create(LegacyContext& context, std::u16string source, ScriptObject* scriptObject)
{
    auto* document = make<LegacyXmlDocument>(context, scriptObject);
    if (!source.empty())
        document->parse(std::move(source));
    return document;
}

LegacyXmlDocument* LegacyXmlDocument::attachNew(LegacyContext& context, std::u16string source, ScriptObject* object)
{
    object->setKind(ScriptObject::kXmlDocument);
    // The document must be reachable from its object before parsing runs the id rule.
    auto* document = make<LegacyXmlDocument>(context, object);
    object->setNativeDataTraced(document);
    if (!source.empty())
        document->parse(std::move(source));
    return document;
}

bool LegacyXmlDocument::ignoreWhite() const
{
    if (m_ignoreWhiteSetting != 2)
        return m_ignoreWhiteSetting == 0;
    ScriptObject* prototype = m_scriptObject.object() ? m_scriptObject.object()->proto() : nullptr;
    return prototype && m_context.toBoolean(prototype->getMember("ignoreWhite"));
}

std::u16string LegacyXmlDocument::contentType() const
{
    if (m_contentType)
        return *m_contentType;
    ScriptObject* prototype = m_scriptObject.object() ? m_scriptObject.object()->proto() : nullptr;
    if (m_context.contentVersion() >= 6 && prototype) {
        ScriptAtom inherited = prototype->getMember("contentType");
        if (inherited.kind() != ScriptAtom::kUndefined)
            return m_context.toText(inherited);
    }
    return u"application/x-www-form-urlencoded";
}

void LegacyXmlDocument::setContentType(std::u16string type)
{
    m_contentType = std::move(type);
}

void LegacyXmlDocument::parse(std::u16string source)
{
    m_nodeType = kElement;
    m_docTypeDecl.reset();
    m_xmlDecl.reset();
    m_nextSibling = nullptr;
    m_previousSibling = nullptr;
    m_parent = nullptr;
    detachChildren();
    storeObject(m_attributes, nullptr);
    resetText(LegacyContext::asText(m_context.makeString(std::move(source))), kNoText);
    const StringRep16* sourceText = textRep();
    const std::u16string& units = sourceText->units();
    int version = m_context.contentVersion();

    net::XmlTextParser16 parser;
    parser.init(units, version, false, ignoreWhite());
    net::XmlTextNode16 token;
    LegacyXmlNode* open = this;
    m_status = kNoError;
    auto span = [&](int type, std::uint32_t offset, std::uint32_t length) {
        return make(m_context, type, static_cast<std::int32_t>(offset), static_cast<std::int32_t>(length), sourceText, nullptr);
    };
    while (m_status == kNoError) {
        int result = parser.next(token);
        if (result != net::XmlTextParser16::kNode) {
            m_status = result;
            break;
        }
        switch (token.kind) {
        case net::XmlTextNode16::kTag: {
            if (token.endTag) {
                std::u16string_view closing(units.data() + token.offset + 1, token.length - 1);
                std::u16string name;
                if (open->nodeName(name) && name == closing) {
                    open = open->parent();
                    break;
                }
                std::u16string parentName;
                LegacyXmlNode* parent = open->parent();
                bool parentMatches = parent && parent->nodeName(parentName) && parentName == closing;
                m_status = parentMatches ? kUnterminatedElement : kElementNeverBegun;
                return;
            }
            LegacyXmlNode* element = span(kElement, token.offset, token.length);
            if (!token.attributes.empty()) {
                ScriptObject* attributes = element->attributesObject();
                // Last attribute first, so an earlier repeat wins and the writer, which goes
                // from the newest property back, restores the text's order.
                for (auto attribute = token.attributes.rbegin(); attribute != token.attributes.rend(); ++attribute)
                    attributes->setMember(m_context.internName(attribute->name), m_context.makeString(attribute->value));
            }
            open->appendChild(element);
            if (!token.empty)
                open = element;
            applyIdRule(element);
            break;
        }
        case net::XmlTextNode16::kText:
        case net::XmlTextNode16::kCdata: {
            LegacyXmlNode* text = span(kText, token.offset, token.length);
            if (token.kind == net::XmlTextNode16::kText && token.hasEntities)
                text->markValueEncoded();
            open->appendChild(text);
            break;
        }
        case net::XmlTextNode16::kXmlDeclaration:
        case net::XmlTextNode16::kDoctype: {
            std::u16string declaration = units.substr(token.offset, token.length);
            bool xmlDeclaration = token.kind == net::XmlTextNode16::kXmlDeclaration;
            if (xmlDeclaration)
                m_xmlDecl = m_xmlDecl.value_or(std::u16string()) + declaration;
            else
                m_docTypeDecl = std::move(declaration);
            if (version == 5)
                open->appendChild(LegacyXmlNode::create(m_context, xmlDeclaration ? kXmlDeclaration : kDoctype, u""));
            break;
        }
        default:
            break;
        }
    }
    if (m_status == kEndOfDocument)
        m_status = kNoError;
    if (m_status == kNoError && open != this)
        m_status = kUnterminatedElement;
}

void LegacyXmlDocument::applyIdRule(LegacyXmlNode* element)
{
    std::u16string id;
    if (!element->attributeValue(u"id", id))
        return;
    ScriptObject* documentObject = scriptObject(true);
    ScriptObject* elementObject = element->scriptObject(true);
    if (!documentObject || !elementObject || id.empty())
        return;
    ScriptAtom name = m_context.internName(id);
    ScriptObject* target = documentObject;
    if (m_context.contentVersion() >= 8) {
        target = LegacyContext::asObject(documentObject->getMember("idMap"));
        if (!target) {
            target = m_context.newObject();
            documentObject->setMemberByName("idMap", LegacyContext::objectAtom(target));
        }
    }
    target->setMember(name, LegacyContext::objectAtom(elementObject));
}

int LegacyXmlDocument::scriptKind() const
{
    return ScriptObject::kXmlDocument;
}

void LegacyXmlDocument::writeTo(std::u16string& out)
{
    if (m_xmlDecl)
        out += *m_xmlDecl;
    if (m_docTypeDecl)
        out += *m_docTypeDecl;
    LegacyXmlNode::writeTo(out);
}

}  // namespace legacy
