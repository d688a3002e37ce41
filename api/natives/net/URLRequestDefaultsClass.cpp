#include "api/natives/net/URLRequestDefaultsClass.h"

#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

namespace api {

namespace {

constexpr int32_t kIndexOutOfBounds = 2006;
constexpr int32_t kApplicationOnly = 3205;

vm::VMObject* newPlainObject(vm::Toplevel* toplevel)
{
    vm::Atom receiver = toplevel->objectClass()->toAtom();
    return static_cast<vm::VMObject*>(vm::atomPointer(toplevel->objectClass()->construct(0, &receiver)));
}

} // namespace

URLRequestDefaultsClass::URLRequestDefaultsClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable)
{
    createDefaultPrototype();
}

URLRequestDefaultsClass::~URLRequestDefaultsClass()
{
    gc::RCObject::clearSlot(&userAgent_);
    gc::RCObject::clearSlot(&loginCredentials_);
}

vm::ClassClosure* URLRequestDefaultsClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<URLRequestDefaultsClass>(classVTable);
}

void URLRequestDefaultsClass::requireApplication()
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    player::PlayerSystemServices* services = toplevel->systemServices();
    if (!services || services->sandboxType(toplevel->currentSecurityContext()) != player::PlayerSystemServices::kApplication)
        toplevel->throwError(vm::kClassSecurityError, kApplicationOnly);
}

bool URLRequestDefaultsClass::get_followRedirects()
{
    requireApplication();
    return values_.followRedirects;
}

void URLRequestDefaultsClass::set_followRedirects(bool on)
{
    requireApplication();
    values_.followRedirects = on;
}

bool URLRequestDefaultsClass::get_manageCookies()
{
    requireApplication();
    return values_.manageCookies;
}

void URLRequestDefaultsClass::set_manageCookies(bool on)
{
    requireApplication();
    values_.manageCookies = on;
}

bool URLRequestDefaultsClass::get_authenticate()
{
    requireApplication();
    return values_.authenticate;
}

void URLRequestDefaultsClass::set_authenticate(bool on)
{
    requireApplication();
    values_.authenticate = on;
}

bool URLRequestDefaultsClass::get_useCache()
{
    requireApplication();
    return values_.useCache;
}

void URLRequestDefaultsClass::set_useCache(bool on)
{
    requireApplication();
    values_.useCache = on;
}

bool URLRequestDefaultsClass::get_cacheResponse()
{
    requireApplication();
    return values_.cacheResponse;
}

void URLRequestDefaultsClass::set_cacheResponse(bool on)
{
    requireApplication();
    values_.cacheResponse = on;
}

double URLRequestDefaultsClass::get_idleTimeout()
{
    requireApplication();
    return values_.idleTimeout;
}

void URLRequestDefaultsClass::set_idleTimeout(double milliseconds)
{
    requireApplication();
    if (milliseconds < 0)
        toplevel()->throwError(vm::kClassRangeError, kIndexOutOfBounds);
    values_.idleTimeout = milliseconds;
}

vm::String* URLRequestDefaultsClass::get_userAgent()
{
    requireApplication();
    return effectiveUserAgent();
}

void URLRequestDefaultsClass::set_userAgent(vm::String* userAgent)
{
    requireApplication();
    gc::GC::writeBarrierRC(collector(), this, &userAgent_, userAgent);
}

void URLRequestDefaultsClass::setLoginCredentialsForHost(vm::String* hostname, vm::String* user, vm::String* password)
{
    requireApplication();
    vm::Toplevel* toplevel = this->toplevel();
    vm::VMCore* core = this->core();
    vm::VMObject* record = newPlainObject(toplevel);
    toplevel->setPublicProperty(record->toAtom(), core->internStringLatin1("user"), user ? user->toAtom() : vm::kNullStringAtom);
    toplevel->setPublicProperty(record->toAtom(), core->internStringLatin1("pw"), password ? password->toAtom() : vm::kNullStringAtom);
    vm::String* host = hostname ? hostname : core->internStringLatin1("null");
    toplevel->setPublicProperty(loginCredentials()->toAtom(), host, record->toAtom());
}

vm::String* URLRequestDefaultsClass::effectiveUserAgent()
{
    return userAgent_ && userAgent_->length() > 0 ? userAgent_ : builtInUserAgent(core());
}

vm::String* URLRequestDefaultsClass::builtInUserAgent(vm::VMCore* core)
{
    return core->internStringLatin1(player::CorePlayer::kUserAgent);
}

vm::VMObject* URLRequestDefaultsClass::loginCredentials()
{
    if (!loginCredentials_)
        gc::GC::writeBarrierRC(collector(), this, &loginCredentials_, newPlainObject(toplevel()));
    return loginCredentials_;
}

} // namespace api
