#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace player {
class HashTable;
}

namespace vm {
class VMCore;
}

namespace diag {

class TelemetryNode;

// One value of the telemetry stream: its AMF3 marker and payload. A string is an owned UTF-8 copy,
// an object value holds one reference on its node.
struct TelemetryNodeValue {
    enum Type : uint32_t {
        kUndefined = 0,
        kNull = 1,
        kFalse = 2,
        kTrue = 3,
        kInteger = 4,
        kDouble = 5,
        kString = 6,
        kDate = 8,
        kArray = 9,
        kObject = 10,
        kByteArray = 12,
        kLastMarker = 17,
        kNone = 255,
    };

    union {
        bool boolean;
        int32_t integer;
        double number;
        char* string;
        TelemetryNode* node;
    } payload {};
    uint32_t type = kNone;

    // A new value (never null) for the script value. An object is looked up in the conversion table
    // held by the cell first, so that each object becomes one node however often it occurs; a new
    // node is entered there, the table holding one reference. Functions and the object kinds this
    // stream does not carry become null.
    static TelemetryNodeValue* fromScriptValue(vm::VMCore* core, vm::Atom value, player::HashTable** cell);
    // Destroys and frees a value made by fromScriptValue.
    static void dispose(TelemetryNodeValue* value);

    ~TelemetryNodeValue();
};

// A conversion table of 127 buckets, in a cell of its own; both freed by freeConversionTable.
player::HashTable** newConversionTable();
void freeConversionTable(player::HashTable** cell);

// Drops the table's reference on every node and empties the table; the table stays. Each node
// lets go of its contents first, so that nodes referring to each other come apart.
void releaseTelemetryNodes(player::HashTable& table);

} // namespace diag
