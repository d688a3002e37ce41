#include "player/ConfigReader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "TestFileManager.h"
#include "gc/GCHeap.h"
#include "gc/HeapSettings.h"
#include "player/ConfigSettings.h"
#include "player/LogFiles.h"

using player::ConfigSettings;

namespace {

class ConfigReaderTest : public ::testing::Test {
protected:
    // Reads text as the named file through the full reader (debugger mode for "ov.cfg").
    void read(const std::string& name, const std::string& bytes)
    {
        files.writeAppFile(name, bytes);
        player::readConfigFiles(settings, files, options);
    }

    std::vector<std::string> list(const ConfigSettings::StringList& entries)
    {
        std::vector<std::string> texts;
        for (const auto& entry : entries)
            texts.emplace_back(entry.text());
        return texts;
    }

    TestFileManager files;
    ConfigSettings settings;
    player::ConfigReadOptions options{true, nullptr};
};

std::string utf16(const std::string& ascii, bool bigEndian)
{
    std::string bytes = bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
    for (char c : ascii) {
        if (bigEndian) {
            bytes += '\0';
            bytes += c;
        } else {
            bytes += c;
            bytes += '\0';
        }
    }
    return bytes;
}

}  // namespace

TEST_F(ConfigReaderTest, KeysIgnoreCaseAndIndentationButBoolValuesDoNot)
{
    read("ov.cfg", "   tRACEoUTPUTfILEeNABLE  =  yes\n  SecurityDialogReportingEnable = Yes\n");
    EXPECT_EQ(settings.traceOutputFileEnable, 1);
    EXPECT_FALSE(settings.securityDialogReportingEnable);
}

TEST_F(ConfigReaderTest, BoolValueForms)
{
    struct Case {
        const char* value;
        bool expected;
    } cases[] = {{"1", true}, {"true", true}, {"yes", true}, {"10", true}, {"truely", true}, {"TRUE", false},
                 {"0", false}, {"", false}, {"no", false}, {" = 1", true}};
    for (const auto& c : cases) {
        ConfigSettings fresh;
        files.writeAppFile("ovs.cfg", std::string("AVHardwareDisable=") + c.value + "\n");
        player::readConfigFiles(fresh, files, options);
        EXPECT_EQ(fresh.avHardwareDisable, c.expected) << c.value;
    }
}

TEST_F(ConfigReaderTest, CommentsAndLongerKeys)
{
    read("ov.cfg",
         "# MaxWarnings=1\n"
         "  # PolicyFileLog=1\n"
         "PolicyFileLogAppend=1\n"
         "QS3SamplingX=1\n"
         "MaxWarnings=7 trailing words\n"
         "1234 GCStats=1\n");
    EXPECT_TRUE(settings.policyFileLogAppend);
    EXPECT_FALSE(settings.policyFileLog);
    EXPECT_FALSE(settings.qs3Sampling);
    EXPECT_EQ(settings.maxWarnings, 7);
    EXPECT_EQ(settings.gcStats, true);
}

TEST_F(ConfigReaderTest, IntegerValues)
{
    struct Case {
        const char* line;
        int expected;
    } cases[] = {{"MaxWarnings=abc", 0}, {"MaxWarnings = -5", -5}, {"MaxWarnings=+12x", 12},
                 {"MaxWarnings=", 0},    {"MaxWarnings", 0},       {"MaxWarnings=\t 9", 9}};
    for (const auto& c : cases) {
        ConfigSettings fresh;
        files.writeAppFile("ov.cfg", std::string(c.line) + "\n5\n");
        player::readConfigFiles(fresh, files, options);
        EXPECT_EQ(fresh.maxWarnings, c.expected) << c.line;
    }
}

TEST_F(ConfigReaderTest, EncodingsAndLineEndsGiveTheSameSettings)
{
    const std::string text = "MaxWarnings=42\r\nTraceOutputFileName=trace.txt  \r\nPreloadSwf=a.swf\r\nPreloadSwf=b.swf";
    const std::string variants[] = {text, "\xEF\xBB\xBF" + text, utf16(text, false), utf16(text, true)};
    for (const auto& bytes : variants) {
        ConfigSettings fresh;
        files.writeAppFile("ov.cfg", bytes);
        player::readConfigFiles(fresh, files, options);
        EXPECT_EQ(fresh.maxWarnings, 42);
        EXPECT_STREQ(fresh.traceOutputFileName.text(), "trace.txt");
        EXPECT_EQ(list(fresh.preloadSwf), (std::vector<std::string>{"b.swf", "a.swf"}));
    }
}

