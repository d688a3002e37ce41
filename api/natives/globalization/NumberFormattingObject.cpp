#include "api/natives/globalization/NumberFormattingObject.h"

#include "api/natives/globalization/GlobalizationNatives.h"
#include "api/natives/globalization/NumberFormat.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"

#include <cmath>

namespace api {

NumberFormattingObject::NumberFormattingObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

NumberFormattingObject::~NumberFormattingObject() = default;

void NumberFormattingObject::open(int32_t kind, vm::String* requestedLocaleIDName)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    toplevel->checkNullArgument(requestedLocaleIDName, "requestedLocaleIDName");
    const std::string name = globalization::utf8Of(requestedLocaleIDName);
    std::unique_ptr<locale::LocaleRecord> tag = locale::LocaleRecord::create(name.c_str());
    format_ = locale::NumberFormat::open(kind, tag.get(), status_);
    if (!format_)
        globalization::throwConstructorFailed(toplevel);
}

int32_t NumberFormattingObject::attribute(int32_t index)
{
    int32_t ignored = 0;
    return format_->getAttribute(index, ignored);
}

void NumberFormattingObject::setAttribute(int32_t index, int32_t value)
{
    status_ = 0;
    format_->setAttribute(index, value, status_);
}

vm::String* NumberFormattingObject::symbol(int32_t index)
{
    int32_t ignored = 0;
    return globalization::stringOf(core(), format_->getSymbol(index, ignored));
}

void NumberFormattingObject::setSymbol(int32_t index, vm::String* value)
{
    static_cast<player::PlayerToplevel*>(toplevel())->checkNullArgument(value, "value");
    status_ = 0;
    format_->setSymbol(index, globalization::unitsOf(value), status_);
}

vm::String* NumberFormattingObject::get_groupingPattern()
{
    int32_t ignored = 0;
    return globalization::stringOf(core(), format_->getGroupingPattern(ignored));
}

void NumberFormattingObject::set_groupingPattern(vm::String* value)
{
    static_cast<player::PlayerToplevel*>(toplevel())->checkNullArgument(value, "value");
    status_ = 0;
    format_->setGroupingPattern(globalization::unitsOf(value), status_);
}

vm::String* NumberFormattingObject::formatDouble(double value, bool currencyCode)
{
    if (std::isnan(value))
        return core()->internStringLatin1("NaN");
    status_ = 0;
    return globalization::stringOf(core(), currencyCode ? format_->formatCurrency(value, status_) : format_->formatNumber(value, status_));
}

vm::String* NumberFormattingObject::get_lastOperationStatus()
{
    return globalization::statusString(core(), status_);
}

vm::String* NumberFormattingObject::get_requestedLocaleIDName()
{
    return globalization::localeName(core(), format_ ? &format_->locale() : nullptr, locale::ServiceLocale::kRequested);
}

vm::String* NumberFormattingObject::get_actualLocaleIDName()
{
    return globalization::localeName(core(), format_ ? &format_->locale() : nullptr, locale::ServiceLocale::kActual);
}

} // namespace api
