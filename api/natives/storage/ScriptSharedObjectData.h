#pragma once

#include "storage/SharedObjectCore.h"
#include "vm/core/Atom.h"

#include <cstdint>
#include <vector>

namespace api {

class SharedObjectObject;

// The store's record of a script shared object: its body is the script object's data, written
// and read in the object's encoding. The script object owns this record.
class ScriptSharedObjectData final : public storage::SharedObjectCore
{
public:
    explicit ScriptSharedObjectData(SharedObjectObject& peer) : peer_(peer) {}

    SharedObjectObject& peer() const { return peer_; }

    bool hasScriptPeer() const override { return true; }
    void clearData() override;
    BodyResult writeBody(std::vector<uint8_t>& out) override;
    void readBody(const uint8_t* bytes, size_t count) override;
    void onStatus(const char* code, const char* level, const char* description) override;
    int objectEncoding() const override;
    bool writeChangeEvents(std::vector<uint8_t>& out, bool amf3) override;
    // The values of a handler call in the message encoding; false when one cannot be written.
    bool writeCallValues(std::vector<uint8_t>& out, const vm::Atom* values, int32_t count);
    void handleEvents(const uint8_t* events, size_t count) override;
    void markSentChangesUnsent() override;

private:
    SharedObjectObject& peer_;
};

} // namespace api