TEST_F(ConfigReaderTest, MissingEmptyAndGarbageFilesKeepDefaults)
{
    player::readConfigFiles(settings, files, options);
    EXPECT_EQ(settings.maxWarnings, 100);
    EXPECT_EQ(settings.networkRequestTimeoutMs, 0);
    EXPECT_EQ(settings.screenDpi, 72);
    EXPECT_EQ(settings.muteAccelerometer, 255);
    EXPECT_TRUE(settings.gcSettings.incremental);
    EXPECT_EQ(settings.qvmSettings.executionMode, 2);
    EXPECT_STREQ(settings.configFolder.text(), (files.root + "/app").c_str());

    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        std::string noise(random() % 300, '\0');
        for (char& c : noise)
            c = static_cast<char>(random());
        if (round % 3 == 0)
            noise = "\xFF\xFE" + noise;
        ConfigSettings fresh;
        files.writeAppFile("ovs.cfg", noise);
        files.writeAppFile("oem.cfg", "ScreenDPI=" + noise.substr(0, 5));
        player::readConfigFiles(fresh, files, options);
    }
    files.writeAppFile("ov.cfg", "");
    files.writeAppFile("ovs.cfg", "\xFF\xFE");
    files.writeAppFile("oem.cfg", "\xEF\xBB\xBF");
    ConfigSettings empty;
    player::readConfigFiles(empty, files, options);
    EXPECT_EQ(empty.maxWarnings, 100);
}

TEST_F(ConfigReaderTest, UserFileIsReadOnlyInDebuggerMode)
{
    options.debuggerMode = false;
    read("ov.cfg", "MaxWarnings=3\n");
    EXPECT_EQ(settings.maxWarnings, 100);
}

TEST_F(ConfigReaderTest, TraceFileNamesStayInsideTheLogsFolder)
{
    for (const char* name : {"..", "a b.txt", "../x.txt", "a/b.txt", "", "x..y", "%2e%2e"}) {
        ConfigSettings fresh;
        files.writeAppFile("ov.cfg", std::string("TraceOutputFileName=") + name + "\n");
        player::readConfigFiles(fresh, files, options);
        EXPECT_TRUE(fresh.traceOutputFileName.isEmpty()) << name;
    }
    read("ov.cfg", "TraceOutputFileName=my-trace_1.log\nErrorReportingEnable=1\n");
    ASSERT_EQ(files.redirections.size(), 1u);
    EXPECT_EQ(files.redirections[0].first, files.root + "/lib/Logs/my-trace_1.log");
    EXPECT_TRUE(files.redirections[0].second);
}

TEST_F(ConfigReaderTest, TraceLogDefaultsAndPolicyLogStart)
{
    files.createFolder((files.root + "/lib/Logs").c_str());
    player::appendToLogFile(files, "policyfiles.txt", "old lines\n", false);
    read("ov.cfg", "TraceOutputFileEnable=1\nPolicyFileLog=1\n");
    ASSERT_EQ(files.redirections.size(), 1u);
    EXPECT_EQ(files.redirections[0].first, files.root + "/lib/Logs/skellanlog.txt");
    EXPECT_TRUE(files.logFileExists("policyfiles.txt"));
    EXPECT_EQ(files.readLogFile("policyfiles.txt"), "");

    player::appendToLogFile(files, "policyfiles.txt", "kept\n", false);
    ConfigSettings appending;
    files.writeAppFile("ov.cfg", "PolicyFileLog=1\nPolicyFileLogAppend=1\n");
    player::readConfigFiles(appending, files, options);
    EXPECT_EQ(files.readLogFile("policyfiles.txt"), "kept\n");
}

