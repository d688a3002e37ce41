#include "player/core/LegacyFileReferences.h"

#include "display/ScriptPlayer.h"
#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "net/url/FileReferenceCore.h"
#include "net/url/PlayerNetworkServices.h"
#include "platform/host/foundation/RunLoop.h"
#include "platform/host/testing/LoopbackServerTest.h"
#include "platform/host/uikit/FileChooser.h"
#include "platform/ios/base/CocoaURLStreamProvider.h"
#include "platform/ios/net/HttpFileUploadTransfer.h"
#include "player/ConfigReader.h"
#include "player/ConfigSettings.h"
#include "player/core/ASyncManager.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/LegacyRuntime.h"
#include "player/core/PlayerSecurityContexts.h"
#include "player/core/script/PlayerSystemServices.h"
#include "tests/platform/HeapHostTest.h"
#include "tests/player/TestFileManager.h"
#include "tests/player/core/TrustedHeadlessPlayer.h"
#include "tests/support/TemporaryFolder.h"
#include "tools/moviewriter/MovieScript.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace player {
namespace {

using legacy::LegacyContext;
using legacy::LegacyNativeCall;
using legacy::ScriptAtom;
using legacy::ScriptObject;
using F = LegacyFileReferences;

const char* const kEvents[] = {"onSelect", "onCancel", "onOpen", "onProgress", "onComplete", "onHTTPError",
                               "onIOError", "onSecurityError", "onUploadCompleteData"};

std::vector<std::string>* heardEvents = nullptr;
// What the handlers call the objects that broadcast.
std::map<const ScriptObject*, std::string>* announcers = nullptr;

// A listener's handler: writes down the event and its arguments, a broadcaster by its name.
void hear(LegacyNativeCall& call)
{
    auto& runtime = *static_cast<LegacyRuntime*>(call.player);
    std::string line = kEvents[call.word];
    for (int i = 0; i < call.argumentCount; ++i) {
        const ScriptObject* object = LegacyContext::asObject(call.arguments[i]);
        const auto named = object ? announcers->find(object) : announcers->end();
        line += (i ? "," : ":") + (named != announcers->end() ? named->second : runtime.toText(call.arguments[i]));
    }
    heardEvents->push_back(line);
}

// The broadcaster content's class library gives its objects: the listener joins "_listeners".
void addListener(LegacyNativeCall& call)
{
    auto& runtime = *static_cast<LegacyRuntime*>(call.player);
    ScriptAtom listeners;
    if (call.argumentCount == 1 && runtime.getMemberByName(call.thisObject, "_listeners", listeners))
        LegacyContext::asObject(listeners)->push(call.arguments[0]);
}

// What python3's email package reads in a kept request's multipart body: whether it found
// defects and the body ends with the closing boundary, then each part's field name, file name and
// bytes in hex.
std::string partsOf(const std::string& keptFile)
{
    const std::string program =
        "import sys, email, email.policy\n"
        "raw = open(sys.argv[1], \"rb\").read()\n"
        "head, body = raw.split(b\"\\n\\n\", 1)\n"
        "kind = [l for l in head.decode().split(\"\\n\") if l.lower().startswith(\"content-type:\")][0]\n"
        "message = email.message_from_bytes(kind.encode() + b\"\\r\\n\\r\\n\" + body, policy=email.policy.HTTP)\n"
        "print(\"defects\", len(message.defects), body.endswith(b\"--\"))\n"
        "for part in message.iter_parts():\n"
        "    print(part.get_param(\"name\", header=\"content-disposition\"), part.get_filename(), part.get_payload(decode=True).hex())\n";
    FILE* pipe = ::popen(("python3 -c '" + program + "' " + keptFile).c_str(), "r");
    std::string out;
    char buffer[4096];
    size_t count;
    while (pipe && (count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, count);
    if (pipe)
        ::pclose(pipe);
    return out;
}

std::string hexOf(const std::string& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes)
        out += {kDigits[c >> 4], kDigits[c & 15]};
    return out;
}

// The host's document picker as the file manager's dialog.
class ChooserDialog final : public net::FileDialog
{
public:
    void present(bool save, bool many, const std::string& name, Answer answer) override { chooser_.present(save, many, name, std::move(answer)); }

private:
    platform::ui::FileChooser chooser_;
};

// The platform answers the natives need: the player's own file engine, nothing else.
class FileServices final : public PlayerSystemServices
{
public:
    explicit FileServices(net::FileReferenceManager& files) : files_(files) {}
    SecurityContext* securityContextOf(display::ScriptPlayer*) override { return nullptr; }
    std::string contextUrl(SecurityContext*) override { return {}; }
    int32_t sandboxType(SecurityContext*) override { return kLocalTrusted; }
    bool isPrivilegedContext(SecurityContext*) override { return false; }
    int32_t allowNetworking() override { return kNetworkingAll; }
    int32_t checkUrlSchemePolicy(const std::string&, SecurityContext*, int32_t, bool) override { return 1; }
    bool navigationSwitch() override { return true; }
    std::string hostPageUrl() override { return {}; }
    bool isScriptAccessAllowed(SecurityContext*, bool) override { return false; }
    int32_t allowScriptAccess() override { return kScriptAccessNever; }
    bool addUrlRequest(const NavigationRequest&) override { return false; }
    void checkSandbox(const NavigationRequest&, const std::vector<std::string>&, bool) override {}
    void startFireAndForget(const NavigationRequest&, const std::vector<std::string>&, bool) override {}
    bool performEditCommand(int32_t) override { return false; }
    void showRedrawRegions(bool, uint32_t) override {}
    void flushSharedObjects() override {}
    void closeDatabases() override {}
    net::FileReferenceManager* fileReferenceManager() override { return &files_; }

private:
    net::FileReferenceManager& files_;
};

class LegacyFileReferencesTest : public platform::host::testing::HeapHostTest
{
protected:
    static void SetUpTestSuite() { server = new platform::host::testing::LoopbackHttpServer(folder().path()); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    static tests::TemporaryFolder& folder()
    {
        static tests::TemporaryFolder made("ravelmoor-legacyfiles");
        return made;
    }

    void SetUp() override
    {
        HeapHostTest::SetUp();
        ASSERT_TRUE(server->running());
        heardEvents = &seen;
        announcers = &names;
        player.network = &streams;
        player.systemServices = &services;
        // The natives run as from a click's handler unless a test says otherwise.
        player.handlingUserEvent = true;
        std::string error;
        ASSERT_TRUE(player.playRootMovie("version 8\nstage 100 80\nrate 30\nshowframe\n", error)) << error;
    }
    void TearDown() override
    {
        player.processUrlRequests(true);
        player.network = nullptr;
        heardEvents = nullptr;
        announcers = nullptr;
    }

    LegacyRuntime& runtime() { return player.movieContent().legacyRuntime(); }
    ScriptObject* native(int32_t classNumber, int32_t method)
    {
        ScriptAtom function;
        runtime().makeNativeFunction(uint32_t(classNumber), uint32_t(method), false, function);
        return LegacyContext::asObject(function);
    }
    ScriptAtom call(ScriptObject* self, ScriptObject* function, std::initializer_list<ScriptAtom> arguments, bool construct = false)
    {
        for (auto argument = std::rbegin(arguments); argument != std::rend(arguments); ++argument)
            runtime().push(*argument);
        runtime().callLegacyFunction(self, nullptr, ScriptAtom::undefined(), int(arguments.size()), construct, function);
        return runtime().pop();
    }
    ScriptAtom call(ScriptObject* self, const char* method, std::initializer_list<ScriptAtom> arguments = {})
    {
        for (auto argument = std::rbegin(arguments); argument != std::rend(arguments); ++argument)
            runtime().push(*argument);
        runtime().callMethodByName(self, method, int(arguments.size()));
        return runtime().pop();
    }
    bool answers(ScriptObject* self, const char* method, std::initializer_list<ScriptAtom> arguments = {})
    {
        return call(self, method, arguments) == ScriptAtom::makeBool(true);
    }
    ScriptAtom text(const std::string& value) { return runtime().string(value.c_str()); }
    ScriptAtom member(ScriptObject* object, const char* name)
    {
        ScriptAtom out;
        return runtime().getMemberByName(object, name, out) ? out : ScriptAtom::undefined();
    }
    std::string memberText(ScriptObject* object, const char* name) { return runtime().toText(member(object, name)); }

    // A broadcaster as content's class library makes one, with a listener that hears every event.
    void broadcaster(ScriptObject* object, const char* name)
    {
        names[object] = name;
        object->setMemberByName("broadcastMessage", LegacyRuntime::objectValue(native(101, 12)), 1);
        object->setMemberByName("_listeners", LegacyRuntime::objectValue(runtime().newArray(0)), 1);
        ScriptObject* add = runtime().newScriptObject();
        add->makeNativeFunction(&addListener, 0);
        object->setMemberByName("addListener", LegacyRuntime::objectValue(add), 1);
        ScriptObject* listener = runtime().newPlainObject();
        for (int32_t i = 0; i < int32_t(std::size(kEvents)); ++i) {
            ScriptObject* handler = runtime().newScriptObject();
            handler->makeNativeFunction(&hear, i);
            listener->setMemberByName(kEvents[i], LegacyRuntime::objectValue(handler));
        }
        call(object, "addListener", {LegacyRuntime::objectValue(listener)});
    }
    // A FileReference as content makes one: the constructor, the methods, the broadcaster.
    ScriptObject* reference(const char* name = "file")
    {
        ScriptObject* object = runtime().newPlainObject();
        call(object, native(F::kClassNumber, F::kConstruct), {}, true);
        const std::pair<int32_t, const char*> methods[] = {{F::kBrowse, "browse"}, {F::kUpload, "upload"}, {F::kDownload, "download"}, {F::kCancel, "cancel"}};
        for (auto [word, method] : methods)
            object->setMemberByName(method, LegacyRuntime::objectValue(native(F::kClassNumber, word)), 1);
        broadcaster(object, name);
        return object;
    }
    // A reference whose user chose the file, the select it heardEvents forgotten.
    ScriptObject* chosen(const std::string& name, const std::string& bytes = "hello")
    {
        ScriptObject* file = reference();
        platform::ui::FileChooser::scriptNextChoice(write(name, bytes));
        EXPECT_TRUE(answers(file, "browse"));
        EXPECT_EQ(outcome(), std::vector<std::string> {"onSelect:file"});
        seen.clear();
        return file;
    }
    static std::string write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(folder().file(name), std::ios::binary) << bytes;
        return folder().file(name);
    }
    static std::string read(const std::string& name)
    {
        std::ifstream in(folder().file(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static std::string url(const std::string& path) { return server->url(path); }
    // The player's steps until an operation ends; what was heardEvents, runs of progress as their last.
    std::vector<std::string> outcome()
    {
        auto ended = [&] {
            for (const std::string& line : seen)
                for (const char* last : {"onSelect", "onCancel", "onComplete", "onHTTPError", "onIOError", "onSecurityError"})
                    if (line.rfind(last, 0) == 0 && (line != "onSelect:file" || !downloading))
                        return true;
            return false;
        };
        EXPECT_TRUE(platform::host::testing::runMainLoopUntil([&] {
            files.service();
            runtime().networkTick();
            return ended();
        }));
        std::vector<std::string> compact;
        for (const std::string& line : seen) {
            if (!compact.empty() && line.rfind("onProgress", 0) == 0 && compact.back().rfind("onProgress", 0) == 0)
                compact.back() = line;
            else
                compact.push_back(line);
        }
        return compact;
    }
    // The steps of a while, for what must not be heardEvents.
    void idle()
    {
        platform::host::testing::runMainLoopUntil([&] {
            files.service();
            runtime().networkTick();
            return false;
        }, 0.3);
    }
    net::PlayerFileReferenceManager::Platform engine()
    {
        net::PlayerFileReferenceManager::Platform made;
        made.makeDialog = [] { return std::make_unique<ChooserDialog>(); };
        made.makeProvider = [] { return std::make_unique<platform::CocoaURLStreamProvider>(nullptr, 10); };
        made.checkAccess = [this](const std::string&, const std::string&, std::function<void(bool)> answer) {
            platform::ns::RunLoop::main().perform([answer = std::move(answer), allowed = !refuseAccess] { answer(allowed); });
        };
        made.startUpload = [](const net::FileUpload& upload, const std::string& path, const std::string& name, net::FileTransferListener& listener) {
            return std::make_unique<platform::HttpFileUploadTransfer>(upload, path, name, "Ravelmoor test", listener);
        };
        return made;
    }

    // The administrator's configuration file as the process reads it, which the file engine's
    // prohibitions then read.
    void configure(const std::string& administratorFile)
    {
        TestFileManager configFiles;
        configFiles.writeAppFile("ovs.cfg", administratorFile);
        config = std::make_unique<ConfigSettings>();
        readConfigFiles(*config, configFiles, {});
        files.setConfiguration([this] { return config.get(); });
    }

    static inline platform::host::testing::LoopbackHttpServer* server = nullptr;
    std::unique_ptr<ConfigSettings> config;
    // The file engine outlives the player, whose objects keep records in it.
    net::PlayerFileReferenceManager files {engine()};
    FileServices services {files};
    ASyncManager manager;
    testing::TrustedHeadlessPlayer player {manager};
    net::PlayerNetworkServices streams {player, [](net::URLStreamProvider::Callback* client, const URLStreamStart&) {
                                            return std::make_unique<platform::CocoaURLStreamProvider>(client, 10);
                                        }};
    std::vector<std::string> seen;
    std::map<const ScriptObject*, std::string> names;
    // A download's target choice is heardEvents as onSelect before its transfer ends.
    bool downloading = false;
    // The engine refuses every download's URL.
    bool refuseAccess = false;
};

TEST_F(LegacyFileReferencesTest, ABrowsedFileShowsItsPropertiesReadOnlyAndACancelIsHeard)
{
    ScriptObject* file = reference();
    EXPECT_EQ(member(file, "name"), ScriptAtom::undefined()) << "nothing is chosen yet";
    const std::string path = write("note.txt", "hello");
    const timespec times[2] = {{1500000000, 0}, {1600000000, 250000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    platform::ui::FileChooser::scriptNextChoice(path);
    ASSERT_TRUE(answers(file, "browse"));
    EXPECT_FALSE(answers(reference("other"), "browse")) << "one dialog at a time";
    EXPECT_EQ(outcome(), std::vector<std::string> {"onSelect:file"});

    EXPECT_EQ(memberText(file, "name"), "note.txt");
    EXPECT_EQ(memberText(file, "size"), "5");
    EXPECT_EQ(memberText(file, "type"), ".txt");
    EXPECT_EQ(member(file, "creator"), ScriptAtom::null());
    ScriptObject* modified = LegacyContext::asObject(member(file, "modificationDate"));
    ASSERT_NE(modified, nullptr);
    EXPECT_EQ(runtime().toText(call(modified, "getTime")), "1600000000250");
    ScriptObject* created = LegacyContext::asObject(member(file, "creationDate"));
    ASSERT_NE(created, nullptr);
    EXPECT_NE(runtime().toText(call(created, "getTime")), "NaN");
    for (const char* property : {"name", "size", "type"}) {
        const std::string before = memberText(file, property);
        file->setMemberByName(property, text("changed"));
        EXPECT_EQ(memberText(file, property), before) << property;
    }
    EXPECT_EQ(member(file, "postData"), ScriptAtom::undefined());
    file->setMemberByName("postData", text("a=1"));
    EXPECT_EQ(memberText(file, "postData"), "a=1");

    seen.clear();
    platform::ui::FileChooser::scriptNextChoice("");
    ASSERT_TRUE(answers(file, "browse"));
    EXPECT_EQ(outcome(), std::vector<std::string> {"onCancel:file"});
    EXPECT_EQ(memberText(file, "name"), "note.txt") << "a cancel keeps the file chosen before";

    // A type list must be whole: a description and an extension each, Mac types on all or none,
    // at most 1,023 entries.
    auto type = [&](const char* description, const char* extension, const char* macType) {
        ScriptObject* entry = runtime().newPlainObject();
        entry->setMemberByName("description", text(description));
        entry->setMemberByName("extension", text(extension));
        if (macType)
            entry->setMemberByName("macType", text(macType));
        return LegacyRuntime::objectValue(entry);
    };
    ScriptObject* mixed = runtime().newArray(0);
    mixed->push(type("Text", "*.txt", "TEXT"));
    mixed->push(type("Images", "*.png", nullptr));
    ScriptObject* unnamed = runtime().newArray(0);
    unnamed->push(type("", "*.txt", nullptr));
    ScriptObject* tooMany = runtime().newArray(0);
    for (int i = 0; i < 1024; ++i)
        tooMany->push(type("Text", "*.txt", nullptr));
    for (ScriptObject* types : {mixed, unnamed, tooMany})
        EXPECT_FALSE(answers(file, "browse", {LegacyRuntime::objectValue(types)})) << types->getLength();
    EXPECT_FALSE(files.dialogOpen());
    tooMany->setMemberByName("length", runtime().number(1023));
    platform::ui::FileChooser::scriptNextChoice("");
    EXPECT_TRUE(answers(file, "browse", {LegacyRuntime::objectValue(tooMany)}));
    seen.clear();
    EXPECT_EQ(outcome(), std::vector<std::string> {"onCancel:file"});
}

TEST_F(LegacyFileReferencesTest, AnUploadTellsItsOpenProgressCompletionAndTheServersAnswer)
{
    std::string bytes;
    for (int i = 0; i < 40000; ++i)
        bytes += char(i % 251);
    ScriptObject* file = chosen("upload.bin", bytes);
    file->setMemberByName("postData", text("a=1&b=&c=3"));
    ASSERT_TRUE(answers(file, "upload", {text(url("/keep?name=kept.txt"))}));
    EXPECT_FALSE(answers(file, "upload", {text(url("/keep?name=again.txt"))})) << "one operation at a time";
    EXPECT_EQ(outcome(), (std::vector<std::string> {"onOpen:file", "onProgress:file,40000,40000", "onComplete:file"}))
        << "the server answered nothing: no upload data is told";
    EXPECT_EQ(partsOf(folder().file("kept.txt")),
              "defects 0 True\n"
              "Filename None " + hexOf("upload.bin") + "\n"
              "a None " + hexOf("1") + "\n"
              "c None " + hexOf("3") + "\n"
              "Filedata upload.bin " + hexOf(bytes) + "\n"
              "Upload None " + hexOf("Submit Query") + "\n");

    seen.clear();
    ASSERT_TRUE(answers(file, "upload", {text(url("/status?code=201&body=thanks")), text("photo")}));
    EXPECT_EQ(outcome(), (std::vector<std::string> {"onOpen:file", "onProgress:file,40000,40000", "onComplete:file",
                                                    "onUploadCompleteData:file,thanks"}));
}

TEST_F(LegacyFileReferencesTest, UploadFailuresAreToldAndBadArgumentsAnswerFalse)
{
    ScriptObject* file = chosen("small.txt");
    const struct {
        std::string url;
        std::vector<std::string> heardEvents;
    } kFailures[] = {
        {url("/status?code=404&body=gone"), {"onOpen:file", "onProgress:file,5,5", "onHTTPError:file,404"}},
        // Nothing listens on port 1: the request opened, but no status comes.
        {"http://127.0.0.1:1/upload", {"onOpen:file", "onIOError:file"}},
    };
    for (const auto& failure : kFailures) {
        seen.clear();
        ASSERT_TRUE(answers(file, "upload", {text(failure.url)})) << failure.url;
        EXPECT_EQ(outcome(), failure.heardEvents) << failure.url;
    }

    seen.clear();
    const std::vector<std::vector<ScriptAtom>> kRefused = {
        {}, {text(url("/keep?name=x")), text("")}, {text(url("/keep?name=x")), text("null")}, {text(url("/keep?name=x")), ScriptAtom::null()}};
    for (const auto& arguments : kRefused) {
        for (auto argument = arguments.rbegin(); argument != arguments.rend(); ++argument)
            runtime().push(*argument);
        runtime().callMethodByName(file, "upload", int(arguments.size()));
        EXPECT_EQ(runtime().pop(), ScriptAtom::makeBool(false)) << arguments.size();
    }
    EXPECT_FALSE(answers(reference("unchosen"), "upload", {text(url("/keep?name=x"))})) << "no file chosen";
    idle();
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(std::filesystem::exists(folder().file("x")));

    // A URL off the network is refused at the call and told as an I/O failure at the next step.
    EXPECT_FALSE(answers(file, "upload", {text("file:///etc/hostname")}));
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(outcome(), std::vector<std::string> {"onIOError:file"});
}

// A cancelled upload tells nothing more, and the reference may start another.
TEST_F(LegacyFileReferencesTest, ACancelledUploadIsHeardNoMore)
{
    ScriptObject* file = chosen("waiting.txt");
    ASSERT_TRUE(answers(file, "upload", {text(url("/status?code=200&body=first"))}));
    call(file, "cancel");
    idle();
    EXPECT_TRUE(seen.empty()) << "the server's quick answer goes unheard";
    ASSERT_TRUE(answers(file, "upload", {text(url("/status?code=200&body=again"))}));
    EXPECT_EQ(outcome().back(), "onUploadCompleteData:file,again");
}

TEST_F(LegacyFileReferencesTest, ADownloadLandsByteForByteInTheChosenFile)
{
    ScriptObject* file = reference();
    downloading = true;
    platform::ui::FileChooser::scriptNextChoice(folder().file("landed.bin"));
    ASSERT_TRUE(answers(file, "download", {text(url("/size?n=70000")), text("data.bin")}));
    EXPECT_EQ(outcome(), (std::vector<std::string> {"onSelect:file", "onOpen:file", "onProgress:file,70000,70000", "onComplete:file"}));
    std::string expected;
    for (int i = 0; i < 70000; ++i)
        expected += char(i % 251);
    EXPECT_EQ(read("landed.bin"), expected);
    EXPECT_EQ(memberText(file, "name"), "landed.bin");

    // The post data goes as the request's body; a refused URL or a failed answer lands nothing.
    seen.clear();
    file->setMemberByName("postData", text("a=1&b=2"));
    platform::ui::FileChooser::scriptNextChoice(folder().file("echoed.txt"));
    ASSERT_TRUE(answers(file, "download", {text(url("/echo"))}));
    EXPECT_EQ(outcome().back(), "onComplete:file");
    EXPECT_EQ(read("echoed.txt").substr(0, 5), "POST\n");
    EXPECT_NE(read("echoed.txt").find("\n\na=1&b=2"), std::string::npos);
    const struct {
        const char* path;
        bool refused;
        std::vector<std::string> heardEvents;
    } kFailures[] = {
        {"/status?code=404&body=gone", false, {"onSelect:file", "onOpen:file", "onIOError:file"}},
        {"/size?n=10", true, {"onSelect:file", "onSecurityError:file,securitySandboxError"}},
    };
    for (const auto& failure : kFailures) {
        seen.clear();
        refuseAccess = failure.refused;
        platform::ui::FileChooser::scriptNextChoice(folder().file("unlanded.bin"));
        ASSERT_TRUE(answers(file, "download", {text(url(failure.path)), text("unlanded.bin")})) << failure.path;
        EXPECT_EQ(outcome(), failure.heardEvents) << failure.path;
        EXPECT_FALSE(std::filesystem::exists(folder().file("unlanded.bin"))) << failure.path;
    }
    refuseAccess = false;

    EXPECT_FALSE(answers(file, "download", {text(url("/size?n=1")), text("a/b")})) << "a name with a separator";
    EXPECT_FALSE(answers(file, "download", {text(url("/files/"))})) << "a URL that names no file";
    EXPECT_FALSE(answers(file, "download", {text("file:///etc/hostname")}));
    EXPECT_FALSE(files.dialogOpen());
}

TEST_F(LegacyFileReferencesTest, AListsBrowseFillsItsFileListWithObjectsOfTheRegisteredClass)
{
    // skellan.net.FileReference as content registers it.
    ScriptObject* fileClass = LegacyContext::asObject([&] {
        ScriptAtom made;
        runtime().makeNativeFunction(F::kClassNumber, F::kConstruct, true, made);
        return made;
    }());
    ScriptObject* net = runtime().newPlainObject();
    net->setMemberByName("FileReference", LegacyRuntime::objectValue(fileClass));
    ScriptObject* skellan = runtime().newPlainObject();
    skellan->setMemberByName("net", LegacyRuntime::objectValue(net));
    runtime().getGlobalObject()->setMemberByName("skellan", LegacyRuntime::objectValue(skellan));

    ScriptObject* list = runtime().newPlainObject();
    call(list, native(F::kListClassNumber, F::kConstruct), {}, true);
    list->setMemberByName("browse", LegacyRuntime::objectValue(native(F::kListClassNumber, F::kBrowse)), 1);
    broadcaster(list, "list");
    platform::ui::FileChooser::scriptNextChoice(write("a.txt", "aa") + "\n" + write("b.txt", "bbb"));
    ASSERT_TRUE(answers(list, "browse"));
    EXPECT_EQ(outcome(), std::vector<std::string> {"onSelect:list"});
    ScriptObject* chosenFiles = LegacyContext::asObject(member(list, "fileList"));
    ASSERT_NE(chosenFiles, nullptr);
    ASSERT_EQ(chosenFiles->getLength(), 2);
    const std::pair<const char*, const char*> expected[] = {{"a.txt", "2"}, {"b.txt", "3"}};
    for (int32_t i = 0; i < 2; ++i) {
        ScriptObject* chosenFile = LegacyContext::asObject(chosenFiles->getIndexedMember(i));
        ASSERT_NE(chosenFile, nullptr);
        EXPECT_EQ(chosenFile->proto(), LegacyContext::asObject(member(fileClass, "prototype")));
        EXPECT_EQ(memberText(chosenFile, "name"), expected[i].first);
        EXPECT_EQ(memberText(chosenFile, "size"), expected[i].second);
    }

    seen.clear();
    platform::ui::FileChooser::scriptNextChoice("");
    ASSERT_TRUE(answers(list, "browse"));
    EXPECT_EQ(outcome(), std::vector<std::string> {"onCancel:list"});
}

// Content of a remote page: a dialog or a download only from a user's action, nothing with
// networking off or local files barred; trusted content is exempt.
TEST_F(LegacyFileReferencesTest, ThePlayersSettingsGateEachRequest)
{
    ScriptObject* file = chosen("gate.txt");
    player.handlingUserEvent = false;
    EXPECT_FALSE(answers(file, "browse")) << "trusted content too needs a user's action";
    SecurityContext* trusted = player.content;
    player.content = player.contexts.contextFor("http://example.test/room.swf", 8, 0);
    EXPECT_FALSE(answers(file, "browse"));
    EXPECT_FALSE(answers(file, "download", {text(url("/size?n=5")), text("gate.bin")}));
    player.handlingUserEvent = true;
    player.allowNetworking = PlayerSystemServices::kNetworkingNone;
    EXPECT_FALSE(answers(file, "browse"));
    EXPECT_FALSE(answers(file, "upload", {text(url("/keep?name=gated.txt"))}));
    player.allowNetworking = PlayerSystemServices::kNetworkingAll;
    configure("LocalFileReadDisable=1\n");
    EXPECT_FALSE(answers(file, "browse"));
    EXPECT_FALSE(answers(file, "upload", {text(url("/keep?name=gated.txt"))}));
    EXPECT_FALSE(files.dialogOpen());
    idle();
    EXPECT_TRUE(seen.empty());

    player.content = trusted;
    platform::ui::FileChooser::scriptNextChoice("");
    EXPECT_TRUE(answers(file, "browse")) << "trusted content meets no file setting";
    EXPECT_EQ(outcome(), std::vector<std::string> {"onCancel:file"});

    // No policy file lets the page send to the loopback server.
    seen.clear();
    configure("");
    player.content = player.contexts.contextFor("http://example.test/room.swf", 8, 0);
    ASSERT_TRUE(answers(file, "upload", {text(url("/keep?name=gated.txt"))}));
    EXPECT_EQ(outcome(), std::vector<std::string> {"onSecurityError:file,securitySandboxError"});
    EXPECT_FALSE(std::filesystem::exists(folder().file("gated.txt")));
    player.content = trusted;
}

// The administrator's upload and download switches bar remote content, except the domains listed
// for them (in any case).
TEST_F(LegacyFileReferencesTest, TransferSwitchesSpareTheDomainsListedForThem)
{
    ScriptObject* file = chosen("listed.txt");
    SecurityContext* trusted = player.content;
    player.content = player.contexts.contextFor("http://example.test/room.swf", 8, 0);
    const struct {
        const char* administratorFile;
        bool uploads;
        bool downloads;
    } cases[] = {
        {"FileUploadDisable=1\n", false, true},
        {"FileUploadDisable=1\nFileUploadEnabledDomain=other.test\nFileUploadEnabledDomain=EXAMPLE.test\n", true, true},
        {"FileDownloadDisable=1\nFileUploadEnabledDomain=example.test\n", true, false},
        {"FileDownloadDisable=1\nFileDownloadEnabledDomain=Example.Test\n", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.administratorFile);
        configure(c.administratorFile);
        seen.clear();
        EXPECT_EQ(answers(file, "upload", {text(url("/keep?name=listed-up.txt"))}), c.uploads);
        if (c.uploads)
            EXPECT_EQ(outcome(), std::vector<std::string> {"onSecurityError:file,securitySandboxError"});
        seen.clear();
        if (c.downloads)
            platform::ui::FileChooser::scriptNextChoice("");
        EXPECT_EQ(answers(file, "download", {text(url("/size?n=5")), text("listed.bin")}), c.downloads);
        if (c.downloads)
            EXPECT_EQ(outcome(), std::vector<std::string> {"onCancel:file"});
    }
    EXPECT_FALSE(std::filesystem::exists(folder().file("listed-up.txt")));
    player.content = trusted;
}

} // namespace
} // namespace player
