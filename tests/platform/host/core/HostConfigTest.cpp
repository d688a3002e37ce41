#include "platform/host/core/Host.h"
#include "platform/host/core/HostConfig.h"
#include "platform/host/core/ManualClock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace platform::host {
namespace {

TEST(DeviceProfile, PresetsGiveTheirDevices)
{
    struct Case
    {
        const char* name;
        const char* machine;
        const char* version;
        double width, height, scale, nativeScale;
        int32_t touches;
    } cases[] = {
        {"ipad2-ios7", "iPad2,1", "7.1.2", 768, 1024, 1, 1, 11},
        {"iphone5-ios7", "iPhone6,1", "7.1.2", 320, 568, 2, 2, 5},
        {"iphone6plus-ios8", "iPhone7,1", "8.4", 414, 736, 3, 2.608, 5},
        {"ipad3-ios7", "iPad3,1", "7.1.2", 768, 1024, 2, 2, 11},
    };
    for (const Case& c : cases) {
        DeviceProfile profile;
        ASSERT_TRUE(DeviceProfile::preset(c.name, profile)) << c.name;
        EXPECT_EQ(profile.machine, c.machine);
        EXPECT_EQ(profile.systemName, "iPhone OS");
        EXPECT_EQ(profile.systemVersion, c.version);
        EXPECT_EQ(profile.screenWidth, c.width);
        EXPECT_EQ(profile.screenHeight, c.height);
        EXPECT_EQ(profile.scale, c.scale);
        EXPECT_EQ(profile.nativeScale, c.nativeScale);
        EXPECT_EQ(profile.maxTouchPoints, c.touches);
    }
    EXPECT_EQ(DeviceProfile::current().name, "ipad2-ios7");
    EXPECT_EQ(DeviceProfile::current().launchOrientation, DeviceProfile::kLandscapeRight);
    DeviceProfile unknown;
    EXPECT_FALSE(DeviceProfile::preset("ipad9", unknown));
}

TEST(HostConfig, OptionsAndTheirErrors)
{
    HostConfig config = HostConfig::forTests();
    std::string error;
    std::vector<std::string> rest;
    ASSERT_TRUE(config.applyOptions({"--languages", "fr,de", "--profile=iphone5-ios7", "--frame-folder", "/tmp/f",
                                     "--heap-limit", "9", "--realtime", "--movie", "room.mov", "--frames=10",
                                     "--trace", "--tree", "--file-choice", "/tmp/a.txt", "--file-choice=",
                                     "--allow-exec", "/bin/cat:/bin/sh", "--allow-exec=/bin/true",
                                     "--keychain=secret-service", "--keychain-key-file", "/tmp/k"},
                                    &rest, error));
    EXPECT_EQ(config.profile.preferredLanguages, (std::vector<std::string>{"fr", "de"}));
    EXPECT_EQ(config.profile.machine, "iPhone6,1");
    EXPECT_EQ(config.frameFolder, "/tmp/f");
    EXPECT_EQ(config.moviePath, "room.mov");
    EXPECT_EQ(config.frameCount, 10);
    EXPECT_TRUE(config.trace && config.tree);
    EXPECT_EQ(config.languages, (std::vector<std::string>{"fr", "de"}));
    EXPECT_EQ(config.clock, HostConfig::ClockKind::system);
    EXPECT_EQ(rest, (std::vector<std::string>{"--heap-limit", "9"}));
    // An empty choice is a dialog's cancel.
    EXPECT_EQ(config.fileChoices, (std::vector<std::string>{"/tmp/a.txt", ""}));
    EXPECT_EQ(config.executables, (std::vector<std::string>{"/bin/cat", "/bin/sh", "/bin/true"}));
    EXPECT_EQ(config.keychain, "secret-service");
    EXPECT_EQ(config.keychainKeyFile, "/tmp/k");

    struct Case
    {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--profile", "ipad9"}, "unknown device profile 'ipad9'"},
        {{"--input"}, "option --input needs a value"},
        {{"--input", "/nonexistent/script.txt"}, "cannot read '/nonexistent/script.txt'"},
        {{"--headless=yes"}, "option --headless takes no value"},
        {{"--frames", "ten"}, "option --frames needs a whole number of steps, not 'ten'"},
        {{"--frames", "-1"}, "option --frames needs a whole number of steps, not '-1'"},
        {{"--tree=1"}, "option --tree takes no value"},
        {{"--file-choice"}, "option --file-choice needs a value"},
        {{"--allow-exec", "bin/cat"}, "option --allow-exec needs absolute paths, not 'bin/cat'"},
        {{"--allow-exec", "/bin/cat::/bin/sh"}, "option --allow-exec needs absolute paths, not ''"},
        {{"--keychain", "vault"}, "option --keychain takes file or secret-service, not 'vault'"},
    };
    for (const Case& c : cases) {
        HostConfig bad = HostConfig::forTests();
        EXPECT_FALSE(bad.applyOptions(c.args, nullptr, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(HostConfigDeathTest, ABadOptionIsOneLineOnStderrAndExitTwo)
{
    char program[] = "ravelmoor";
    char option[] = "--profile=nope";
    char* argv[] = {program, option};
    EXPECT_EXIT(HostConfig::fromCommandLine(2, argv, nullptr), testing::ExitedWithCode(2),
                "^ravelmoor: unknown device profile 'nope'\n$");
}

TEST(Host, ForTestsInstallsTheManualClockAndAFreshContainer)
{
    std::string root;
    {
        Host host(HostConfig::forTests());
        ASSERT_NE(host.manualClock(), nullptr);
        EXPECT_EQ(&Clock::current(), host.manualClock());
        EXPECT_EQ(Clock::current().wallNanoseconds(), ManualClock::kStartWallNanoseconds);
        ASSERT_EQ(Container::current(), &host.container());
        root = host.container().root();
        struct stat info;
        for (const std::string& folder : {host.container().documents(), host.container().caches(),
                                          host.container().applicationSupport(), host.container().preferences(),
                                          host.container().tmp()})
            EXPECT_EQ(stat(folder.c_str(), &info), 0) << folder;
    }
    struct stat info;
    EXPECT_NE(stat(root.c_str(), &info), 0);
    EXPECT_EQ(Container::current(), nullptr);
    EXPECT_EQ(ScriptContainer::current(), nullptr) << "the device's player is in no script container";
}

TEST(Host, AScriptContainerIsTheHostsWhileItRuns)
{
    HostConfig config = HostConfig::forTests();
    std::string error;
    ASSERT_TRUE(config.applyOptions({"--script-container"}, nullptr, error)) << error;
    {
        Host host(config);
        ASSERT_NE(host.scriptContainer(), nullptr);
        EXPECT_EQ(ScriptContainer::current(), host.scriptContainer());
    }
    EXPECT_EQ(ScriptContainer::current(), nullptr);
}

} // namespace
} // namespace platform::host
