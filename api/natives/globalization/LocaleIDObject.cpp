#include "api/natives/globalization/LocaleIDObject.h"

#include "api/natives/globalization/GlobalizationNatives.h"
#include "api/natives/globalization/LocaleRecord.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <algorithm>

namespace api {

LocaleIDObject::~LocaleIDObject() = default;

void LocaleIDObject::ctor(vm::String* name)
{
    static_cast<player::PlayerToplevel*>(toplevel())->checkNullArgument(name, "name");
    const std::string text = globalization::utf8Of(name);
    tag_ = locale::LocaleRecord::create(text.c_str());
}

vm::String* LocaleIDObject::text(const std::string& utf8)
{
    return core()->newStringUTF8(reinterpret_cast<const uint8_t*>(utf8.data()), int32_t(std::min<size_t>(utf8.size(), 255)));
}

vm::String* LocaleIDObject::part(int32_t field)
{
    status_ = 0;
    return text(tag_->field(field, status_));
}

vm::String* LocaleIDObject::getLanguage()
{
    return part(locale::LocaleRecord::kLanguage);
}

vm::String* LocaleIDObject::getRegion()
{
    return part(locale::LocaleRecord::kRegion);
}

vm::String* LocaleIDObject::getScript()
{
    return part(locale::LocaleRecord::kScript);
}

vm::String* LocaleIDObject::getVariant()
{
    return part(locale::LocaleRecord::kVariant);
}

vm::String* LocaleIDObject::get_name()
{
    return text(tag_->name());
}

vm::Atom LocaleIDObject::getKeysAndValues()
{
    vm::Toplevel* top = toplevel();
    vm::Atom receiver = top->objectClass()->toAtom();
    auto* result = static_cast<vm::VMObject*>(vm::atomPointer(top->objectClass()->construct(0, &receiver)));
    status_ = 0;
    for (const std::string& key : tag_->keywords()) {
        const std::string value = tag_->keywordValue(key, status_);
        vm::String* interned = core()->internStringUTF8(reinterpret_cast<const uint8_t*>(key.data()), int32_t(std::min<size_t>(key.size(), 255)));
        top->setPublicProperty(result->toAtom(), interned, text(value)->toAtom());
    }
    return result->toAtom();
}

vm::String* LocaleIDObject::get_lastOperationStatus()
{
    return globalization::statusString(core(), status_);
}

bool LocaleIDObject::isRightToLeft()
{
    status_ = 0;
    return locale::LocaleRecord::scriptDirection(tag_->name().c_str(), status_) == 2;
}

} // namespace api
