#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/storage/ScriptSharedObjectData.h"
#include "api/natives/storage/SharedObjectClass.h"
#include "api/natives/storage/SharedObjectObject.h"

#include "PlayerApiFixtureBlock.h"
#include "tests/api/natives/net/RtmfpScriptedServer.h"
#include "tests/api/natives/net/RtmpCommandPeer.h"

#include "net/p2p/RtmfpConnection.h"
#include "net/rtmp/RtmpConnectionEngine.h"
#include "platform/host/core/Clock.h"
#include "platform/ios/base/PlatformSharedObjectFiles.h"
#include "player/core/script/PlayerToplevel.h"
#include "storage/SharedObjectHost.h"
#include "storage/SharedObjectList.h"
#include "storage/SharedObjectOrigin.h"
#include "storage/SharedObjectRemote.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace api::testing {
namespace {

namespace fs = std::filesystem;
using Block = PlayerApiFixtureBlock;

// The player's store over the test host's fresh container.
class TestStoreHost final : public storage::SharedObjectHost {
public:
    explicit TestStoreHost(storage::SharedObjectFileSystem& files) : list(files, "skellan.example")
    {
        list.reportCreateFailure = [this](const char* code, const char* level, const char* description) {
            statuses.push_back(std::string(code) + "|" + level + "|" + description);
        };
    }

    storage::SharedObjectList& sharedObjects() override { return list; }
    const storage::SharedObjectSandbox* applicationSandbox() override { return &sandbox; }
    bool thirdPartyStorageAllowed() override { return true; }
    bool hasTrustedDomain(const std::string&) override { return false; }
    int32_t rootContentVersion() override { return contentVersion; }
    std::optional<bool> excludedFromBackup(const std::string& folder) override
    {
        if (!fs::is_directory(folder))
            return std::nullopt;
        return excluded[folder];
    }
    void setExcludedFromBackup(const std::string& folder, bool value) override { excluded[folder] = value; }

    storage::SharedObjectList list;
    storage::SharedObjectSandbox sandbox {"com.ravelmoor.game", "", true};
    int32_t contentVersion = 30;
    std::map<std::string, bool> excluded;
    std::vector<std::string> statuses;
};

class StoringServices final : public RecordingSystemServices {
public:
    StoringServices()
    {
        connections.setPeerToPeerCore([](net::ConnectionListener& listener) { return std::make_unique<net::p2p::RtmfpConnection>(listener); });
    }
    storage::SharedObjectHost* sharedObjectHost() override { return host; }
    net::ConnectionEngine* connectionEngine() override { return &connections; }
    storage::SharedObjectHost* host = nullptr;
    net::rtmp::RtmpConnectionEngine connections {[] { return uint32_t(platform::host::Clock::current().monotonicNanoseconds() / 1000000); },
                                                  "IOS 19,0,0,169"};
};

class SharedObjectNativesTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        files = std::make_unique<platform::PlatformSharedObjectFiles>();
        store = std::make_unique<TestStoreHost>(*files);
        storing.host = store.get();
        core->systemServices = &storing;
        enterMovieCode();
    }

    void TearDown() override
    {
        leaveMovieCode();
        core->systemServices = &services;
        SystemNativesTest::TearDown();
        store.reset();
    }

    SharedObjectClass* sharedObjectClass()
    {
        return static_cast<SharedObjectClass*>(toplevel->playerClass(Block::ClassId::SharedObject));
    }

    SharedObjectObject* getLocal(const char* name, bool secure = false)
    {
        return static_cast<SharedObjectObject*>(sharedObjectClass()->getLocal(text(name), nullptr, secure));
    }

    // A member of a script object called as script calls it.
    vm::Atom callMember(vm::Atom receiver, const char* name, std::initializer_list<vm::Atom> arguments = {})
    {
        std::vector<vm::Atom> argv {receiver};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(toplevel->getPublicProperty(receiver, text(name)), int32_t(arguments.size()),
                                   argv.data());
    }

    void setData(SharedObjectObject* object, const char* name, vm::Atom value)
    {
        toplevel->setPublicProperty(object->data()->toAtom(), text(name), value);
    }

    vm::Atom getData(SharedObjectObject* object, const char* name)
    {
        return toplevel->getPublicProperty(object->data()->toAtom(), text(name));
    }

    static std::vector<uint8_t> fileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The bytes after the file's header and object name: the body word and the records.
    static std::vector<uint8_t> bodyOf(const std::string& path, const std::string& name)
    {
        std::vector<uint8_t> bytes = fileBytes(path);
        const size_t start = 6 + 4 + 6 + 2 + name.size();
        return bytes.size() < start ? std::vector<uint8_t>() : std::vector<uint8_t>(bytes.begin() + std::ptrdiff_t(start), bytes.end());
    }

    std::string storePath(const std::string& name)
    {
        return host().container().applicationSupport() + "/com.ravelmoor.game/Local Store/#SharedObjects/game.swf/" + name
               + ".sol";
    }

    // A fresh store over the same files, as the next run of the player has.
    void restartStore()
    {
        store = std::make_unique<TestStoreHost>(*files);
        storing.host = store.get();
    }

    StoringServices storing;
    std::unique_ptr<platform::PlatformSharedObjectFiles> files;
    std::unique_ptr<TestStoreHost> store;
};

