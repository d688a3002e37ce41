#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vm {
class String;
class Toplevel;
class VMCore;
class VMObject;
} // namespace vm

namespace player {
class PlayerToplevel;
}

namespace api::locale {
class LocaleRecord;
class ServiceLocale;
} // namespace api::locale

// What the globalization natives share: text conversion, status texts, locale names and lists.
namespace api::globalization {

std::u16string unitsOf(vm::String* text);
std::string utf8Of(vm::String* text);
vm::String* stringOf(vm::VMCore* core, std::u16string_view units);
vm::String* statusString(vm::VMCore* core, int32_t status);

// The requested (2) or actual (1) locale's name, or null.
vm::String* localeName(vm::VMCore* core, const locale::ServiceLocale* locale, int32_t which);

// A new Vector.<String> of the locales that the service of `keyword` offers.
vm::VMObject* availableLocaleNames(vm::Toplevel* toplevel, const char* keyword);

// TypeError 2007 "Constructor Failed" when the locale services could not make the engine.
[[noreturn]] void throwConstructorFailed(vm::Toplevel* toplevel);

// Reads a script Vector.<String> into UTF-8 texts.
std::vector<std::string> stringsOf(vm::VMObject* vector);
vm::VMObject* newStringVector(vm::Toplevel* toplevel, const std::vector<std::string>& texts);

} // namespace api::globalization
