// The compiled bodies of the worker tests' movies, written as compiled script calls the player
// API: through public properties, method closures and the trace function.

#include "WorkerScriptsBlock.h"
#include "WorkerScriptsWorkerScriptsBodies.h"
#include "tests/platform/ios/app/workerfixture/WorkerMovies.h"

#include "api/natives/net/NetText.h"
#include "api/natives/net/ScriptCalls.h"
#include "platform/ios/app/PlayerScriptCore.h"
#include "player/core/script/PlayerToplevel.h"
#include "tools/moviewriter/MovieWriter.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"

#include <initializer_list>
#include <string>

namespace platform::testing {

std::vector<uint8_t> scriptedMovie(const char* documentClass, const char* debuggerPassword, bool debuggerFrame)
{
    tools::MovieWriter writer(25);
    writer.setFrameRect(0, 2000, 0, 2000);
    writer.tag(69, std::vector<uint8_t> {0x08, 0, 0, 0});
    if (debuggerPassword) {
        std::vector<uint8_t> enable {0, 0};
        enable.insert(enable.end(), debuggerPassword, debuggerPassword + std::char_traits<char>::length(debuggerPassword) + 1);
        writer.tag(64, enable);
        if (debuggerFrame)
            writer.showFrame();
    }
    writer.tag(72, std::vector<uint8_t>(WorkerScriptsBlock::stub, WorkerScriptsBlock::stub + 24));
    std::vector<uint8_t> symbols {1, 0, 0, 0};
    symbols.insert(symbols.end(), documentClass, documentClass + std::char_traits<char>::length(documentClass) + 1);
    writer.tag(76, symbols);
    writer.showFrame();
    writer.end();
    return writer.build(tools::MovieWriter::Compression::None);
}

std::vector<uint8_t>& workerMovieBytes()
{
    static std::vector<uint8_t> bytes;
    return bytes;
}

bool& workerGetsAppPrivileges()
{
    static bool privileged = false;
    return privileged;
}

} // namespace platform::testing

namespace platform::workerScriptsWorkerScripts {

namespace {

vm::String* text(vm::MethodEnv* env, const std::string& value)
{
    return api::NetText::stringOf(env->core(), value);
}

vm::Atom textAtom(vm::MethodEnv* env, const std::string& value)
{
    return text(env, value)->toAtom();
}

std::string textOf(vm::MethodEnv* env, vm::Atom value)
{
    return api::NetText::utf8Of(env->core()->atomToString(value));
}

vm::Atom property(vm::MethodEnv* env, vm::Atom object, const char* name)
{
    return env->toplevel()->getPublicProperty(object, text(env, name));
}

void setProperty(vm::MethodEnv* env, vm::Atom object, const char* name, vm::Atom value)
{
    env->toplevel()->setPublicProperty(object, text(env, name), value);
}

vm::Atom call(vm::MethodEnv* env, vm::Atom receiver, const char* name, std::initializer_list<vm::Atom> arguments)
{
    vm::Atom argv[6] = {receiver};
    int32_t argc = 0;
    for (vm::Atom argument : arguments)
        argv[++argc] = argument;
    return env->toplevel()->callValue(property(env, receiver, name), argc, argv);
}

vm::Atom apiClass(vm::MethodEnv* env, const char* name)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(env->toplevel());
    return toplevel->getClassByName(toplevel->movieDomainEnv(), text(env, name))->toAtom();
}

// trace(values...)
void trace(vm::MethodEnv* env, std::initializer_list<vm::Atom> values)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(env->toplevel());
    const vm::Atom function = toplevel->resolveDefinition(toplevel->movieDomainEnv(), text(env, "trace"));
    vm::Atom argv[6] = {vm::kNullObjectAtom};
    int32_t argc = 0;
    for (vm::Atom value : values)
        argv[++argc] = value;
    toplevel->callValue(function, argc, argv);
}

} // namespace

