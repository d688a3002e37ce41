#include "tests/api/natives/net/NetClassesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "tests/player/TestFileManager.h"
#include "tests/support/TemporaryFolder.h"
#include "vm/bytes/ByteArrayClass.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/types/Toplevel.h"

#include "api/natives/net/PolicyChecks.h"
#include "net/url/FileReferenceCore.h"
#include "platform/host/core/Clock.h"
#include "platform/host/foundation/RunLoop.h"
#include "platform/host/uikit/AlertView.h"
#include "platform/host/uikit/FileChooser.h"
#include "platform/ios/app/URLStreamTransport.h"
#include "platform/ios/base/CocoaURLStreamProvider.h"
#include "player/ConfigReader.h"
#include "player/ConfigSettings.h"
#include "player/core/PolicyFileManager.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

// The folder the files live in and the loopback server keeps its requests in.
const std::string& folder()
{
    static const std::string made = [] {
        std::string pattern = tests::temporaryPattern("ravelmoor-filerefs");
        return std::string(::mkdtemp(pattern.data()));
    }();
    return made;
}

class FileReferenceTest : public NetClassesTest {
protected:
    static void SetUpTestSuite() { server = new platform::host::testing::LoopbackHttpServer(folder()); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
        std::filesystem::remove_all(folder());
    }

