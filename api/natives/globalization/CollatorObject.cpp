#include "api/natives/globalization/CollatorObject.h"

#include "player/core/script/PlayerToplevel.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"

namespace api {

CollatorObject::~CollatorObject()
{
    gc::RCObject::clearSlot(&requestedLocale_);
}

void CollatorObject::ctor(vm::String* requestedLocaleIDName, vm::String* initialMode)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    toplevel->checkNullArgument(requestedLocaleIDName, "requestedLocaleIDName");
    toplevel->checkNullArgument(initialMode, "initialMode");
    if (!initialMode->equalsLatin1("sorting") && !initialMode->equalsLatin1("matching"))
        toplevel->throwArgumentError(1508, core()->internStringLatin1("initialMode"));
    gc::GC::writeBarrierRC(collector(), this, &requestedLocale_, requestedLocaleIDName);
}

vm::String* CollatorObject::get_lastOperationStatus()
{
    return core()->internStringLatin1("noError");
}

} // namespace api
