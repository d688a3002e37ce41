// ExternalInterface's script half in a host's script container: the JavaScript a call evaluates,
// the XML request it sends and the values read back, checked where it matters against node, an
// engine that evaluates the same texts independently.
#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/external/ExternalInterfaceClass.h"

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureExternalBodies.h"

#include "legacy/ExternalInterfaceRegistry.h"
#include "platform/host/core/ScriptContainer.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/LegacyRuntime.h"
#include "player/core/script/PlayerQvmCore.h"

#include "tests/support/TemporaryFolder.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/DateClass.h"
#include "vm/objects/DateObject.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"
#include "vm/xml/XMLClass.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace api::testing {
namespace {

using Bodies = playerApiFixtureExternal::Bodies;

constexpr const char* kNode = "/usr/bin/node";

// Runs a node program over a file of input text; its standard output.
std::string runNode(const std::string& program, const std::string& input)
{
    const tests::TemporaryFolder folder("ext-node");
    if (folder.path().empty())
        return "mkdtemp failed";
    const std::string& dir = folder.path();
    std::ofstream(dir + "/program.js") << program;
    std::ofstream(dir + "/input.txt", std::ios::binary) << input;
    const std::string command = std::string(kNode) + " " + dir + "/program.js " + dir + "/input.txt";
    std::string out;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

class ExternalInterfaceTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        platform::host::ScriptContainer::setCurrent(&container);
        SystemNativesTest::SetUp();
        enterMovieCode();
        container.setEvaluator([this](const std::string& script) -> std::optional<std::string> {
            evaluated.push_back(script);
            return evaluator ? evaluator(script) : std::nullopt;
        });
        container.define("f", [this](const std::vector<std::string>& arguments) {
            std::string joined;
            for (const std::string& value : arguments)
                joined += value;
            received.push_back(joined);
            return answer;
        });
    }
    void TearDown() override
    {
        SystemNativesTest::TearDown();
        platform::host::ScriptContainer::setCurrent(nullptr);
    }

    ExternalInterfaceClass* external()
    {
        return static_cast<ExternalInterfaceClass*>(toplevel->playerClass(PlayerApiFixtureBlock::ClassId::ExternalInterface));
    }
    legacy::ExternalInterfaceRegistry& registry() { return core->player().movieContent().legacyRuntime().externalInterface(); }
    vm::Atom callStatic(const char* name, std::vector<vm::Atom> arguments)
    {
        const vm::Atom function = toplevel->getPublicProperty(external()->toAtom(), text(name));
        arguments.insert(arguments.begin(), external()->toAtom());
        return toplevel->callValue(function, int32_t(arguments.size() - 1), arguments.data());
    }
    vm::Atom callOut(std::vector<vm::Atom> arguments)
    {
        arguments.insert(arguments.begin(), text("f")->toAtom());
        return callStatic("call", arguments);
    }
    // An environment the private script methods run in, as their class's own methods do.
    vm::MethodEnv* env()
    {
        const intptr_t binding = external()->traits()->getBindings()->findByName(core->internConstantString("call"));
        return external()->vtable()->methodAt(vm::TraitsBindings::idOf(binding));
    }
    void setMarshall(bool on) { toplevel->setPublicProperty(external()->toAtom(), text("marshallExceptions"), on ? vm::kTrueAtom : vm::kFalseAtom); }
    vm::ArrayObject* array(std::initializer_list<vm::Atom> values)
    {
        auto* made = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray))->newArray();
        for (vm::Atom value : values)
            made->push(&value, 1);
        return made;
    }
    vm::Atom error(const char* message)
    {
        vm::Atom argv[2] = {vm::kNullObjectAtom, text(message)->toAtom()};
        return toplevel->getClass(vm::kClassError)->construct(1, argv);
    }
    vm::VMObject* newObject()
    {
        vm::Atom argv[1] = {vm::kNullObjectAtom};
        return static_cast<vm::VMObject*>(vm::atomPointer(toplevel->objectClass()->construct(0, argv)));
    }
    vm::Atom date(double time) { return static_cast<vm::DateClass*>(toplevel->getClass(vm::kClassDate))->newDate(time)->toAtom(); }
    vm::Atom readBack(const std::string& xml)
    {
        return Bodies::ExternalInterface_static__toAS(external(), vm::XMLClass::of(toplevel)->toXML(text(xml.c_str())->toAtom()), env());
    }
    std::string toJS(vm::Atom value) { return textOf(Bodies::ExternalInterface_static__toJS(external(), value, env())->toAtom()); }
    std::string toXML(vm::Atom value) { return textOf(Bodies::ExternalInterface_static__toXML(external(), value, env())->toAtom()); }

    platform::host::ScriptContainer container {[this](const std::string& line) { logged.push_back(line); }};
    std::function<std::optional<std::string>(const std::string&)> evaluator;
    std::vector<std::string> evaluated;
    std::vector<std::string> received;
    std::vector<std::string> logged;
    std::string answer = "<undefined/>";
};

