#include "api/natives/globalization/GlobalizationNatives.h"

#include "api/natives/globalization/GlobalizationStatus.h"
#include "api/natives/globalization/ServiceLocale.h"

#include "vm/core/String.h"
#include "vm/core/Utf16Buffer.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/TypedVectorObject.h"
#include "vm/types/VectorClass.h"
#include "vm/types/Toplevel.h"

#include <algorithm>

namespace api::globalization {

std::u16string unitsOf(vm::String* text)
{
    if (!text)
        return {};
    vm::Utf16Buffer units(text);
    return std::u16string(units.units(), size_t(units.length()));
}

std::string utf8Of(vm::String* text)
{
    if (!text)
        return {};
    vm::Utf8Buffer bytes(text);
    return std::string(bytes.c_str() ? bytes.c_str() : "", size_t(bytes.length()));
}

vm::String* stringOf(vm::VMCore* core, std::u16string_view units)
{
    return core->newStringUTF16(units.data(), int32_t(units.size()));
}

vm::String* statusString(vm::VMCore* core, int32_t status)
{
    return core->internStringLatin1(locale::statusText(status));
}

vm::String* localeName(vm::VMCore* core, const locale::ServiceLocale* serviceLocale, int32_t which)
{
    if (!serviceLocale)
        return nullptr;
    int32_t ignored = 0;
    std::unique_ptr<locale::LocaleRecord> record = serviceLocale->get(which, ignored);
    if (!record)
        return nullptr;
    const std::string& name = record->name();
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(name.data()), int32_t(std::min<size_t>(name.size(), 255)));
}

vm::VMObject* newStringVector(vm::Toplevel* toplevel, const std::vector<std::string>& texts)
{
    auto* vectors = static_cast<vm::VectorClass*>(toplevel->getClass(vm::VectorClass::kVectorClassId));
    vm::TypedVectorObject* out = vectors->newVectorOf(toplevel->getClass(vm::kClassString), uint32_t(texts.size()));
    vm::VMCore* core = toplevel->core();
    for (uint32_t i = 0; i < texts.size(); ++i)
        out->setUintProperty(i, core->newStringUTF8(reinterpret_cast<const uint8_t*>(texts[i].data()), int32_t(texts[i].size()))->toAtom());
    return out;
}

vm::VMObject* availableLocaleNames(vm::Toplevel* toplevel, const char* keyword)
{
    std::vector<std::string> names = locale::serviceLocaleNames(keyword);
    for (std::string& name : names) {
        if (name.size() > 31)
            name.resize(31);
    }
    return newStringVector(toplevel, names);
}

void throwConstructorFailed(vm::Toplevel* toplevel)
{
    toplevel->throwTypeError(2007, toplevel->core()->internStringLatin1("Constructor Failed"));
}

std::vector<std::string> stringsOf(vm::VMObject* vector)
{
    std::vector<std::string> texts;
    auto* typed = static_cast<vm::TypedVectorObject*>(vector);
    const uint32_t length = typed->getLength();
    vm::VMCore* core = vector->core();
    for (uint32_t i = 0; i < length; ++i)
        texts.push_back(utf8Of(core->atomToStringOrNull(typed->getUintProperty(i))));
    return texts;
}

} // namespace api::globalization
