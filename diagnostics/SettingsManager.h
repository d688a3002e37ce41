#pragma once

#include <cstdint>
#include <string>

#include "legacy/HeldValue.h"
#include "legacy/ScriptAtom.h"

namespace legacy {
class LegacyContext;
class ScriptObject;
}  // namespace legacy

namespace diag {

// The player's user settings, kept in memory as members of a legacy object: the root object's
// member "*" (the global domain) holds the settings object. Reads install the defaults first;
// an absent setting reads as the conversion of undefined.
class SettingsManager {
public:
    // Shared-object storage limit meaning that no limit applies.
    static constexpr int kNoStorageLimit = -2;

    SettingsManager(legacy::LegacyContext& context, bool debuggerSupport);

    std::u16string getString(const char* name);
    std::int32_t getInt(const char* name);
    bool getBool(const char* name);
    legacy::ScriptAtom getValue(const char* name);

    void setValue(const char* name, legacy::ScriptAtom value);
    void setDouble(const char* name, double value);
    void setInt(const char* name, std::int32_t value);
    void setBool(const char* name, bool value);

    // Stores each default that is absent.
    void installDefaults();
    // The player closed its content: settings live only in memory.
    void release() { m_root = nullptr; }

    // Answers that never change in this system.
    int deviceAccessDenied() const { return 0; }
    int reservedStageChildren() const { return 0; }
    int domainStorageLimit() const { return kNoStorageLimit; }

private:
    legacy::ScriptObject* settings(bool create);

    legacy::LegacyContext& m_context;
    bool m_debuggerSupport;
    legacy::HeldScriptObject m_root;
};

}  // namespace diag
