// tlmdump capture.bin: the records of a telemetry stream as the runtime sent it, one per line.

#include "diagnostics/telemetry/TelemetryDecodedValues.h"
#include "diagnostics/telemetry/TelemetryGenericObject.h"
#include "diagnostics/telemetry/TelemetryOutput.h"
#include "diagnostics/telemetry/TelemetryReader.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
    size_t records = 0;

    void dataAvailable() override { drain(); }
    void drain()
    {
        while (diag::TelemetrySerializable* message = reader.readMessage()) {
            TelemetryValue value = TelemetryValue::adopt(TelemetryValue::kObject, message);
            std::printf("%s\n", text(value, 0).c_str());
            ++records;
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tlmdump capture.bin\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "tlmdump: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Dumper dumper;
    dumper.reader.feed(bytes.data(), uint32_t(bytes.size()));
    dumper.drain();
    if (dumper.reader.fatal() || dumper.reader.bytesAvailable() > 0) {
        std::fprintf(stderr, "tlmdump: the stream breaks off after %zu records\n", dumper.records);
        return 1;
    }
    return 0;
}
