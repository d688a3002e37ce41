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
struct ScriptWatchRecord;

// The legacy values of one player: it makes and owns every string, boxed number, object and
// XML node, interns names, and knows the content version whose rules govern running code.
// Everything it made lives until it is destroyed.
class LegacyContext {
public:
    explicit LegacyContext(int contentVersion, LegacyPlayerServices* services = nullptr);
    ~LegacyContext();
    LegacyContext(const LegacyContext&) = delete;
    LegacyContext& operator=(const LegacyContext&) = delete;

    // Names the object model looks up itself, interned once.
    enum CommonName { kLengthName, kProtoName, kResolveName, kConstructorName, kArgumentsName, kCommonNameCount };
    ScriptAtom commonName(CommonName which) const { return m_commonNames[which]; }
    // A prototype walk went past its limit; the player stops the script that ran it.
    void noteRecursionLimit() { m_recursionLimitReached = true; }
    bool recursionLimitReached() const { return m_recursionLimitReached; }
    void clearRecursionLimit() { m_recursionLimitReached = false; }

    int contentVersion() const { return m_contentVersion; }
    void setContentVersion(int version) { m_contentVersion = version; }
    bool caseSensitiveNames() const { return m_contentVersion >= 7; }
    // Null when no player is attached: calls then fault and there is no class registry.
    LegacyPlayerServices* services() const { return m_services; }

    // The integer form while the value fits in 29 signed bits, else a boxed double.
    ScriptAtom makeInt(std::int32_t value);
    // The integer form for a double that round-trips through a 29-bit integer (-0 included).
    ScriptAtom makeNumber(double value);
    ScriptAtom makeString(std::u16string units);
    // Decodes 8-bit text by the content version; empty text gives the shared empty string.
    ScriptAtom makeStringFromChars(std::string_view bytes);
    // A C string into a value: a null string leaves the value alone for content of version 5 and
    // lower and gives the shared empty string for later content.
    void setStringFromChars(ScriptAtom& out, const char* chars);
    const StringRep16* emptyString() const { return m_emptyString; }
    ScriptAtom emptyStringAtom() const;
    // Lazy concatenation: an empty side gives the other string itself.
    ScriptAtom concat(ScriptAtom left, ScriptAtom right);
    // Units from start to end (-1: the length); empty results give the shared empty string.
    ScriptAtom substring(ScriptAtom text, std::int64_t start, std::int64_t end);
    // The value of an object: undefined for null or an object the running code may not access,
    // a display-object reference for an object standing for a display object.
    ScriptAtom makeObject(ScriptObject* object) const;
    ScriptAtom internName(std::u16string_view name);
    // The interned name, or undefined when the name was never interned.
    ScriptAtom findName(std::u16string_view name) const;
    ScriptAtom internUtf8Name(std::string_view name);
    // Interning gives a name its folded key and the integer it spells.
    // Decodes 8-bit text by the content version and interns it.
    ScriptAtom makeNameFromChars(std::string_view bytes);

    ScriptObject* newObject(int kind = 0, std::uint32_t capacity = 0);
    ScriptObject* newArray();
    double* newDouble(double value);
    ScriptWatchRecord* newWatchRecord();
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
    std::deque<ScriptWatchRecord> m_watchRecords;
    std::vector<std::unique_ptr<LegacyXmlNode>> m_nodes;
    std::unordered_map<std::u16string, const StringRep16*> m_names;
    const StringRep16* m_emptyString;
    ScriptAtom m_commonNames[kCommonNameCount];
    bool m_recursionLimitReached = false;
};

}  // namespace legacy