TEST_F(SharedObjectNativesTest, GetLocalGivesOneScriptObjectPerStoredObject)
{
    vm::Atom classAtom = sharedObjectClass()->toAtom();
    const vm::Atom first = callMember(classAtom, "getLocal", {text("state")->toAtom()});
    EXPECT_EQ(callMember(classAtom, "getLocal", {text("state")->toAtom()}), first);
    EXPECT_EQ(getLocal("STATE")->toAtom(), first) << "names match without regard to case";
    SharedObjectObject* other = getLocal("other");
    EXPECT_NE(other->toAtom(), first);
    EXPECT_EQ(other->objectEncoding(), 3u);
    EXPECT_EQ(other->client(), other->toAtom());
    EXPECT_TRUE(toplevel->atomIsType(first, toplevel->playerClassTraits(Block::ClassId::EventDispatcher)));
}

TEST_F(SharedObjectNativesTest, RefusedRequestsThrowTheirErrors)
{
    struct Case {
        const char* what;
        std::function<void()> work;
        const char* error;
    };
    SharedObjectClass* type = sharedObjectClass();
    const Case cases[] = {
        {"null name", [&] { type->getLocal(nullptr, nullptr, false); }, "2007"},
        {"invalid name", [&] { getLocal("a b"); }, "2134"},
        {"secure from a movie not loaded over https", [&] { getLocal("state", true); }, "2134"},
        {"remote without a name", [&] { type->getRemote(nullptr, nullptr, vm::kFalseAtom, false); }, "2007"},
        {"persistence neither Boolean nor String",
         [&] { type->getRemote(text("state"), text("rtmp://example.com/app"), vm::integerAtom(5), false); }, "2005"},
        {"null persistence",
         [&] { type->getRemote(text("state"), text("rtmp://example.com/app"), vm::kNullStringAtom, false); }, "2005"},
        {"deleteAll without a url", [&] { type->deleteAll(nullptr); }, "2007"},
        {"deleteAll from untrusted content", [&] { type->deleteAll(text("http://example.com")); }, "2014"},
    };
    for (const Case& c : cases)
        EXPECT_NE(errorOf(c.work).find(c.error), std::string::npos) << c.what;
    // Both creation failures reported the store's status to the first-generation System object.
    ASSERT_EQ(store->statuses.size(), 2u);
    EXPECT_EQ(store->statuses[0], "SharedObject.Failed|error|Could not create shared object.");

    storing.networking = RecordingSystemServices::kNetworkingNone;
    EXPECT_NE(errorOf([&] { getLocal("state"); }).find("2146"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassSecurityError));
}

TEST_F(SharedObjectNativesTest, ClientEncodingAndDirtyChecks)
{
    SharedObjectObject* object = getLocal("state");
    EXPECT_NE(errorOf([&] { object->setClient(vm::kNullObjectAtom); }).find("2004"), std::string::npos);
    EXPECT_NE(errorOf([&] { object->setClient(vm::integerAtom(3)); }).find("2004"), std::string::npos);
    vm::VMObject* receiver = newObject("receiver");
    object->setClient(receiver->toAtom());
    EXPECT_EQ(object->client(), receiver->toAtom());
    object->setClient(object->toAtom());
    EXPECT_EQ(object->client(), object->toAtom());

    EXPECT_NE(errorOf([&] { object->setObjectEncoding(5); }).find("2008"), std::string::npos);
    object->setObjectEncoding(0);
    EXPECT_EQ(object->objectEncoding(), 0u);
    EXPECT_NE(errorOf([&] { object->setDirty(nullptr); }).find("2007"), std::string::npos);

    // An object script made itself has no store record.
    auto* loose = static_cast<SharedObjectObject*>(vm::atomPointer(construct(Block::ClassId::SharedObject, {})));
    EXPECT_NE(errorOf([&] { loose->objectEncoding(); }).find("2159"), std::string::npos);
    EXPECT_NE(errorOf([&] { loose->setDirty(text("a")); }).find("2159"), std::string::npos);
    EXPECT_EQ(toplevel->getPublicProperty(loose->toAtom(), text("size")), vm::integerAtom(0));
    EXPECT_NE(errorOf([&] { callMember(loose->toAtom(), "flush"); }).find("2130"), std::string::npos);
}

