#include "tests/api/natives/system/SystemNativesFixture.h"

#include "platform/host/testing/LoopbackServerTest.h"
#include "platform/ios/app/URLStreamTransport.h"

#include "PlayerApiFixtureBlock.h"
#include "api/script/PlayerApiFixture.h"

#include "api/natives/net/URLRequestObject.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"


#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

std::string hexOf(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// The loads go over the player's real transport to a loopback HTTP server.
class URLLoaderTest : public platform::host::testing::WithLoopbackServer<SystemNativesTest> {
protected:
    // As the fixture's set-up, with the movie on the newest API, where the transport options live.
    void SetUp() override
    {
        ASSERT_TRUE(server->running());
        services.transport = &transport;
        setUpCore(vm::VMCore::kApiVersionCount - 1, &services);
        enterMovieCode();
    }

    vm::Atom str(const char* value) { return text(value)->toAtom(); }
    vm::VMObject* make(uint32_t classId, std::initializer_list<vm::Atom> arguments = {})
    {
        return static_cast<vm::VMObject*>(vm::atomPointer(construct(classId, arguments)));
    }
    vm::Atom get(vm::VMObject* object, const char* name) { return toplevel->getPublicProperty(object->toAtom(), text(name)); }
    void set(vm::VMObject* object, const char* name, vm::Atom value) { toplevel->setPublicProperty(object->toAtom(), text(name), value); }
    vm::Atom invoke(vm::VMObject* object, const char* name, std::initializer_list<vm::Atom> arguments = {})
    {
        std::vector<vm::Atom> argv {object->toAtom()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(get(object, name), int32_t(arguments.size()), argv.data());
    }
    vm::VMObject* request(const char* url) { return make(Block::ClassId::URLRequest, {str(url)}); }
    vm::VMObject* served(const std::string& path) { return request(server->url(path).c_str()); }
    // Runs the run loop until an event of the type was seen (or nothing comes for long).
    bool runUntilSeen(const std::string& type)
    {
        return platform::host::testing::runMainLoopUntil([&] {
            for (const std::string& event : seen) {
                if (event.compare(0, type.size(), type) == 0)
                    return true;
            }
            return false;
        });
    }

    // Records every event of the types on the loader as "type" or "type:detail", where the
    // detail is read by the given function while the event is dispatched.
    void listen(vm::VMObject* loader, std::initializer_list<const char*> types,
                const std::function<std::string(const std::string&, vm::Atom)>& detail = nullptr)
    {
        for (const char* type : types) {
            const std::string name = type;
            vm::VMObject* listener = scriptFunction([this, name, detail](int32_t, vm::Atom* argv) {
                seen.push_back(detail ? name + ":" + detail(name, argv[1]) : name);
            });
            invoke(loader, "addEventListener", {str(type), listener->toAtom()});
        }
    }

    platform::URLStreamTransport transport {vm::VMCore::kApiVersionCount - 1, nullptr};
    std::vector<std::string> seen;
};


TEST_F(URLLoaderTest, ALoadRelaysOpenProgressStatusAndCompleteWithTheBodyAsText)
{
    vm::VMObject* loader = make(Block::ClassId::URLLoader);
    EXPECT_EQ(get(loader, "data"), vm::kUndefinedAtom);
    EXPECT_EQ(textOf(get(loader, "dataFormat")), "text");
    listen(loader, {"open", "progress", "httpStatus", "complete"}, [&](const std::string& type, vm::Atom event) {
        auto* object = static_cast<vm::VMObject*>(vm::atomPointer(event));
        if (type == "progress")
            return textOf(get(loader, "bytesLoaded")) + "/" + textOf(get(loader, "bytesTotal"));
        if (type == "httpStatus")
            return textOf(get(object, "status"));
        if (type == "complete")
            return textOf(get(loader, "data"));
        return std::string();
    });

    const std::string json = "{\"a\":\"\xC3\xA9\"}";
    vm::VMObject* feed = served("/hex?data=" + hexOf(json));
    set(feed, "method", str("POST"));
    set(feed, "data", str("x=1"));
    invoke(loader, "load", {feed->toAtom()});
    EXPECT_TRUE(seen.empty());
    ASSERT_TRUE(runUntilSeen("complete"));
    EXPECT_EQ(seen, (std::vector<std::string> {"open:", "progress:10/10", "httpStatus:200", "complete:" + json}));
    EXPECT_NE(errorOf([&] { invoke(loader, "close"); }).find("2029"), std::string::npos);

    // What went out: the method, the body and its type.
    seen.clear();
    vm::VMObject* echo = served("/echo");
    set(echo, "method", str("POST"));
    set(echo, "data", str("x=1"));
    invoke(loader, "load", {echo->toAtom()});
    ASSERT_TRUE(runUntilSeen("complete"));
    const std::string sent = textOf(get(loader, "data"));
    EXPECT_EQ(sent.rfind("POST\n", 0), 0u) << sent;
    EXPECT_NE(sent.find("Content-Type: application/x-www-form-urlencoded\n"), std::string::npos) << sent;
    EXPECT_EQ(sent.substr(sent.size() - 5), "\n\nx=1");
}

TEST_F(URLLoaderTest, TheBodyBecomesDataInTheChosenFormat)
{
    struct Case {
        const char* format;
        std::string body;
        std::string expected;
    };
    const Case cases[] = {
        {"text", "\xEF\xBB\xBFx", "x"},
        {"unknown", "plain", "plain"},
        {"variables", "", ""},
        {"binary", std::string("\x01\x00\x02", 3), "binary 3"},
        {"variables", "a=1&b=2", "a 1 b 2"},
    };
    for (const Case& c : cases) {
        seen.clear();
        vm::VMObject* loader = make(Block::ClassId::URLLoader);
        set(loader, "dataFormat", str(c.format));
        listen(loader, {"complete"});
        invoke(loader, "load", {served("/hex?data=" + hexOf(c.body))->toAtom()});
        ASSERT_TRUE(runUntilSeen("complete")) << c.format;
        const vm::Atom data = get(loader, "data");
        std::string shown;
        if (vm::ByteArrayObject* bytes = vm::ByteArrayObject::fromAtom(data))
            shown = "binary " + std::to_string(bytes->bytes().length());
        else if (std::string(c.format) == "variables" && !c.body.empty())
            shown = "a " + textOf(get(static_cast<vm::VMObject*>(vm::atomPointer(data)), "a")) + " b " +
                    textOf(get(static_cast<vm::VMObject*>(vm::atomPointer(data)), "b"));
        else
            shown = textOf(data);
        EXPECT_EQ(shown, c.expected) << c.format;
    }
}

TEST_F(URLLoaderTest, AFailureMidBodyLeavesTheReceivedPartToTheIoErrorListener)
{
    vm::VMObject* loader = make(Block::ClassId::URLLoader, {served("/drop?total=100&send=7")->toAtom()});
    listen(loader, {"ioError"}, [&](const std::string&, vm::Atom event) {
        auto* object = static_cast<vm::VMObject*>(vm::atomPointer(event));
        return textOf(get(object, "errorID")) + " " + textOf(get(loader, "data"));
    });
    ASSERT_TRUE(runUntilSeen("ioError"));
    EXPECT_EQ(seen, (std::vector<std::string> {"ioError:2032 xxxxxxx"}));

    // A missing file is a failure after its status; the fixture's code has no security context,
    // so it is not content of version 10 or later that would get the error body.
    seen.clear();
    listen(loader, {"httpStatus"});
    invoke(loader, "load", {served("/status?code=404&body=gone")->toAtom()});
    ASSERT_TRUE(runUntilSeen("ioError"));
    EXPECT_EQ(seen, (std::vector<std::string> {"httpStatus", "ioError:2032 "}));
}

TEST_F(URLLoaderTest, ANewLoadClosesTheRunningOneAndResponseStatusesNeedAListener)
{
    vm::VMObject* loader = make(Block::ClassId::URLLoader, {served("/silent?seconds=1")->toAtom()});
    listen(loader, {"complete", "ioError"});
    invoke(loader, "load", {served("/status?code=204")->toAtom()});
    ASSERT_TRUE(runUntilSeen("complete"));
    EXPECT_EQ(seen, std::vector<std::string> {"complete"});

    seen.clear();
    listen(loader, {"httpResponseStatus"});
    invoke(loader, "load", {served("/hex?data=6162")->toAtom()});
    ASSERT_TRUE(runUntilSeen("complete"));
    EXPECT_EQ(seen, (std::vector<std::string> {"httpResponseStatus", "complete"}));
    EXPECT_EQ(textOf(get(loader, "data")), "ab");

    EXPECT_NE(errorOf([&] { invoke(loader, "load", {vm::kNullObjectAtom}); }).find("2007"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassTypeError));
}

// The response status carries where the load ended and the response's header lines, the value
// of each trimmed.
TEST_F(URLLoaderTest, AResponseStatusCarriesTheResponsesUrlAndHeaders)
{
    vm::VMObject* loader = make(Block::ClassId::URLLoader);
    listen(loader, {"httpResponseStatus", "complete"}, [&](const std::string& type, vm::Atom event) {
        if (type != "httpResponseStatus")
            return std::string();
        auto* object = static_cast<vm::VMObject*>(vm::atomPointer(event));
        std::string found = textOf(get(object, "status")) + " " + textOf(get(object, "redirected")) + " " +
                            textOf(get(object, "responseURL"));
        auto* headers = static_cast<vm::VMObject*>(vm::atomPointer(get(object, "responseHeaders")));
        const int32_t count = std::stoi(textOf(get(headers, "length")));
        for (int32_t i = 0; i < count; ++i) {
            auto* header = static_cast<vm::VMObject*>(vm::atomPointer(toplevel->getPublicProperty(headers->toAtom(), text(std::to_string(i).c_str()))));
            if (textOf(get(header, "name")) == "Content-Type")
                found += " [" + textOf(get(header, "value")) + "]";
        }
        return found;
    });
    const std::string direct = server->url("/hex?data=6162&type=text/x-probe");
    invoke(loader, "load", {request(direct.c_str())->toAtom()});
    ASSERT_TRUE(runUntilSeen("complete"));
    EXPECT_EQ(seen, (std::vector<std::string> {"httpResponseStatus:200 false " + direct + " [text/x-probe]", "complete:"}));

    seen.clear();
    vm::VMObject* redirecting = served("/redirect?to=/hex%3Fdata%3D6162%26type%3Dtext/x-probe");
    invoke(loader, "load", {redirecting->toAtom()});
    ASSERT_TRUE(runUntilSeen("complete"));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "httpResponseStatus:200 true " + direct + " [text/x-probe]");

    // A later request goes where that load ended.
    auto* next = static_cast<URLRequestObject*>(request("http://example.com/files/next.txt"));
    invoke(next, "useRedirectedURL", {redirecting->toAtom()});
    EXPECT_EQ(next->transportRequest().url, server->url("/files/next.txt"));
}

TEST_F(URLLoaderTest, AStreamReadsTheBytesAsTheyArriveAndRefusesReadsWithoutALoad)
{
    vm::VMObject* stream = make(Block::ClassId::URLStream);
    EXPECT_EQ(get(stream, "connected"), vm::kFalseAtom);
    EXPECT_NE(errorOf([&] { get(stream, "bytesAvailable"); }).find("2029"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassIOError));
    EXPECT_NE(errorOf([&] { invoke(stream, "close"); }).find("2029"), std::string::npos);

    listen(stream, {"progress", "complete"}, [&](const std::string& type, vm::Atom) {
        if (type == "complete")
            return std::string();
        std::string read = std::to_string(core->atomToInt32(invoke(stream, "readInt")));
        read += " " + textOf(get(stream, "bytesAvailable"));
        read += " " + textOf(invoke(stream, "readUTFBytes", {core->intToAtom(2)}));
        return read + " " + textOf(get(stream, "bytesAvailable"));
    });
    invoke(stream, "load", {served("/hex?data=000001026162")->toAtom()});
    EXPECT_EQ(get(stream, "connected"), vm::kTrueAtom);
    ASSERT_TRUE(runUntilSeen("complete"));
    EXPECT_EQ(seen, (std::vector<std::string> {"progress:258 2 ab 0", "complete:"}));
    EXPECT_EQ(get(stream, "connected"), vm::kFalseAtom);

    // Closed while the server is still silent: nothing more is heard.
    seen.clear();
    invoke(stream, "load", {served("/silent?seconds=1")->toAtom()});
    platform::host::testing::runMainLoopUntil([] { return false; }, 0.1);
    EXPECT_EQ(get(stream, "connected"), vm::kTrueAtom);
    invoke(stream, "close");
    EXPECT_EQ(get(stream, "connected"), vm::kFalseAtom);
    platform::host::testing::runMainLoopUntil([] { return false; }, 0.2);
    EXPECT_TRUE(seen.empty());
}

TEST_F(URLLoaderTest, RefusedRequestsThrowBeforeAnythingIsSent)
{
    vm::VMObject* loader = make(Block::ClassId::URLLoader);
    listen(loader, {"open"});
    services.schemeCode = 6;
    EXPECT_NE(errorOf([&] { invoke(loader, "load", {served("/echo")->toAtom()}); }).find("2028"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassSecurityError));
    services.schemeCode = 1;

    services.sandbox = player::PlayerSystemServices::kRemote;
    vm::VMObject* withHost = served("/echo");
    vm::VMObject* header = make(Block::ClassId::URLRequestHeader, {str("Host"), str("other")});
    const vm::Atom element = header->toAtom();
    set(withHost, "requestHeaders", static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray))->newArrayFromValues(&element, 1)->toAtom());
    EXPECT_NE(errorOf([&] { invoke(loader, "load", {withHost->toAtom()}); }).find("2096"), std::string::npos);
    platform::host::testing::runMainLoopUntil([] { return false; }, 0.1);
    EXPECT_TRUE(seen.empty());
}

} // namespace
} // namespace api::testing
