// Bytes as the application's ".telemetry.cfg": any text, any byte-order mark, any key.
#include "diagnostics/telemetry/TelemetryConfig.h"
#include "tests/player/TestFileManager.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TestFileManager files;
    files.writeAppFile(".telemetry.cfg", std::string(reinterpret_cast<const char*>(data), size));
    diag::TelemetryConfig config;
    config.readFiles(files);
    std::string host;
    int32_t port = 0;
    diag::TelemetryConfig::parseAddress(config.host, &host, &port);
    return 0;
}
