#include "api/natives/globalization/CollatorObject.h"

#include "api/natives/globalization/Collator.h"
#include "api/natives/globalization/GlobalizationNatives.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"

namespace api {

CollatorObject::CollatorObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

CollatorObject::~CollatorObject() = default;

void CollatorObject::ctor(vm::String* requestedLocaleIDName, vm::String* initialMode)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    toplevel->checkNullArgument(requestedLocaleIDName, "requestedLocaleIDName");
    toplevel->checkNullArgument(initialMode, "initialMode");
    const std::string name = globalization::utf8Of(requestedLocaleIDName);
    std::unique_ptr<locale::LocaleRecord> tag = locale::LocaleRecord::create(name.c_str());
    collator_ = locale::Collator::open(tag.get(), status_);
    if (!collator_)
        globalization::throwConstructorFailed(toplevel);
    const bool matching = initialMode->equalsLatin1("matching");
    if (!matching && !initialMode->equalsLatin1("sorting"))
        toplevel->throwArgumentError(1508, core()->internStringLatin1("initialMode"));
    int32_t modeStatus = 0;
    collator_->setMode(matching ? 1 : 0, modeStatus);
    if (modeStatus != 0 && (status_ == 0 || status_ < modeStatus))
        status_ = modeStatus;
}

bool CollatorObject::option(int32_t bit)
{
    int32_t ignored = 0;
    return collator_ && collator_->getOption(bit, ignored);
}

void CollatorObject::setOption(int32_t bit, bool on)
{
    if (!collator_)
        return;
    status_ = 0;
    collator_->setOption(bit, on, status_);
}

int32_t CollatorObject::compare(vm::String* string1, vm::String* string2)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    toplevel->checkNullArgument(string1, "string1");
    toplevel->checkNullArgument(string2, "string2");
    if (!collator_)
        return 0;
    status_ = 0;
    return collator_->compare(globalization::unitsOf(string1), globalization::unitsOf(string2), status_);
}

vm::String* CollatorObject::get_lastOperationStatus()
{
    return globalization::statusString(core(), status_);
}

vm::String* CollatorObject::get_requestedLocaleIDName()
{
    return globalization::localeName(core(), collator_ ? &collator_->locale() : nullptr, locale::ServiceLocale::kRequested);
}

vm::String* CollatorObject::get_actualLocaleIDName()
{
    return globalization::localeName(core(), collator_ ? &collator_->locale() : nullptr, locale::ServiceLocale::kActual);
}

} // namespace api
