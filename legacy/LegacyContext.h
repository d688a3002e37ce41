#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gc/CollectorSettings.h"
#include "legacy/ScriptAtom.h"

namespace gc {
class GC;
}

namespace legacy {

class HeldValue;
class LegacyPlayerServices;
class ScriptObject;
class StringRep16;
struct ScriptWatchRecord;

// The legacy values of one player: it makes every string, boxed number, object and XML node in its
// collector, interns names, and knows the content version whose rules govern running
// code. Its interned names and the values of its `HeldValue`s are roots of the collector;
// everything else lives while it is reachable from them, from the stack or from a held object.
// With the default settings the collector never collects, so what the context made lives until it
// is destroyed, whoever holds it.
class LegacyContext {
public:
    explicit LegacyContext(int contentVersion, LegacyPlayerServices* services = nullptr);
    // A context whose collector collects as the settings say (its owner keeps the roots).
    LegacyContext(int contentVersion, LegacyPlayerServices* services, const gc::CollectorSettings& settings);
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
    // A member was stored or deleted since the player last showed the variables of the text
    // fields bound to them.
    void noteVariablesChanged() { m_variablesChanged = true; }
    bool takeVariablesChanged() { return std::exchange(m_variablesChanged, false); }

    // The collector every value of the context lives in; destroyed with the context.
    gc::GC& collector() const { return *m_collector; }
    // Settings of a collector that never collects.
    static gc::CollectorSettings keptSettings();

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

    // Binds a value to a variable name: with a name, the word becomes a new named value holding the
    // name and the word's own value; with anything else a named word becomes its plain value.
    void setBindingName(ScriptAtom& word, ScriptAtom name);

    ScriptObject* newObject(int kind = 0, std::uint32_t capacity = 0);
    ScriptObject* newArray();
    double* newDouble(double value);
    ScriptWatchRecord* newWatchRecord();

    static ScriptAtom objectAtom(const ScriptObject* object);
    // The display-object reference to an object that stands for a clip.
    static ScriptAtom referenceAtom(ScriptObject& object);
    // The object a display-object reference designates, by its handle's rules (flags of
    // `ScriptObjectHandle::resolve`), or null for any other value.
    static ScriptObject* referencedObject(ScriptAtom value, int flags = 0);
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
    friend class HeldValue;
    class Root;
    const StringRep16* newString(std::u16string units, bool oldContent);

    int m_contentVersion;
    LegacyPlayerServices* m_services;
    gc::GC* m_collector;
    std::unique_ptr<Root> m_root;
    HeldValue* m_heldValues = nullptr;
    std::unordered_map<std::u16string, const StringRep16*> m_names;
    const StringRep16* m_emptyString;
    ScriptAtom m_commonNames[kCommonNameCount];
    bool m_recursionLimitReached = false;
    bool m_variablesChanged = false;
};

}  // namespace legacy