TEST_F(ConfigReaderTest, AdministratorValueRules)
{
    read("ovs.cfg",
         "ProductDisabled=A\n"
         "ProductDisabled = b  \n"
         "ProductDownloadBaseUrl=http://one/\n"
         "ProductDownloadBaseUrl=[beta]http://two/\n"
         "LocalStorageLimit=9\n"
         "NetworkRequestTimeout=45\n"
         "ScriptStuckTimeout=15\n"
         "QS3JIT=0\n"
         "LegacyDomainMatching=1\n"
         "ThirdPartyStorage=0\n"
         "LocalFileLegacyAction=1\n"
         "DisableQVM1Loading=yes\n"
         "DisableIncrementalGC=1\n"
         "DisableDRC=0\n"
         "CacheSizeBindings=65537\n"
         "EnableFileLogging=511\n"
         "SilentAutoUpdateServerDomain\n"
         "QS3Verbose=parse,interp\n"
         "FileUploadEnabledDomain=Example.ORG\n"
         "MuteAccelerometer=0\n");
    EXPECT_STREQ(settings.productDisabled.text(), "a,b");
    EXPECT_STREQ(settings.productDownloadBaseUrl.text(), "[default]http://one/[beta]http://two/");
    EXPECT_EQ(settings.localStorageLimit, 0);
    EXPECT_EQ(settings.networkRequestTimeoutMs, 30000);
    EXPECT_EQ(settings.scriptStuckTimeoutMs, 15000);
    EXPECT_EQ(settings.qvmSettings.executionMode, 2);
    EXPECT_EQ(settings.legacyDomainMatching, 3);
    EXPECT_EQ(settings.thirdPartyStorage, 2);
    EXPECT_EQ(settings.localFileLegacyAction, 3);
    EXPECT_EQ(settings.disableQvm1Loading, 1);
    EXPECT_FALSE(settings.gcSettings.incremental);
    EXPECT_TRUE(settings.gcSettings.deferredReferenceCounting);
    EXPECT_EQ(settings.qvmSettings.cacheSizes.bindings, 1);
    EXPECT_EQ(settings.enableFileLogging, 255u);
    EXPECT_TRUE(settings.silentAutoUpdateServerDomain);
    EXPECT_STREQ(settings.qs3VerboseWords.text(), "parse,interp");
    EXPECT_EQ(settings.qvmSettings.verboseFlags, 0u);
    EXPECT_TRUE(settings.isFileUploadDomainEnabled("example.org"));
    EXPECT_FALSE(settings.isFileUploadDomainEnabled(nullptr));
    EXPECT_FALSE(settings.isFileDownloadDomainEnabled("example.org"));
    EXPECT_EQ(settings.muteAccelerometer, 0);
}

TEST_F(ConfigReaderTest, ClampedAndMappedIntegers)
{
    struct Case {
        const char* line;
        int ConfigSettings::*member;
        int expected;
    } cases[] = {
        {"NetworkRequestTimeout=0", &ConfigSettings::networkRequestTimeoutMs, 1000},
        {"NetworkRequestTimeout=-3", &ConfigSettings::networkRequestTimeoutMs, 1000},
        {"NetworkRequestTimeout=30", &ConfigSettings::networkRequestTimeoutMs, 30000},
        {"NetworkRequestTimeout=7", &ConfigSettings::networkRequestTimeoutMs, 7000},
        {"LocalStorageLimit=5", &ConfigSettings::localStorageLimit, 5},
        {"LocalStorageLimit=-1", &ConfigSettings::localStorageLimit, 0},
        {"LegacyDomainMatching=0", &ConfigSettings::legacyDomainMatching, 2},
        {"LegacyDomainMatching=4", &ConfigSettings::legacyDomainMatching, 0},
        {"ScriptStuckTimeout=3000000", &ConfigSettings::scriptStuckTimeoutMs, 2147483647},
        {"ThirdPartyStorage=1", &ConfigSettings::thirdPartyStorage, 1},
        {"AutoUpdateInterval=x", &ConfigSettings::autoUpdateInterval, 0},
    };
    for (const auto& c : cases) {
        ConfigSettings fresh;
        files.writeAppFile("ovs.cfg", std::string(c.line) + "\n");
        player::readConfigFiles(fresh, files, options);
        EXPECT_EQ(fresh.*c.member, c.expected) << c.line;
    }
    for (auto [value, mode] : {std::pair{2, 1}, {0, 2}, {1, 0}, {7, 0}}) {
        ConfigSettings fresh;
        files.writeAppFile("ovs.cfg", "QS3JIT=" + std::to_string(value));
        player::readConfigFiles(fresh, files, options);
        EXPECT_EQ(fresh.qvmSettings.executionMode, mode) << value;
    }
}

TEST_F(ConfigReaderTest, SettingsHostMustBeAKnownDomain)
{
    read("ovs.cfg", "SettingsHost=evil.example.com\nSettingsHost=bad host.skellan.example\n");
    EXPECT_STREQ(settings.settingsBaseUrl.text(), "https://settings.skellan.example");
    read("ovs.cfg", "SettingsHost=eu.skellan.example\n");
    EXPECT_STREQ(settings.settingsBaseUrl.text(), "https://eu.skellan.example");
    EXPECT_STREQ(settings.settingsPagesUrl.text(), "https://eu.skellan.example/skellanplayer/");
}

