#include "platform/host/security/FileKeychain.h"
#include "platform/host/security/Keychain.h"
#include "platform/host/testing/HostTest.h"
#include "platform/host/testing/InMemoryKeychain.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace platform::sec {
namespace {

const std::vector<uint8_t> kLabel{'A', 'P', 'S'};

SecItemAttributes itemOf(const std::string& group, const std::string& account)
{
    SecItemAttributes query;
    query.accessGroup = group;
    query.label = kLabel;
    query.account = account;
    return query;
}

SecItemAttributes withValue(SecItemAttributes attributes, const std::string& value)
{
    attributes.valueData.emplace(value.begin(), value.end());
    attributes.accessible = SecAccessible::afterFirstUnlockThisDeviceOnly;
    return attributes;
}

std::string valueOf(const std::string& group, const std::string& account, OSStatus& status)
{
    SecItemAttributes query = itemOf(group, account);
    query.returnData = true;
    std::vector<uint8_t> bytes;
    status = SecItemCopyMatching(query, &bytes);
    return std::string(bytes.begin(), bytes.end());
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class FileKeychainTest : public host::testing::HostTest
{
protected:
    std::string folder() const { return host::Container::current()->library() + "/Keychain"; }
};

TEST_F(FileKeychainTest, ItemsKeepTheirValuesApartByGroupAndAccount)
{
    OSStatus status;
    EXPECT_EQ(valueOf("app.one", "token", status), "");
    EXPECT_EQ(status, errSecItemNotFound);
    EXPECT_EQ(SecItemDelete(itemOf("app.one", "token")), errSecItemNotFound);

    ASSERT_EQ(SecItemAdd(withValue(itemOf("app.one", "token"), "first")), 0);
    EXPECT_EQ(SecItemAdd(withValue(itemOf("app.one", "token"), "again")), errSecDuplicateItem);
    ASSERT_EQ(SecItemAdd(withValue(itemOf("app.two", "token"), "other")), 0);
    ASSERT_EQ(SecItemAdd(withValue(itemOf("app.one", "empty"), "")), 0);

    SecItemAttributes change;
    change.valueData.emplace(std::vector<uint8_t>{'s', 'e', 'c', 'o', 'n', 'd'});
    EXPECT_EQ(SecItemUpdate(itemOf("app.one", "token"), change), 0);
    EXPECT_EQ(SecItemUpdate(itemOf("app.one", "absent"), change), errSecItemNotFound);
    EXPECT_EQ(valueOf("app.one", "token", status), "second");
    EXPECT_EQ(valueOf("app.two", "token", status), "other");
    EXPECT_EQ(valueOf("app.one", "empty", status), "");
    EXPECT_EQ(status, 0);

    // A delete by label alone clears its own group only.
    SecItemAttributes group;
    group.accessGroup = "app.one";
    group.label = kLabel;
    EXPECT_EQ(SecItemDelete(group), 0);
    valueOf("app.one", "token", status);
    EXPECT_EQ(status, errSecItemNotFound);
    EXPECT_EQ(valueOf("app.two", "token", status), "other");
}

TEST_F(FileKeychainTest, TheFileHoldsNoNameOrValueAndOpensWithTheKeyFile)
{
    ASSERT_EQ(SecItemAdd(withValue(itemOf("app.one", "token"), "hunter2-secret")), 0);
    const std::string items = folder() + "/items";
    const std::string key = folder() + "/key";
    std::string sealed = fileText(items);
    EXPECT_EQ(sealed.substr(0, 4), "RMKC");
    EXPECT_EQ(sealed.find("token"), std::string::npos);
    EXPECT_EQ(sealed.find("hunter2"), std::string::npos);
    EXPECT_EQ(sealed.find("app.one"), std::string::npos);

    struct stat info;
    ASSERT_EQ(stat(key.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);

    // An independent reader: python3's cryptography opens each record with the key file.
    const std::string program =
        "import sys, struct\n"
        "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
        "data = open(sys.argv[1], \"rb\").read(); key = open(sys.argv[2], \"rb\").read()\n"
        "assert data[:5] == b\"RMKC\\x01\"; at = 5\n"
        "while at < len(data):\n"
        "    start = at; (n,) = struct.unpack_from(\"<H\", data, at + 1); at += 3 + n\n"
        "    aad = data[start:at]; nonce = data[at:at + 12]; at += 12\n"
        "    (m,) = struct.unpack_from(\"<I\", data, at); at += 4\n"
        "    plain = AESGCM(key).decrypt(nonce, data[at:at + m + 16], aad); at += m + 16\n"
        "    (g,) = struct.unpack_from(\"<H\", plain, 1); group = plain[3:3 + g]; p = 3 + g\n"
        "    (a,) = struct.unpack_from(\"<H\", plain, p); account = plain[p + 2:p + 2 + a]\n"
        "    print(aad[3:].decode(), group.decode(), account.decode(), plain[p + 2 + a:].decode())\n";
    std::string command = "python3 -c '" + program + "' '" + items + "' '" + key + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[512];
    for (size_t count; (count = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, count);
    EXPECT_EQ(pclose(pipe), 0) << out;
    EXPECT_EQ(out, "APS app.one token hunter2-secret\n");
}

TEST_F(FileKeychainTest, AnyChangedByteFailsEveryCallAndNeverYieldsOtherBytes)
{
    ASSERT_EQ(SecItemAdd(withValue(itemOf("app.one", "token"), "value-one")), 0);
    ASSERT_EQ(SecItemAdd(withValue(itemOf("app.one", "other"), "value-two")), 0);
    const std::string items = folder() + "/items";
    const std::string original = fileText(items);
    for (size_t at = 0; at < original.size(); ++at) {
        std::string changed = original;
        changed[at] = char(changed[at] ^ 0x01);
        std::ofstream(items, std::ios::binary | std::ios::trunc) << changed;
        OSStatus status;
        std::string value = valueOf("app.one", "token", status);
        ASSERT_EQ(status, errSecDecode) << "byte " << at;
        ASSERT_EQ(value, "");
    }
    std::ofstream(items, std::ios::binary | std::ios::trunc) << original.substr(0, original.size() - 1);
    OSStatus status;
    valueOf("app.one", "token", status);
    EXPECT_EQ(status, errSecDecode);
    EXPECT_EQ(SecItemAdd(withValue(itemOf("app.one", "new"), "x")), errSecDecode);
    EXPECT_EQ(fileText(items), original.substr(0, original.size() - 1));
}

TEST_F(FileKeychainTest, ALostKeyFileLeavesTheItemsUnreadableInsteadOfHidingThem)
{
    ASSERT_EQ(SecItemAdd(withValue(itemOf("app.one", "token"), "kept")), 0);
    ASSERT_EQ(std::remove((folder() + "/key").c_str()), 0);
    OSStatus status;
    valueOf("app.one", "token", status);
    EXPECT_EQ(status, errSecNotAvailable);
    EXPECT_EQ(SecItemAdd(withValue(itemOf("app.one", "more"), "x")), errSecNotAvailable);
    struct stat info;
    EXPECT_NE(stat((folder() + "/key").c_str(), &info), 0);
}

TEST_F(FileKeychainTest, AKeyFileOfTheWrongSizeOpensNothing)
{
    std::filesystem::create_directories(folder());
    std::ofstream(folder() + "/short-key") << "short";
    FileKeychain keychain(folder() + "/other-items", std::make_unique<KeyFileSource>(folder() + "/short-key"));
    EXPECT_EQ(keychain.add(withValue(itemOf("app.one", "token"), "x")), errSecDecode);
}

TEST(InMemoryKeychainTest, RecordsValueHashesAndAnswersInjectedStatuses)
{
    host::testing::InMemoryKeychain keychain;
    ASSERT_EQ(SecItemAdd(withValue(itemOf("app", "token"), "secret")), 0);
    keychain.failWith("copyMatching", errSecIO);
    OSStatus status;
    valueOf("app", "token", status);
    EXPECT_EQ(status, errSecIO);
    keychain.clearFailures();
    EXPECT_EQ(valueOf("app", "token", status), "secret");
    std::vector<host::testing::RecordedCall> calls = keychain.calls().calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].arguments,
              (std::vector<std::string>{"app", "token", host::testing::InMemoryKeychain::sha256Hex({'s', 'e', 'c', 'r', 'e', 't'})}));
    for (const auto& call : calls)
        for (const std::string& argument : call.arguments)
            EXPECT_EQ(argument.find("secret"), std::string::npos);
}

} // namespace
} // namespace platform::sec
