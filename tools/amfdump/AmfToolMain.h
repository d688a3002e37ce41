#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace amfdump {

// Makes the printed form of AMF0 bytes read under a content version's rules.
using AmfBytesPrinter = std::string (*)(const std::uint8_t* bytes, std::size_t size, int contentVersion);

// The command line the AMF tools share, `[--version N] [file]`: prints what `print` makes of the
// file's bytes (standard input without a file). Answers the exit status.
int runAmfTool(const char* toolName, int argc, char** argv, AmfBytesPrinter print);

}  // namespace amfdump
