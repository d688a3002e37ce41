#pragma once

#include "legacy/HeldValue.h"
#include "legacy/ScriptAtom.h"
#include "storage/SharedObjectCore.h"

#include <functional>
#include <string_view>

namespace legacy {

class LegacyContext;
class ScriptObject;

// A first-generation shared object: its "data" member is stored as AMF0 records after the
// object's version number. It keeps the image of its last write, so a flush of unchanged data
// writes nothing.
class LegacySharedObject final : public storage::SharedObjectCore
{
public:
    static constexpr int kSharedObjectKind = 19;

    // The record counts its script object, so that no reap frees it, but does not trace it: its
    // owner learns from a collection that nothing else reaches the object and then lets the record go.
    LegacySharedObject(LegacyContext& context, ScriptObject* scriptObject);
    // Writes a pending local copy and leaves the store.
    ~LegacySharedObject() override;
    LegacySharedObject(const LegacySharedObject&) = delete;
    LegacySharedObject& operator=(const LegacySharedObject&) = delete;

    ScriptObject* scriptObject() const { return m_scriptObject; }
    ScriptObject* data() const;

    // A property of the data changed: a local copy becomes dirty, a remote object sends it.
    void markChanged(std::string_view name);
    // A remote object keeps a deleted property as a hidden undefined until the server confirms.
    void deleteProperty(std::string_view name);

    void clearData() override;
    BodyResult writeBody(std::vector<uint8_t>& out) override;
    void readBody(const uint8_t* bytes, size_t count) override;
    void onStatus(const char* code, const char* level, const char* description) override;
    bool writeChangeEvents(std::vector<uint8_t>& out, bool amf3) override;
    void handleEvents(const uint8_t* events, size_t count) override;
    void markSentChangesUnsent() override;

    // Calls a script method ("onSync", "onStatus", or a handler of the client) on the target.
    std::function<void(ScriptObject* target, std::string_view method, const HeldValues& arguments)> callMethod;
    // Server "send" events call handlers of this object only; without one they call nothing.
    HeldScriptObject client;

private:
    void markDirtyCopy();

    LegacyContext& m_context;
    ScriptObject* m_scriptObject;
};

}  // namespace legacy