TEST_F(ExternalInterfaceTest, ACallEvaluatesItsTryStatementThenSendsItsRequest)
{
    EXPECT_EQ(toplevel->getPublicProperty(external()->toAtom(), text("available")), vm::kTrueAtom);
    const vm::Atom result = callOut({text("a\"b")->toAtom(), core->intToAtom(1), vm::kTrueAtom, vm::kNullObjectAtom, vm::kUndefinedAtom});
    ASSERT_EQ(evaluated.size(), 2u);
    EXPECT_EQ(evaluated[0], legacy::ExternalInterfaceRegistry::bridgeScript());
    EXPECT_EQ(evaluated[1], "try { __skellan__toXML(f(\"a\\\"b\",1,true,null,undefined)) ; } catch (e) { \"<undefined/>\"; }");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], "<string>a&quot;b</string><number>1</number><true/><null/><undefined/>");
    EXPECT_EQ(result, vm::kUndefinedAtom);

    setMarshall(true);
    evaluated.clear();
    callStatic("call", {text("console.log")->toAtom(), text("score <&>")->toAtom(), core->intToAtom(7)});
    EXPECT_EQ(evaluated.size(), 1u) << "the bridge is installed once";
    EXPECT_EQ(evaluated[0], "try { __skellan__toXML(console.log(\"score <&>\",7)) ; } catch (e) { \"<exception>\" + "
                            "__skellan__escapeXML(e) + \"</exception>\"; }");
    EXPECT_EQ(logged, std::vector<std::string>{"score <&> 7"});
}

TEST_F(ExternalInterfaceTest, NodeEvaluatesTheBridgeAndTheCallIntoXmlThatReadsBackEqual)
{
    std::string bridge;
    std::string nodeAnswer;
    evaluator = [&](const std::string& script) -> std::optional<std::string> {
        if (bridge.empty())
            return bridge = script, std::nullopt;
        const std::string program =
            "const fs = require('fs'); const vm = require('vm');\n"
            "const context = vm.createContext({});\n"
            "vm.runInContext('function f() { return Array.prototype.slice.call(arguments); }', context);\n"
            "vm.runInContext('function fails() { throw new Error(\"a <b> & c\"); }', context);\n"
            "const input = fs.readFileSync(process.argv[2], 'utf8').split('\\u0000');\n"
            "vm.runInContext(input[0], context);\n"
            "process.stdout.write(String(vm.runInContext(input[1], context)));\n";
        nodeAnswer = runNode(program, bridge + '\0' + script);
        return nodeAnswer;
    };
    vm::VMObject* object = newObject();
    toplevel->setPublicProperty(object->toAtom(), text("n\"ame"), text("<v>")->toAtom());
    const vm::Atom result = callOut({text("a\"b")->toAtom(), core->intToAtom(1), vm::kTrueAtom, vm::kNullObjectAtom,
                                     vm::kUndefinedAtom, core->doubleToAtom(-2.5), date(5),
                                     array({text("x")->toAtom()})->toAtom(), object->toAtom()});
    EXPECT_TRUE(received.empty()) << "the evaluation answered";
    SCOPED_TRACE(nodeAnswer);
    auto* values = static_cast<vm::ArrayObject*>(vm::atomPointer(result));
    ASSERT_EQ(vm::atomKind(result), vm::kObjectTag);
    ASSERT_NE(values, nullptr) << "node answered nothing";
    ASSERT_EQ(values->getLengthProperty(), 9u);
    EXPECT_EQ(textOf(values->getUintProperty(0)), "a\"b");
    EXPECT_EQ(textOf(values->getUintProperty(1)), "1");
    EXPECT_EQ(values->getUintProperty(2), vm::kTrueAtom);
    EXPECT_TRUE(vm::atomIsNull(values->getUintProperty(3)) && values->getUintProperty(3) != vm::kUndefinedAtom);
    EXPECT_EQ(values->getUintProperty(4), vm::kUndefinedAtom);
    EXPECT_EQ(textOf(values->getUintProperty(5)), "-2.5");
    EXPECT_EQ(static_cast<vm::DateObject*>(vm::atomPointer(values->getUintProperty(6)))->getTime(), 5);
    EXPECT_EQ(textOf(static_cast<vm::ArrayObject*>(vm::atomPointer(values->getUintProperty(7)))->getUintProperty(0)), "x");
    EXPECT_EQ(textOf(toplevel->getPublicProperty(values->getUintProperty(8), text("n\"ame"))), "<v>");

    // The page's exception comes back as an error of the same text, markup and all.
    EXPECT_EQ(callStatic("call", {text("fails")->toAtom()}), vm::kUndefinedAtom);
    setMarshall(true);
    EXPECT_EQ(messageOf([&] { callStatic("call", {text("fails")->toAtom()}); }), "Error: a <b> & c");
    EXPECT_TRUE(lastThrownIs(vm::kClassError));
}

