#include "tools/tlmdump/TelemetryDump.h"

#include "diagnostics/telemetry/TelemetryDecodedValues.h"
#include "diagnostics/telemetry/TelemetryGenericObject.h"
#include "diagnostics/telemetry/TelemetryOutput.h"
#include "diagnostics/telemetry/TelemetryReader.h"

#include <cstdio>

namespace tlmdump {

namespace {

using diag::TelemetryValue;

std::string text(const TelemetryValue& value, int depth);

std::string members(const std::vector<TelemetryValue>& values, int depth)
{
    std::string out;
    for (const TelemetryValue& value : values)
        out += (out.empty() ? "" : ", ") + text(value, depth);
    return out;
}

std::string text(const TelemetryValue& value, int depth)
{
    if (depth > 16)
        return "...";
    char number[64];
    const diag::TelemetryObject* object = value.asObject();
    switch (value.type()) {
    case TelemetryValue::kFalse:
    case TelemetryValue::kTrue:
        return value.asBool() ? "true" : "false";
    case TelemetryValue::kInteger:
        return std::to_string(value.asInteger());
    case TelemetryValue::kDouble:
        std::snprintf(number, sizeof number, "%.17g", value.asDouble());
        return number;
    case TelemetryValue::kString:
        return "\"" + std::string(value.asString()) + "\"";
    case TelemetryValue::kXml:
    case TelemetryValue::kXmlDocument:
        return "xml(" + static_cast<const diag::TelemetryXml*>(object)->text() + ")";
    case TelemetryValue::kDate:
        std::snprintf(number, sizeof number, "date(%.17g)", static_cast<const diag::TelemetryDate*>(object)->millis());
        return number;
    case TelemetryValue::kByteArray:
        return "bytes(" + std::to_string(static_cast<const diag::TelemetryByteArray*>(object)->length()) + ")";
    case TelemetryValue::kArray: {
        const auto* array = static_cast<const diag::TelemetryArray*>(object);
        std::string out = "[" + members(array->dense(), depth + 1);
        for (const auto& [name, member] : array->associative())
            out += (out.size() > 1 ? ", " : "") + name + ": " + text(member, depth + 1);
        return out + "]";
    }
    case TelemetryValue::kIntVector:
    case TelemetryValue::kUintVector:
    case TelemetryValue::kDoubleVector:
    case TelemetryValue::kObjectVector: {
        const auto* vector = static_cast<const diag::TelemetryVector*>(object);
        return "vector(" + std::to_string(vector->length()) + ")";
    }
    case TelemetryValue::kDictionary:
        return "dictionary(" + std::to_string(static_cast<const diag::TelemetryDictionary*>(object)->entryCount()) + ")";
    case TelemetryValue::kObject: {
        const auto* generic = static_cast<const diag::TelemetryGenericObject*>(object);
        const diag::TelemetryTraits* traits = generic->traits();
        std::string out = std::string(traits->className()) + " {";
        for (uint32_t i = 0; i < traits->sealedCount(); ++i)
            out += std::string(i ? ", " : "") + traits->memberName(i) + ": " + text(generic->sealed()[i], depth + 1);
        return out + "}";
    }
    default:
        return "null";
    }
}

struct Dumper final : diag::TelemetryDataAvailable {
    diag::TelemetryCodecContext context;
    diag::TelemetryReader reader {context, this};
    std::string lines;

    void dataAvailable() override { drain(); }
    void drain()
    {
        while (diag::TelemetrySerializable* message = reader.readMessage()) {
            TelemetryValue value = TelemetryValue::adopt(TelemetryValue::kObject, message);
            lines += text(value, 0) + "\n";
        }
    }
};

} // namespace

std::string dumpStream(const std::vector<uint8_t>& bytes, bool* complete)
{
    Dumper dumper;
    dumper.reader.feed(bytes.data(), uint32_t(bytes.size()));
    dumper.drain();
    *complete = !dumper.reader.fatal() && dumper.reader.bytesAvailable() == 0;
    return dumper.lines;
}

} // namespace tlmdump
