// legacy_dump [--version N] [file]: prints the AMF0 values of a file (or standard input) as the
// legacy object model holds them: words, slots and attributes.
#include "tools/amfdump/AmfToolMain.h"
#include "tools/legacydump/LegacyModelDump.h"

int main(int argc, char** argv)
{
    return amfdump::runAmfTool("legacy_dump", argc, argv, legacydump::dumpLegacyValues);
}