TEST_F(SharedObjectNativesTest, FlushWritesAmf3RecordsWithoutFunctionsAndClearRemovesTheFile)
{
    SharedObjectObject* object = getLocal("state");
    setData(object, "a", vm::integerAtom(1));
    setData(object, "f", toplevel->getPublicProperty(object->toAtom(), text("flush")));
    EXPECT_EQ(textOf(callMember(object->toAtom(), "flush")), "flushed");
    EXPECT_EQ(bodyOf(storePath("state"), "state"), (std::vector<uint8_t> {0, 0, 0, 3, 0x03, 'a', 0x04, 0x01, 0x00}));
    EXPECT_GT(core->atomToNumber(toplevel->getPublicProperty(object->toAtom(), text("size"))), 0);

    // An equal value leaves the object clean: nothing is written again.
    fs::remove(storePath("state"));
    callMember(object->toAtom(), "setProperty", {text("a")->toAtom(), text("1")->toAtom()});
    EXPECT_EQ(textOf(callMember(object->toAtom(), "flush")), "flushed");
    EXPECT_FALSE(fs::exists(storePath("state")));

    callMember(object->toAtom(), "clear");
    EXPECT_FALSE(fs::exists(storePath("state")));
    EXPECT_EQ(getData(object, "a"), vm::kUndefinedAtom);
}

TEST_F(SharedObjectNativesTest, TheFlushAnswerBecomesFlushedPendingOrAFailureByLooseEquality)
{
    const struct {
        vm::Atom answer;
        const char* status;
    } cases[] = {
        {vm::kTrueAtom, "flushed"},
        {vm::integerAtom(1), "flushed"},
        {text("1")->toAtom(), "flushed"},
        {text("pending")->toAtom(), "pending"},
        {vm::kFalseAtom, nullptr},
        {vm::integerAtom(0), nullptr},
        {vm::kNullObjectAtom, nullptr},
        {vm::kUndefinedAtom, nullptr},
        {text("flushed")->toAtom(), nullptr},
        {text("Pending")->toAtom(), nullptr},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        vm::String* status = SharedObjectObject::flushStatus(core, cases[i].answer);
        const std::string expected = cases[i].status ? cases[i].status : "";
        EXPECT_EQ(status ? textOf(status->toAtom()) : std::string(), expected) << "case " << i;
    }
}

TEST_F(SharedObjectNativesTest, AFlushThatCannotWriteThrowsAndStaysDirty)
{
    SharedObjectObject* object = getLocal("state");
    setData(object, "a", vm::integerAtom(1));
    // A file where the object's folder should be.
    const std::string folder = fs::path(storePath("state")).parent_path();
    fs::create_directories(fs::path(folder).parent_path());
    std::ofstream(folder) << "x";
    EXPECT_NE(errorOf([&] { callMember(object->toAtom(), "flush"); }).find("2130"), std::string::npos);
    fs::remove(folder);
    EXPECT_EQ(textOf(callMember(object->toAtom(), "flush")), "flushed");
    EXPECT_TRUE(fs::exists(storePath("state")));
}

TEST_F(SharedObjectNativesTest, AGetterThatThrowsFailsTheFlushAndKeepsTheLastFile)
{
    SharedObjectObject* object = getLocal("state");
    setData(object, "a", vm::integerAtom(1));
    EXPECT_EQ(textOf(callMember(object->toAtom(), "flush")), "flushed");
    const std::vector<uint8_t> saved = fileBytes(storePath("state"));
    // Outside the application sandbox a request's user agent throws when it is read.
    storing.sandbox = RecordingSystemServices::kRemote;
    const vm::Atom request = construct(Block::ClassId::URLRequest, {});
    storing.sandbox = RecordingSystemServices::kApplication;
    setData(object, "b", request);
    setData(object, "c", vm::integerAtom(2));
    EXPECT_NE(errorOf([&] { callMember(object->toAtom(), "flush"); }).find("2130"), std::string::npos);
    EXPECT_EQ(fileBytes(storePath("state")), saved);

    setData(object, "b", vm::kNullObjectAtom);
    EXPECT_EQ(textOf(callMember(object->toAtom(), "flush")), "flushed");
    EXPECT_NE(fileBytes(storePath("state")), saved);
}

