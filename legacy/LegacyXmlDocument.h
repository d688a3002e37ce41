#pragma once

#include <optional>

#include "legacy/LegacyXmlNode.h"

namespace legacy {

// The document node: the parser's entry point and the declarations of the last parse.
class LegacyXmlDocument : public LegacyXmlNode {
public:
    enum Status : int {
        kNoError = 0,
        kEndOfDocument = -1,
        kUnterminatedCdata = -2,
        kUnterminatedXmlDeclaration = -3,
        kUnterminatedDoctypeDeclaration = -4,
        kUnterminatedComment = -5,
        kMalformedElement = -6,
        kOutOfMemory = -7,
        kUnterminatedAttributeValue = -8,
        kUnterminatedElement = -9,
        kElementNeverBegun = -10,
    };

    LegacyXmlDocument(LegacyContext& context, ScriptObject* scriptObject);

    // A new document owned by the context, parsed from `source` when it is not empty.
    static LegacyXmlDocument* create(LegacyContext& context, std::u16string source, ScriptObject* scriptObject);
    // Makes `object` an XML document object holding a new document parsed from `source`.
    static LegacyXmlDocument* attachNew(LegacyContext& context, std::u16string source, ScriptObject* object);

    void parse(std::u16string source);
    int status() const { return m_status; }
    void setStatus(int status) { m_status = status; }
    // The own setting, else the truth of the script object's prototype's "ignoreWhite".
    bool ignoreWhite() const;
    void setIgnoreWhite(bool ignoreWhite) { m_ignoreWhiteSetting = ignoreWhite ? 0 : 1; }
    const std::optional<std::u16string>& xmlDecl() const { return m_xmlDecl; }
    const std::optional<std::u16string>& docTypeDecl() const { return m_docTypeDecl; }
    void setXmlDecl(std::u16string text) { m_xmlDecl = std::move(text); }
    void setDocTypeDecl(std::u16string text) { m_docTypeDecl = std::move(text); }
    // The own content type once script set one, else the prototype's "contentType" (content of
    // version 6 and later), else the form encoding.
    std::u16string contentType() const;
    void setContentType(std::u16string type);
    // Undefined to script until first written.
    const std::optional<bool>& loaded() const { return m_loaded; }
    void setLoaded(bool loaded) { m_loaded = loaded; }

    void writeTo(std::u16string& out) override;

protected:
    int scriptKind() const override;

private:
    void applyIdRule(LegacyXmlNode* element);

    int m_ignoreWhiteSetting = 2;
    std::optional<std::u16string> m_xmlDecl;
    std::optional<std::u16string> m_docTypeDecl;
    std::optional<std::u16string> m_contentType;
    std::optional<bool> m_loaded;
    int m_status = kNoError;
};

}  // namespace legacy
