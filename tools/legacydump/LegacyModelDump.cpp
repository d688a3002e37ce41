#include "tools/legacydump/LegacyModelDump.h"

#include <cinttypes>
#include <cstdio>
#include <limits>
#include <set>

#include "legacy/LegacyAmfCodec.h"
#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "legacy/StringRep16.h"

namespace legacydump {

namespace {

using legacy::LegacyContext;
using legacy::ScriptAtom;
using legacy::ScriptObject;
using legacy::ScriptSlot;

std::string hex(std::uint64_t value, int digits)
{
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "0x%0*" PRIx64, digits, value);
    return buffer;
}

// Pointer words differ from run to run, so they are shown by tag and kind only.
std::string word(ScriptAtom value)
{
    const bool pointer = (value.tag() & 5) != 0 && value.word() > 7;
    std::string out = pointer ? "tag " + std::to_string(value.tag()) : "word " + hex(value.word(), 0);
    out += " kind " + std::to_string(value.kind());
    if (const legacy::StringRep16* text = LegacyContext::asText(value))
        out += " \"" + legacy::StringRep16::toUtf8(text->units()) + "\"";
    return out;
}

class Dumper {
public:
    void dump(ScriptAtom value, int depth)
    {
        m_out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + word(value) + "\n";
        ScriptObject* object = LegacyContext::asObject(value);
        if (!object || !m_seen.insert(object).second)
            return;
        const std::string indent(static_cast<std::size_t>(depth + 1) * 2, ' ');
        m_out += indent + "object kind " + std::to_string(object->kind()) + " capacity " + std::to_string(object->capacity()) +
                 " index " + (object->hasIndex() ? std::to_string(object->indexCapacity()) : std::string("none")) + " handlers " +
                 hex(object->handlerBits(), 0) + "\n";
        for (std::size_t i = 0; i < object->slots().size(); ++i) {
            const ScriptSlot& slot = object->slots()[i];
            m_out += indent + "[" + std::to_string(i) + "] ";
            if (!slot.inUse()) {
                m_out += "hole\n";
                continue;
            }
            m_out += legacy::StringRep16::toUtf8(LegacyContext::asText(slot.name)->units()) + " attributes " +
                     hex(slot.attributes, 4) + "\n";
            dump(slot.value, depth + 2);
        }
    }

    std::string& out() { return m_out; }

private:
    std::set<ScriptObject*> m_seen;
    std::string m_out;
};

}  // namespace

std::string dumpLegacyValues(const std::uint8_t* bytes, std::size_t size, int contentVersion)
{
    LegacyContext context(contentVersion);
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(size, std::numeric_limits<std::int32_t>::max()));
    legacy::LegacyAmfCodec codec(bytes, length, context, false);
    Dumper dumper;
    while (codec.stream().position() < length) {
        const std::int32_t start = codec.stream().position();
        ScriptAtom value = ScriptAtom::undefined();
        const int marker = codec.readValue(value, false);
        if (codec.readError() || marker > legacy::LegacyAmfCodec::kAmf3Value) {
            dumper.out() += "stopped at byte " + std::to_string(start) + "\n";
            break;
        }
        dumper.dump(value, 0);
    }
    return dumper.out();
}

}  // namespace legacydump
