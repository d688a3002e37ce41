#include "tests/player/core/script/ScriptCoreFixture.h"

#include "vm/core/Utf8Buffer.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"

#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "gc/HeapEntryFrame.h"
#include "gc/HeapPlatform.h"

namespace player::testing {

void RecordingScriptApi::dispatchEvent(vm::VMObject* target, vm::String* type)
{
    vm::Utf8Buffer text(type);
    log.push_back(std::string(text.c_str()) + " " + nameOf(target));
    if (onEvent)
        onEvent(target);
}

void RecordingScriptApi::dispatchThrottleEvent(vm::VMObject* target, vm::String* state, double)
{
    vm::Utf8Buffer text(state);
    log.push_back(std::string("throttle ") + text.c_str() + " " + nameOf(target));
}

vm::VMObject* RecordingScriptApi::constructStage(PlayerToplevel* toplevel, display::ScriptPlayer*)
{
    ++stages;
    return ScriptCoreTest::plainObject(toplevel);
}

vm::VMObject* ScriptCoreTest::plainObject(PlayerToplevel* toplevel)
{
    vm::Atom argv[1] = {toplevel->objectClass()->toAtom()};
    return reinterpret_cast<vm::VMObject*>(toplevel->objectClass()->construct(0, argv) & ~vm::Atom(7));
}

void ScriptCoreTest::SetUp()
{
    HeapHostTest::SetUp();
    collector = new gc::GC(gc::GCHeap::instance(), collectorSettings);
    gc::platformEntryLock().lock();
    entry_ = new gc::HeapEntryFrame();
    gc::platformEntryLock().unlock();
    scope_ = new gc::GCEnterScope(collector);
    player = std::make_unique<TestPlayer>(manager, collector, playerGlobals);
    api.rootMovie = &movie;
    node("root");
}

void ScriptCoreTest::TearDown()
{
    delete core;
    player.reset();
    delete scope_;
    delete entry_;
    delete collector;
    collectorDeleted();
    HeapHostTest::TearDown();
}

PlayerQvmCore& ScriptCoreTest::makeCore(bool rootPlayer, bool)
{
    core = new PlayerQvmCore(*player, coreServices(), false, rootPlayer);
    api.core = core;
    return *core;
}

vm::VMObject* ScriptCoreTest::newObject(const std::string& name)
{
    vm::VMObject* object = plainObject(core->getToplevel(&movie));
    api.names[object] = name;
    return object;
}

display::SObject* ScriptCoreTest::node(const std::string& name, display::SObject* parent)
{
    nodes_.push_back(std::make_unique<display::SObject>());
    display::SObject* made = nodes_.back().get();
    made->name = name;
    made->hasName = true;
    made->character = &character;
    made->parent = parent;
    if (parent) {
        display::SObject** link = &parent->firstChild;
        while (*link)
            link = &(*link)->nextSibling;
        *link = made;
    }
    return made;
}

} // namespace player::testing
