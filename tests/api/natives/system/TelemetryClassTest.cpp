#include "tests/api/natives/system/SystemNativesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "diagnostics/telemetry/SocketTransport.h"
#include "diagnostics/telemetry/Telemetry.h"
#include "diagnostics/telemetry/TelemetryConfig.h"
#include "player/core/PlayerTelemetry.h"
#include "tests/diagnostics/telemetry/TelemetryListener.h"

#include "vm/bytes/ObjectEncodingClass.h"
#include "vm/core/String.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VectorClass.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;
using diag::testing::jsonField;

class TelemetryClassTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        listener = std::make_unique<diag::testing::TelemetryListener>();
        ASSERT_NE(listener->port(), 0);
        player->attachTelemetry(new diag::SocketTransport(manager, player.get(), "127.0.0.1", listener->port()), diag::TelemetryConfig());
        session = player->telemetrySession();
        ASSERT_NE(session, nullptr);
        enterMovieCode();
    }
    void TearDown() override
    {
        leaveMovieCode();
        listener.reset();
        SystemNativesTest::TearDown();
    }

    vm::ClassClosure* telemetryClass() { return toplevel->playerClass(Block::ClassId::Telemetry); }
    vm::Atom call(const char* name, std::vector<vm::Atom> arguments)
    {
        vm::Atom function = toplevel->getPublicProperty(telemetryClass()->toAtom(), text(name));
        arguments.insert(arguments.begin(), telemetryClass()->toAtom());
        return toplevel->callValue(function, int32_t(arguments.size() - 1), arguments.data());
    }
    vm::Atom string(const char* value) { return text(value)->toAtom(); }

    void service()
    {
        player->serviceTelemetry();
        player->telemetry()->processCommands();
        player->telemetry()->flush();
    }
    std::string wait(const std::function<bool(const std::string&)>& test)
    {
        return listener->waitFor(test, [this] { service(); });
    }
    std::string response(int id)
    {
        return wait([&](const std::string& line) {
            return jsonField(line, "$class") == ".response" && jsonField(line, "id") == std::to_string(id);
        });
    }
    std::string record(const std::string& name)
    {
        return wait([&](const std::string& line) { return jsonField(line, "name") == name; });
    }

    std::unique_ptr<diag::testing::TelemetryListener> listener;
    player::PlayerTelemetry* session = nullptr;
};

TEST_F(TelemetryClassTest, MetricsWaitForDetailedMetricsAndRefuseTheRuntimesNames)
{
    EXPECT_EQ(errorOf([&] { call("sendMetric", {string(".x"), core->intToAtom(1)}); }), "") << "silent before detailed metrics";
    session->startDetailedMetrics(nullptr);
    EXPECT_NE(errorOf([&] { call("sendMetric", {string(".x"), core->intToAtom(1)}); }).find("2004"), std::string::npos);
    EXPECT_NE(errorOf([&] { call("sendMetric", {vm::kNullStringAtom, core->intToAtom(1)}); }).find("2004"), std::string::npos);
    call("sendMetric", {string("game.score"), core->intToAtom(42)});
    const std::string sent = record("game.score");
    EXPECT_EQ(jsonField(sent, "value"), "42");
    const std::vector<std::string>& lines = listener->lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& line) { return jsonField(line, "name") == ".tlm.custom.metric.time"; }));
}

