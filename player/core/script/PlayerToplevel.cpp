#include "player/core/script/PlayerToplevel.h"

#include "display/ScriptPlayer.h"

#include "vm/concurrent/Aggregate.h"
#include "vm/concurrent/Isolate.h"
#include "vm/concurrent/IsolateLink.h"

#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerApiBlock.h"
#include "player/core/script/PlayerCodeContext.h"
#include "player/core/script/PlayerConstantStrings.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerSystemServices.h"

#include "platform/host/core/Clock.h"
#include "vm/abc/Multiname.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/MethodFrame.h"
#include "vm/objects/ArrayObject.h"
#include "vm/xml/XMLListObject.h"
#include "vm/xml/XMLObject.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/String.h"
#include "vm/exec/DomainLookup.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Traits.h"

#include "gc/GC.h"

namespace player {

namespace {

constexpr int32_t kBlendModeCount = 16;

} // namespace

PlayerToplevel::PlayerToplevel(PlayerQvmCore* core, vm::BlockEnv* builtinBlockEnv)
    : vm::Toplevel(core, builtinBlockEnv)
    , playerClasses_(core->collector())
    , retainedWorkers_(core->collector(), 4)
    , linkedClasses_(core->collector())
    , creationTimeMs_(monotonicNowMs())
{
}

int64_t PlayerToplevel::monotonicNowMs()
{
    return int64_t(platform::host::Clock::current().monotonicNanoseconds() / 1000000);
}

PlayerToplevel* PlayerToplevel::create(PlayerQvmCore* core, vm::BlockEnv* builtinBlockEnv)
{
    return new (core->collector(), gc::GC::kContainsPointers | gc::GC::kZero) PlayerToplevel(core, builtinBlockEnv);
}

PlayerQvmCore* PlayerToplevel::playerCore() const
{
    return static_cast<PlayerQvmCore*>(core());
}

void PlayerToplevel::setMovieDomainEnv(vm::DomainEnv* env)
{
    gc::GC::writeBarrier(collector(), this, &movieDomainEnv_, env);
}

void PlayerToplevel::setCodeContext(PlayerCodeContext* context)
{
    gc::GC::writeBarrier(collector(), this, &codeContext_, context);
}

PlayerCodeContext* PlayerCodeContext::create(gc::GC* collector, vm::CompatibilityFlags* compatibility, int32_t apiVersion,
                                             display::ScriptPlayer* movie)
{
    ScriptPlayerHandle* handle = movie ? movie->handle() : nullptr;
    if (handle)
        ++handle->referenceCount;
    return new (collector) PlayerCodeContext(compatibility, apiVersion, handle);
}

PlayerCodeContext::~PlayerCodeContext()
{
    if (movie_)
        display::ScriptPlayer::releaseHandle(movie_);
}

display::ScriptPlayer* PlayerCodeContext::movie() const
{
    return movie_ ? movie_->movie : nullptr;
}

// --- the running code ---

PlayerCodeContext* PlayerToplevel::currentCodeContext()
{
    // Every code context of the player's core is a PlayerCodeContext.
    auto* context = static_cast<PlayerCodeContext*>(core()->findCurrentCodeContext());
    if (!context)
        throwError(vm::kClassSecurityError, 2000);
    return context;
}

display::ScriptPlayer* PlayerToplevel::currentMovie()
{
    return currentCodeContext()->movie();
}

bool PlayerToplevel::runningContentFrom(int32_t version)
{
    const uint64_t switches = PlayerQvmCore::playerSwitchMask(version);
    const vm::CompatibilityFlags* flags = core()->currentCompatibility();
    return !flags || (flags->embedderSwitches & switches) == switches;
}

SecurityContext* PlayerToplevel::currentSecurityContext()
{
    display::ScriptPlayer* movie = currentMovie();
    PlayerSystemServices* services = systemServices();
    return services ? services->securityContextOf(movie) : nullptr;
}

PlayerSystemServices* PlayerToplevel::systemServices() const
{
    return playerCore()->systemServices;
}

bool PlayerToplevel::isPrimordialPlayer() const
{
    const CorePlayer& player = playerCore()->player();
    return player.rootPlayer == &player;
}

void PlayerToplevel::terminateWorker()
{
    constexpr int32_t kWorkerTerminated = 1513;
    CorePlayer& player = playerCore()->player();
    player.terminateIsolate();
    if (vm::Isolate* isolate = vm::IsolateLink::isolateOf(core()))
        isolate->aggregate()->throwTerminated(this);
    throwError(vm::kClassError, kWorkerTerminated);
}

void PlayerToplevel::requirePrimordialPlayer()
{
    if (!isPrimordialPlayer())
        throwError(vm::kClassIllegalOperationError, 3731);
}

bool PlayerToplevel::isTrustedContent()
{
    PlayerSystemServices* services = systemServices();
    auto* context = static_cast<PlayerCodeContext*>(core()->findCurrentCodeContext());
    if (!services || !context)
        return false;
    const int32_t sandbox = services->sandboxType(services->securityContextOf(context->movie()));
    return sandbox == PlayerSystemServices::kLocalTrusted || sandbox == PlayerSystemServices::kApplication ||
           sandbox == PlayerSystemServices::kRuntime;
}

vm::ClassClosure* PlayerToplevel::workerClass()
{
    const PlayerApiBlock* block = playerCore()->playerApiBlock();
    return block ? playerClass(block->classIds.worker) : nullptr;
}

vm::ClassClosure* PlayerToplevel::workerDomainClass()
{
    const PlayerApiBlock* block = playerCore()->playerApiBlock();
    return block ? playerClass(block->classIds.workerDomain) : nullptr;
}

vm::DomainEnv* PlayerToplevel::currentDomainEnv()
{
    // Libraries (blocks with natives) run on behalf of their caller, as for the code context.
    for (vm::MethodFrame* frame = core()->methodFrameChain; frame; frame = frame->previous) {
        if (frame->isCodeContext())
            return movieDomainEnv_;
        vm::BlockEnv* blockEnv = frame->env()->blockEnv();
        if (!blockEnv)
            continue;
        if (!blockEnv->pool()->isNative)
            return blockEnv->domainEnv();
    }
    throwError(vm::kClassSecurityError, 2000);
}

// --- the player API block ---

void PlayerToplevel::setPlayerApiBlockEnv(vm::BlockEnv* env)
{
    gc::GC::writeBarrier(collector(), this, &playerApiBlockEnv_, env);
    playerClasses_.clear();
    const uint32_t count = env ? env->pool()->classCount() : 0;
    for (uint32_t i = 0; i < count; ++i)
        playerClasses_.add(nullptr);
}

vm::PoolObject* PlayerToplevel::playerApiPool() const
{
    return playerApiBlockEnv_ ? playerApiBlockEnv_->pool() : nullptr;
}

vm::Traits* PlayerToplevel::playerClassTraits(int32_t classIndex)
{
    vm::PoolObject* pool = playerApiPool();
    if (!pool || classIndex < 0 || uint32_t(classIndex) >= pool->classCount())
        return nullptr;
    vm::Traits* traits = pool->classAt(uint32_t(classIndex))->instanceTraits();
    traits->resolve(true);
    return traits;
}

vm::ClassClosure* PlayerToplevel::playerClass(int32_t classIndex)
{
    // Asked at every timer fire and event: a class made once is answered without the lookups.
    if (vm::ClassClosure* known = madePlayerClass(classIndex))
        return known;
    vm::Traits* instance = playerClassTraits(classIndex);
    if (!instance)
        return nullptr;
    // The class's script defines it when it runs; its global object then holds it by name.
    vm::Multiname name;
    name.name = instance->name();
    name.ns = instance->ns();
    name.flags = vm::Multiname::kQualified;
    const uintptr_t found = vm::DomainLookup::scriptEnvForBlock(playerApiBlockEnv_, name);
    if (!found || found == vm::DomainLookup::kAmbiguous)
        return nullptr;
    vm::VMObject* global = reinterpret_cast<vm::ScriptInitEnv*>(found)->ensureRun();
    const vm::Atom value = getProperty(global->toAtom(), &name, global->vtable());
    if (vm::atomKind(value) != vm::kObjectTag || vm::atomIsNull(value))
        return nullptr;
    vm::ClassClosure* made = static_cast<vm::VMObject*>(vm::atomPointer(value))->asClassClosure();
    playerClasses_.set(uint32_t(classIndex), made);
    return made;
}

// --- workers ---

void PlayerToplevel::retainWorker(vm::VMObject* worker)
{
    if (worker && retainedWorkers_.indexOf(worker) < 0)
        retainedWorkers_.add(worker);
}

void PlayerToplevel::releaseWorker(vm::VMObject* worker)
{
    const int32_t at = retainedWorkers_.indexOf(worker);
    if (at >= 0)
        retainedWorkers_.removeAt(uint32_t(at));
}

bool PlayerToplevel::retainsWorker(vm::VMObject* worker) const
{
    return retainedWorkers_.indexOf(worker) >= 0;
}

// --- argument checks ---

void PlayerToplevel::checkNullArgument(const void* pointer, const char* name)
{
    if (!pointer)
        throwTypeError(2007, core()->internStringLatin1(name));
}

void PlayerToplevel::checkNonNegative(int32_t value, const char* name)
{
    if (value < 0)
        throwError(vm::kClassRangeError, 2027, core()->internStringLatin1(name), core()->intToString(value));
}

void PlayerToplevel::checkArgumentCount(int32_t given, int32_t expected)
{
    if (given < expected)
        throwArgumentError(2001, core()->intToString(given), core()->intToString(expected));
}

void PlayerToplevel::throwAcceptedValues(const char* argumentName)
{
    throwArgumentError(2008, core()->internStringLatin1(argumentName));
}

int32_t PlayerToplevel::blendModeFromString(vm::String* name)
{
    vm::String* interned = name ? core()->internString(name) : nullptr;
    for (int32_t i = 0; i < kBlendModeCount; ++i)
        if (interned && interned == playerCore()->constantString(kStrFirstBlendMode + i))
            return i;
    throwAcceptedValues("blendMode");
}

vm::ArrayObject* PlayerToplevel::asArray(vm::Atom value)
{
    return vm::ArrayObject::fromAtom(value);
}

void PlayerToplevel::arrayToFloats(vm::Atom value, float* out, int32_t count)
{
    vm::ArrayObject* array = asArray(value);
    if (!array)
        throwArgumentError(2005, core()->internStringLatin1("0"), core()->internStringLatin1("Array"));
    const uint32_t length = array->getLength();
    for (int32_t i = 0; i < count; ++i)
        out[i] = uint32_t(i) < length ? float(core()->atomToNumber(array->getUintProperty(uint32_t(i)))) : 0.0f;
}

vm::String* PlayerToplevel::dataString(vm::Atom value)
{
    if (vm::XMLObject* xml = vm::XMLObject::asXML(value))
        return xml->toXMLString();
    if (vm::XMLListObject* list = vm::XMLListObject::asList(value))
        return list->toXMLString();
    return core()->atomToString(value);
}

vm::String* PlayerToplevel::enumToString(const EnumRow* table, const char* argumentName, int32_t value)
{
    for (const EnumRow* row = table; row->name; ++row)
        if (row->value == value)
            return core()->internStringLatin1(row->name);
    throwAcceptedValues(argumentName);
}

int32_t PlayerToplevel::enumFromString(const EnumRow* table, const char* argumentName, vm::String* text)
{
    checkNullArgument(text, argumentName);
    vm::String* interned = core()->internString(text);
    for (const EnumRow* row = table; row->name; ++row)
        if (core()->internStringLatin1(row->name) == interned)
            return row->value;
    throwAcceptedValues(argumentName);
}

int32_t PlayerToplevel::enumFromConstantString(const ConstantEnumRow* table, const char* argumentName,
                                               vm::String* text)
{
    checkNullArgument(text, argumentName);
    vm::String* interned = core()->internString(text);
    for (const ConstantEnumRow* row = table; row->constantIndex != 0; ++row)
        if (playerCore()->constantString(row->constantIndex) == interned)
            return row->value;
    throwAcceptedValues(argumentName);
}

} // namespace player
