#include "diagnostics/TelemetryAmfWriter.h"

#include "diagnostics/TelemetryNode.h"
#include "diagnostics/TelemetryNodeValue.h"

#include "vm/bytes/U29.h"

#include <bit>
#include <cstring>

namespace diag {

namespace {

constexpr int32_t kIntegerMin = -(1 << 28);
constexpr int32_t kIntegerMax = (1 << 28) - 1;

} // namespace

TelemetryAmfWriter::~TelemetryAmfWriter()
{
    for (auto& entry : objects_)
        entry.first->release();
}

void TelemetryAmfWriter::writeU29(uint32_t value)
{
    uint8_t bytes[4];
    const uint32_t count = vm::encodeU29(value & 0x1FFFFFFF, bytes);
    for (uint32_t i = 0; i < count; ++i)
        writeByte(bytes[i]);
}

void TelemetryAmfWriter::writeDouble(double value)
{
    const auto bits = std::bit_cast<uint64_t>(value);
    for (int shift = 56; shift >= 0; shift -= 8)
        writeByte(uint8_t(bits >> shift));
}

void TelemetryAmfWriter::writeString(const std::string& utf8)
{
    if (utf8.empty()) {
        writeU29(1);
        return;
    }
    auto found = strings_.find(utf8);
    if (found != strings_.end()) {
        writeU29(found->second << 1);
        return;
    }
    writeU29(uint32_t(utf8.size()) << 1 | 1);
    writeBytes(reinterpret_cast<const uint8_t*>(utf8.data()), uint32_t(utf8.size()));
    strings_.emplace(utf8, uint32_t(strings_.size()));
}

bool TelemetryAmfWriter::writeReferenceOrAdd(TelemetryNode* node)
{
    auto found = objects_.find(node);
    if (found != objects_.end()) {
        writeU29(found->second << 1);
        return true;
    }
    objects_.emplace(node, uint32_t(objects_.size()));
    node->addRef();
    return false;
}

void TelemetryAmfWriter::writeValue(const TelemetryNodeValue& value)
{
    switch (value.type) {
    case TelemetryNodeValue::kFalse:
    case TelemetryNodeValue::kTrue:
        writeByte(uint8_t(value.type));
        return;
    case TelemetryNodeValue::kInteger:
        if (value.payload.integer >= kIntegerMin && value.payload.integer <= kIntegerMax) {
            writeByte(TelemetryNodeValue::kInteger);
            writeU29(uint32_t(value.payload.integer));
        } else {
            writeByte(TelemetryNodeValue::kDouble);
            writeDouble(double(value.payload.integer));
        }
        return;
    case TelemetryNodeValue::kDouble:
        writeByte(TelemetryNodeValue::kDouble);
        writeDouble(value.payload.number);
        return;
    case TelemetryNodeValue::kString:
        writeByte(TelemetryNodeValue::kString);
        writeString(value.payload.string);
        return;
    default:
        break;
    }
    if (value.type <= TelemetryNodeValue::kString || value.type > TelemetryNodeValue::kLastMarker) {
        writeByte(TelemetryNodeValue::kNull);
        return;
    }
    writeByte(value.payload.node->marker());
    if (!writeReferenceOrAdd(value.payload.node))
        value.payload.node->writeBody(*this);
}

void TelemetryAmfWriter::writeScriptValue(vm::Atom value, player::HashTable** cell)
{
    TelemetryNodeValue* converted = TelemetryNodeValue::fromScriptValue(core_, value, cell);
    writeValue(*converted);
    TelemetryNodeValue::dispose(converted);
}

} // namespace diag
