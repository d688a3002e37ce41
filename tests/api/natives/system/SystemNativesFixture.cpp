#include "tests/api/natives/system/SystemNativesFixture.h"

#include "api/natives/text_engine/PlayerTextHost.h"

#include "api/script/PlayerApiFixture.h"

#include "player/core/script/PlayerCodeContext.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/Exception.h"
#include "vm/core/MethodFrame.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/VTable.h"

#include <new>

namespace api::testing {

void SystemNativesTest::SetUp()
{
    setUpCore(0, &services);
}

player::ScriptApiServices& SystemNativesTest::coreServices()
{
    if (!scriptApi) {
        scriptApi = std::make_unique<PlayerScriptApi>(*player);
        scriptApi->setTraceSink([this](const std::string& line) { traces.push_back(line); });
    }
    return *scriptApi;
}

void SystemNativesTest::setUpCore(int32_t apiVersion, player::PlayerSystemServices* systemServices)
{
    ScriptCoreTest::SetUp();
    makeCore(rootPlayerCore);
    if (scriptApi)
        scriptApi->attach(core);
    core->player().apiVersion = apiVersion;
    core->setPlayerApiBlock(&playerApiFixtureBlock());
    core->systemServices = systemServices;
    sandboxPermissions = std::make_unique<SandboxPermissions>(*core);
    core->permissionHost = sandboxPermissions.get();
    toplevel = core->getToplevel(&movie);
}

void SystemNativesTest::TearDown()
{
    leaveMovieCode();
    roots_.clear();
    // The services go after the core and before the collector.
    delete core;
    core = nullptr;
    scriptApi.reset();
    ScriptCoreTest::TearDown();
}

void SystemNativesTest::collectorDeleted()
{
    // The text engine's context lives on the heap: it goes before the heap does.
    PlayerTextHost::stopSharedEngine();
}

void SystemNativesTest::enterMovieCode()
{
    if (frame_)
        return;
    frame_ = new vm::MethodFrame();
    frame_->enter(core, static_cast<vm::CodeContext*>(toplevel->codeContext()));
}

void SystemNativesTest::leaveMovieCode()
{
    if (!frame_)
        return;
    frame_->exit(core);
    delete frame_;
    frame_ = nullptr;
}

void SystemNativesTest::outsideMovieCode(const std::function<void()>& work)
{
    const bool inMovieCode = frame_ != nullptr;
    leaveMovieCode();
    try {
        work();
    } catch (...) {
        if (inMovieCode)
            enterMovieCode();
        throw;
    }
    if (inMovieCode)
        enterMovieCode();
}

vm::String* SystemNativesTest::text(const char* value)
{
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(value), int32_t(std::char_traits<char>::length(value)));
}

std::string SystemNativesTest::textOf(vm::Atom value)
{
    vm::Utf8Buffer buffer(core->atomToString(value));
    return std::string(buffer.c_str(), size_t(buffer.length()));
}

vm::Atom SystemNativesTest::call(const char* name, std::initializer_list<vm::Atom> arguments)
{
    const vm::Atom function = toplevel->resolveDefinition(toplevel->movieDomainEnv(), text(name));
    std::vector<vm::Atom> argv {vm::kNullObjectAtom};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return toplevel->callValue(function, int32_t(arguments.size()), argv.data());
}

vm::Atom SystemNativesTest::construct(uint32_t classId, std::initializer_list<vm::Atom> arguments)
{
    vm::ClassClosure* type = toplevel->playerClass(int32_t(classId));
    std::vector<vm::Atom> argv {type->toAtom()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return type->construct(int32_t(arguments.size()), argv.data());
}

bool SystemNativesTest::lastThrownIs(int32_t builtinClassId)
{
    return toplevel->atomIsType(lastThrown, toplevel->getClass(builtinClassId)->instanceTraits());
}

std::string SystemNativesTest::errorOf(const std::function<void()>& work)
{
    vm::TryFrame frame(core);
    frame.catchAction = vm::TryFrame::kCatchHere;
    try {
        work();
        frame.leave();
        return "";
    } catch (const vm::ScriptUnwind&) {
        frame.beginCatch();
        lastThrown = core->currentException->value;
        return textOf(lastThrown);
    }
}

std::string SystemNativesTest::messageOf(const std::function<void()>& work)
{
    core->debugger = &debugger;
    const std::string kind = errorOf(work);
    core->debugger = nullptr;
    return kind.empty() ? kind : textOf(toplevel->getPublicProperty(lastThrown, text("message")));
}

TestFunction* TestFunction::like(vm::FunctionObject* model, AnsweringBody* body)
{
    vm::VTable* vtable = model->vtable();
    void* memory = allocate(vtable->core()->collector(), sizeof(TestFunction), vtable->traits());
    auto* function = ::new (memory) TestFunction(vtable, model->callEnv(), body);
    // Its prototype chain is a function's: apply and call are found.
    function->setDelegate(model->delegate());
    return function;
}

vm::Atom TestFunction::call(int32_t argc, vm::Atom* argv)
{
    return (*body_)(argc, argv);
}

vm::Atom SystemNativesTest::readStatic(uint32_t classId, const char* name)
{
    return toplevel->getPublicProperty(toplevel->playerClass(int32_t(classId))->toAtom(), text(name));
}

vm::VMObject* SystemNativesTest::scriptFunction(TestFunction::Body body)
{
    return answeringFunction([body = std::move(body)](int32_t argc, vm::Atom* argv) {
        body(argc, argv);
        return vm::kUndefinedAtom;
    });
}

vm::VMObject* SystemNativesTest::answeringFunction(TestFunction::AnsweringBody body)
{
    // Any function of the block serves as the model: only its type and environment are taken.
    auto* model = static_cast<vm::FunctionObject*>(
        vm::atomPointer(toplevel->resolveDefinition(toplevel->movieDomainEnv(), text("skellan.utils.getTimer"))));
    bodies_.push_back(std::make_unique<TestFunction::AnsweringBody>(std::move(body)));
    return TestFunction::like(model, bodies_.back().get());
}

void SystemNativesTest::runTimersFor(int32_t ms)
{
    for (int32_t i = 0; i < ms; ++i) {
        advanceMs(1);
        player->intervals.processAll();
    }
}

} // namespace api::testing
