#include "api/natives/globalization/DateTimeFormatterObject.h"

#include "api/natives/globalization/DateTimeFormat.h"
#include "api/natives/globalization/GlobalizationNatives.h"
#include "api/natives/globalization/GlobalizationStatus.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/DateObject.h"

#include <cmath>

namespace api {
namespace {

constexpr const char* kStyleNames[] = {"custom", "long", "short", "none", "medium"};

} // namespace

DateTimeFormatterObject::DateTimeFormatterObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

DateTimeFormatterObject::~DateTimeFormatterObject() = default;

int32_t DateTimeFormatterObject::styleCode(vm::String* style, const char* argumentName)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    toplevel->checkNullArgument(style, argumentName);
    for (int32_t code = 0; code < 5; ++code) {
        if (style->equalsLatin1(kStyleNames[code]))
            return code;
    }
    toplevel->throwArgumentError(2008, core()->internStringLatin1("DateTimeFormatterStyle"));
}

void DateTimeFormatterObject::ctor(vm::String* requestedLocaleIDName, vm::String* dateStyle, vm::String* timeStyle)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    toplevel->checkNullArgument(requestedLocaleIDName, "requestedLocaleIDName");
    const int32_t date = styleCode(dateStyle, "dateStyle");
    const int32_t time = styleCode(timeStyle, "timeStyle");
    const std::string name = globalization::utf8Of(requestedLocaleIDName);
    std::unique_ptr<locale::LocaleRecord> tag = locale::LocaleRecord::create(name.c_str());
    format_ = locale::DateTimeFormat::open(date, time, tag.get(), status_);
    if (!format_)
        globalization::throwConstructorFailed(toplevel);
}

void DateTimeFormatterObject::setDateTimeStyles(vm::String* dateStyle, vm::String* timeStyle)
{
    const int32_t date = styleCode(dateStyle, "dateStyle");
    const int32_t time = styleCode(timeStyle, "timeStyle");
    status_ = 0;
    format_->setStyles(date, time, status_);
}

vm::String* DateTimeFormatterObject::styleName(int32_t which, const char* methodName)
{
    status_ = 0;
    const int32_t code = format_->getStyle(which, status_);
    if (code < 0 || code > 4)
        static_cast<player::PlayerToplevel*>(toplevel())->throwArgumentError(2008, core()->internStringLatin1(methodName));
    return core()->internStringLatin1(kStyleNames[code]);
}

vm::String* DateTimeFormatterObject::getDateStyle()
{
    return styleName(1, "getDateStyle");
}

vm::String* DateTimeFormatterObject::getTimeStyle()
{
    return styleName(2, "getTimeStyle");
}

int32_t DateTimeFormatterObject::getFirstWeekday()
{
    status_ = 0;
    return format_->getStyle(0, status_);
}

vm::String* DateTimeFormatterObject::getDateTimePattern()
{
    status_ = 0;
    return globalization::stringOf(core(), format_->getPattern(status_));
}

void DateTimeFormatterObject::setDateTimePattern(vm::String* pattern)
{
    static_cast<player::PlayerToplevel*>(toplevel())->checkNullArgument(pattern, "pattern");
    status_ = 0;
    format_->setPattern(globalization::unitsOf(pattern), status_);
}

vm::String* DateTimeFormatterObject::formatImplementation(vm::VMObject* dateTime, bool utc)
{
    static_cast<player::PlayerToplevel*>(toplevel())->checkNullArgument(dateTime, "dateTime");
    vm::DateObject* date = vm::DateObject::fromAtom(dateTime->toAtom());
    locale::DateTimeFormat::DateRecord record;
    record.universal = utc;
    if (date) {
        auto field = [&](int32_t utcField, int32_t localField) {
            const double value = date->get(utc ? utcField : localField);
            return std::isnan(value) ? 0 : int32_t(value);
        };
        record.year = field(0, 8);
        record.month = field(1, 9) + 1;
        record.day = field(2, 10);
        record.hour = field(4, 12);
        record.minute = field(5, 13);
        record.second = field(6, 14);
    }
    status_ = 0;
    return globalization::stringOf(core(), format_->format(record, status_));
}

vm::VMObject* DateTimeFormatterObject::names(int32_t kind)
{
    status_ = 0;
    int32_t status = 0;
    const int32_t count = format_->getNameCount(kind, status);
    std::vector<std::string> names;
    for (int32_t i = 0; i < count && !locale::statusFailed(status); ++i) {
        std::u16string name = format_->getName(kind, i, status);
        if (!locale::statusFailed(status))
            names.push_back(locale::utf16ToUtf8(name));
    }
    status_ = status;
    return globalization::newStringVector(toplevel(), names);
}

vm::VMObject* DateTimeFormatterObject::getMonthNames(vm::String* nameStyle, vm::String* context)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    toplevel->checkNullArgument(nameStyle, "nameStyle");
    toplevel->checkNullArgument(context, "context");
    const bool standalone = context->equalsLatin1("standalone");
    if (!standalone && !context->equalsLatin1("format"))
        toplevel->throwArgumentError(2008, core()->internStringLatin1("invalid style or context"));
    if (nameStyle->equalsLatin1("full"))
        return names(standalone ? locale::DateTimeFormat::kStandaloneMonths : locale::DateTimeFormat::kMonths);
    if (nameStyle->equalsLatin1("longAbbreviation") || nameStyle->equalsLatin1("shortAbbreviation"))
        return names(locale::DateTimeFormat::kShortMonths);
    toplevel->throwArgumentError(2008, core()->internStringLatin1("invalid style or context"));
}

vm::VMObject* DateTimeFormatterObject::getWeekdayNames(vm::String* nameStyle, vm::String* context)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    toplevel->checkNullArgument(nameStyle, "nameStyle");
    toplevel->checkNullArgument(context, "context");
    if (!context->equalsLatin1("standalone") && !context->equalsLatin1("format"))
        toplevel->throwArgumentError(2008, core()->internStringLatin1("invalid style or context"));
    if (nameStyle->equalsLatin1("full"))
        return names(locale::DateTimeFormat::kWeekdays);
    if (nameStyle->equalsLatin1("longAbbreviation"))
        return names(locale::DateTimeFormat::kShortWeekdays);
    if (nameStyle->equalsLatin1("shortAbbreviation"))
        return names(locale::DateTimeFormat::kShortestWeekdays);
    toplevel->throwArgumentError(2008, core()->internStringLatin1("invalid style or context"));
}

vm::String* DateTimeFormatterObject::get_lastOperationStatus()
{
    return globalization::statusString(core(), status_);
}

vm::String* DateTimeFormatterObject::get_requestedLocaleIDName()
{
    return globalization::localeName(core(), format_ ? &format_->locale() : nullptr, locale::ServiceLocale::kRequested);
}

vm::String* DateTimeFormatterObject::get_actualLocaleIDName()
{
    return globalization::localeName(core(), format_ ? &format_->locale() : nullptr, locale::ServiceLocale::kActual);
}

} // namespace api