TEST_F(TelemetryClassTest, HandlersRegisterOnceAnswerWithTheirResultOrTheirError)
{
    // The request's params arrive as one Array, here [1, {a: 2}]; the handler answers with a.
    vm::VMObject* answer = answeringFunction([&](int32_t argc, vm::Atom* argv) {
        vm::ArrayObject* params = argc == 1 ? vm::ArrayObject::fromAtom(argv[1]) : nullptr;
        if (!params || params->getLength() != 2)
            return string("no params");
        return toplevel->getPublicProperty(params->getUintProperty(1), text("a"));
    });
    vm::VMObject* failing = answeringFunction([&](int32_t, vm::Atom*) -> vm::Atom {
        vm::ClassClosure* errorClass = toplevel->getClass(vm::kClassError);
        vm::Atom argv[3] = {errorClass->toAtom(), string("x"), core->intToAtom(7)};
        toplevel->core()->throwAtom(errorClass->construct(2, argv));
    });
    vm::VMObject* throwingText = answeringFunction([&](int32_t, vm::Atom*) -> vm::Atom { toplevel->core()->throwAtom(string("oops")); });
    EXPECT_EQ(call("registerCommandHandler", {string("ping"), answer->toAtom()}), vm::kTrueAtom);
    EXPECT_EQ(call("registerCommandHandler", {string("ping"), failing->toAtom()}), vm::kFalseAtom);
    EXPECT_EQ(call("registerCommandHandler", {string("fail"), vm::kNullObjectAtom}), vm::kFalseAtom);
    EXPECT_EQ(call("registerCommandHandler", {string("fail"), failing->toAtom()}), vm::kTrueAtom);
    EXPECT_EQ(call("registerCommandHandler", {string("text"), throwingText->toAtom()}), vm::kTrueAtom);
    EXPECT_NE(errorOf([&] { call("registerCommandHandler", {string(".own"), answer->toAtom()}); }).find("2004"), std::string::npos);

    listener->command(R"({"send": {"method": "ping", "params": [], "id": 1}})");
    const std::string early = response(1);
    EXPECT_NE(early.find("\"code\": -2"), std::string::npos) << early;

    session->startDetailedMetrics(nullptr);
    listener->command(R"({"send": {"method": "ping", "params": [1, {"a": 2}], "id": 2}})");
    listener->command(R"({"send": {"method": "fail", "id": 3}})");
    listener->command(R"({"send": {"method": "text", "id": 4}})");
    listener->command(R"({"send": {"method": ".snapshot.get", "id": 5}})");
    EXPECT_EQ(jsonField(response(2), "result"), "2");
    const std::string failed = response(3);
    EXPECT_NE(failed.find("\"code\": 7"), std::string::npos) << failed;
    EXPECT_NE(failed.find("\"message\": \"x\""), std::string::npos) << failed;
    const std::string unknown = response(4);
    EXPECT_NE(unknown.find("\"code\": -1"), std::string::npos) << unknown;
    EXPECT_NE(unknown.find("Unknown error"), std::string::npos);
    EXPECT_NE(response(5).find("\"code\": -2"), std::string::npos);

    EXPECT_EQ(call("unregisterCommandHandler", {string("never")}), vm::kTrueAtom);
    EXPECT_EQ(call("unregisterCommandHandler", {string("ping")}), vm::kTrueAtom);
    EXPECT_FALSE(session->hasCommandHandler("ping"));
}

// The canonical text of a value as the listener decoded it: "@n" names the n-th object seen again.
std::string telemetryValueText(const std::string& line)
{
    const std::string hex = jsonField(line, "valuehex");
    std::string text;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        text += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return text;
}

TEST_F(TelemetryClassTest, ValuesKeepTheirCyclesAndLeaveFunctionsOut)
{
    session->startDetailedMetrics(nullptr);
    vm::VMObject* object = player::testing::ScriptCoreTest::plainObject(toplevel);
    auto* arrays = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray));
    vm::ArrayObject* inner = arrays->newArray();
    inner->setUintProperty(0, object->toAtom());
    inner->setUintProperty(1, inner->toAtom());
    toplevel->setPublicProperty(object->toAtom(), text("loop"), inner->toAtom());
    call("sendMetric", {string("cycle"), object->toAtom()});
    EXPECT_EQ(telemetryValueText(record("cycle")), "+{loop:[@0,@1,],}") << "one node per object, the cycles closed";

    vm::VMObject* function = answeringFunction([](int32_t, vm::Atom*) { return vm::kUndefinedAtom; });
    vm::ArrayObject* mixed = arrays->newArray();
    mixed->setUintProperty(0, core->intToAtom(1));
    mixed->setUintProperty(1, core->intToAtom(2));
    mixed->setUintProperty(2, function->toAtom());
    mixed->setUintProperty(3, core->intToAtom(4));
    call("sendMetric", {string("mixed"), mixed->toAtom()});
    EXPECT_EQ(telemetryValueText(record("mixed")), "[i1,i2,3=i4,]") << "the dense part ends before the function";

    vm::ArrayObject* kinds = arrays->newArray();
    kinds->setUintProperty(0, construct(uint32_t(Block::ClassId::MovieClip), {}));
    kinds->setUintProperty(1, construct(uint32_t(Block::ClassId::XMLDocument), {text("<a>t</a>")->toAtom()}));
    call("sendMetric", {string("kinds"), kinds->toAtom()});
    EXPECT_EQ(telemetryValueText(record("kinds")), "[null,doc(<a>t</a>),]") << "a movie clip goes as null, a document as its text";
}

