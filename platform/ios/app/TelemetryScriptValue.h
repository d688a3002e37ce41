#pragma once

#include "vm/core/Atom.h"

namespace player {
class HashTable;
}

namespace diag {
class TelemetryAmfWriter;
}

namespace platform {

// Writes one script value onto a telemetry writer. Nested writes share the conversion table of the
// cell, so each object is converted once per top-level value; without a cell the call makes a table
// of its own and lets it go, with every node, before it returns. A caller's table keeps the nodes
// made during the call.
void writeTelemetryScriptValue(diag::TelemetryAmfWriter& writer, vm::Atom value, player::HashTable** tableCell);

} // namespace platform
