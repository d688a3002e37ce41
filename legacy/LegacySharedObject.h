#pragma once

#include "storage/SharedObjectCore.h"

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

    // The script object must live as long as this record.
    LegacySharedObject(LegacyContext& context, ScriptObject* scriptObject);
    // Writes a pending local copy and leaves the store.
    ~LegacySharedObject() override;

    ScriptObject* scriptObject() const { return m_scriptObject; }
    ScriptObject* data() const;

    void clearData() override;
    bool writeBody(std::vector<uint8_t>& out) override;
    void readBody(const uint8_t* bytes, size_t count) override;

private:
    LegacyContext& m_context;
    ScriptObject* m_scriptObject;
};

}  // namespace legacy
