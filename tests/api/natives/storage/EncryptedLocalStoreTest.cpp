// EncryptedLocalStore: the script half's checks and error mapping over a backend answering any
// code, and the keychain store underneath, in memory and in its sealed items file.
#include "tests/api/natives/system/SystemNativesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "api/natives/storage/EncryptedLocalStoreBackend.h"
#include "api/natives/storage/EncryptedLocalStoreClass.h"
#include "api/natives/system/PlatformFactory.h"
#include "platform/host/core/Container.h"
#include "platform/host/security/Keychain.h"
#include "platform/host/testing/InMemoryKeychain.h"
#include "platform/ios/app/KeychainStore.h"
#include "platform/ios/base/PlatformFileAccess.h"

#include "player/core/CorePlayer.h"
#include "player/core/script/PermissionHost.h"
#include "player/core/script/PlayerQvmCore.h"

#include "tests/support/TemporaryFolder.h"
#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayClass.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

class StoreServices final : public RecordingSystemServices {
public:
    bool applicationHash(std::vector<uint8_t>& out) override
    {
        out = hash;
        return !hash.empty();
    }
    std::vector<uint8_t> hash;
};

// Answers every operation with the code the test sets and records what reached it.
class CodeBackend final : public EncryptedLocalStoreBackend {
public:
    CodeBackend(const int32_t& code, std::vector<std::string>& calls) : code_(code), calls_(calls) {}
    int32_t setItem(const std::string& name, const uint8_t*, size_t, const EncryptedLocalStoreOwner&, bool,
                    const std::vector<uint8_t>&) override
    {
        calls_.push_back("set " + name);
        return code_;
    }
    int32_t getItem(const std::string& name, const EncryptedLocalStoreOwner&, std::vector<uint8_t>&, bool&, std::vector<uint8_t>&) override
    {
        calls_.push_back("get " + name);
        return code_;
    }
    int32_t removeItem(const std::string& name, const EncryptedLocalStoreOwner&) override
    {
        calls_.push_back("remove " + name);
        return code_;
    }
    int32_t reset(const EncryptedLocalStoreOwner&) override
    {
        calls_.push_back("reset");
        return code_;
    }

private:
    const int32_t& code_;
    std::vector<std::string>& calls_;
};

class StoreFactory final : public PlatformFactory {
public:
    std::unique_ptr<EncryptedLocalStoreBackend> makeEncryptedLocalStore() override
    {
        if (noBackend)
            return nullptr;
        if (code >= 0)
            return std::make_unique<CodeBackend>(code, calls);
        return std::make_unique<platform::KeychainStore>();
    }
    std::unique_ptr<FileAccess> makeFileAccess() override { return std::make_unique<platform::PlatformFileAccess>(); }
    // -1: the keychain store.
    int32_t code = -1;
    bool noBackend = false;
    std::vector<std::string> calls;
};

class Granting final : public player::PermissionHost {
public:
    std::optional<std::string> checkPermission(const std::string&, player::SecurityContext*) override { return std::nullopt; }
};

class EncryptedLocalStoreTest : public SystemNativesTest {
protected:
    void SetUp() override { start(vm::VMCore::kApiVersionCount - 1); }

    void start(int32_t apiLevel)
    {
        std::string pattern = tests::temporaryPattern("ravelmoor-els");
        root = mkdtemp(pattern.data());
        storeServices.storageBase = root + "/Support";
        setUpCore(apiLevel, &storeServices);
        hostContainer = platform::host::Container::current();
        container = std::make_unique<platform::host::Container>(root);
        platform::host::Container::setCurrent(container.get());
        enterMovieCode();
        static_cast<player::PlayerQvmCore*>(core)->permissionHost = &permissions;
        player->platformFactory = &factory;
    }

    void TearDown() override
    {
        player->platformFactory = nullptr;
        platform::host::Container::setCurrent(hostContainer);
        SystemNativesTest::TearDown();
        container.reset();
        std::filesystem::remove_all(root);
    }