TEST_F(SharedObjectNativesTest, Amf0RefusesWhatItCouldOnlyWriteChanged)
{
    SharedObjectObject* object = getLocal("old");
    object->setObjectEncoding(0);
    setData(object, "a", vm::integerAtom(1));
    EXPECT_EQ(textOf(callMember(object->toAtom(), "flush")), "flushed");
    const std::vector<uint8_t> saved = fileBytes(storePath("old"));

    const std::string longName(70000, 'n');
    setData(object, longName.c_str(), vm::integerAtom(2));
    EXPECT_NE(errorOf([&] { callMember(object->toAtom(), "flush"); }).find("2130"), std::string::npos);
    object->data()->deleteAtomProperty(core->internString(text(longName.c_str()))->toAtom());

    vm::VMObject* deep = newObject("deep");
    vm::VMObject* link = deep;
    for (int i = 0; i < 300; ++i) {
        vm::VMObject* next = newObject("deep");
        toplevel->setPublicProperty(link->toAtom(), text("next"), next->toAtom());
        link = next;
    }
    setData(object, "deep", deep->toAtom());
    EXPECT_NE(errorOf([&] { callMember(object->toAtom(), "flush"); }).find("2130"), std::string::npos);
    EXPECT_EQ(fileBytes(storePath("old")), saved);
}

TEST_F(SharedObjectNativesTest, Amf0BodiesRoundTripIntoTheNextRun)
{
    SharedObjectObject* object = getLocal("old");
    object->setObjectEncoding(0);
    setData(object, "a", vm::integerAtom(1));
    setData(object, "f", toplevel->getPublicProperty(object->toAtom(), text("flush")));
    EXPECT_EQ(textOf(callMember(object->toAtom(), "flush")), "flushed");
    EXPECT_EQ(bodyOf(storePath("old"), "old"),
              (std::vector<uint8_t> {0, 0, 0, 0, 0, 1, 'a', 0, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0}));

    // Nested objects, arrays and a second reference to one object.
    vm::VMObject* inner = newObject("inner");
    toplevel->setPublicProperty(inner->toAtom(), text("name"), text("Mira")->toAtom());
    vm::Atom values[] = {vm::integerAtom(2), vm::kTrueAtom, inner->toAtom()};
    auto* arrays = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray));
    setData(object, "list", arrays->newArrayFromValues(values, 3)->toAtom());
    setData(object, "same", inner->toAtom());
    setData(object, "none", vm::kNullObjectAtom);
    EXPECT_EQ(textOf(callMember(object->toAtom(), "flush")), "flushed");

    restartStore();
    SharedObjectObject* read = getLocal("old");
    ASSERT_NE(read, object);
    EXPECT_EQ(core->atomToNumber(getData(read, "a")), 1);
    EXPECT_EQ(getData(read, "f"), vm::kUndefinedAtom);
    EXPECT_EQ(getData(read, "none"), vm::kNullObjectAtom);
    vm::Atom list = getData(read, "list");
    EXPECT_EQ(textOf(list), "2,true,[object Object]");
    vm::Atom same = getData(read, "same");
    EXPECT_EQ(textOf(toplevel->getPublicProperty(same, text("name"))), "Mira");
    EXPECT_EQ(toplevel->getPublicProperty(list, text("2")), same) << "one object read back once";
}

TEST_F(SharedObjectNativesTest, TheGamesObjectWrittenByOnePlayerIsReadByTheNextProcess)
{
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SharedObjectObject* writer = getLocal("Fernhollow3_bat_so");
        setData(writer, "level", vm::integerAtom(7));
        setData(writer, "sound", text("off")->toAtom());
        const bool flushed = textOf(callMember(writer->toAtom(), "flush")) == "flushed";
        _exit(flushed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    SharedObjectObject* reader = getLocal("Fernhollow3_bat_so");
    EXPECT_TRUE(fs::exists(storePath("Fernhollow3_bat_so")));
    EXPECT_EQ(core->atomToNumber(getData(reader, "level")), 7);
    EXPECT_EQ(textOf(getData(reader, "sound")), "off");
}

TEST_F(SharedObjectNativesTest, ACutFileLoadsTheRecordsBeforeTheCut)
{
    SharedObjectObject* object = getLocal("cut");
    setData(object, "a", vm::integerAtom(1));
    setData(object, "b", text("two")->toAtom());
    EXPECT_EQ(textOf(callMember(object->toAtom(), "flush")), "flushed");
    const std::vector<uint8_t> whole = fileBytes(storePath("cut"));
    for (size_t length = 0; length < whole.size(); ++length) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(length));
        // The header's length word still says how long the file should be: shorten it too.
        if (cut.size() >= 6) {
            const uint32_t rest = uint32_t(cut.size() - 6);
            cut[2] = uint8_t(rest >> 24), cut[3] = uint8_t(rest >> 16), cut[4] = uint8_t(rest >> 8), cut[5] = uint8_t(rest);
        }
        std::ofstream(storePath("cut"), std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(cut.data()),
                                                                                   std::streamsize(cut.size()));
        restartStore();
        SharedObjectObject* read = getLocal("cut");
        const vm::Atom b = getData(read, "b");
        EXPECT_TRUE(b == vm::kUndefinedAtom || textOf(b) == "two") << length;
    }
}

