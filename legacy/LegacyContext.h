#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "legacy/ScriptAtom.h"

namespace legacy {

class LegacyPlayerServices;
class LegacyXmlNode;
class ScriptObject;
class StringRep16;
struct ScriptAccessor;

// The legacy values of one player: it makes and owns every string, boxed number, object and
// XML node, interns names, and knows the content version whose rules govern running code.
// Everything it made lives until it is destroyed.
class LegacyContext {
public:
    explicit LegacyContext(int contentVersion, LegacyPlayerServices* services = nullptr);
    ~LegacyContext();
    LegacyContext(const LegacyContext&) = delete;
    LegacyContext& operator=(const LegacyContext&) = delete;

    int contentVersion() const { return m_contentVersion; }
    void setContentVersion(int version) { m_contentVersion = version; }
    bool caseSensitiveNames() const { return m_contentVersion >= 7; }
    // Null when no player is attached: calls then fault and there is no class registry.
    LegacyPlayerServices* services() const { return m_services; }

    ScriptAtom makeNumber(double value);
    ScriptAtom makeString(std::u16string units);
    // Decodes 8-bit text by the content version.
    ScriptAtom makeStringFromChars(std::string_view bytes);
    ScriptAtom internName(std::u16string_view name);
    // The interned name, or undefined when the name was never interned.
    ScriptAtom findName(std::u16string_view name) const;
    ScriptAtom internUtf8Name(std::string_view name);
    // Decodes 8-bit text by the content version and interns it.
    ScriptAtom makeNameFromChars(std::string_view bytes);

    ScriptObject* newObject(int kind = 0);
    ScriptObject* newArray();
    double* newDouble(double value);
    ScriptAccessor* newAccessor();
    // Takes ownership of a node made elsewhere and answers it.
    LegacyXmlNode* adoptNode(std::unique_ptr<LegacyXmlNode> node);

    static ScriptAtom objectAtom(const ScriptObject* object);
    // The object of an object value, or null.
    static ScriptObject* asObject(ScriptAtom value);
    // The text of a string or name value, or null.
    static const StringRep16* asText(ScriptAtom value);
    static bool isText(ScriptAtom value);

    double toNumber(ScriptAtom value) const;
    // The truth value: numbers other than 0 and NaN, non-empty text, and objects are true.
    bool toBoolean(ScriptAtom value) const;
    // The value as script text ("undefined", "null", "true", numbers, object text "[object Object]").
    std::u16string toText(ScriptAtom value) const;

private:
    int m_contentVersion;
    LegacyPlayerServices* m_services;
    std::deque<StringRep16> m_strings;
    std::deque<double> m_doubles;
    std::deque<ScriptObject> m_objects;
    std::deque<ScriptAccessor> m_accessors;
    std::vector<std::unique_ptr<LegacyXmlNode>> m_nodes;
    std::unordered_map<std::u16string, const StringRep16*> m_names;
};

}  // namespace legacy
