#include "tools/amfdump/AmfTreePrinter.h"

#include <cmath>
#include <limits>
#include <map>

#include "legacy/LegacyAmfCodec.h"
#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "legacy/StringRep16.h"
#include "player/NumberText.h"

namespace amfdump {

namespace {

using legacy::LegacyContext;
using legacy::ScriptAtom;
using legacy::ScriptObject;

class TreePrinter {
public:
    explicit TreePrinter(LegacyContext& context) : m_context(context) {}

    void print(ScriptAtom value, int depth)
    {
        ScriptObject* object = LegacyContext::asObject(value);
        if (!object) {
            m_out += scalar(value) + "\n";
            return;
        }
        auto known = m_numbers.find(object);
        if (known != m_numbers.end()) {
            m_out += "reference to #" + std::to_string(known->second) + "\n";
            return;
        }
        int number = static_cast<int>(m_numbers.size());
        m_numbers[object] = number;
        m_out += kindName(object) + " #" + std::to_string(number) + "\n";
        const bool array = object->kind() == legacy::ScriptObject::kArray;
        for (const legacy::ScriptSlot& slot : object->slots()) {
            // An array's length is in its heading.
            if (!slot.inUse() || (array && slot.name == object->context().commonName(legacy::LegacyContext::kLengthName)))
                continue;
            m_out += std::string(static_cast<std::size_t>(depth + 1) * 2, ' ');
            m_out += legacy::StringRep16::toUtf8(LegacyContext::asText(slot.name)->units()) + ": ";
            print(slot.value, depth + 1);
        }
    }

    std::string& out() { return m_out; }

private:
    std::string scalar(ScriptAtom value) const
    {
        switch (value.kind()) {
        case ScriptAtom::kInteger:
        case ScriptAtom::kNumber: {
            char buffer[player::kNumberTextCapacity];
            player::formatNumberText(m_context.toNumber(value), buffer);
            return std::string("number ") + buffer;
        }
        case ScriptAtom::kBoolean:
            return value.resolved().booleanValue() ? "true" : "false";
        case ScriptAtom::kNull:
            return "null";
        case ScriptAtom::kString:
        case ScriptAtom::kName:
            return "string \"" + legacy::StringRep16::toUtf8(LegacyContext::asText(value)->units()) + "\"";
        default:
            return "undefined";
        }
    }

    static std::string kindName(ScriptObject* object)
    {
        switch (object->kind()) {
        case ScriptObject::kArray:
            return "array (length " + std::to_string(object->getLength()) + ")";
        case ScriptObject::kDate: {
            auto* time = static_cast<const double*>(object->aux().nativeData);
            char buffer[player::kNumberTextCapacity];
            player::formatNumberText(time ? *time : std::numeric_limits<double>::quiet_NaN(), buffer);
            return std::string("date ") + buffer;
        }
        case ScriptObject::kXmlDocument:
            return "xml";
        default:
            return "object";
        }
    }

    LegacyContext& m_context;
    std::map<ScriptObject*, int> m_numbers;
    std::string m_out;
};

}  // namespace

std::string printAmfValues(const std::uint8_t* bytes, std::size_t size, int contentVersion)
{
    LegacyContext context(contentVersion);
    auto length = static_cast<std::int32_t>(std::min<std::size_t>(size, std::numeric_limits<std::int32_t>::max()));
    legacy::LegacyAmfCodec codec(bytes, length, context, false);
    TreePrinter printer(context);
    while (codec.stream().position() < length) {
        std::int32_t start = codec.stream().position();
        ScriptAtom value = ScriptAtom::undefined();
        int marker = codec.readValue(value, false);
        if (codec.readError()) {
            printer.out() += "malformed value at byte " + std::to_string(start) + "\n";
            break;
        }
        if (marker > legacy::LegacyAmfCodec::kAmf3Value) {
            printer.out() += "unknown marker " + std::to_string(marker) + " at byte " + std::to_string(start) + "\n";
            break;
        }
        printer.print(value, 0);
    }
    return printer.out();
}

std::string printLegacyValue(LegacyContext& context, const ScriptAtom& value)
{
    TreePrinter printer(context);
    printer.print(value, 0);
    return printer.out();
}

}  // namespace amfdump
