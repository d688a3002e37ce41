#include "api/natives/globalization/StringToolsObject.h"

#include "api/natives/globalization/Collator.h"
#include "api/natives/globalization/GlobalizationNatives.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"

namespace api {

StringToolsObject::StringToolsObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

StringToolsObject::~StringToolsObject() = default;

void StringToolsObject::ctor(vm::String* requestedLocaleIDName)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    toplevel->checkNullArgument(requestedLocaleIDName, "requestedLocaleIDName");
    const std::string name = globalization::utf8Of(requestedLocaleIDName);
    std::unique_ptr<locale::LocaleRecord> tag = locale::LocaleRecord::create(name.c_str());
    converter_ = locale::CaseConverter::open(tag.get(), status_);
    if (!converter_)
        globalization::throwConstructorFailed(toplevel);
}

vm::String* StringToolsObject::toUpperCase(vm::String* s)
{
    static_cast<player::PlayerToplevel*>(toplevel())->checkNullArgument(s, "s");
    status_ = 0;
    return globalization::stringOf(core(), converter_->toUpperCase(globalization::unitsOf(s), status_));
}

vm::String* StringToolsObject::toLowerCase(vm::String* s)
{
    static_cast<player::PlayerToplevel*>(toplevel())->checkNullArgument(s, "s");
    status_ = 0;
    return globalization::stringOf(core(), converter_->toLowerCase(globalization::unitsOf(s), status_));
}

vm::String* StringToolsObject::get_lastOperationStatus()
{
    return globalization::statusString(core(), status_);
}

vm::String* StringToolsObject::get_requestedLocaleIDName()
{
    return globalization::localeName(core(), converter_ ? &converter_->locale() : nullptr, locale::ServiceLocale::kRequested);
}

vm::String* StringToolsObject::get_actualLocaleIDName()
{
    return globalization::localeName(core(), converter_ ? &converter_->locale() : nullptr, locale::ServiceLocale::kActual);
}

} // namespace api