TEST_F(SharedObjectNativesTest, PreventBackupFollowsTheFoldersFromVersion29)
{
    SharedObjectClass* type = sharedObjectClass();
    const std::string appFolder = store->list.sandboxRoot(store->sandbox) + "/#SharedObjects";
    const std::string docsFolder = host().container().documents() + "/#SharedObjects";
    fs::create_directories(appFolder);
    fs::create_directories(docsFolder);
    store->excluded[appFolder] = true;
    store->excluded[docsFolder] = true;
    EXPECT_TRUE(type->preventBackupImpl());
    type->setPreventBackupImpl(false);
    EXPECT_FALSE(store->excluded[appFolder]);
    EXPECT_FALSE(store->excluded[docsFolder]);

    // A missing folder stands in with the last state set.
    fs::remove_all(docsFolder);
    type->setPreventBackupImpl(true);
    EXPECT_TRUE(type->preventBackupImpl());

    store->contentVersion = 28;
    EXPECT_FALSE(type->preventBackupImpl());
}

} // namespace
} // namespace api::testing

namespace api::testing {
namespace {

std::vector<uint8_t> eventBytes(uint8_t type, std::vector<uint8_t> payload)
{
    std::vector<uint8_t> bytes {type, 0, 0, uint8_t(payload.size() >> 8), uint8_t(payload.size())};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

std::vector<uint8_t> nameBytes(const std::string& text)
{
    std::vector<uint8_t> bytes {0, uint8_t(text.size())};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<uint8_t> kNumberOne {0, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
// Values of an AMF3 message: the switch marker and an AMF3 value.
const std::vector<uint8_t> kAmf3One {0x11, 0x04, 0x01};
const std::vector<uint8_t> kNumberTwo {0, 0x40, 0, 0, 0, 0, 0, 0, 0};

class RemoteSharedObjectTest : public SharedObjectNativesTest {
protected:
    void SetUp() override
    {
        SharedObjectNativesTest::SetUp();
        const std::string error = errorOf([&] {
            object = static_cast<SharedObjectObject*>(
                sharedObjectClass()->getRemote(text("room"), text("rtmp://example.com/app"), vm::kFalseAtom, false));
        });
        ASSERT_EQ(error, "");
    }

    void receive(const std::vector<uint8_t>& events) { object->record()->handleEvents(events.data(), events.size()); }

    std::vector<uint8_t> send()
    {
        std::vector<uint8_t> out;
        object->record()->writeChangeEvents(out, false);
        return out;
    }

    void setProperty(SharedObjectObject* target, const char* property, vm::Atom value)
    {
        callMember(target->toAtom(), "setProperty", {text(property)->toAtom(), value});
    }

    // A script NetConnection connected to the peer's app, frames serviced until it is.
    vm::VMObject* netConnection(const CommandPeer& peer, const char* app)
    {
        auto* connection = static_cast<vm::VMObject*>(vm::atomPointer(construct(Block::ClassId::NetConnection, {})));
        callMember(connection->toAtom(), "connect", {text(urlOf(peer, app).c_str())->toAtom()});
        serviceUntil([&] { return toplevel->getPublicProperty(connection->toAtom(), text("connected")) == vm::kTrueAtom; });
        return connection;
    }
    static std::string urlOf(const CommandPeer& peer, const char* app)
    {
        return "rtmp://127.0.0.1:" + std::to_string(peer.port) + "/" + app;
    }

    // Frames: the connections, then the shared objects, until done holds; the peer answers in real time.
    bool serviceUntil(const std::function<bool()>& done)
    {
        return pollUntil(
            [&] {
                storing.connections.service();
                storage::serviceSharedObjects(store->list);
            },
            done);
    }
    void serviceFrames(int count)
    {
        serviceUntil([&] { return --count <= 0; });
    }

    // How the peer logs an AMF3 shared-object message of the events (type and hex bytes of each).
    static std::string loggedMessage(const std::string& name, const std::vector<std::vector<uint8_t>>& events)
    {
        static const char kHex[] = "0123456789abcdef";
        std::string text = R"("event": "shared object", "type": 16, "name": ")" + name + R"(", "events": [)";
        for (size_t i = 0; i < events.size(); ++i) {
            std::string data;
            for (size_t at = 5; at < events[i].size(); ++at)
                data += std::string {kHex[events[i][at] >> 4], kHex[events[i][at] & 15]};
            text += (i ? ", [" : "[") + std::to_string(events[i][0]) + R"(, ")" + data + R"("])";
        }
        return text + "]";
    }

    SharedObjectObject* object = nullptr;
};

TEST_F(RemoteSharedObjectTest, PropertyStatesFollowSendsAndConfirmations)
{
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->objectEncoding(), 3u) << "a remote object without a connection reads the connection default";
    EXPECT_NE(errorOf([&] { object->setObjectEncoding(0); }).find("1074"), std::string::npos);
    receive(eventBytes(4, nameBytes("a") + kNumberOne));
    EXPECT_EQ(getData(object, "a"), vm::kUndefinedAtom) << "nothing is taken before use success";
    receive(eventBytes(11, {}));

    setProperty(object, "b", vm::integerAtom(2));
    EXPECT_EQ(object->pendingFlags("b"), 1);
    EXPECT_EQ(send(), eventBytes(3, nameBytes("b") + kNumberTwo));
    EXPECT_EQ(object->pendingFlags("b"), 2);
    EXPECT_TRUE(send().empty()) << "sent and not yet confirmed";

    // Changed again while sent: the confirmation leaves it to be sent again.
    object->setDirty(text("b"));
    EXPECT_EQ(object->pendingFlags("b"), 3);
    receive(eventBytes(5, nameBytes("b")));
    EXPECT_EQ(object->pendingFlags("b"), 1);
    EXPECT_EQ(send(), eventBytes(3, nameBytes("b") + kNumberTwo));
    receive(eventBytes(5, nameBytes("b")));
    EXPECT_EQ(object->pendingFlags("b"), 0);
    EXPECT_EQ(core->atomToNumber(getData(object, "b")), 2);

    // A removal goes out as such and the confirmation deletes the property.
    setProperty(object, "b", vm::kNullObjectAtom);
    EXPECT_EQ(send(), eventBytes(10, nameBytes("b")));
    receive(eventBytes(5, nameBytes("b")));
    EXPECT_EQ(getData(object, "b"), vm::kUndefinedAtom);
}

TEST_F(RemoteSharedObjectTest, TheServerWinsAndClearsAndDeletes)
{
    receive(eventBytes(11, {}));
    setProperty(object, "c", vm::integerAtom(5));
    receive(eventBytes(4, nameBytes("c") + std::vector<uint8_t> {2, 0, 1, 'x'}));
    EXPECT_EQ(textOf(getData(object, "c")), "x") << "a server change on an unsent property is rejected locally";
    EXPECT_EQ(object->pendingFlags("c"), 0);
    receive(eventBytes(4, nameBytes("d") + kNumberOne) + eventBytes(9, nameBytes("c")));
    EXPECT_EQ(getData(object, "c"), vm::kUndefinedAtom);
    EXPECT_EQ(core->atomToNumber(getData(object, "d")), 1);
    receive(eventBytes(8, {}));
    EXPECT_EQ(getData(object, "d"), vm::kUndefinedAtom);
    // A cut event ends the message without harm.
    receive(std::vector<uint8_t> {4, 0, 0, 0, 9, 0, 1});
}

TEST_F(RemoteSharedObjectTest, ServerSendsCallOnlyAnExplicitClient)
{
    receive(eventBytes(11, {}));
    SharedObjectObject* other = getLocal("other");
    setData(other, "z", vm::integerAtom(1));
    setData(object, "z", vm::integerAtom(1));
    const std::vector<uint8_t> clearCall = eventBytes(6, std::vector<uint8_t> {2} + nameBytes("clear"));
    receive(clearCall);
    EXPECT_EQ(core->atomToNumber(getData(object, "z")), 1) << "the object's own methods are never called";
    object->setClient(other->toAtom());
    receive(clearCall);
    EXPECT_EQ(getData(other, "z"), vm::kUndefinedAtom);
    EXPECT_EQ(core->atomToNumber(getData(object, "z")), 1);

    // A client method that throws is reported once on the shared object, as an asyncError.
    vm::VMObject* client = toplevel->objectClass()->newPlainInstance();
    toplevel->setPublicProperty(client->toAtom(), text("fail"), scriptFunction([&](int32_t, vm::Atom*) { toplevel->throwTypeError(1034); })->toAtom());
    object->setClient(client->toAtom());
    std::vector<std::string> heard;
    callMember(object->toAtom(), "addEventListener", {text("asyncError")->toAtom(), scriptFunction([&](int32_t, vm::Atom* argv) {
                                                          heard.push_back(textOf(toplevel->getPublicProperty(argv[1], text("text"))));
                                                      })->toAtom()});
    receive(eventBytes(6, std::vector<uint8_t> {2} + nameBytes("fail")));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_NE(heard[0].find("2095"), std::string::npos) << heard[0];
}

TEST_F(RemoteSharedObjectTest, ConnectsThroughANetConnectionSendsAndResendsAfterTheConnectionCloses)
{
    // The peer answers a use with use success and a call of the client's "clear", confirms "a"
    // when told, and ends the connection on a change of "b". It takes the reconnect on the same
    // port (the shared object is known by its URL).
    CommandPeer peer("sharedobject,twice");
    ASSERT_GT(peer.port, 0);
    object = static_cast<SharedObjectObject*>(sharedObjectClass()->getRemote(text("room"), text(urlOf(peer, "app").c_str()), vm::kFalseAtom, false));
    vm::VMObject* connection = netConnection(peer, "app");
    ASSERT_EQ(textOf(toplevel->getPublicProperty(connection->toAtom(), text("connected"))), "true");
    SharedObjectObject* client = getLocal("client");
    setData(client, "z", vm::integerAtom(1));
    object->setClient(client->toAtom());
    EXPECT_EQ(errorOf([&] { callMember(object->toAtom(), "connect", {connection->toAtom(), text("k=1")->toAtom()}); }), "");
    ASSERT_TRUE(serviceUntil([&] { return !object->record()->initialSyncPending; })) << peer.log();
    EXPECT_FALSE(object->record()->awaitingAcknowledgement) << "use success answers the use event";
    // An encoding-3 connection carries AMF3 messages: type 16.
    EXPECT_TRUE(holds(peer.log(), loggedMessage("room?k=1", {eventBytes(1, {})}))) << peer.log();
    // The server's call in AMF3 values reached the client.
    EXPECT_EQ(getData(client, "z"), vm::kUndefinedAtom);

    callMember(object->toAtom(), "send", {text("hello")->toAtom(), vm::integerAtom(1)});
    const std::string hello = loggedMessage("room", {eventBytes(6, {0x11, 0x06, 0x0B, 'h', 'e', 'l', 'l', 'o', 0x11, 0x04, 0x01})});
    ASSERT_TRUE(serviceUntil([&] { return holds(peer.log(), hello); })) << peer.log();

    // Paced sends wait for the server's answer to the last one.
    store->list.clock = [now = 0.0]() mutable { return now += 1000; };
    setProperty(object, "a", vm::integerAtom(1));
    ASSERT_TRUE(serviceUntil([&] { return holds(peer.log(), loggedMessage("room", {eventBytes(3, nameBytes("a") + kAmf3One)})); })) << peer.log();
    setProperty(object, "b", vm::integerAtom(1));
    serviceFrames(20);
    EXPECT_FALSE(holds(peer.log(), R"("closed")")) << "b waits for the confirmation of a";
    callMember(connection->toAtom(), "call", {text("confirmNow")->toAtom(), vm::kNullObjectAtom});
    // The change of "b" goes next; the peer leaves it unconfirmed and ends the connection.
    ASSERT_TRUE(serviceUntil([&] { return object->record()->connection == nullptr; })) << peer.log();
    ASSERT_TRUE(serviceUntil([&] { return holds(peer.log(), R"("event": "closed")"); })) << peer.log();
    const std::string log = peer.log();
    const size_t confirmed = log.find(R"("event": "confirmed", "count": 1)");
    ASSERT_NE(confirmed, std::string::npos) << log;
    EXPECT_GT(log.find(loggedMessage("room", {eventBytes(3, nameBytes("b") + kAmf3One)})), confirmed) << log;
    EXPECT_EQ(object->pendingFlags("b"), 1);
    callMember(object->toAtom(), "send", {text("lost")->toAtom()});

    // The next connect sends "b" again, and nothing of the send made while unconnected.
    const auto secondClientsLog = [&] {
        const std::string all = peer.log();
        const size_t accepted = all.find(R"("event": "accepted")");
        return accepted == std::string::npos ? std::string() : all.substr(accepted);
    };
    callMember(connection->toAtom(), "connect", {text(urlOf(peer, "app").c_str())->toAtom()});
    ASSERT_TRUE(serviceUntil([&] { return toplevel->getPublicProperty(connection->toAtom(), text("connected")) == vm::kTrueAtom; }));
    callMember(object->toAtom(), "connect", {connection->toAtom()});
    const std::string resent = loggedMessage("room", {eventBytes(3, nameBytes("b") + kAmf3One)});
    ASSERT_TRUE(serviceUntil([&] { return holds(secondClientsLog(), resent); })) << peer.log();
    EXPECT_TRUE(holds(secondClientsLog(), loggedMessage("room", {eventBytes(1, {})}))) << peer.log();
    callMember(connection->toAtom(), "close");
    EXPECT_FALSE(holds(peer.finish(), "6c6f7374")) << "\"lost\" was never sent";
}

// Over "rtmfp://" a shared object talks to its server on the connection's command flow: its use
// goes there as an AMF3 message and the server's use success and change come back to it.
TEST_F(RemoteSharedObjectTest, ConnectsThroughAnRtmfpServer)
{
    // The connection's network thread runs in real time; it ends on the clock it started on.
    struct RealTime {
        explicit RealTime(net::rtmp::RtmpConnectionEngine& engine) : connections(engine) { platform::host::Clock::setCurrent(nullptr); }
        ~RealTime()
        {
            connections.shutdownAll();
            platform::host::Clock::setCurrent(manual);
        }
        net::rtmp::RtmpConnectionEngine& connections;
        platform::host::Clock* manual = &platform::host::Clock::current();
    } realTime(storing.connections);
    {
        RtmfpScriptedServer server;
        const std::vector<uint8_t> header = std::vector<uint8_t> {0} + nameBytes("room") + std::vector<uint8_t>(12, 0);
        server.sharedObjectReplies.emplace_back(16, header + eventBytes(11, {}) + eventBytes(4, nameBytes("a") + std::vector<uint8_t> {0x11, 0x04, 0x02}));
        ASSERT_EQ(errorOf([&] {
            object = static_cast<SharedObjectObject*>(sharedObjectClass()->getRemote(text("room"), text(server.url().c_str()), vm::kFalseAtom, false));
        }), "");
        auto* connection = static_cast<vm::VMObject*>(vm::atomPointer(construct(Block::ClassId::NetConnection, {})));
        ASSERT_EQ(errorOf([&] { callMember(connection->toAtom(), "connect", {text(server.url().c_str())->toAtom()}); }), "");
        platform::host::Clock& clock = platform::host::Clock::current();
        const auto runUntil = [&](const std::function<bool()>& done) {
            for (const uint64_t deadline = clock.monotonicNanoseconds() + 20000000000ull; !done() && clock.monotonicNanoseconds() < deadline;) {
                storing.connections.service();
                storage::serviceSharedObjects(store->list);
                server.host.runOnce(5);
            }
            return done();
        };
        ASSERT_TRUE(runUntil([&] { return toplevel->getPublicProperty(connection->toAtom(), text("connected")) == vm::kTrueAtom; }));
        EXPECT_EQ(errorOf([&] { callMember(object->toAtom(), "connect", {connection->toAtom()}); }), "");
        ASSERT_TRUE(runUntil([&] { return !object->record()->initialSyncPending && getData(object, "a") != vm::kUndefinedAtom; }));
        EXPECT_EQ(getData(object, "a"), vm::integerAtom(2));
        const std::vector<uint8_t> use = std::vector<uint8_t> {16, 0, 0, 0, 0} + header + eventBytes(1, {});
        EXPECT_TRUE(std::find(server.heard.begin(), server.heard.end(), use) != server.heard.end());
        // Closing the connection cuts the object off at the next frame.
        callMember(connection->toAtom(), "close");
        EXPECT_TRUE(runUntil([&] { return object->record()->connection == nullptr; }));
    }
}

TEST_F(RemoteSharedObjectTest, ConnectRefusesWhatItCannotUse)
{
    std::vector<std::string> statuses;
    vm::VMObject* listener = scriptFunction([&](int32_t, vm::Atom* argv) {
        vm::Atom info = toplevel->getPublicProperty(argv[1], text("info"));
        statuses.push_back(textOf(toplevel->getPublicProperty(info, text("code"))));
    });
    callMember(object->toAtom(), "addEventListener", {text("netStatus")->toAtom(), listener->toAtom()});

    EXPECT_NE(errorOf([&] { callMember(object->toAtom(), "connect", {vm::kNullObjectAtom}); }).find("2139"), std::string::npos);
    CommandPeer peer("sharedobject");
    ASSERT_GT(peer.port, 0);
    vm::VMObject* elsewhere = netConnection(peer, "other");
    EXPECT_NE(errorOf([&] { callMember(object->toAtom(), "connect", {elsewhere->toAtom()}); }).find("2139"), std::string::npos);
    EXPECT_EQ(statuses, (std::vector<std::string> {"SharedObject.UriMismatch"}));
    SharedObjectObject* local = getLocal("local");
    EXPECT_NE(errorOf([&] { callMember(local->toAtom(), "connect", {elsewhere->toAtom()}); }).find("2139"), std::string::npos);
    callMember(elsewhere->toAtom(), "close");
    EXPECT_FALSE(holds(peer.finish(), "shared object"));
}

} // namespace
} // namespace api::testing
