// The keychain's key in the freedesktop Secret Service: the test runs itself again inside a
// private session bus with an unlocked gnome-keyring, once to store an item and once, as a
// restarted program, to read it back.
#include "platform/host/security/FileKeychain.h"
#include "platform/host/security/SecretServiceKey.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace platform::sec {
namespace {

constexpr const char* kStepVariable = "RAVELMOOR_SECRET_SERVICE_STEP";
constexpr const char* kRootVariable = "RAVELMOOR_SECRET_SERVICE_ROOT";
// The shell's answer when the session or the daemon cannot start here.
constexpr int kUnavailable = 77;

const std::vector<uint8_t> kServiceLabel{'A', 'P', 'S'};

SecItemAttributes tokenItem()
{
    SecItemAttributes item;
    item.accessGroup = "org.example.game";
    item.label = kServiceLabel;
    item.account = "token";
    return item;
}

bool onPath(const char* program)
{
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string fileContent(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The steps the outer test runs inside the session; each exits through the test's result.
TEST(SecretServiceKeychainStep, StoreOrRead)
{
    const char* step = std::getenv(kStepVariable);
    const char* root = std::getenv(kRootVariable);
    if (!step || !root)
        GTEST_SKIP() << "runs inside SecretServiceKeychainTest only";
    ASSERT_TRUE(SecretServiceKeySource::sessionBusOffered());
    const std::string folder = std::string(root) + "/Library/Keychain";
    std::filesystem::create_directories(folder);
    FileKeychain keychain(folder + "/items", std::make_unique<SecretServiceKeySource>(root));
    if (std::string(step) == "store") {
        SecItemAttributes item = tokenItem();
        item.valueData.emplace(std::vector<uint8_t>{'k', 'e', 'p', 't'});
        ASSERT_EQ(keychain.add(item), 0);
        EXPECT_FALSE(std::filesystem::exists(folder + "/key"));
    } else {
        SecItemAttributes query = tokenItem();
        query.returnData = true;
        std::vector<uint8_t> value;
        ASSERT_EQ(keychain.copyMatching(query, &value), 0);
        EXPECT_EQ(std::string(value.begin(), value.end()), "kept");
    }
}

TEST(SecretServiceKeychainTest, TheKeyLivesInTheServiceAndOutlivesTheProgram)
{
    if (std::getenv(kStepVariable))
        GTEST_SKIP() << "the step itself";
    for (const char* program : {"dbus-run-session", "gnome-keyring-daemon", "secret-tool"})
        if (!onPath(program))
            GTEST_SKIP() << program << " is not installed";
    std::string pattern = tests::temporaryPattern("ravelmoor-secret");
    const std::string home = mkdtemp(pattern.data());
    const std::string root = home + "/container";
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    const std::string step = std::string("'") + self + "' --gtest_filter=SecretServiceKeychainStep.StoreOrRead";
    const std::string script =
        "printf secret | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || exit 77; "
        "RAVELMOOR_SECRET_SERVICE_STEP=store " + step + " >'" + home + "/store.log' 2>&1 || exit 1; "
        "secret-tool lookup container '" + root + "' >'" + home + "/lookup' || exit 2; "
        "printf secret | gnome-keyring-daemon --replace --unlock --components=secrets >/dev/null 2>&1 || exit 4; "
        "RAVELMOOR_SECRET_SERVICE_STEP=read " + step + " >'" + home + "/read.log' 2>&1 || exit 3";
    const std::string command = "env -u DBUS_SESSION_BUS_ADDRESS HOME='" + home + "' XDG_DATA_HOME='" + home + "/data' XDG_RUNTIME_DIR='" +
                                home + "' RAVELMOOR_SECRET_SERVICE_ROOT='" + root + "' timeout 60 dbus-run-session -- sh -c \"" + script +
                                "\" >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::string storeLog = fileContent(home + "/store.log"), readLog = fileContent(home + "/read.log");
    const std::string lookup = fileContent(home + "/lookup");
    // The keyring daemon may outlive its session for a moment and remove its own files under our
    // walk: an entry gone meanwhile is no failure, so the walk is retried.
    std::error_code ignored;
    for (int attempt = 0; attempt < 5 && std::filesystem::exists(home, ignored); ++attempt)
        std::filesystem::remove_all(home, ignored);
    if (code == kUnavailable)
        GTEST_SKIP() << "no session bus or keyring daemon could start here";
    ASSERT_EQ(code, 0) << storeLog << readLog;
    // The key, as the service holds it: 32 bytes in hexadecimal.
    EXPECT_EQ(lookup.size(), 64u) << lookup;
}

} // namespace
} // namespace platform::sec