TEST_F(TelemetryClassTest, ObjectEncodingsPropertyWriterChoosesTheDynamicMembers)
{
    session->startDetailedMetrics(nullptr);
    bool throwAfterwards = false;
    vm::VMObject* chooser = player::testing::ScriptCoreTest::plainObject(toplevel);
    vm::VMObject* writeProperties = answeringFunction([&](int32_t, vm::Atom* argv) -> vm::Atom {
        const vm::Atom output = argv[2];
        const vm::Atom write = toplevel->getPublicProperty(output, text("writeDynamicProperty"));
        vm::Atom chosen[3] = {output, string("b"), core->intToAtom(2)};
        toplevel->callValue(write, 2, chosen);
        toplevel->callValue(write, 2, chosen);
        if (throwAfterwards)
            toplevel->core()->throwAtom(string("oops"));
        return vm::kUndefinedAtom;
    });
    toplevel->setPublicProperty(chooser->toAtom(), text("writeDynamicProperties"), writeProperties->toAtom());
    toplevel->getClass(vm::kClassObjectEncoding);
    vm::ObjectEncodingClass* encoding = vm::ObjectEncodingClass::ifCreated(toplevel);
    ASSERT_NE(encoding, nullptr);
    vm::VMObject* object = player::testing::ScriptCoreTest::plainObject(toplevel);
    toplevel->setPublicProperty(object->toAtom(), text("a"), core->intToAtom(1));

    encoding->set_dynamicPropertyWriter(chooser);
    call("sendMetric", {string("chosen"), object->toAtom()});
    EXPECT_EQ(telemetryValueText(record("chosen")), "+{b:i2,}") << "what the writer chose, a name written twice once";
    throwAfterwards = true;
    call("sendMetric", {string("thrown"), object->toAtom()});
    EXPECT_EQ(telemetryValueText(record("thrown")), "+{b:i2,}") << "the throw is dropped, the choice made before kept";
    encoding->set_dynamicPropertyWriter(nullptr);
    call("sendMetric", {string("own"), object->toAtom()});
    EXPECT_EQ(telemetryValueText(record("own")), "+{a:i1,}");
}

// An object reaching itself through a Vector and a Dictionary; content up to version 9 knows no
// Dictionary, so there it goes as a plain object.
TEST_F(TelemetryClassTest, ACycleThroughAVectorAndADictionaryArrivesAsOneCycle)
{
    session->startDetailedMetrics(nullptr);
    vm::VMObject* object = player::testing::ScriptCoreTest::plainObject(toplevel);
    vm::ClassClosure* dictionaries = toplevel->getClass(vm::kClassDictionary);
    vm::Atom argv[1] = {dictionaries->toAtom()};
    const vm::Atom dictionary = dictionaries->construct(0, argv);
    toplevel->setPublicProperty(dictionary, text("k"), object->toAtom());
    auto* vectors = static_cast<vm::VectorClass*>(toplevel->getClass(vm::VectorClass::kVectorClassId));
    vm::TypedVectorObject* vector = vectors->newVectorOf(toplevel->objectClass(), 1);
    vector->setUintProperty(0, dictionary);
    toplevel->setPublicProperty(object->toAtom(), text("v"), vector->toAtom());

    const struct {
        int32_t version;
        const char* metric;
        const char* expected;
    } cases[] = {
        {10, "current", "+{v:v16<*>(dict{'k'=>@0,},),}"},
        {9, "older", "+{v:v16<*>(+{k:@0,},),}"},
    };
    for (const auto& c : cases) {
        player->rootContentVersion = c.version;
        call("sendMetric", {string(c.metric), object->toAtom()});
        EXPECT_EQ(telemetryValueText(record(c.metric)), c.expected) << c.version;
    }
}

TEST_F(TelemetryClassTest, AnObjectVectorNamesItsElementClassByItsAlias)
{
    session->startDetailedMetrics(nullptr);
    vm::ClassClosure* frames = toplevel->playerClass(int32_t(Block::ClassId::StackFrame));
    toplevel->registerClassAlias(text("game.Frame"), frames);
    auto* vectors = static_cast<vm::VectorClass*>(toplevel->getClass(vm::VectorClass::kVectorClassId));
    call("sendMetric", {string("typed"), vectors->newVectorOf(frames, 0)->toAtom()});
    EXPECT_EQ(telemetryValueText(record("typed")), "v16<game.Frame>()");
}

TEST_F(TelemetryClassTest, TheToolsGcRequestAsksTheCollector)
{
    collector->policy().setCollectionRequested(false);
    listener->command(R"({"send": {"method": ".player.gc", "id": 1}})");
    listener->command(R"({"send": {"method": ".displayList.get", "id": 2}})");
    EXPECT_NE(response(2).find("Invalid method"), std::string::npos);
    EXPECT_TRUE(collector->policy().collectionRequested());
}

} // namespace
} // namespace api::testing