    vm::VMObject* reference() { return make(Block::ClassId::FileReference); }
    // The file, written with the bytes; an empty name is the folder itself.
    static std::string file(const std::string& name, const std::string& bytes = "hi")
    {
        const std::string path = folder() + "/" + name;
        if (!name.empty())
            std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string read(const std::string& name)
    {
        std::ifstream in(folder() + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The next dialog answers with these paths, the user's choice.
    static void choose(const std::string& paths) { platform::ui::FileChooser::scriptNextChoice(paths); }
    bool dialogAnswered()
    {
        return serviceFilesUntil([&] { return !files.dialogOpen(); });
    }
    // A reference whose user chose the named file.
    vm::VMObject* chosen(const char* name)
    {
        vm::VMObject* reference = this->reference();
        choose(file(name));
        invoke(reference, "browse");
        EXPECT_TRUE(dialogAnswered());
        return reference;
    }
    static std::string url(const std::string& path) { return server->url(path); }

    static inline platform::host::testing::LoopbackHttpServer* server = nullptr;
    // The player's own engine, when a test puts it in the device's place: the references it made
    // keep their transfer records into it until the script core goes, after the test's end.
    std::unique_ptr<net::PlayerFileReferenceManager> playerFiles;
    vm::VMObject* request(const char* url, const char* method = "POST")
    {
        vm::VMObject* made = make(Block::ClassId::URLRequest, {str(url)});
        set(made, "method", str(method));
        return made;
    }
    vm::VMObject* filter(const char* description, const char* extension, vm::Atom macType = vm::kNullStringAtom)
    {
        return make(Block::ClassId::FileFilter, {str(description), str(extension), macType});
    }
    vm::Atom array(std::vector<vm::Atom> values)
    {
        auto* arrays = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray));
        return arrays->newArrayFromValues(values.data(), uint32_t(values.size()))->toAtom();
    }
    vm::ByteArrayObject* bytes(const char* text)
    {
        vm::ByteArrayObject* made = static_cast<vm::ByteArrayClass*>(toplevel->getClass(vm::kClassByteArray))->newByteArray();
        made->writeUTFBytes(this->text(text));
        return made;
    }
    std::string errorId(const std::function<void()>& work)
    {
        const std::string error = errorOf(work);
        const size_t mark = error.find('#');
        return mark == std::string::npos ? error : error.substr(mark + 1, 4);
    }
};

TEST_F(FileReferenceTest, TheExtensionFollowsTheLastDot)
{
    EXPECT_EQ(errorId([&] { get(reference(), "extension"); }), "2037");
    const struct {
        const char* name;
        vm::Atom extension;
    } kCases[] = {{"photo.big.png", text("png")->toAtom()}, {"README", vm::kNullStringAtom}, {"trailing.", text("")->toAtom()},
                  {"", vm::kNullStringAtom}};
    for (const auto& c : kCases) {
        vm::VMObject* file = chosen(c.name);
        EXPECT_EQ(textOf(get(file, "extension")), textOf(c.extension)) << c.name;
        EXPECT_EQ(get(file, "extension") == vm::kNullStringAtom, c.extension == vm::kNullStringAtom) << c.name;
    }
    // The type keeps the dot.
    EXPECT_EQ(getText(chosen("archive.tar.gz"), "type"), ".gz");
}

TEST_F(FileReferenceTest, FiltersNeedDescriptionsExtensionsAndAgreeingMacTypes)
{
    vm::VMObject* file = reference();
    EXPECT_EQ(errorId([&] { invoke(file, "browse", {array({filter("Images", "*.png")->toAtom(), filter("Text", "*.txt", str("TEXT"))->toAtom()})}); }),
              "2097");
    EXPECT_TRUE(lastThrownIs(vm::kClassArgumentError));
    EXPECT_EQ(errorId([&] { invoke(file, "browse", {array({filter("", "*.png")->toAtom()})}); }), "2097");
    EXPECT_EQ(errorId([&] { invoke(file, "browse", {array({str("*.png")})}); }), "2097");
    EXPECT_FALSE(files.dialogOpen()) << "a refused list opens no dialog";
    // An empty list browses without filters; a good one with them.
    listen(file, {"select", "cancel"});
    choose(this->file("a.txt"));
    EXPECT_EQ(invoke(file, "browse", {array({})}), vm::kTrueAtom);
    ASSERT_TRUE(dialogAnswered());
    choose("");
    EXPECT_EQ(invoke(file, "browse", {array({filter("Images", "*.png;*.jpg", str("PNGf"))->toAtom(),
                                             filter("Text", "*.txt", str("TEXT"))->toAtom()})}),
              vm::kTrueAtom);
    ASSERT_TRUE(dialogAnswered());
    EXPECT_EQ(seen, (std::vector<std::string> {"select", "cancel"}));
}

TEST_F(FileReferenceTest, AListHoldsAReferenceForEachFileTheUserChose)
{
    vm::VMObject* list = make(Block::ClassId::FileReferenceList);
    EXPECT_EQ(get(list, "fileList"), vm::kNullObjectAtom);
    listen(list, {"select", "cancel"});
    auto fileList = [&] { return static_cast<vm::VMObject*>(vm::atomPointer(get(list, "fileList"))); };
    choose(file("a.txt") + "\n" + file("b.txt"));
    EXPECT_EQ(invoke(list, "browse", {array({filter("Text", "*.txt")->toAtom()})}), vm::kTrueAtom);
    EXPECT_EQ(getText(fileList(), "length"), "0");
    ASSERT_TRUE(dialogAnswered());
    EXPECT_EQ(seen, (std::vector<std::string> {"select"}));
    ASSERT_EQ(getText(fileList(), "length"), "2");
    for (uint32_t i = 0; i < 2; ++i) {
        auto* file = static_cast<vm::VMObject*>(vm::atomPointer(fileList()->getUintProperty(i)));
        EXPECT_EQ(getText(file, "name"), i == 0 ? "a.txt" : "b.txt");
        EXPECT_EQ(getText(file, "extension"), "txt");
    }

    // A dialog closed without a choice is a cancel and leaves the new, empty list.
    choose("");
    invoke(list, "browse");
    ASSERT_TRUE(dialogAnswered());
    EXPECT_EQ(seen, (std::vector<std::string> {"select", "cancel"}));
    EXPECT_EQ(getText(fileList(), "length"), "0");
    EXPECT_EQ(errorId([&] { invoke(list, "browse", {array({filter("", "*.png")->toAtom()})}); }), "2097");
    // While another reference's dialog is open; held, since a reference that dies drops its dialog.
    vm::VMObject* open = reference();
    gc::GCRoot held(collector, &open, sizeof open);
    listen(open, {"cancel"});
    choose("");
    invoke(open, "browse");
    EXPECT_EQ(errorId([&] { invoke(list, "browse"); }), "2041");
    ASSERT_TRUE(dialogAnswered());
    EXPECT_EQ(seen, (std::vector<std::string> {"select", "cancel", "cancel"}));
}

TEST_F(FileReferenceTest, UploadChecksItsArgumentsAndRunsOneOperationAtATime)
{
    vm::VMObject* notChosen = reference();
    EXPECT_EQ(errorId([&] { invoke(notChosen, "upload", {request("http://example.com/up")->toAtom()}); }), "2037");
    vm::VMObject* file = chosen("a.txt");
    EXPECT_EQ(errorId([&] { invoke(file, "upload", {request("http://example.com/up")->toAtom(), str("")}); }), "2085");
    EXPECT_EQ(errorId([&] { invoke(file, "upload", {request("http://example.com/up", "put")->toAtom()}); }), "2004");
    EXPECT_EQ(errorId([&] { invoke(file, "uploadUnencoded", {request("http://example.com/up", "get")->toAtom()}); }), "2004");
    vm::VMObject* withBytes = request("http://example.com/up");
    set(withBytes, "data", bytes("x")->toAtom());
    EXPECT_EQ(errorId([&] { invoke(file, "upload", {withBytes->toAtom()}); }), "2127");
    EXPECT_FALSE(std::filesystem::exists(folder() + "/first"));

    listen(file, {"open", "complete", "ioError", "httpStatus"});
    listen(file, {"uploadCompleteData"}, [&](vm::VMObject* event) { return getText(event, "data"); });
    // The status, and whether the response's headers came with it.
    listen(file, {"httpResponseStatus"}, [&](vm::VMObject* event) {
        auto* headers = static_cast<vm::VMObject*>(vm::atomPointer(get(event, "responseHeaders")));
        return getText(event, "status") + (headers && getText(headers, "length") != "0" ? "" : " without headers");
    });
    vm::VMObject* first = request(url("/keep?name=first").c_str());
    set(first, "data", str("note=hi"));
    invoke(file, "upload", {first->toAtom(), str("photo")});
    EXPECT_EQ(errorId([&] { invoke(file, "upload", {request("http://example.com/up")->toAtom()}); }), "2174");
    EXPECT_TRUE(lastThrownIs(vm::kClassIllegalOperationError));
    ASSERT_TRUE(serviceFilesUntil([&] { return !seen.empty() && seen.back() == "complete"; }));
    EXPECT_EQ(seen, (std::vector<std::string> {"open", "httpResponseStatus:200", "complete"}));
    const std::string kept = read("first");
    EXPECT_NE(kept.find("name=\"photo\"; filename=\"a.txt\""), std::string::npos);
    EXPECT_NE(kept.find("name=\"note\"\r\n\r\nhi\r\n"), std::string::npos);

    // Done, the reference uploads again; a refusing server is told as its status, its answer (to an
    // object that hears the response status), then an I/O error.
    seen.clear();
    invoke(file, "upload", {request(url("/status?code=404&body=gone").c_str())->toAtom()});
    ASSERT_TRUE(serviceFilesUntil([&] { return !seen.empty() && seen.back() == "ioError"; }));
    EXPECT_EQ(seen, (std::vector<std::string> {"open", "httpResponseStatus:404", "httpStatus", "uploadCompleteData:gone", "ioError"}));
    vm::VMObject* unheard = chosen("b.txt");
    listen(unheard, {"ioError"});
    listen(unheard, {"uploadCompleteData"}, [&](vm::VMObject* event) { return getText(event, "data"); });
    seen.clear();
    invoke(unheard, "upload", {request(url("/status?code=404&body=gone").c_str())->toAtom()});
    ASSERT_TRUE(serviceFilesUntil([&] { return !seen.empty() && seen.back() == "ioError"; }));
    EXPECT_EQ(seen, (std::vector<std::string> {"ioError"}));

    // The server's answer comes after "complete", when it has one.
    seen.clear();
    invoke(file, "upload", {request(url("/status?code=201&body=made").c_str())->toAtom()});
    ASSERT_TRUE(serviceFilesUntil([&] { return seen.size() >= 4; }));
    EXPECT_EQ(seen, (std::vector<std::string> {"open", "httpResponseStatus:201", "complete", "uploadCompleteData:made"}));
}

// Content of another origin uploads only where the target's policy files let it send, headers
// included; a refused upload never reaches the server.
TEST_F(FileReferenceTest, AnUploadGoesOnlyWhereTheTargetsPolicyAllowsTheCaller)
{
    net.sandbox = RecordingSystemServices::kRemote;
    net.contentUrl = "http://game.test/m.swf";
    vm::VMObject* file = chosen("a.txt");
    listen(file, {"open", "complete", "ioError"});
    listen(file, {"securityError"}, [&](vm::VMObject* event) { return getText(event, "errorID"); });
    platform::URLStreamTransport transport {vm::VMCore::kApiVersionCount - 1, nullptr};
    TransportPolicyFetcher fetcher {transport};
    const std::string allowOther = "<cross-domain-policy><allow-access-from domain=\"other.test\"/></cross-domain-policy>";
    const std::string allowGame = "<cross-domain-policy><allow-access-from domain=\"game.test\"/></cross-domain-policy>";
    const std::string allowGameHeaders = "<cross-domain-policy><allow-access-from domain=\"game.test\"/>"
                                         "<allow-http-request-headers-from domain=\"game.test\" headers=\"X-Trace\"/></cross-domain-policy>";
    const struct {
        const char* name;
        const std::string* policy;
        bool withHeader;
        std::vector<std::string> events;
    } kCases[] = {
        {"none", nullptr, false, {"securityError:2049"}},
        {"otherDomain", &allowOther, false, {"securityError:2049"}},
        {"game", &allowGame, false, {"open", "complete"}},
        {"headerNotGranted", &allowGame, true, {"securityError:2049"}},
        {"headerGranted", &allowGameHeaders, true, {"open", "complete"}},
    };
    for (const auto& c : kCases) {
        std::filesystem::remove(folder() + "/crossdomain.xml");
        if (c.policy)
            std::ofstream(folder() + "/crossdomain.xml") << *c.policy;
        // A new player's worth of policy files: nothing fetched yet.
        player::PolicyFileManager policies(&fetcher, nullptr, [] {
            return uint32_t(platform::host::Clock::current().monotonicNanoseconds() / 1'000'000);
        });
        fetcher.setManager(&policies);
        net.policyManager = &policies;
        seen.clear();
        vm::VMObject* target = request(url(std::string("/keep?name=") + c.name).c_str());
        if (c.withHeader)
            set(target, "requestHeaders", array({make(Block::ClassId::URLRequestHeader, {str("X-Trace"), str("7")})->toAtom()}));
        EXPECT_EQ(errorOf([&] { invoke(file, "upload", {target->toAtom()}); }), "") << c.name;
        EXPECT_TRUE(seen.empty()) << c.name << ": nothing is told from inside the call";
        EXPECT_TRUE(serviceFilesUntil([&] {
            policies.service();
            return !seen.empty() && seen.back() != "open";
        })) << c.name;
        EXPECT_EQ(seen, c.events) << c.name;
        EXPECT_EQ(std::filesystem::exists(folder() + "/" + c.name), c.events.back() == "complete") << c.name;
        net.policyManager = nullptr;
        fetcher.setManager(nullptr);
    }
    std::filesystem::remove(folder() + "/crossdomain.xml");
}

TEST_F(FileReferenceTest, HeadersThatWouldBreakTheBlockAreRefused)
{
    vm::VMObject* file = chosen("a.txt");
    for (const char* name : {"X-Bad\r\nInjected", "X:Colon"}) {
        vm::VMObject* target = request("http://example.com/up");
        set(target, "requestHeaders", array({make(Block::ClassId::URLRequestHeader, {str(name), str("v")})->toAtom()}));
        EXPECT_EQ(errorId([&] { invoke(file, "upload", {target->toAtom()}); }), "2004") << name;
    }
    vm::VMObject* target = request(url("/keep?name=headers").c_str());
    set(target, "requestHeaders", array({make(Block::ClassId::URLRequestHeader, {str("X-Value"), str("a\nb")})->toAtom()}));
    EXPECT_EQ(errorId([&] { invoke(file, "upload", {target->toAtom()}); }), "2004");
    set(target, "requestHeaders", array({make(Block::ClassId::URLRequestHeader, {str("X-Trace"), str("7")})->toAtom()}));
    listen(file, {"complete"});
    invoke(file, "upload", {target->toAtom()});
    ASSERT_TRUE(serviceFilesUntil([&] { return !seen.empty(); }));
    EXPECT_NE(read("headers").find("\nX-Trace: 7\n"), std::string::npos);
}

TEST_F(FileReferenceTest, DownloadsOfNetworkResourcesShowTheAlertAndRequestNothing)
{
    platform::ui::AlertView::clearShown();
    vm::VMObject* file = reference();
    listen(file, {"open", "progress", "complete", "cancel", "ioError"});
    const std::string secure = "https://127.0.0.1:" + std::to_string(server->port()) + "/keep?name=secure";
    EXPECT_EQ(errorOf([&] { invoke(file, "download", {request(secure.c_str(), "GET")->toAtom()}); }), "");
    // Relative to a movie loaded over http.
    net.contentUrl = url("/movies/game.swf");
    EXPECT_EQ(errorOf([&] { invoke(file, "download", {request("/keep?name=relative", "GET")->toAtom(), str("saved.txt")}); }), "");
    ASSERT_EQ(platform::ui::AlertView::shownAlerts().size(), 2u);
    for (const auto& alert : platform::ui::AlertView::shownAlerts())
        EXPECT_EQ(alert.title + " / " + alert.message, "Download Error / File downloads not supported.");

    net.contentUrl = "app:/game.swf";
    EXPECT_EQ(errorId([&] { invoke(file, "download", {request("app:/x", "GET")->toAtom()}); }), "2039");
    EXPECT_EQ(platform::ui::AlertView::shownAlerts().size(), 2u);
    serviceFilesUntil([] { return false; });
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(std::filesystem::exists(folder() + "/secure"));
    EXPECT_FALSE(std::filesystem::exists(folder() + "/relative"));
    // The request that ended silently left no operation running.
    EXPECT_EQ(errorOf([&] { invoke(file, "download", {request(secure.c_str(), "GET")->toAtom()}); }), "");
}

// The player's own download engine asks whether the requester may read the URL; refused, script
// hears a security error, not an I/O failure.
TEST_F(FileReferenceTest, ARefusedDownloadIsASecurityError)
{
    class ChosenFile final : public net::FileDialog {
    public:
        void present(bool, bool, const std::string&, Answer answer) override
        {
            platform::ns::RunLoop::main().perform([answer = std::move(answer)] { answer({FileReferenceTest::file("refused.bin")}); });
        }
    };
    net::PlayerFileReferenceManager::Platform engine;
    engine.makeDialog = [] { return std::make_unique<ChosenFile>(); };
    engine.makeProvider = [] { return std::make_unique<platform::CocoaURLStreamProvider>(nullptr, 10); };
    engine.checkAccess = [](const std::string&, const std::string&, std::function<void(bool)> answer) {
        platform::ns::RunLoop::main().perform([answer = std::move(answer)] { answer(false); });
    };
    playerFiles = std::make_unique<net::PlayerFileReferenceManager>(std::move(engine));
    net::PlayerFileReferenceManager& manager = *playerFiles;
    net.otherFiles = &manager;
    net.contentUrl = url("/movies/game.swf");
    vm::VMObject* file = reference();
    listen(file, {"select", "open", "complete"});
    listen(file, {"ioError", "securityError"}, [&](vm::VMObject* event) { return getText(event, "errorID") + " " + getText(event, "text"); });
    const std::string target = url("/size?n=4096");
    EXPECT_EQ(errorOf([&] { invoke(file, "download", {request(target.c_str(), "GET")->toAtom()}); }), "");
    EXPECT_TRUE(platform::host::testing::runMainLoopUntil([&] {
        manager.service();
        return seen.size() >= 2;
    }));
    EXPECT_EQ(seen, (std::vector<std::string> {"select", "securityError:2048 Error #2048"}));
}

// The administrator's file settings refuse callers outside the application (2086) before any
// argument is looked at (a null request is 2007); the domain lists spare uploads and downloads of
// their domains, in any case, but never a save.
TEST_F(FileReferenceTest, TheAdministratorsFileSettingsRefuseUntrustedCallers)
{
    const int32_t remote = player::PlayerSystemServices::kRemote;
    const int32_t application = player::PlayerSystemServices::kApplication;
    const struct {
        const char* administratorFile;
        int32_t sandbox;
        const char* upload;
        const char* download;
        bool saveRefused;
    } cases[] = {
        {nullptr, remote, "2007", "2007", false},
        {"LocalFileReadDisable=1\n", remote, "2086", "2086", true},
        {"LocalFileReadDisable=1\nFileUploadDisable=1\nFileDownloadDisable=1\n", application, "2007", "2007", false},
        {"FileUploadDisable=1\nFileUploadEnabledDomain=other.test\n", remote, "2086", "2007", false},
        {"FileUploadDisable=1\nFileUploadEnabledDomain=Example.TEST\n", remote, "2007", "2007", false},
        {"FileDownloadDisable=1\n", remote, "2007", "2086", true},
        {"FileDownloadDisable=1\nFileDownloadEnabledDomain=example.test\n", remote, "2007", "2007", true},
    };
    vm::VMObject* file = reference();
    net.contentUrl = "http://example.test/movie.swf";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.administratorFile ? c.administratorFile : "no file");
        TestFileManager configFiles;
        if (c.administratorFile)
            configFiles.writeAppFile("ovs.cfg", c.administratorFile);
        player::ConfigSettings config;
        player::readConfigFiles(config, configFiles, {});
        files.setConfiguration([&config] { return &config; });
        net.sandbox = c.sandbox;
        EXPECT_EQ(errorId([&] { invoke(file, "upload", {vm::kNullObjectAtom}); }), c.upload);
        EXPECT_EQ(errorId([&] { invoke(file, "download", {vm::kNullObjectAtom}); }), c.download);
        if (c.saveRefused)
            EXPECT_EQ(errorId([&] { invoke(file, "save", {str("x")}); }), "2086");
        files.setConfiguration(nullptr);
    }
    EXPECT_FALSE(files.dialogOpen());
}

