#include "api/natives/globalization/CurrencyParseResultObject.h"

#include "player/core/script/PlayerToplevel.h"

#include "gc/GC.h"
#include "gc/RCObject.h"

namespace api {

CurrencyParseResultObject::~CurrencyParseResultObject()
{
    gc::RCObject::clearSlot(&currencyString_);
}

void CurrencyParseResultObject::ctor(double value, vm::String* currencyString)
{
    static_cast<player::PlayerToplevel*>(toplevel())->checkNullArgument(currencyString, "symbol");
    value_ = value;
    gc::GC::writeBarrierRC(collector(), this, &currencyString_, currencyString);
}

} // namespace api