TEST_F(ConfigReaderTest, DeviceMakerFile)
{
    std::vector<std::string> forwarded;
    options.platformOemHook = [&forwarded](const player::ConfigLine& line) {
        forwarded.emplace_back(line.position, 6);
    };
    files.writeAppFile("ovs.cfg", "AssetCacheSize=100\n");
    read("oem.cfg",
         "ScreenDPI=160\n"
         "HeapSoftLimit=5000\n"
         "HeapHardLimit=0\n"
         "AssetCacheSize=50\n"
         "GPUMinSizePixels=-4\n"
         "FullScreenExitMessage=Press Esc  \n"
         "VendorKey=1\n");
    EXPECT_EQ(settings.screenDpi, 160);
    EXPECT_EQ(settings.heapSoftLimitPages, (5000u * 256u) & 0xFFF00u);
    EXPECT_EQ(settings.heapHardLimitPages, 0u);
    EXPECT_EQ(settings.assetCacheSizeMB, 50);
    EXPECT_EQ(settings.gpuMinSizePixels, 0);
    EXPECT_STREQ(settings.fullScreenExitMessage.text(), "Press Esc");
    EXPECT_EQ(forwarded, std::vector<std::string>{"Vendor"});

    ConfigSettings larger;
    files.writeAppFile("oem.cfg", "AssetCacheSize=200\n");
    player::readConfigFiles(larger, files, options);
    EXPECT_EQ(larger.assetCacheSizeMB, 100);

    ConfigSettings oemOnly;
    files.writeAppFile("ovs.cfg", "");
    player::readConfigFiles(oemOnly, files, options);
    EXPECT_EQ(oemOnly.assetCacheSizeMB, 200);
    EXPECT_TRUE(oemOnly.assetCacheSizeSet);
}

TEST_F(ConfigReaderTest, UserFileValues)
{
    read("ov.cfg",
         "KTEShowFontFallbackColor=00ff00\n"
         "QS3Trace=3\n"
         "QS3Sampling=0\n"
         "GCStats=1\n"
         "EnableIncrementalValidation=1\n"
         "UseBrokerProcess=2\n");
    EXPECT_EQ(settings.kteShowFontFallbackColor, 0x00ff00);
    EXPECT_EQ(settings.qvmSettings.traceLevel, 3);
    EXPECT_FALSE(settings.qs3Sampling);
    EXPECT_EQ(settings.gcStats, true);
    EXPECT_TRUE(settings.gcSettings.incrementalValidation);
    EXPECT_EQ(settings.useBrokerProcess, 2);
}

TEST(ConfigSettingsQueries, SandboxAndPrivilegedContextsAreExempt)
{
    ConfigSettings settings;
    settings.fileDownloadDisable = true;
    player::SecurityContextFacts remote{2, false};
    player::SecurityContextFacts application{ConfigSettings::kApplicationSandbox, false};
    player::SecurityContextFacts privileged{2, true};
    EXPECT_TRUE(settings.isFileDownloadDisabled(nullptr));
    EXPECT_TRUE(settings.isFileDownloadDisabled(&remote));
    EXPECT_FALSE(settings.isFileDownloadDisabled(&application));
    EXPECT_FALSE(settings.isFileDownloadDisabled(&privileged));
    EXPECT_FALSE(settings.isFileUploadDisabled(&remote));
}

TEST(ConfigSettingsQueries, LocalTrustMatchesWholePathSegments)
{
    ConfigSettings settings;
    EXPECT_EQ(settings.localTrustOf("/any/path"), 0);
    EXPECT_TRUE(settings.trustDataRequested);
    settings.systemTrustPaths.push_front(player::SkellanString("/trusted"));
    settings.userTrustPaths.push_front(player::SkellanString("/mine"));
    EXPECT_EQ(settings.localTrustOf("/trusted"), 3);
    EXPECT_EQ(settings.localTrustOf("/trusted/movie.swf"), 3);
    EXPECT_EQ(settings.localTrustOf("/trustedx/movie.swf"), 0);
    EXPECT_EQ(settings.localTrustOf("/mine/a"), 3);
    settings.allowUserLocalTrust = false;
    EXPECT_EQ(settings.localTrustOf("/mine/a"), 0);
    EXPECT_FALSE(settings.readTrustStoreFlag());
}

TEST_F(ConfigReaderTest, ZeroHeapLimitsRecordTheHeapsOwn)
{
    gc::HeapSettings heapSettings;
    heapSettings.softLimitPages = 4096;
    heapSettings.hardLimit = 8192;
    gc::GCHeap::create(heapSettings);
    read("oem.cfg", "HeapSoftLimit=0\nHeapHardLimit=0\n");
    gc::GCHeap::destroy();
    EXPECT_EQ(settings.heapSoftLimitPages, 4096u);
    EXPECT_EQ(settings.heapHardLimitPages, 8192u);
}