    vm::Atom storeClass() { return toplevel->playerClass(int32_t(Block::ClassId::EncryptedLocalStore))->toAtom(); }
    EncryptedLocalStoreClass* natives()
    {
        return static_cast<EncryptedLocalStoreClass*>(toplevel->playerClass(int32_t(Block::ClassId::EncryptedLocalStore)));
    }
    vm::Atom invoke(const char* method, std::initializer_list<vm::Atom> arguments = {})
    {
        std::vector<vm::Atom> argv{storeClass()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(toplevel->getPublicProperty(storeClass(), text(method)), int32_t(arguments.size()), argv.data());
    }
    vm::Atom str(const char* value) { return text(value)->toAtom(); }
    vm::ByteArrayObject* bytesOf(const std::string& content)
    {
        vm::ByteArrayObject* array = static_cast<vm::ByteArrayClass*>(toplevel->getClass(vm::kClassByteArray))->newByteArray();
        array->bytes().write(content.data(), uint32_t(content.size()));
        return array;
    }
    std::string contentOf(vm::Atom value)
    {
        vm::ByteArrayObject* array = vm::ByteArrayObject::fromAtom(value);
        if (!array)
            return "<null>";
        return std::string(reinterpret_cast<const char*>(array->bytes().data()), array->bytes().length());
    }
    void set(const char* name, const std::string& content, bool stronglyBound = false)
    {
        invoke("setItem", {str(name), bytesOf(content)->toAtom(), stronglyBound ? vm::kTrueAtom : vm::kFalseAtom});
    }
    // "<class>: <message>" of the error a call raises, empty when it raises nothing.
    std::string raised(const std::function<void()>& work)
    {
        const std::string message = messageOf(work);
        if (lastThrown == vm::kUndefinedAtom)
            return "";
        static const std::pair<int32_t, const char*> classes[] = {
            {vm::kClassMemoryError, "MemoryError"},
            {vm::kClassIOError, "IOError"},
            {vm::kClassIllegalOperationError, "IllegalOperationError"},
            {vm::kClassArgumentError, "ArgumentError"},
        };
        std::string name = "Error";
        for (const auto& [id, className] : classes)
            if (lastThrownIs(id)) {
                name = className;
                break;
            }
        lastThrown = vm::kUndefinedAtom;
        return name + ": " + message;
    }

    std::string root;
    std::unique_ptr<platform::host::Container> container;
    const platform::host::Container* hostContainer = nullptr;
    StoreServices storeServices;
    Granting permissions;
    StoreFactory factory;
};

TEST_F(EncryptedLocalStoreTest, NativeCodesBecomeTheClassErrors)
{
    factory.code = 0;
    struct Case {
        int32_t code;
        const char* error;
    } cases[] = {
        {0, ""},
        {1, "IOError: EncryptedLocalStore database access error"},
        {2, "IOError: EncryptedLocalStore internal error"},
        {3, "MemoryError: EncryptedLocalStore is out of memory"},
        {4, "IllegalOperationError: "},
        {5, "Error: EncryptedLocalStore may not use publisher IDs passed in from VTL"},
        {6, "IllegalOperationError: An error was encountered while computing the application's digest."},
        {7, "IllegalOperationError: The EncryptedLocalStore item belongs to an app with a different digest."},
        {8, "IOError: EncryptedLocalStore is not supported on the current platform"},
        {9, "IOError: EncryptedLocalStore version mismatch"},
        {10, "Error: general internal error"},
    };
    for (const Case& c : cases) {
        factory.code = c.code;
        EXPECT_EQ(raised([&] { set("token", "x"); }), c.error) << c.code;
        EXPECT_EQ(raised([&] { invoke("getItem", {str("token")}); }), c.error) << c.code;
        EXPECT_EQ(raised([&] { invoke("removeItem", {str("token")}); }), c.error) << c.code;
        EXPECT_EQ(raised([&] { invoke("reset"); }), c.error) << c.code;
    }
}

TEST_F(EncryptedLocalStoreTest, NamesAndDataAreCheckedBeforeAnyNativeRuns)
{
    factory.code = 0;
    EXPECT_EQ(raised([&] { invoke("setItem", {vm::kNullObjectAtom, bytesOf("x")->toAtom()}); }),
              "ArgumentError: Error #2007: Parameter name must be non-null.");
    EXPECT_EQ(raised([&] { invoke("getItem", {vm::kUndefinedAtom}); }), "ArgumentError: Error #2007: Parameter name must be non-null.");
    EXPECT_EQ(raised([&] { invoke("removeItem", {str("")}); }), "ArgumentError: Error #2085: Parameter name must be non-empty string.");
    EXPECT_EQ(raised([&] { invoke("setItem", {str(""), vm::kNullObjectAtom}); }),
              "ArgumentError: Error #2085: Parameter name must be non-empty string.");
    EXPECT_EQ(raised([&] { invoke("setItem", {vm::kNullObjectAtom, vm::kNullObjectAtom}); }),
              "ArgumentError: Error #2007: Parameter name must be non-null.");
    EXPECT_EQ(raised([&] { invoke("setItem", {str("token"), vm::kNullObjectAtom}); }), "ArgumentError: Error #2007: Parameter data must be non-null.");
    EXPECT_TRUE(factory.calls.empty());
    EXPECT_EQ(textOf(readStatic(Block::ClassId::EncryptedLocalStore, "ENCRYPTEDLOCALSTORE_VERSION_MISMATCH")), "9");
    EXPECT_EQ(readStatic(Block::ClassId::EncryptedLocalStore, "isSupported"), vm::kTrueAtom);
}

TEST_F(EncryptedLocalStoreTest, WithoutABackendEveryOperationIsOutOfMemory)
{
    factory.noBackend = true;
    EXPECT_EQ(raised([&] { set("token", "x"); }), "MemoryError: EncryptedLocalStore is out of memory");
    EXPECT_EQ(raised([&] { invoke("reset"); }), "MemoryError: EncryptedLocalStore is out of memory");
}

TEST_F(EncryptedLocalStoreTest, TheKeychainStoreKeepsOneItemPerNameForItsApplicationOnly)
{
    platform::host::testing::InMemoryKeychain keychain;
    vm::ByteArrayObject* untouched = bytesOf("keep");
    untouched->bytes().setPosition(2);
    EXPECT_EQ(natives()->getItemNative(text("absent"), untouched), 0);
    EXPECT_EQ(contentOf(untouched->toAtom()), "keep");
    EXPECT_EQ(untouched->bytes().position(), 2u);
    EXPECT_EQ(contentOf(invoke("getItem", {str("absent")})), "<null>");

    set("token", "first");
    set("token", "second");
    EXPECT_EQ(keychain.itemCount(), 1u);
    const vm::Atom read = invoke("getItem", {str("token")});
    EXPECT_EQ(contentOf(read), "second");
    EXPECT_EQ(vm::ByteArrayObject::fromAtom(read)->bytes().position(), 0u);
    set("empty", "");
    EXPECT_EQ(contentOf(invoke("getItem", {str("empty")})), "<null>");
    EXPECT_EQ(natives()->removeItemNative(text("never stored")), 0);

    // Another application's item survives this one's reset.
    platform::KeychainStore other;
    EncryptedLocalStoreOwner stranger{"org.example.other", "", ""};
    ASSERT_EQ(other.setItem("token", reinterpret_cast<const uint8_t*>("theirs"), 6, stranger, false, {}), 0);
    EXPECT_EQ(raised([&] { invoke("reset"); }), "");
    EXPECT_EQ(contentOf(invoke("getItem", {str("token")})), "<null>");
    EXPECT_EQ(keychain.itemCount(), 1u);

    // A failing keychain call is the database access error, and the item stays as it was.
    set("token", "kept");
    keychain.failWith("update", platform::sec::errSecIO);
    EXPECT_EQ(raised([&] { set("token", "lost"); }), "IOError: EncryptedLocalStore database access error");
    keychain.clearFailures();
    EXPECT_EQ(contentOf(invoke("getItem", {str("token")})), "kept");

    // Values reach the keychain's record only as digests.
    for (const auto& call : keychain.calls().calls())
        for (const std::string& argument : call.arguments)
            EXPECT_TRUE(argument.find("kept") == std::string::npos && argument.find("second") == std::string::npos);
}

TEST_F(EncryptedLocalStoreTest, StronglyBoundItemsNeedTheDigestOnlyToBeStored)
{
    platform::host::testing::InMemoryKeychain keychain;
    EXPECT_EQ(raised([&] { set("bound", "x", true); }),
              "IllegalOperationError: An error was encountered while computing the application's digest.");
    storeServices.hash = {1, 2, 3};
    set("bound", "x", true);
    storeServices.hash = {9, 9};
    EXPECT_EQ(contentOf(invoke("getItem", {str("bound")})), "x");
}

class OldContentStoreTest : public EncryptedLocalStoreTest {
protected:
    void SetUp() override { start(14); }
};

TEST_F(OldContentStoreTest, ContentOfLevel14HasNoStoreAndNeverReachesTheKeychain)
{
    platform::host::testing::InMemoryKeychain keychain;
    EXPECT_EQ(readStatic(Block::ClassId::EncryptedLocalStore, "isSupported"), vm::kFalseAtom);
    EXPECT_EQ(natives()->setItemNative(text("token"), bytesOf("x"), false), 8);
    EXPECT_EQ(natives()->getItemNative(text("token"), bytesOf("")), 0);
    EXPECT_EQ(natives()->removeItemNative(text("token")), 0);
    EXPECT_EQ(natives()->resetNative(), 0);
    EXPECT_EQ(raised([&] { set("token", "x"); }), "IOError: EncryptedLocalStore is not supported on the current platform");
    EXPECT_TRUE(keychain.calls().calls().empty());
}

TEST_F(EncryptedLocalStoreTest, ItemsPersistSealedInTheContainerAcrossProcesses)
{
    set("token", "session-7f3a");
    const std::string items = root + "/Library/Keychain/items";
    std::ifstream in(items, std::ios::binary);
    const std::string sealed((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(sealed.find("token"), std::string::npos);
    EXPECT_EQ(sealed.find("session-7f3a"), std::string::npos);

    // A second process on the same container reads it through a keychain of its own.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::host::Container::setCurrent(nullptr);
        platform::host::Container again(root);
        platform::host::Container::setCurrent(&again);
        platform::KeychainStore store;
        std::vector<uint8_t> bytes, hash;
        bool found = false;
        int32_t code = store.getItem("token", {storeServices.appId, "", ""}, bytes, found, hash);
        _exit(code == 0 && found && std::string(bytes.begin(), bytes.end()) == "session-7f3a" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // One changed byte and the store answers the access error, never other bytes.
    std::string changed = sealed;
    changed[changed.size() - 20] = char(changed[changed.size() - 20] ^ 0x40);
    std::ofstream(items, std::ios::binary | std::ios::trunc) << changed;
    EXPECT_EQ(raised([&] { invoke("getItem", {str("token")}); }), "IOError: EncryptedLocalStore database access error");
}

} // namespace
} // namespace api::testing
