#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAmfTypes.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"
#include "player/core/script/ScriptAmf0Codec.h"

#include "display/SCharacter.h"
#include "display/ScriptPlayer.h"
#include "net/text/CharsetTable.h"
#include "platform/host/core/CodePageConverter.h"
#include "platform/host/core/Host.h"
#include "vm/bytes/Amf3Reader.h"
#include "vm/bytes/Amf3Writer.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/bytes/DataInput.h"
#include "vm/bytes/DataOutput.h"
#include "vm/core/String.h"
#include "vm/core/Utf16Buffer.h"
#include "vm/core/Utf8Buffer.h"

#include <algorithm>
#include <string>
#include <vector>

namespace player {

namespace {

constexpr int32_t kUtf16MachineOrder = 1200;
constexpr int32_t kUtf16Swapped = 1201;
constexpr int32_t kMacRoman = 10000;

bool isUtf16(int32_t codePage)
{
    return codePage == kUtf16MachineOrder || codePage == kUtf16Swapped;
}

char16_t swapped(char16_t unit)
{
    return char16_t((unit >> 8) | (unit << 8));
}

// Decoded text ends at its first zero unit.
vm::String* stringUpToZero(vm::VMCore* core, const std::u16string& units)
{
    const size_t end = std::min(units.find(u'\0'), units.size());
    return core->newStringUTF16(units.data(), int32_t(end));
}

// The device's code page when the charset table lists it, else Mac Roman.
int32_t systemCodePage()
{
    const platform::host::Host* host = platform::host::Host::current();
    const int32_t codePage = host ? int32_t(host->config().profile.systemCodePage) : 0;
    return codePage != 0 && net::CharsetTable::instance().nameOf(codePage) ? codePage : kMacRoman;
}

} // namespace

int32_t PlayerToplevel::charsetCodePage(vm::String* name)
{
    vm::Utf8Buffer utf8(name);
    const int32_t codePage = net::CharsetTable::instance().codePageOf(std::string_view(utf8.c_str(), size_t(utf8.length())));
    return codePage < 0 ? 0 : codePage;
}

vm::String* PlayerToplevel::readMultiByte(int32_t codePage, uint32_t length, vm::DataInput& input)
{
    if (isUtf16(codePage)) {
        std::u16string units(length / 2, u'\0');
        input.read(units.data(), uint32_t(units.size() * 2));
        if (codePage == kUtf16Swapped)
            std::transform(units.begin(), units.end(), units.begin(), swapped);
        return stringUpToZero(core(), units);
    }
    std::vector<uint8_t> bytes(length);
    input.read(bytes.data(), length);
    const auto text = platform::host::decodeCodePage(bytes.data(), bytes.size(), codePage);
    return stringUpToZero(core(), text ? *text : std::u16string());
}

void PlayerToplevel::writeMultiByte(int32_t codePage, vm::String* value, vm::DataOutput& output)
{
    vm::Utf16Buffer buffer(value);
    std::u16string units(buffer.units(), size_t(buffer.length()));
    if (codePage == kUtf16Swapped)
        std::transform(units.begin(), units.end(), units.begin(), swapped);
    if (!isUtf16(codePage)) {
        if (const auto bytes = platform::host::encodeCodePage(units.data(), units.size(), codePage)) {
            output.write(bytes->data(), uint32_t(std::min(bytes->find('\0'), bytes->size())));
            return;
        }
    }
    output.write(units.data(), uint32_t(units.size() * 2));
}

vm::String* PlayerToplevel::decodeSystemText(const char* text)
{
    if (!playerCore()->player().useCodePage)
        return nullptr;
    const auto units = platform::host::decodeCodePage(reinterpret_cast<const uint8_t*>(text), std::char_traits<char>::length(text),
                                                      systemCodePage());
    return units ? stringUpToZero(core(), *units) : nullptr;
}

vm::Atom PlayerToplevel::readObject(uint32_t encoding, vm::DataInput& input)
{
    if (encoding >= vm::DataIOBase::kAmf3) {
        PlayerAmf3Types types(this);
        vm::Amf3Reader reader(this, input, classAliases());
        reader.setTypeHook(&types);
        return reader.readValue();
    }
    ScriptAmf0Reader reader(this, input);
    const vm::Atom value = reader.readValue();
    if (reader.cut())
        input.throwEOFError();
    if (!reader.ok())
        input.throwRangeError();
    return value;
}

void PlayerToplevel::writeObject(uint32_t encoding, vm::DataOutput& output, vm::Atom value)
{
    if (encoding >= vm::DataIOBase::kAmf3) {
        PlayerAmf3Types types(this);
        vm::Amf3Writer writer(this, output, classAliases());
        writer.setTypeHook(&types);
        writer.writeValue(value);
        return;
    }
    std::vector<uint8_t> bytes;
    ScriptAmf0Writer(this, bytes).writeValue(value);
    output.write(bytes.data(), uint32_t(bytes.size()));
}

void PlayerToplevel::attachEmbeddedBytes(vm::ByteArrayObject* array)
{
    if (!array)
        return;
    display::SCharacter* symbol = findSymbolForClass(array->traits(), display::SCharacter::BinaryData);
    if (!symbol || !symbol->movie || !symbol->data.present())
        return;
    // A copy: the movie's buffer moves while the movie still loads, and may go before the array.
    vm::ByteArray& bytes = array->bytes();
    bytes.write(symbol->movie->movieBytes() + symbol->data.position, uint32_t(symbol->data.length));
    bytes.setPosition(0);
}

} // namespace player
