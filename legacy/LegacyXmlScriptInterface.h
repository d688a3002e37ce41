#pragma once

#include "legacy/ScriptAtom.h"

#include <string>

namespace legacy {

class LegacyContext;
class LegacyXmlDocument;
class LegacyXmlNode;

// The script side of the legacy XML tree: the XMLNode and XML document properties (getter id
// 2i, setter 2i+1) and the methods of the XML class. Wrong kinds and missing arguments leave
// the result undefined; nothing raises a script error.
class LegacyXmlScriptInterface {
public:
    enum Method : int {
        kNodeConstructor = 0,
        kCloneNode = 1,
        kRemoveNode = 2,
        kInsertBefore = 3,
        kAppendChild = 4,
        kHasChildNodes = 5,
        kToString = 6,
        kGetNamespaceForPrefix = 7,
        kGetPrefixForNamespace = 8,
        kDocumentConstructor = 9,
        kCreateElement = 10,
        kCreateTextNode = 11,
        kParseXml = 12,
        kLoadVarsConstructor = 13,
    };

    // The property names in id order: name i has getter id 2i and setter id 2i+1.
    static constexpr const char* kNodePropertyNames[] = {
        "attributes", "childNodes", "firstChild", "lastChild", "nextSibling", "nodeName",     "nodeType",
        "nodeValue",  "parentNode", "previousSibling", "prefix", "localName", "namespaceURI"};
    static constexpr const char* kDocumentPropertyNames[] = {"contentType", "docTypeDecl", "ignoreWhite",
                                                             "loaded",      "status",      "xmlDecl"};

    explicit LegacyXmlScriptInterface(LegacyContext& context) : m_context(context) {}

    // The node of an XML document or XMLNode object, or null.
    static LegacyXmlNode* nodeOf(ScriptAtom value);
    static LegacyXmlDocument* documentOf(ScriptAtom value);

    ScriptAtom call(int method, ScriptAtom self, const ScriptAtom* arguments, int argumentCount, bool constructing);
    ScriptAtom nodeProperty(ScriptAtom self, int methodId, const ScriptAtom* argument);
    ScriptAtom documentProperty(ScriptAtom self, int methodId, const ScriptAtom* argument);

private:
    ScriptAtom objectOf(LegacyXmlNode* node);
    ScriptAtom textOrNull(bool present, const std::u16string& text);

    LegacyContext& m_context;
};

}  // namespace legacy