TEST_F(ExternalInterfaceTest, EveryBmpCodePointQuotedEvaluatesInNodeToItself)
{
    std::u16string units;
    for (uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
        if (unit < 0xD800 || unit > 0xDFFF)
            units.push_back(char16_t(unit));
    }
    vm::String* quoted = external()->_quotedStringFromString(core->newStringUTF16(units.data(), int32_t(units.size())));
    const std::string program =
        "const s = eval(require('fs').readFileSync(process.argv[2], 'utf8'));\n"
        "let bad = -1, n = 0;\n"
        "for (let u = 0; u <= 0xFFFF; ++u) { if (u >= 0xD800 && u <= 0xDFFF) continue;"
        " if (s.charCodeAt(n++) !== u && bad < 0) bad = u; }\n"
        "process.stdout.write(n === s.length && bad < 0 ? 'same' : 'differs at ' + bad + ', length ' + s.length);\n";
    EXPECT_EQ(runNode(program, textOf(quoted->toAtom())), "same");
}

TEST_F(ExternalInterfaceTest, ResultsReadBackByElement)
{
    struct Case {
        const char* answer;
        const char* read;
    } cases[] = {
        {"<number>2.5</number>", "2.5"},
        {"<number>1e21</number>", "1e+21"},
        {"<string>a&amp;b</string>", "a&b"},
        {"<string/>", ""},
        {"<true/>", "true"},
        {"<false/>", "false"},
        {"<null/>", "null"},
        {"<undefined/>", "undefined"},
        {"<unknown>1</unknown>", "undefined"},
        {"<exception>no</exception>", "undefined"},
        {"<object><property id=\"a\"><number>2</number></property></object>", "[object Object]"},
    };
    for (const Case& c : cases) {
        answer = c.answer;
        EXPECT_EQ(textOf(callOut({})), c.read) << c.answer;
    }
    answer = "<object><property id=\"a\"><number>2</number></property></object>";
    EXPECT_EQ(textOf(toplevel->getPublicProperty(callOut({}), text("a"))), "2");

    answer = "<array><property id=\"1\"><string>s</string></property></array>";
    const vm::Atom sparse = callOut({});
    auto* list = static_cast<vm::ArrayObject*>(vm::atomPointer(sparse));
    EXPECT_EQ(list->getLengthProperty(), 2u);
    EXPECT_EQ(list->getUintProperty(0), vm::kUndefinedAtom);
    EXPECT_EQ(textOf(list->getUintProperty(1)), "s");

    answer = "<date>0</date>";
    EXPECT_EQ(static_cast<vm::DateObject*>(vm::atomPointer(callOut({})))->getTime(), 0);
    answer = "<class>skellan.external.ExternalInterface</class>";
    EXPECT_EQ(callOut({}), external()->toAtom());

    answer = "<object><property id=\"a\"/></object>";
    EXPECT_NE(errorOf([&] { callOut({}); }).find("TypeError: Error #1086"), std::string::npos);
    answer = "<string>unclosed";
    EXPECT_NE(errorOf([&] { callOut({}); }).find("TypeError"), std::string::npos) << "a parse error reaches the caller";

    setMarshall(true);
    answer = "<exception>it failed</exception>";
    const std::string thrown = messageOf([&] { callOut({}); });
    EXPECT_TRUE(lastThrownIs(vm::kClassError));
    EXPECT_EQ(thrown, "it failed");
}

