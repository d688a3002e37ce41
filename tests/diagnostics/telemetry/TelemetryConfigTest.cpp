#include "diagnostics/telemetry/TelemetryConfig.h"

#include "tests/player/TestFileManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace diag {
namespace {

TEST(TelemetryConfigTest, AddressesNeedAHostAndAPortInRange)
{
    struct Case {
        const char* text;
        bool accepted;
        const char* host;
        int32_t port;
    } cases[] = {
        {"h", true, "h", 7934},
        {"profiler.local:8000", true, "profiler.local", 8000},
        {"h:65535", true, "h", 65535},
        {"h:0", false, "", 7934},
        {"h:70000", false, "", 7934},
        {"h:-5", false, "", 7934},
        {"h:", false, "", 7934},
        {":80", false, "", 7934},
        {"fe80::1", false, "", 7934},
        {"::1:7934", false, "", 7934},
        {"", false, "", 7934},
    };
    for (const Case& c : cases) {
        TelemetryConfig config;
        EXPECT_EQ(TelemetryConfig::parseAddress(c.text, &config.host, &config.port), c.accepted) << c.text;
        EXPECT_EQ(config.host, c.host) << c.text;
        EXPECT_EQ(config.port, c.port) << c.text;
    }
}

TEST(TelemetryConfigTest, LinesMatchKeysInAnyCaseAndValuesExactly)
{
    TestFileManager files;
    files.writeAppFile(".telemetry.cfg",
                       "  # TelemetryAddress = commented\n"
                       "telemetryaddress first:9000\n"
                       "TELEMETRYADDRESS=second\n"
                       "SamplerEnabled = standby\n"
                       "Stage3DCapture = Yes\n"
                       "DisplayObjectCapture  =  yes   \n"
                       "CPUCaptureon\n"
                       "ScriptObjectAllocationTraces = 1\n"
                       "AllGCAllocationTraces = true\n"
                       "GCAllocationTracesThreshold = 5\n"
                       "TelemetryPassword = secret word  \n"
                       "TelemetryAddress = bad:0\n"
                       "Unknown = 1");
    TelemetryConfig config;
    config.readFiles(files);
    EXPECT_EQ(config.host, "second");
    EXPECT_EQ(config.port, 9000) << "the port of an earlier line stays when a later one gives none";
    EXPECT_TRUE(config.samplerAvailable);
    EXPECT_FALSE(config.samplerActive);
    EXPECT_FALSE(config.stage3DCaptureAvailable) << "truth values are case-sensitive";
    EXPECT_FALSE(config.stage3DCaptureActive);
    EXPECT_TRUE(config.displayObjectCapture);
    EXPECT_TRUE(config.cpuCapture) << "nothing needs to separate key and value";
    EXPECT_TRUE(config.scriptObjectAllocationTraces);
    EXPECT_TRUE(config.allGCAllocationTraces);
    EXPECT_EQ(config.gcAllocationTracesThreshold, 1024) << "only the defaults take the threshold";
    EXPECT_EQ(config.password, "secret word");

    TelemetryConfig defaults;
    defaults.applySetting("GCAllocationTracesThreshold", "77abc");
    defaults.applySetting("SamplerEnabled", "yes");
    defaults.applySetting(nullptr, "x");
    defaults.applySetting("SamplerEnabled", nullptr);
    EXPECT_EQ(defaults.gcAllocationTracesThreshold, 77);
    EXPECT_TRUE(defaults.samplerAvailable);
    EXPECT_TRUE(defaults.samplerActive);
}

TEST(TelemetryConfigTest, TheFirstFileFoundEndsTheSearch)
{
    TelemetryConfig::defaults().applySetting("TelemetryAddress", "fromdefaults:1234");
    {
        TestFileManager files;
        files.writeAppFile(".telemetry.cfg", "CPUCapture = 1\n");
        files.writeAppFile("telemetry.cfg", "TelemetryAddress = other\n");
        TelemetryConfig config;
        config.readFiles(files);
        EXPECT_FALSE(config.hasHost()) << "a file without an address leaves telemetry off";
        EXPECT_TRUE(config.cpuCapture);
    }
    {
        TestFileManager files;
        files.writeAppFile("telemetry.cfg", "TelemetryAddress = other\n");
        TelemetryConfig config;
        config.readFiles(files);
        EXPECT_EQ(config.host, "other");
    }
    {
        TestFileManager files;
        TelemetryConfig config;
        config.readFiles(files);
        EXPECT_EQ(config.host, "fromdefaults");
        EXPECT_EQ(config.port, 1234);
    }
    TelemetryConfig::releaseDefaults();
    TestFileManager files;
    TelemetryConfig config;
    config.readFiles(files);
    EXPECT_FALSE(config.hasHost());
}

TEST(TelemetryConfigTest, ByteOrderMarksAndLineEndsReadAlike)
{
    const std::string lines = "TelemetryAddress = h:8123\r\nSamplerEnabled = standby\r\n\rCPUCapture = on";
    // Made by iconv from a UTF-8 source: UTF-16 with its mark in both byte orders, and UTF-8 with one.
    const char* commands[] = {
        "iconv -f UTF-8 -t UTF-16LE '%s.src' | { printf '\\377\\376'; cat; } > '%s'",
        "iconv -f UTF-8 -t UTF-16BE '%s.src' | { printf '\\376\\377'; cat; } > '%s'",
        "{ printf '\\357\\273\\277'; iconv -f UTF-8 -t UTF-8 '%s.src'; } > '%s'",
        "iconv -f UTF-8 -t UTF-8 '%s.src' > '%s'",
    };
    for (const char* command : commands) {
        TestFileManager files;
        const std::string path = files.root + "/app/.telemetry.cfg";
        files.writeAppFile(".telemetry.cfg.src", lines);
        char shell[1024];
        std::snprintf(shell, sizeof shell, command, path.c_str(), path.c_str());
        ASSERT_EQ(std::system(shell), 0) << shell;
        TelemetryConfig config;
        config.readFiles(files);
        EXPECT_EQ(config.host, "h") << command;
        EXPECT_EQ(config.port, 8123) << command;
        EXPECT_TRUE(config.samplerAvailable) << command;
        EXPECT_FALSE(config.samplerActive) << command;
        EXPECT_TRUE(config.cpuCapture) << command;
    }
}

} // namespace
} // namespace diag
