#include "tests/diagnostics/telemetry/TelemetryCodecFixtures.h"

#include "diagnostics/telemetry/TelemetryDecodedValues.h"
#include "diagnostics/telemetry/TelemetryGenericObject.h"

#include <bit>
#include <cstdio>
#include <map>
#include <memory>

namespace diag::testing {

std::vector<uint8_t> hexBytes(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    std::string digits;
    for (char c : hex) {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    }
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

namespace {

const char* const kWords[] = {"", "a", "value", "name", "\xc3\xa9t\xc3\xa9", "longer text with spaces"};

std::string randomWord(std::mt19937& random) { return kWords[random() % std::size(kWords)]; }

std::shared_ptr<TelemetryAnonymousTraits> makeTraits(std::string name, std::vector<std::string> members, bool dynamic)
{
    auto traits = std::make_shared<TelemetryAnonymousTraits>(std::move(name), std::move(members), dynamic);
    traits->setSelf(traits);
    return traits;
}

} // namespace

TelemetryValue randomTree(std::mt19937& random, int depth)
{
    const uint32_t kind = depth <= 0 ? random() % 7 : random() % 16;
    switch (kind) {
    case 0:
        return TelemetryValue::null();
    case 1:
        return TelemetryValue::boolean(random() & 1);
    case 2:
        return TelemetryValue::integer(int32_t(random() % 0x20000000) - 0x10000000);
    case 3:
        return TelemetryValue::number(double(int32_t(random())) / 7.0);
    case 4:
    case 5:
        return TelemetryValue::string(randomWord(random).c_str());
    case 6:
        return TelemetryValue::adopt(TelemetryValue::kDate, new TelemetryDate(double(random())));
    case 7: {
        auto* array = new TelemetryArray(true);
        for (uint32_t i = random() % 4; i > 0; --i)
            array->dense().push_back(randomTree(random, depth - 1));
        for (uint32_t i = random() % 3; i > 0; --i)
            array->associative().emplace_back("k" + std::to_string(i), randomTree(random, depth - 1));
        return TelemetryValue::adopt(TelemetryValue::kArray, array);
    }
    case 8:
    case 9: {
        const bool dynamic = random() & 1;
        std::vector<std::string> members;
        for (uint32_t i = random() % 3; i > 0; --i)
            members.push_back("m" + std::to_string(i));
        auto* object = new TelemetryGenericObject(makeTraits("C" + std::to_string(members.size()), members, dynamic));
        for (TelemetryValue& member : object->sealed())
            member = randomTree(random, depth - 1);
        if (dynamic) {
            for (uint32_t i = random() % 3; i > 0; --i)
                object->dynamicMembers().emplace_back("d" + std::to_string(i), randomTree(random, depth - 1));
        }
        return TelemetryValue::adopt(TelemetryValue::kObject, object);
    }
    case 10: {
        std::vector<uint8_t> bytes(random() % 40);
        for (uint8_t& byte : bytes)
            byte = uint8_t(random());
        return TelemetryValue::adopt(TelemetryValue::kByteArray, new TelemetryByteArray(bytes.data(), uint32_t(bytes.size()), true));
    }
    case 11: {
        const bool document = random() & 1;
        auto* xml = new TelemetryXml("<a>" + randomWord(random) + "</a>", document);
        return TelemetryValue::adopt(document ? TelemetryValue::kXmlDocument : TelemetryValue::kXml, xml);
    }
    case 12: {
        const auto type = TelemetryVector::ElementType(TelemetryVector::kInt + random() % 3);
        auto* vector = new TelemetryVector(type, random() & 1);
        for (uint32_t i = random() % 5; i > 0; --i)
            vector->numbers().push_back(type == TelemetryVector::kDouble ? std::bit_cast<uint64_t>(double(random()) / 3) : uint32_t(random()));
        return TelemetryValue::adopt(TelemetryValue::Type(type), vector);
    }
    case 13: {
        auto* vector = new TelemetryVector(TelemetryVector::kObject, random() & 1);
        vector->typeName() = random() & 1 ? "*" : "flash.geom.Point";
        for (uint32_t i = random() % 3; i > 0; --i)
            vector->values().push_back(randomTree(random, depth - 1));
        return TelemetryValue::adopt(TelemetryValue::kObjectVector, vector);
    }
    case 14: {
        auto* dictionary = new TelemetryDictionary(random() & 1);
        for (uint32_t i = random() % 4; i > 0; --i)
            dictionary->set(randomTree(random, 0), randomTree(random, depth - 1));
        return TelemetryValue::adopt(TelemetryValue::kDictionary, dictionary);
    }
    default: {
        // One child twice: the second occurrence travels as a reference.
        auto* array = new TelemetryArray(true);
        TelemetryValue child = randomTree(random, depth - 1);
        array->dense().push_back(child);
        array->dense().push_back(child);
        return TelemetryValue::adopt(TelemetryValue::kArray, array);
    }
    }
}

TelemetryValue wrapInObject(TelemetryValue value)
{
    auto* object = new TelemetryGenericObject(makeTraits("Holder", {"tree"}, false));
    object->sealed()[0] = std::move(value);
    return TelemetryValue::adopt(TelemetryValue::kObject, object);
}

namespace {

void describeInto(const TelemetryValue& value, std::string& out, std::map<const TelemetryObject*, int>& seen);

void describeList(const std::vector<TelemetryValue>& values, std::string& out, std::map<const TelemetryObject*, int>& seen)
{
    for (const TelemetryValue& value : values) {
        describeInto(value, out, seen);
        out += ',';
    }
}

void describeInto(const TelemetryValue& value, std::string& out, std::map<const TelemetryObject*, int>& seen)
{
    char text[64];
    const TelemetryObject* object = value.asObject();
    if (object) {
        auto [entry, added] = seen.emplace(object, int(seen.size()));
        if (!added) {
            out += "@" + std::to_string(entry->second);
            return;
        }
    }
    switch (value.type()) {
    case TelemetryValue::kUndefined:
    case TelemetryValue::kNull:
        out += "null";
        return;
    case TelemetryValue::kFalse:
    case TelemetryValue::kTrue:
        out += value.asBool() ? "true" : "false";
        return;
    case TelemetryValue::kInteger:
        out += "i" + std::to_string(value.asInteger());
        return;
    case TelemetryValue::kDouble:
        std::snprintf(text, sizeof text, "d%.17g", value.asDouble());
        out += text;
        return;
    case TelemetryValue::kString:
        out += "'" + std::string(value.asString()) + "'";
        return;
    case TelemetryValue::kXml:
    case TelemetryValue::kXmlDocument: {
        const auto* xml = static_cast<const TelemetryXml*>(object);
        out += (value.type() == TelemetryValue::kXml ? "xml(" : "doc(") + xml->text() + ")";
        return;
    }
    case TelemetryValue::kDate:
        std::snprintf(text, sizeof text, "date(%.17g)", static_cast<const TelemetryDate*>(object)->millis());
        out += text;
        return;
    case TelemetryValue::kByteArray: {
        const auto* bytes = static_cast<const TelemetryByteArray*>(object);
        out += "bytes(";
        for (uint32_t i = 0; i < bytes->length(); ++i)
            out += std::to_string(bytes->data()[i]) + ".";
        out += ")";
        return;
    }
    case TelemetryValue::kArray: {
        const auto* array = static_cast<const TelemetryArray*>(object);
        out += "[";
        describeList(array->dense(), out, seen);
        for (const auto& [name, member] : array->associative()) {
            out += name + "=";
            describeInto(member, out, seen);
            out += ",";
        }
        out += "]";
        return;
    }
    case TelemetryValue::kObject: {
        const auto* generic = static_cast<const TelemetryGenericObject*>(object);
        const TelemetryTraits* traits = generic->traits();
        out += std::string(traits->className()) + (traits->dynamic() ? "+{" : "{");
        for (uint32_t i = 0; i < traits->sealedCount(); ++i) {
            out += std::string(traits->memberName(i)) + "=";
            describeInto(generic->sealed()[i], out, seen);
            out += ",";
        }
        for (const auto& [name, member] : generic->dynamicMembers()) {
            out += name + ":";
            describeInto(member, out, seen);
            out += ",";
        }
        out += "}";
        return;
    }
    case TelemetryValue::kIntVector:
    case TelemetryValue::kUintVector:
    case TelemetryValue::kDoubleVector:
    case TelemetryValue::kObjectVector: {
        const auto* vector = static_cast<const TelemetryVector*>(object);
        out += "v" + std::to_string(value.type()) + (vector->fixed() ? "f<" : "<") + vector->typeName() + ">(";
        for (uint64_t number : vector->numbers())
            out += std::to_string(number) + ",";
        describeList(vector->values(), out, seen);
        out += ")";
        return;
    }
    case TelemetryValue::kDictionary: {
        const auto* dictionary = static_cast<const TelemetryDictionary*>(object);
        // Entries in key order, so that equal dictionaries read alike.
        std::map<std::string, std::string> entries;
        for (const auto& [key, member] : dictionary->entries()) {
            std::string keyText, memberText;
            describeInto(key, keyText, seen);
            describeInto(member, memberText, seen);
            entries[keyText] = memberText;
        }
        out += dictionary->weakKeys() ? "weak{" : "dict{";
        for (const auto& [key, member] : entries)
            out += key + "=>" + member + ",";
        out += "}";
        return;
    }
    default:
        out += "?";
        return;
    }
}

} // namespace

std::string describe(const TelemetryValue& value)
{
    std::string out;
    std::map<const TelemetryObject*, int> seen;
    describeInto(value, out, seen);
    return out;
}

} // namespace diag::testing
