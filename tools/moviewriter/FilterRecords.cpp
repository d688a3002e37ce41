#include "tools/moviewriter/FilterRecords.h"

#include "tools/moviewriter/DescriptionError.h"
#include "tools/moviewriter/DescriptionLine.h"
#include "tools/moviewriter/TagBody.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tools {

namespace {

enum class FieldType { Color, Fixed, Fixed8, Float, Stops, Kernel, Values, Bit, Passes };

struct Field {
    const char* name;
    FieldType type;
    // Bit: the flag; Passes: the mask before the shift.
    uint8_t bits = 0;
    uint8_t shift = 0;
};

// Fields in record order; the flag fields share the record's last byte.
struct Kind {
    const char* name;
    std::vector<Field> fields;
};

const std::vector<Kind>& kinds()
{
    using T = FieldType;
    static const Field inner {"inner", T::Bit, 0x80}, knockout {"knockout", T::Bit, 0x40}, composite {"composite", T::Bit, 0x20},
        ontop {"ontop", T::Bit, 0x10}, blurX {"blurx", T::Fixed}, blurY {"blury", T::Fixed}, angle {"angle", T::Fixed},
        distance {"distance", T::Fixed}, strength {"strength", T::Fixed8};
    static const std::vector<Field> gradient = {{"stops", T::Stops}, blurX, blurY, angle, distance, strength, inner, knockout,
                                                composite, ontop, {"passes", T::Passes, 0x0F}};
    static const std::vector<Kind> table = {
        {"dropshadow", {{"color", T::Color}, blurX, blurY, angle, distance, strength, inner, knockout, composite, {"passes", T::Passes, 0x1F}}},
        {"blur", {blurX, blurY, {"passes", T::Passes, 0x1F, 3}}},
        {"glow", {{"color", T::Color}, blurX, blurY, strength, inner, knockout, composite, {"passes", T::Passes, 0x1F}}},
        {"bevel", {{"shadow", T::Color}, {"highlight", T::Color}, blurX, blurY, angle, distance, strength, inner, knockout, composite,
                   ontop, {"passes", T::Passes, 0x0F}}},
        {"gradientglow", gradient},
        {"convolution", {{"kernel", T::Kernel}, {"divisor", T::Float}, {"bias", T::Float}, {"default", T::Color},
                         {"clamp", T::Bit, 0x02}, {"preservealpha", T::Bit, 0x01}}},
        {"colormatrix", {{"values", T::Values}}},
        {"gradientbevel", gradient},
    };
    return table;
}

struct Value {
    bool set = false;
    uint32_t color = 0;
    double number = 0;
    std::vector<std::pair<uint8_t, uint32_t>> stops;
    uint32_t columns = 0, rows = 0;
    std::vector<float> floats;
};

float readFloat(const uint8_t* data)
{
    const uint32_t bits = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void writeFloat(TagBody& out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    out.u32(bits);
}

// The shortest fixed-point decimal that reads back as the same value (the writer takes no exponents).
std::string decimalText(double value, double scale)
{
    char text[96];
    for (int digits = 0; digits <= 60; ++digits) {
        std::snprintf(text, sizeof text, "%.*f", digits, value);
        if (std::llround(std::strtod(text, nullptr) * scale) == std::llround(value * scale))
            break;
    }
    return text;
}

std::string floatText(float value)
{
    char text[96];
    for (int digits = 0; digits <= 60; ++digits) {
        std::snprintf(text, sizeof text, "%.*f", digits, double(value));
        if (float(std::strtod(text, nullptr)) == value)
            break;
    }
    return text;
}

std::string colorText(const uint8_t* rgba)
{
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", rgba[0], rgba[1], rgba[2], rgba[3]);
    return text;
}

const Field* fieldNamed(const Kind& kind, const std::string& name)
{
    for (const Field& field : kind.fields) {
        if (name == field.name)
            return &field;
    }
    return nullptr;
}

constexpr double kFloatLimit = 3.4e38;

} // namespace

void FilterRecords::write(DescriptionLine& words, TagBody& out)
{
    const std::string name = words.word("filter kind");
    const std::vector<Kind>& table = kinds();
    size_t id = 0;
    while (id < table.size() && name != table[id].name)
        ++id;
    if (id == table.size())
        throw DescriptionError("filter \"" + name + "\" is not dropshadow, blur, glow, bevel, gradientglow, convolution, "
                               "colormatrix or gradientbevel");
    const Kind& kind = table[id];
    std::vector<Value> values(kind.fields.size());
    while (const std::string* next = words.peek()) {
        const Field* field = fieldNamed(kind, *next);
        if (!field)
            break;
        words.word("filter field");
        Value& value = values[size_t(field - kind.fields.data())];
        value.set = true;
        switch (field->type) {
        case FieldType::Color:
            value.color = words.color(field->name);
            break;
        case FieldType::Fixed:
            value.number = words.number(field->name, -32768, 32767.99998);
            break;
        case FieldType::Fixed8:
            value.number = words.number(field->name, -128, 127.99609375);
            break;
        case FieldType::Float:
            value.number = words.number(field->name, -kFloatLimit, kFloatLimit);
            break;
        case FieldType::Passes:
            value.number = double(words.integer("passes", 0, field->bits));
            break;
        case FieldType::Bit:
            break;
        case FieldType::Stops:
            while (words.peek() && words.peek()->find(':') != std::string::npos) {
                const std::string stop = words.word("stop");
                DescriptionLine color(stop.substr(stop.find(':') + 1));
                value.stops.emplace_back(uint8_t(DescriptionLine::parseInteger(stop.substr(0, stop.find(':')), "stop ratio", 0, 255)),
                                         color.color("stop colour"));
            }
            if (value.stops.empty() || value.stops.size() > 255)
                throw DescriptionError("a gradient filter holds 1 to 255 stops");
            break;
        case FieldType::Kernel:
            value.columns = uint32_t(words.integer("kernel columns", 0, 255));
            value.rows = uint32_t(words.integer("kernel rows", 0, 255));
            for (uint32_t i = 0; i < value.columns * value.rows; ++i)
                value.floats.push_back(float(words.number("kernel value", -kFloatLimit, kFloatLimit)));
            break;
        case FieldType::Values:
            for (int i = 0; i < 20; ++i)
                value.floats.push_back(float(words.number("matrix value", -kFloatLimit, kFloatLimit)));
            break;
        }
    }
    out.u8(uint32_t(id));
    uint32_t flags = 0;
    bool hasFlags = false;
    const Value* kernel = nullptr;
    for (size_t i = 0; i < kind.fields.size(); ++i) {
        const Field& field = kind.fields[i];
        const Value& value = values[i];
        switch (field.type) {
        case FieldType::Color:
            out.color(value.color, true);
            break;
        case FieldType::Fixed:
            out.u32(uint32_t(int32_t(std::lround(value.number * 65536))));
            break;
        case FieldType::Fixed8:
            out.u16(uint32_t(value.set ? int32_t(std::lround(value.number * 256)) : 256) & 0xFFFF);
            break;
        case FieldType::Float:
            writeFloat(out, float(value.set || std::strcmp(field.name, "divisor") ? value.number : 1.0));
            // The kernel's values follow the bias.
            if (kernel && !std::strcmp(field.name, "bias")) {
                for (float entry : kernel->floats)
                    writeFloat(out, entry);
            }
            break;
        case FieldType::Passes:
            flags |= uint32_t(value.set ? value.number : 1) << field.shift;
            hasFlags = true;
            break;
        case FieldType::Bit:
            flags |= value.set ? field.bits : 0;
            hasFlags = true;
            break;
        case FieldType::Stops: {
            const std::vector<std::pair<uint8_t, uint32_t>> stops =
                value.set ? value.stops : std::vector<std::pair<uint8_t, uint32_t>> {{0, 0xFF000000u}};
            out.u8(uint32_t(stops.size()));
            for (const auto& stop : stops)
                out.color(stop.second, true);
            for (const auto& stop : stops)
                out.u8(stop.first);
            break;
        }
        case FieldType::Kernel:
            out.u8(value.columns).u8(value.rows);
            kernel = &value;
            break;
        case FieldType::Values:
            for (int k = 0; k < 20; ++k)
                writeFloat(out, value.set ? value.floats[size_t(k)] : 0.0f);
            break;
        }
    }
    if (hasFlags)
        out.u8(flags);
}

bool FilterRecords::print(const uint8_t* data, size_t end, size_t& at, std::string& text)
{
    if (at >= end || data[at] >= kinds().size())
        return false;
    const Kind& kind = kinds()[data[at++]];
    text = kind.name;
    auto need = [&](size_t count) { return end - at >= count; };
    std::string flagWords;
    bool hasFlags = false;
    uint32_t columns = 0, rows = 0;
    for (const Field& field : kind.fields) {
        switch (field.type) {
        case FieldType::Color:
            if (!need(4))
                return false;
            text += std::string(" ") + field.name + " " + colorText(data + at);
            at += 4;
            break;
        case FieldType::Fixed: {
            if (!need(4))
                return false;
            const int32_t value = int32_t(uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16
                                          | uint32_t(data[at + 3]) << 24);
            text += std::string(" ") + field.name + " " + decimalText(value / 65536.0, 65536);
            at += 4;
            break;
        }
        case FieldType::Fixed8: {
            if (!need(2))
                return false;
            const int16_t value = int16_t(data[at] | data[at + 1] << 8);
            text += std::string(" ") + field.name + " " + decimalText(value / 256.0, 256);
            at += 2;
            break;
        }
        case FieldType::Float:
            if (!need(4))
                return false;
            text += std::string(" ") + field.name + " " + floatText(readFloat(data + at));
            at += 4;
            if (!std::strcmp(field.name, "bias") && columns * rows != 0) {
                if (!need(4 * size_t(columns * rows)))
                    return false;
                std::string kernel = " kernel " + std::to_string(columns) + " " + std::to_string(rows);
                for (uint32_t i = 0; i < columns * rows; ++i, at += 4)
                    kernel += " " + floatText(readFloat(data + at));
                text.insert(text.find(" divisor "), kernel);
            }
            break;
        case FieldType::Passes:
        case FieldType::Bit:
            hasFlags = true;
            break;
        case FieldType::Stops: {
            if (!need(1) || !need(1 + 5 * size_t(data[at])))
                return false;
            const size_t count = data[at++];
            text += " stops";
            for (size_t i = 0; i < count; ++i)
                text += " " + std::to_string(data[at + 4 * count + i]) + ":" + colorText(data + at + 4 * i);
            at += 5 * count;
            break;
        }
        case FieldType::Kernel:
            if (!need(2))
                return false;
            columns = data[at];
            rows = data[at + 1];
            at += 2;
            if (!columns || !rows)
                text += " kernel " + std::to_string(columns) + " " + std::to_string(rows);
            break;
        case FieldType::Values:
            if (!need(80))
                return false;
            text += " values";
            for (int i = 0; i < 20; ++i, at += 4)
                text += " " + floatText(readFloat(data + at));
            break;
        }
    }
    if (!hasFlags)
        return true;
    if (!need(1))
        return false;
    const uint8_t flags = data[at++];
    for (const Field& field : kind.fields) {
        if (field.type == FieldType::Bit && (flags & field.bits))
            text += std::string(" ") + field.name;
        else if (field.type == FieldType::Passes)
            flagWords = " passes " + std::to_string(flags >> field.shift & field.bits);
    }
    text += flagWords;
    return true;
}

} // namespace tools
