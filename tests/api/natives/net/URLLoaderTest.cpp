#include "tests/api/natives/system/SystemNativesFixture.h"

#include "tests/api/natives/net/ScriptedTransport.h"

#include "PlayerApiFixtureBlock.h"
#include "api/script/PlayerApiFixture.h"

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

class URLLoaderTest : public SystemNativesTest {
protected:
    // As the fixture's set-up, with the movie on the newest API, where the transport options live.
    void SetUp() override
    {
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

    ScriptedTransport transport;
    std::vector<std::string> seen;
};

TEST_F(URLLoaderTest, ALoadRelaysOpenProgressStatusAndCompleteWithTheBodyAsText)
{
    vm::VMObject* loader = make(Block::ClassId::URLLoader);
    EXPECT_EQ(get(loader, "data"), vm::kUndefinedAtom);
    EXPECT_EQ(textOf(get(loader, "dataFormat")), "text");
    EXPECT_TRUE(transport.requests.empty());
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

    vm::VMObject* feed = request("http://example.com/feed.json");
    set(feed, "method", str("POST"));
    set(feed, "data", str("x=1"));
    invoke(loader, "load", {feed->toAtom()});
    ASSERT_EQ(transport.requests.size(), 1u);
    EXPECT_EQ(transport.requests[0].url, "http://example.com/feed.json");
    EXPECT_EQ(transport.requests[0].method, "POST");
    EXPECT_EQ(std::string(transport.requests[0].body.begin(), transport.requests[0].body.end()), "x=1");

    transport.open();
    transport.send("{\"a\":", 10);
    transport.send("\"\xC3\xA9\"}", 10);
    transport.status(200);
    transport.finish(false);
    EXPECT_EQ(seen, (std::vector<std::string> {"open:", "progress:5/10", "progress:10/10", "httpStatus:200", "complete:{\"a\":\"\xC3\xA9\"}"}));
    EXPECT_EQ(transport.current, nullptr);
    EXPECT_NE(errorOf([&] { invoke(loader, "close"); }).find("2029"), std::string::npos);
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
        vm::VMObject* loader = make(Block::ClassId::URLLoader);
        set(loader, "dataFormat", str(c.format));
        invoke(loader, "load", {request("http://example.com/x")->toAtom()});
        transport.open();
        if (!c.body.empty())
            transport.send(c.body, c.body.size());
        transport.finish(false);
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
    vm::VMObject* loader = make(Block::ClassId::URLLoader, {request("http://example.com/part")->toAtom()});
    ASSERT_EQ(transport.requests.size(), 1u);
    listen(loader, {"ioError"}, [&](const std::string&, vm::Atom event) {
        auto* object = static_cast<vm::VMObject*>(vm::atomPointer(event));
        return textOf(get(object, "errorID")) + " " + textOf(get(loader, "data"));
    });
    transport.open();
    transport.send("half of", 100);
    transport.status(500);
    transport.finish(true);
    EXPECT_EQ(seen, (std::vector<std::string> {"ioError:2032 half of"}));
}

TEST_F(URLLoaderTest, ANewLoadClosesTheRunningOneAndResponseStatusesNeedAListener)
{
    vm::VMObject* loader = make(Block::ClassId::URLLoader, {request("http://example.com/1")->toAtom()});
    listen(loader, {"complete"});
    invoke(loader, "load", {request("http://example.com/2")->toAtom()});
    EXPECT_EQ(transport.stopped, 1);
    ASSERT_EQ(transport.requests.size(), 2u);

    transport.status(204);
    EXPECT_TRUE(seen.empty());
    listen(loader, {"httpResponseStatus"});
    transport.status(200);
    transport.finish(false);
    EXPECT_EQ(seen, (std::vector<std::string> {"httpResponseStatus", "complete"}));

    EXPECT_NE(errorOf([&] { invoke(loader, "load", {vm::kNullObjectAtom}); }).find("2007"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassTypeError));
}

TEST_F(URLLoaderTest, AStreamReadsTheBytesAsTheyArriveAndRefusesReadsWithoutALoad)
{
    vm::VMObject* stream = make(Block::ClassId::URLStream);
    EXPECT_EQ(get(stream, "connected"), vm::kFalseAtom);
    EXPECT_NE(errorOf([&] { get(stream, "bytesAvailable"); }).find("2029"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassIOError));
    EXPECT_NE(errorOf([&] { invoke(stream, "close"); }).find("2029"), std::string::npos);

    invoke(stream, "load", {request("http://example.com/s")->toAtom()});
    EXPECT_EQ(get(stream, "connected"), vm::kTrueAtom);
    transport.open();
    transport.send(std::string("\x00\x00\x01\x02", 4), 0);
    EXPECT_EQ(core->atomToInt32(invoke(stream, "readInt")), 0x0102);
    transport.send("ab", 0);
    EXPECT_EQ(core->atomToInt32(get(stream, "bytesAvailable")), 2);
    EXPECT_EQ(textOf(invoke(stream, "readUTFBytes", {core->intToAtom(2)})), "ab");
    EXPECT_NE(errorOf([&] { invoke(stream, "readByte"); }).find("2030"), std::string::npos);
    invoke(stream, "close");
    EXPECT_EQ(transport.current, nullptr);
    EXPECT_EQ(get(stream, "connected"), vm::kFalseAtom);
}

TEST_F(URLLoaderTest, RefusedRequestsThrowBeforeAnythingIsSent)
{
    vm::VMObject* loader = make(Block::ClassId::URLLoader);
    services.schemeCode = 6;
    EXPECT_NE(errorOf([&] { invoke(loader, "load", {request("http://example.com/")->toAtom()}); }).find("2028"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassSecurityError));
    services.schemeCode = 1;

    services.sandbox = player::PlayerSystemServices::kRemote;
    vm::VMObject* withHost = request("http://example.com/");
    vm::VMObject* header = make(Block::ClassId::URLRequestHeader, {str("Host"), str("other")});
    const vm::Atom element = header->toAtom();
    set(withHost, "requestHeaders", static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray))->newArrayFromValues(&element, 1)->toAtom());
    EXPECT_NE(errorOf([&] { invoke(loader, "load", {withHost->toAtom()}); }).find("2096"), std::string::npos);
    EXPECT_TRUE(transport.requests.empty());
}

} // namespace
} // namespace api::testing