TEST_F(FileReferenceTest, SaveTurnsAnyValueIntoBytes)
{
    vm::VMObject* file = reference();
    listen(file, {"complete"});
    choose(folder() + "/twelve.txt");
    invoke(file, "save", {integer(12)});
    ASSERT_TRUE(serviceFilesUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(read("twelve.txt"), "12");
    choose(folder() + "/copy.bin");
    vm::ByteArrayObject* source = bytes("abc");
    invoke(file, "save", {source->toAtom(), str("copy.bin")});
    ASSERT_TRUE(serviceFilesUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(read("copy.bin"), "abc");

    EXPECT_NE(errorOf([&] { invoke(file, "save", {vm::kUndefinedAtom}); }).find("data"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassArgumentError));
    vm::VMObject* throwsError = toplevel->objectClass()->newPlainInstance();
    set(throwsError, "toString", scriptFunction([&](int32_t, vm::Atom*) { toplevel->throwError(vm::kClassRangeError, 2006); })->toAtom());
    EXPECT_NE(errorOf([&] { invoke(file, "save", {throwsError->toAtom()}); }).find("data"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassArgumentError));
    vm::VMObject* throwsText = toplevel->objectClass()->newPlainInstance();
    set(throwsText, "toString", scriptFunction([&](int32_t, vm::Atom*) { core->throwAtom(str("plain")); })->toAtom());
    EXPECT_EQ(errorOf([&] { invoke(file, "save", {throwsText->toAtom()}); }), "plain");
    EXPECT_FALSE(files.dialogOpen()) << "values that cannot be bytes open no dialog";
    EXPECT_EQ(errorId([&] { invoke(file, "save", {str("x"), str("bad/name")}); }), "2087");
}

TEST_F(FileReferenceTest, LoadFillsTheDataAndSizesComeFromTheFile)
{
    vm::VMObject* file = chosen("a.txt");
    listen(file, {"complete"});
    EXPECT_EQ(get(file, "data"), vm::kNullObjectAtom);
    invoke(file, "load");
    EXPECT_EQ(errorId([&] { invoke(file, "load"); }), "2174");
    ASSERT_TRUE(serviceFilesUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, (std::vector<std::string> {"complete"}));
    EXPECT_EQ(invokeText(static_cast<vm::VMObject*>(vm::atomPointer(get(file, "data"))), "toString"), "hi");

    EXPECT_EQ(getText(file, "size"), "2");
    std::filesystem::remove(folder() + "/a.txt");
    EXPECT_EQ(errorId([&] { get(file, "size"); }), "2038");
    EXPECT_TRUE(lastThrownIs(vm::kClassIOError));
    EXPECT_EQ(errorOf([&] { invoke(reference(), "cancel"); }), "");
}

TEST_F(FileReferenceTest, DatesAreTheFilesInWholeMilliseconds)
{
    EXPECT_EQ(errorId([&] { get(reference(), "creationDate"); }), "2037");
    vm::VMObject* file = chosen("dated.txt");
    auto timeOf = [&](const char* name) {
        return invokeText(static_cast<vm::VMObject*>(vm::atomPointer(get(file, name))), "getTime");
    };
    const timespec times[2] = {{1500000000, 123900000}, {-86400, 500000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder() + "/dated.txt").c_str(), times, 0), 0);
    EXPECT_EQ(timeOf("modificationDate"), "-86399500");
    EXPECT_NE(timeOf("creationDate"), "NaN");
    std::filesystem::remove(folder() + "/dated.txt");
    EXPECT_EQ(errorId([&] { get(file, "modificationDate"); }), "2038");
    EXPECT_TRUE(lastThrownIs(vm::kClassIOError));
}

TEST_F(FileReferenceTest, ReadingAFilesPropertiesNeedsAPermissionUnlessTheUserChoseIt)
{
    vm::VMObject* file = chosen("a.txt");
    net.permissions.asked.clear();
    get(file, "size");
    get(file, "type");
    EXPECT_TRUE(net.permissions.asked.empty());

    // A refusal is a SecurityError named after the permission, before the file is looked at.
    net.permissions.refused = {"fileRead"};
    EXPECT_EQ(messageOf([&] { get(reference(), "size"); }), "fileRead");
    EXPECT_TRUE(lastThrownIs(vm::kClassSecurityError));
}

} // namespace
} // namespace api::testing