TEST_F(ExternalInterfaceTest, ReadingBackKeepsItsElementsThroughCollections)
{
    answer = "<array><property id=\"0\"><object><property id=\"a\"><string>x</string></property></object></property>"
             "<property id=\"1\"><number>2</number></property></array>";
    collector->setGreedy();
    const vm::Atom read = callOut({text("y")->toAtom()});
    auto* list = static_cast<vm::ArrayObject*>(vm::atomPointer(read));
    ASSERT_EQ(list->getLengthProperty(), 2u);
    EXPECT_EQ(textOf(toplevel->getPublicProperty(list->getUintProperty(0), text("a"))), "x");
    EXPECT_EQ(textOf(list->getUintProperty(1)), "2");
}

TEST_F(ExternalInterfaceTest, ValuesWriteAsXmlAndJavaScript)
{
    vm::VMObject* lengthy = newObject();
    toplevel->setPublicProperty(lengthy->toAtom(), text("length"), core->intToAtom(1));
    EXPECT_NE(errorOf([&] { callOut({lengthy->toAtom()}); }).find("TypeError: Error #1034"), std::string::npos);
    EXPECT_TRUE(received.empty());

    struct Case {
        vm::Atom value;
        const char* xml;
        const char* js;
    } cases[] = {
        {date(0), "<date>0</date>", "new Date (0)"},
        {date(5), "<date>5</date>", "new Date (5)"},
        {array({core->intToAtom(1), text("a")->toAtom()})->toAtom(),
         "<array><property id=\"0\"><number>1</number></property><property id=\"1\"><string>a</string></property></array>",
         "[1,\"a\"]"},
        {text("&amp;<'>")->toAtom(), "<string>&amp;amp;&lt;&apos;&gt;</string>", "\"&amp;<'>\""},
        {core->doubleToAtom(0.1), "<number>0.1</number>", "0.1"},
        {vm::kFalseAtom, "<false/>", "false"},
        {error("boom"), "<object></object>", "({\"errorID\":0,\"name\":\"Error\",\"message\":\"boom\"})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toXML(c.value), c.xml);
        EXPECT_EQ(toJS(c.value), c.js);
    }
    vm::VMObject* keyed = newObject();
    toplevel->setPublicProperty(keyed->toAtom(), text("a\"<"), core->intToAtom(1));
    EXPECT_EQ(toXML(keyed->toAtom()), "<object><property id=\"a&quot;&lt;\"><number>1</number></property></object>")
        << "property names are escaped like strings";
    EXPECT_EQ(toJS(keyed->toAtom()), "({\"a\\\"<\":1})");

    setMarshall(true);
    EXPECT_EQ(toXML(error("a<b")), "<exception>Error: a&lt;b</exception>");
    EXPECT_EQ(toJS(error("boom")), "throw \"Error: boom\"");
}

TEST_F(ExternalInterfaceTest, TheContainerCallsCallbacksByNameInEitherForm)
{
    std::vector<std::string> seen;
    vm::VMObject* closure = answeringFunction([&](int32_t argc, vm::Atom* argv) {
        std::string arguments;
        for (int32_t i = 1; i <= argc; ++i)
            arguments += textOf(argv[i]) + ";";
        seen.push_back(arguments);
        return array({core->intToAtom(1), text("a")->toAtom()})->toAtom();
    });
    callStatic("addCallback", {text("g")->toAtom(), closure->toAtom()});
    EXPECT_EQ(evaluated.size(), 1u) << "the bridge";
    EXPECT_EQ(container.call("g", {"<number>2</number>", "<string>x</string>"}, "javascript"), "[1,\"a\"]");
    EXPECT_EQ(container.call("g", {}, "xml"),
              "<array><property id=\"0\"><number>1</number></property><property id=\"1\"><string>a</string></property></array>");
    EXPECT_EQ(seen, (std::vector<std::string>{"2;x;", ""}));
    EXPECT_EQ(container.call("h", {}), std::nullopt);

    // With script arguments the result is JavaScript.
    vm::String* direct = Bodies::ExternalInterface_static__callIn(external(), closure, nullptr,
                                                                 array({core->intToAtom(3)}), env());
    EXPECT_EQ(textOf(direct->toAtom()), "[1,\"a\"]");

    vm::VMObject* failing = answeringFunction([&](int32_t, vm::Atom*) -> vm::Atom { core->throwAtom(error("boom")); });
    vm::VMObject* throwingText = answeringFunction([&](int32_t, vm::Atom*) -> vm::Atom { core->throwAtom(text("raw")->toAtom()); });
    callStatic("addCallback", {text("fails")->toAtom(), failing->toAtom()});
    callStatic("addCallback", {text("none")->toAtom(), vm::kNullObjectAtom});
    EXPECT_EQ(container.call("fails", {}), "") << "the error went on to the player, which answers nothing";
    setMarshall(true);
    EXPECT_EQ(container.call("fails", {}, "javascript"), "throw \"Error: boom\"");
    EXPECT_EQ(container.call("fails", {}, "xml"), "<exception>Error: boom</exception>");
    EXPECT_NE(container.call("none", {})->find("<exception>TypeError: Error #1009"), std::string::npos);
    EXPECT_NE(errorOf([&] { Bodies::ExternalInterface_static__callIn(external(), throwingText, nullptr, array({}), env()); }),
              "") << "a thrown string is never caught";
}

TEST_F(ExternalInterfaceTest, AFunctionNameMustBeDottedIdentifiers)
{
    for (const char* name : {"f()", "alert(1);f", "", "a..b", "1a", ".a", "a.", "a b"}) {
        const std::string raised = errorOf([&] { callStatic("call", {text(name)->toAtom()}); });
        EXPECT_NE(raised.find("ArgumentError: Error #2004"), std::string::npos) << name;
    }
    EXPECT_NE(errorOf([&] { callStatic("call", {vm::kNullStringAtom}); }).find("2004"), std::string::npos);
    EXPECT_TRUE(evaluated.empty()) << "nothing ran";
    EXPECT_TRUE(received.empty());
    for (const char* name : {"f", "console.log", "$a._b9.c"})
        EXPECT_EQ(errorOf([&] { callStatic("call", {text(name)->toAtom()}); }), "") << name;
}

class ContainerlessExternalInterfaceTest : public SystemNativesTest {};

TEST_F(ContainerlessExternalInterfaceTest, CallAndAddCallbackRaise2067BeforeAnythingElse)
{
    enterMovieCode();
    auto* external = static_cast<ExternalInterfaceClass*>(toplevel->playerClass(PlayerApiFixtureBlock::ClassId::ExternalInterface));
    for (const char* method : {"call", "addCallback"}) {
        const vm::Atom function = toplevel->getPublicProperty(external->toAtom(), text(method));
        vm::Atom argv[3] = {external->toAtom(), text("f()")->toAtom(), vm::kNullObjectAtom};
        EXPECT_NE(errorOf([&] { toplevel->callValue(function, 2, argv); }).find("Error: Error #2067"), std::string::npos);
        EXPECT_TRUE(lastThrownIs(vm::kClassError));
    }
    legacy::ExternalInterfaceRegistry& registry = core->player().movieContent().legacyRuntime().externalInterface();
    EXPECT_FALSE(registry.glueInjected());
    EXPECT_EQ(registry.find("f()"), nullptr);
}

} // namespace
} // namespace api::testing
