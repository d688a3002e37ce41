#include "platform/ios/app/TelemetryScriptValue.h"

#include "diagnostics/TelemetryAmfWriter.h"
#include "diagnostics/TelemetryNodeValue.h"

#include "player/HashTable.h"

namespace platform {

void writeTelemetryScriptValue(diag::TelemetryAmfWriter& writer, vm::Atom value, player::HashTable** tableCell)
{
    if (tableCell) {
        writer.writeScriptValue(value, tableCell);
        return;
    }
    player::HashTable** cell = diag::newConversionTable();
    writer.writeScriptValue(value, cell);
    diag::releaseTelemetryNodes(**cell);
    diag::freeConversionTable(cell);
}

} // namespace platform