// The main movie: starts the worker with the channels and a greeting as shared properties, and
// listens for its state and its messages.
vm::Atom Bodies::WorkerMain_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    const vm::Atom me = self->toAtom();
    vm::VMObject* bytes = api::ScriptCalls::construct(self, "skellan.utils.ByteArray", {});
    const std::vector<uint8_t>& movie = testing::workerMovieBytes();
    static_cast<vm::ByteArrayObject*>(bytes)->bytes().write(movie.data(), uint32_t(movie.size()));
    const vm::Atom domain = property(env, apiClass(env, "skellan.system.WorkerDomain"), "current");
    const vm::Atom privileged = testing::workerGetsAppPrivileges() ? vm::kTrueAtom : vm::kFalseAtom;
    const vm::Atom worker = call(env, domain, "createWorker", {bytes->toAtom(), privileged});
    const vm::Atom current = property(env, apiClass(env, "skellan.system.Worker"), "current");
    setProperty(env, me, "worker", worker);
    trace(env, {textAtom(env, "primordial"), property(env, current, "isPrimordial"), property(env, worker, "isPrimordial"),
                property(env, worker, "state")});

    const vm::Atom toWorker = call(env, current, "createMessageChannel", {worker});
    const vm::Atom fromWorker = call(env, worker, "createMessageChannel", {current});
    setProperty(env, me, "toWorker", toWorker);
    setProperty(env, me, "fromWorker", fromWorker);
    trace(env, {textAtom(env, "channel"), call(env, toWorker, "toString", {}), property(env, toWorker, "state")});
    call(env, worker, "setSharedProperty", {textAtom(env, "toWorker"), toWorker});
    call(env, worker, "setSharedProperty", {textAtom(env, "fromWorker"), fromWorker});
    call(env, worker, "setSharedProperty", {textAtom(env, "greeting"), textAtom(env, "hello")});
    call(env, fromWorker, "addEventListener", {textAtom(env, "channelMessage"), property(env, me, "onMessage")});

    // A capture listener goes only with use-capture true.
    const vm::Atom type = textAtom(env, "workerState");
    const vm::Atom onState = property(env, me, "onState");
    call(env, worker, "addEventListener", {type, onState, vm::kTrueAtom});
    call(env, worker, "removeEventListener", {type, onState});
    const vm::Atom keptByOtherPhase = call(env, worker, "hasEventListener", {type});
    call(env, worker, "removeEventListener", {type, onState, vm::kTrueAtom});
    trace(env, {textAtom(env, "capture"), keptByOtherPhase, call(env, worker, "hasEventListener", {type})});

    call(env, worker, "addEventListener", {type, onState});
    call(env, worker, "start", {});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::WorkerMain_onState(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    const vm::Atom worker = property(env, self->toAtom(), "worker");
    trace(env, {textAtom(env, "state"), property(env, event->toAtom(), "type"), property(env, worker, "state")});
    return vm::kUndefinedAtom;
}

// "ready ..." is answered with "ping"; its echo ends the worker, once.
vm::Atom Bodies::WorkerMain_onMessage(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    const vm::Atom me = self->toAtom();
    const vm::Atom worker = property(env, me, "worker");
    const vm::Atom message = call(env, property(env, me, "fromWorker"), "receive", {});
    trace(env, {textAtom(env, "main got"), message});
    const std::string received = textOf(env, message);
    if (received.rfind("ready", 0) == 0) {
        call(env, property(env, me, "toWorker"), "send", {textAtom(env, "ping")});
    } else if (received == "echo ping") {
        trace(env, {textAtom(env, "seen"), call(env, worker, "getSharedProperty", {textAtom(env, "seen")})});
        const vm::Atom domain = property(env, apiClass(env, "skellan.system.WorkerDomain"), "current");
        trace(env, {textAtom(env, "running workers"), property(env, call(env, domain, "listWorkers", {}), "length")});
        const vm::Atom first = call(env, worker, "terminate", {});
        trace(env, {textAtom(env, "terminate"), first, call(env, worker, "terminate", {})});
    }
    return vm::kUndefinedAtom;
}

