#pragma once

#include "vm/core/Atom.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace player {
class HashTable;
}

namespace vm {
class VMCore;
}

namespace diag {

class TelemetryNode;
struct TelemetryNodeValue;

// The AMF3 writer of a telemetry stream: big-endian, with its own string and object reference
// tables, collecting the bytes of what it is given.
class TelemetryAmfWriter {
public:
    explicit TelemetryAmfWriter(vm::VMCore* core) : core_(core) {}
    ~TelemetryAmfWriter();
    TelemetryAmfWriter(const TelemetryAmfWriter&) = delete;
    TelemetryAmfWriter& operator=(const TelemetryAmfWriter&) = delete;

    vm::VMCore* core() const { return core_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

    // Writes the value by its type code; the value is left unchanged.
    void writeValue(const TelemetryNodeValue& value);
    // Converts the script value through the table of the cell, writes it and disposes of the
    // converted value; the nodes made stay in the table.
    void writeScriptValue(vm::Atom value, player::HashTable** cell);

    void writeByte(uint8_t byte) { bytes_.push_back(byte); }
    void writeBytes(const uint8_t* data, uint32_t count) { bytes_.insert(bytes_.end(), data, data + count); }
    void writeU29(uint32_t value);
    void writeDouble(double value);
    // A string body through the reference table; the empty string is never referenced.
    void writeString(const std::string& utf8);
    // True when the node was written before: its reference is written. The writer holds a
    // reference on each node it remembers, so no later node can take its address.
    bool writeReferenceOrAdd(TelemetryNode* node);

private:
    vm::VMCore* core_;
    std::vector<uint8_t> bytes_;
    std::unordered_map<std::string, uint32_t> strings_;
    std::unordered_map<TelemetryNode*, uint32_t> objects_;
};

} // namespace diag
