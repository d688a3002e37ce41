#include "api/natives/system/SkellanUtilScript.h"

#include "net/text/AsciiText.h"
#include "player/core/UrlVariables.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/CompatibilityFlags.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"

namespace api {

namespace {

constexpr int32_t kWatsonId = 3109405;
constexpr uint16_t kWatsonSwitch = 2;

player::PlayerToplevel* toplevelOf(vm::VMObject* global)
{
    return static_cast<player::PlayerToplevel*>(global->toplevel());
}

std::string utf8Of(vm::VMCore* core, vm::String* value)
{
    vm::Utf8Buffer buffer(value ? value : core->internStringLatin1("null"));
    return std::string(buffer.c_str(), size_t(buffer.length()));
}

vm::String* stringOfUtf8(vm::VMCore* core, const std::string& bytes)
{
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
}



} // namespace

bool SkellanUtilScript::watson(vm::VMObject* global, int32_t id)
{
    if (id != kWatsonId)
        return false;
    vm::CompatibilityFlags* flags = global->core()->currentCompatibility();
    return flags && (flags->word16 & kWatsonSwitch);
}

void SkellanUtilScript::trace(vm::VMObject* global, vm::Atom* values, int32_t count)
{
    vm::VMCore* core = global->core();
    vm::TextWriter& console = core->console;
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0)
            console.writeChar(' ');
        console.writeString(core->atomToString(values[i]));
    }
    console.writeChar('\n');
}

std::string SkellanUtilScript::escapeBytes(const std::string& bytes)
{
    return player::percentEncoded(bytes);
}

std::string SkellanUtilScript::unescapeBytes(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    const size_t length = text.size();
    size_t i = 0;
    while (i < length) {
        if (text[i] != '%') {
            out += text[i++];
            continue;
        }
        // A run of escapes; with the code page off its bytes go out as they are.
        while (i < length && text[i] == '%') {
            if (i + 1 >= length)
                return out;
            const int high = net::hexDigitValue(text[i + 1]);
            if (high < 0) {
                i += 2;
                break;
            }
            if (i + 2 >= length)
                return out;
            const int low = net::hexDigitValue(text[i + 2]);
            if (low < 0) {
                i += 3;
                break;
            }
            out += char(high * 16 + low);
            i += 3;
        }
    }
    return out;
}

vm::String* SkellanUtilScript::escapeMultiByte(vm::VMObject* global, vm::String* value)
{
    vm::VMCore* core = global->core();
    return stringOfUtf8(core, escapeBytes(utf8Of(core, value)));
}

vm::String* SkellanUtilScript::unescapeMultiByte(vm::VMObject* global, vm::String* value)
{
    vm::VMCore* core = global->core();
    return stringOfUtf8(core, unescapeBytes(utf8Of(core, value)));
}

int32_t SkellanUtilScript::getTimer(vm::VMObject* global)
{
    // The low 32 bits of both readings, as the tweening code has always counted.
    const player::PlayerToplevel* toplevel = toplevelOf(global);
    const uint32_t now = uint32_t(player::PlayerToplevel::monotonicNowMs());
    return int32_t(now - uint32_t(toplevel->creationTimeMs()));
}

vm::Atom SkellanUtilScript::getDefinitionByName(vm::VMObject* global, vm::String* name)
{
    return toplevelOf(global)->getDefinitionByName(name);
}

vm::String* SkellanUtilScript::getAliasName(vm::VMObject* global, vm::Atom value)
{
    player::PlayerToplevel* toplevel = toplevelOf(global);
    if (value == vm::kUndefinedAtom)
        toplevel->throwTypeError(1010);
    if (vm::atomIsNull(value))
        return nullptr;
    vm::String* alias = toplevel->aliasOfClass(toplevel->traitsOfAtom(value));
    if ((!alias || alias->length() == 0) && vm::atomKind(value) == vm::kObjectTag) {
        if (vm::ClassClosure* classObject = static_cast<vm::VMObject*>(vm::atomPointer(value))->asClassClosure())
            alias = toplevel->aliasOfClass(classObject->instanceTraits());
    }
    return alias && alias->length() > 0 ? alias : nullptr;
}

} // namespace api
