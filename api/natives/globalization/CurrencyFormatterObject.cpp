#include "api/natives/globalization/CurrencyFormatterObject.h"

#include "api/natives/globalization/GlobalizationNatives.h"
#include "api/natives/globalization/GlobalizationStatus.h"
#include "api/natives/globalization/NumberFormat.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"

#include <limits>

namespace api {
namespace {

constexpr int32_t kCurrencyParseResultClassId = 70;

} // namespace

void CurrencyFormatterObject::ctor(vm::String* requestedLocaleIDName)
{
    open(locale::NumberFormat::kCurrency, requestedLocaleIDName);
}

void CurrencyFormatterObject::setCurrency(vm::String* currencyISOCode, vm::String* currencySymbol)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    toplevel->checkNullArgument(currencyISOCode, "currencyISOCode");
    toplevel->checkNullArgument(currencySymbol, "currencySymbol");
    status_ = 0;
    format_->setSymbol(locale::NumberFormat::kCurrencyIsoCode, globalization::unitsOf(currencyISOCode), status_);
    if (status_ == 0)
        format_->setSymbol(locale::NumberFormat::kCurrencySymbol, globalization::unitsOf(currencySymbol), status_);
}

bool CurrencyFormatterObject::formattingWithCurrencySymbolIsSafe(vm::String* requestedISOCode)
{
    static_cast<player::PlayerToplevel*>(toplevel())->checkNullArgument(requestedISOCode, "requestedISOCode");
    int32_t ignored = 0;
    const std::u16string own = format_->getSymbol(locale::NumberFormat::kCurrencyIsoCode, ignored);
    status_ = 0;
    return own == globalization::unitsOf(requestedISOCode);
}

vm::VMObject* CurrencyFormatterObject::parse(vm::String* inputString)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    toplevel->checkNullArgument(inputString, "value");
    std::u16string currency;
    int32_t status = 0;
    double value = format_->parseCurrency(globalization::unitsOf(inputString), currency, status);
    status_ = status;
    if (locale::statusFailed(status)) {
        value = std::numeric_limits<double>::quiet_NaN();
        currency.clear();
    }
    vm::ClassClosure* resultClass = toplevel->playerClass(kCurrencyParseResultClassId);
    vm::Atom arguments[] = {resultClass->toAtom(), core()->doubleToAtom(value), globalization::stringOf(core(), currency)->toAtom()};
    return static_cast<vm::VMObject*>(vm::atomPointer(resultClass->construct(2, arguments)));
}

} // namespace api
