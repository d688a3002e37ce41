#include "api/natives/loader/ApplicationDomainObject.h"

#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"
#include "player/core/script/SecurityDomainRecord.h"

#include "api/natives/loader/ApplicationDomainClass.h"

#include "gc/GC.h"
#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/types/VectorClass.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/Domain.h"
#include "vm/types/DomainEnv.h"
#include "vm/types/VTable.h"

#include <string>

namespace api {

namespace {

constexpr int32_t kSandboxViolation = 2047;
constexpr int32_t kMemoryTooShort = 1504;

player::PlayerToplevel* playerToplevelOf(vm::VMObject* object)
{
    return static_cast<player::PlayerToplevel*>(object->toplevel());
}

// The level of a toplevel that holds only the builtin and player classes.
vm::DomainEnv* systemLevelOf(player::PlayerToplevel* toplevel)
{
    vm::BlockEnv* blockEnv = toplevel->playerApiBlockEnv() ? toplevel->playerApiBlockEnv() : toplevel->builtinBlockEnv();
    return blockEnv->domainEnv();
}

} // namespace

ApplicationDomainObject* ApplicationDomainObject::create(vm::VTable* vtable, vm::VMObject* delegate)
{
    return vm::allocateClass<ApplicationDomainObject>(vtable, delegate);
}

ApplicationDomainObject::~ApplicationDomainObject()
{
    env_ = nullptr;
    toplevel_ = nullptr;
    securityContext_ = nullptr;
    securityDomain_.reset();
}

void ApplicationDomainObject::bind(vm::DomainEnv* env, vm::Toplevel* toplevel, player::SecurityContext* securityContext,
                                   std::shared_ptr<player::SecurityDomainRecord> securityDomain)
{
    gc::GC::writeBarrier(collector(), this, &env_, env);
    gc::GC::writeBarrier(collector(), this, &toplevel_, toplevel);
    securityContext_ = securityContext;
    securityDomain_ = std::move(securityDomain);
}

bool ApplicationDomainObject::sameDomainAs(const ApplicationDomainObject& other) const
{
    return securityDomain_ == other.securityDomain_ && env_ == other.env_ && toplevel_ == other.toplevel_;
}

bool ApplicationDomainObject::isCurrentDomain()
{
    player::PlayerToplevel* caller = playerToplevelOf(this);
    player::PlayerSystemServices* services = caller->systemServices();
    const auto callerDomain = services ? services->securityDomainRecord(caller->currentSecurityContext()) : nullptr;
    return env_ == caller->currentDomainEnv() && toplevel_ == caller && securityDomain_ == callerDomain;
}

void ApplicationDomainObject::ctor(vm::VMObject* parentDomain)
{
    player::PlayerToplevel* caller = playerToplevelOf(this);
    auto* parent = static_cast<ApplicationDomainObject*>(parentDomain);
    vm::Toplevel* toplevel = caller;
    vm::DomainEnv* base = systemLevelOf(caller);
    if (parent && parent->env_) {
        toplevel = parent->toplevel_;
        base = parent->env_;
    }
    player::SecurityContext* owner = caller->currentSecurityContext();
    player::PlayerSystemServices* services = caller->systemServices();
    vm::VMCore* core = this->core();
    vm::DomainEnv* env = vm::DomainEnv::create(core, vm::Domain::create(core, base->domain()), base);
    // No content runs in the new domain yet: it has no owner context until a loader gives it one.
    bind(env, toplevel, nullptr, services ? services->securityDomainRecord(owner) : nullptr);
}

vm::VMObject* ApplicationDomainObject::get_parentDomain()
{
    if (!toplevel_ || env_ == playerToplevelOf(this)->currentDomainEnv() || env_->levelCount() < 2)
        return nullptr;
    // The system's levels (builtin and player classes) are never handed out.
    vm::DomainEnv* base = env_->level(1);
    if (base->levelCount() <= systemLevelOf(static_cast<player::PlayerToplevel*>(toplevel_))->levelCount())
        return nullptr;
    ApplicationDomainObject* parent = create(vtable(), delegate());
    parent->bind(base, toplevel_, securityContext_, securityDomain_);
    return parent;
}

bool ApplicationDomainObject::mayLookUp(const char* operation, bool throwWhenRefused)
{
    player::PlayerToplevel* caller = playerToplevelOf(this);
    player::SecurityContext* callerContext = caller->currentSecurityContext();
    if (!toplevel_ || !callerContext || !securityContext_)
        return false;
    player::PlayerSystemServices* services = caller->systemServices();
    if (!services || services->canAccess(callerContext, securityContext_))
        return true;
    if (!throwWhenRefused)
        return false;
    vm::VMCore* core = this->core();
    const std::string callerUrl = services->contextUrl(callerContext);
    const std::string ownerUrl = services->contextUrl(securityContext_);
    caller->throwError(vm::kClassSecurityError, kSandboxViolation, core->internStringLatin1(operation),
                       core->newStringUTF8(reinterpret_cast<const uint8_t*>(callerUrl.data()), int32_t(callerUrl.size())),
                       core->newStringUTF8(reinterpret_cast<const uint8_t*>(ownerUrl.data()), int32_t(ownerUrl.size())));
}

vm::Atom ApplicationDomainObject::getDefinition(vm::String* name)
{
    if (!mayLookUp("getDefinition", true))
        return vm::kNullObjectAtom;
    player::PlayerToplevel* caller = playerToplevelOf(this);
    caller->checkNullArgument(name, "definitionName");
    return static_cast<player::PlayerToplevel*>(toplevel_)->resolveDefinition(env_, name);
}

bool ApplicationDomainObject::hasDefinition(vm::String* name)
{
    if (!name || !mayLookUp("hasDefinition", false))
        return false;
    return static_cast<player::PlayerToplevel*>(toplevel_)->hasDefinition(env_, name);
}

vm::VMObject* ApplicationDomainObject::getQualifiedDefinitionNames()
{
    if (!mayLookUp("getQualifidDefinitionNames", true))
        return nullptr;
    player::PlayerToplevel* toplevel = playerToplevelOf(this);
    if (env_ == systemLevelOf(static_cast<player::PlayerToplevel*>(toplevel_))) {
        auto* vectors = static_cast<vm::VectorClass*>(toplevel->getClass(vm::VectorClass::kVectorClassId));
        return vectors->newVectorOf(toplevel->getClass(vm::kClassString), 0);
    }
    return toplevel->definitionNames(env_->domain());
}

vm::VMObject* ApplicationDomainObject::get_domainMemory()
{
    if (!mayLookUp("globalMemory", true))
        return nullptr;
    return env_->memoryObject();
}

void ApplicationDomainObject::set_domainMemory(vm::VMObject* memory)
{
    if (!mayLookUp("globalMemory", true))
        return;
    auto* array = static_cast<vm::ByteArrayObject*>(memory);
    if (array && array->bytes().length() < ApplicationDomainClass::kMinDomainMemoryLength)
        toplevel()->throwError(vm::kClassError, kMemoryTooShort);
    env_->setMemoryObject(array);
}

} // namespace api