// The worker's movie: takes the channels from its shared properties and says it is ready.
vm::Atom Bodies::WorkerChild_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    const vm::Atom me = self->toAtom();
    const vm::Atom current = property(env, apiClass(env, "skellan.system.Worker"), "current");
    const vm::Atom toWorker = call(env, current, "getSharedProperty", {textAtom(env, "toWorker")});
    const vm::Atom fromWorker = call(env, current, "getSharedProperty", {textAtom(env, "fromWorker")});
    setProperty(env, me, "toWorker", toWorker);
    setProperty(env, me, "fromWorker", fromWorker);
    call(env, toWorker, "addEventListener", {textAtom(env, "channelMessage"), property(env, me, "onMessage")});
    const std::string greeting = textOf(env, call(env, current, "getSharedProperty", {textAtom(env, "greeting")}));
    const std::string primordial = textOf(env, property(env, current, "isPrimordial"));
    call(env, fromWorker, "send", {textAtom(env, "ready " + greeting + " " + primordial)});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::WorkerChild_onMessage(vm::VMObject* self, vm::VMObject*, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    const vm::Atom me = self->toAtom();
    call(env, me, "note", {});
    const vm::Atom current = property(env, apiClass(env, "skellan.system.Worker"), "current");
    const vm::Atom message = call(env, property(env, me, "toWorker"), "receive", {});
    call(env, current, "setSharedProperty", {textAtom(env, "seen"), message});
    call(env, property(env, me, "fromWorker"), "send", {textAtom(env, "echo " + textOf(env, message))});
    return vm::kUndefinedAtom;
}

// A worker's exit ends only the worker.
vm::Atom Bodies::WorkerQuitter_construct(vm::VMObject*, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    call(env, apiClass(env, "skellan.system.System"), "exit", {vm::integerAtom(0)});
    return vm::kUndefinedAtom;
}

// What a worker reports as the application, the worker's runtime and its own id, or the refusal
// of the application object; then it exits.
vm::Atom Bodies::WorkerIdentity_construct(vm::VMObject*, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::TryFrame region(env->core());
    region.catchAction = vm::TryFrame::kCatchHere;
    try {
        const vm::Atom application = property(env, apiClass(env, "skellan.desktop.NativeApplication"), "nativeApplication");
        trace(env, {textAtom(env, "identity"), property(env, application, "runtimeVersion"),
                    property(env, application, "runtimePatchLevel"), property(env, application, "applicationID")});
        region.leave();
    } catch (const vm::ScriptUnwind&) {
        region.beginCatch();
        trace(env, {textAtom(env, "refused"), property(env, env->core()->currentException->value, "message")});
    }
    call(env, apiClass(env, "skellan.system.System"), "exit", {vm::integerAtom(0)});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::WorkerScripts_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    auto* toplevel = static_cast<player::PlayerToplevel*>(env->toplevel());
    auto base = [&](const char* name) { return toplevel->getClassByName(toplevel->movieDomainEnv(), text(env, name)); };
    const std::initializer_list<vm::ClassClosure*> clipBases {
        vm::BuiltinScript::objectClass(env), base("skellan.events.EventDispatcher"), base("skellan.display.DisplayObject"),
        base("skellan.display.InteractiveObject"), base("skellan.display.DisplayObjectContainer"), base("skellan.display.Sprite"),
        base("skellan.display.MovieClip")};
    vm::BuiltinScript::defineClass(&frame, env, self, WorkerScriptsBlock::ClassId::WorkerMain, clipBases);
    vm::BuiltinScript::defineClass(&frame, env, self, WorkerScriptsBlock::ClassId::WorkerChild, clipBases);
    vm::BuiltinScript::defineClass(&frame, env, self, WorkerScriptsBlock::ClassId::WorkerQuitter, clipBases);
    vm::BuiltinScript::defineClass(&frame, env, self, WorkerScriptsBlock::ClassId::WorkerIdentity, clipBases);
    return vm::kUndefinedAtom;
}

[[maybe_unused]] const bool registered = (PlayerScriptCore::addShippedBlock(&WorkerScriptsBlock::descriptor), true);

} // namespace platform::workerScriptsWorkerScripts
