#include "tools/soltool/SolFileText.h"

#include <cstdlib>

#include "legacy/LegacyAmfCodec.h"
#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "legacy/SharedObjectState.h"
#include "legacy/StringRep16.h"
#include "storage/SharedObjectFile.h"
#include "tools/amfdump/AmfTreePrinter.h"

namespace soltool {

namespace {

constexpr int kContentVersion = 10;

std::string hexOf(const std::uint8_t* bytes, std::size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

legacy::ScriptAtom valueOf(legacy::LegacyContext& context, const std::string& text)
{
    if (text == "true" || text == "false")
        return legacy::ScriptAtom::makeBool(text == "true");
    if (text == "null")
        return legacy::ScriptAtom::null();
    char* end = nullptr;
    double number = std::strtod(text.c_str(), &end);
    if (!text.empty() && end == text.c_str() + text.size())
        return context.makeNumber(number);
    return context.makeStringFromChars(text);
}

}  // namespace

std::string describeSharedObjectFile(const std::vector<std::uint8_t>& bytes)
{
    storage::SharedObjectFileView view = storage::parseSharedObjectFile(bytes.data(), bytes.size());
    if (!view.valid)
        return "not a shared-object file (under 10 bytes, another signature or version, or cut short)\n";
    std::string out = "name: " + view.name + "\nversion: " + std::to_string(view.version) + "\n";
    if (view.hasSecondFlags)
        out += "second flags: " + std::to_string(view.secondFlags) + "\n";
    if (!view.longRelativePath.empty())
        out += "long path: " + view.longRelativePath + "\n";
    const std::uint8_t* body = bytes.data() + view.bodyStart;
    std::size_t bodySize = view.bodyEnd - view.bodyStart;
    if (bodySize < 4)
        return out + "no body\n";
    std::uint32_t word = std::uint32_t(body[0]) << 24 | std::uint32_t(body[1]) << 16 | std::uint32_t(body[2]) << 8 | body[3];
    if (word > 2)
        return out + "encoding: AMF3\nrecords: " + hexOf(body + 4, bodySize - 4) + "\n";
    out += "body word: " + std::to_string(word) + "\n";

    legacy::LegacyContext context(kContentVersion);
    legacy::ScriptObject* holder = context.newObject();
    legacy::ScriptObject* data = context.newObject(legacy::ScriptObject::kSharedObjectData);
    holder->setMemberByName("data", legacy::LegacyContext::objectAtom(data));
    legacy::SharedObjectState state;
    state.object = holder;
    state.tracksMemberFlags = true;
    auto length = static_cast<std::int32_t>(bodySize);
    legacy::LegacyAmfCodec reader(body, length, context, false);
    reader.readSharedObjectData(state, length, true);
    for (const legacy::ScriptSlot& slot : data->slots()) {
        if (!slot.inUse())
            continue;
        out += legacy::StringRep16::toUtf8(legacy::LegacyContext::asText(slot.name)->units());
        out += slot.flags ? " (changed): " : ": ";
        out += amfdump::printLegacyValue(context, slot.value);
    }
    if (reader.readError())
        out += "records cut short\n";
    return out;
}

std::vector<std::uint8_t> makeSharedObjectFile(const std::string& name,
                                               const std::vector<std::pair<std::string, std::string>>& properties)
{
    legacy::LegacyContext context(kContentVersion);
    legacy::ScriptObject* holder = context.newObject();
    legacy::ScriptObject* data = context.newObject(legacy::ScriptObject::kSharedObjectData);
    holder->setMemberByName("data", legacy::LegacyContext::objectAtom(data));
    for (const auto& [key, text] : properties)
        data->setMemberByName(key.c_str(), valueOf(context, text));
    legacy::SharedObjectState state;
    state.object = holder;
    legacy::LegacyAmfCodec writer(context, false);
    writer.writeSharedObjectData(state, true);
    std::vector<std::uint8_t> body(writer.stream().data(), writer.stream().data() + writer.stream().position());
    return storage::frameSharedObjectImage(name, 0, body, {});
}

}  // namespace soltool
