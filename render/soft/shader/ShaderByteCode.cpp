#include "render/soft/shader/ShaderByteCode.h"

#include <algorithm>
#include <cstring>

namespace render {

namespace {

constexpr uint8_t magic[4] = {'R', 'V', 'S', 'H'};
constexpr uint8_t version = 1;
constexpr std::size_t recordSize = sizeof(ShaderInstruction);

const char* const typeNames[ShaderByteCode::typeCount] = {
    "float", "float2", "float3", "float4", "int", "int2", "int3", "int4",
    "bool", "bool2", "bool3", "bool4", "matrix2x2", "matrix3x3", "matrix4x4",
};

// Reads forward through the bytes; any read past the end fails the whole parse.
class Reader {
public:
    Reader(const uint8_t* bytes, std::size_t length) : bytes_(bytes), length_(length) {}

    bool byte(uint8_t& out)
    {
        if (remaining() < 1)
            return false;
        out = bytes_[position_++];
        return true;
    }
    bool word(uint32_t& out)
    {
        if (remaining() < 4)
            return false;
        out = uint32_t(bytes_[position_]) | uint32_t(bytes_[position_ + 1]) << 8 | uint32_t(bytes_[position_ + 2]) << 16 |
              uint32_t(bytes_[position_ + 3]) << 24;
        position_ += 4;
        return true;
    }
    bool name(std::string& out)
    {
        uint8_t size = 0;
        if (!byte(size) || size == 0 || remaining() < size)
            return false;
        out.assign(reinterpret_cast<const char*>(bytes_ + position_), size);
        position_ += size;
        return true;
    }
    std::size_t remaining() const { return length_ - position_; }
    const uint8_t* here() const { return bytes_ + position_; }

private:
    const uint8_t* bytes_;
    std::size_t length_;
    std::size_t position_ = 0;
};

ShaderInstruction decodeRecord(const uint8_t* p)
{
    auto word = [p](int offset) {
        return uint32_t(p[offset]) | uint32_t(p[offset + 1]) << 8 | uint32_t(p[offset + 2]) << 16 | uint32_t(p[offset + 3]) << 24;
    };
    ShaderInstruction record;
    record.op = p[0];
    record.filter = p[1];
    record.mask = p[2];
    record.slot = p[3];
    record.r0 = int32_t(word(4));
    record.r1 = int32_t(word(8));
    record.r2 = int32_t(word(12));
    record.r3 = word(16);
    return record;
}

} // namespace

int32_t ShaderByteCode::componentCount(int32_t type)
{
    if (type < 0 || type >= typeCount)
        return 0;
    if (type >= 12)
        return (type - 10) * (type - 10);
    return type % 4 + 1;
}

ShaderByteCode::ValueKind ShaderByteCode::valueKind(int32_t type)
{
    if (type >= 4 && type < 8)
        return ValueKind::Int;
    if (type >= 8 && type < 12)
        return ValueKind::Bool;
    return ValueKind::Float;
}

const char* ShaderByteCode::typeName(int32_t type)
{
    return type >= 0 && type < typeCount ? typeNames[type] : "";
}

std::shared_ptr<const ShaderByteCode> ShaderByteCode::parse(const uint8_t* bytes, std::size_t length)
{
    if (!bytes || length < sizeof magic || std::memcmp(bytes, magic, sizeof magic) != 0)
        return nullptr;
    Reader in(bytes + sizeof magic, length - sizeof magic);
    uint8_t format = 0, output = 0, parameterCount = 0, inputCount = 0;
    if (!in.byte(format) || format != version || !in.byte(output) || output < 1 || output > 4 || !in.byte(parameterCount) ||
        !in.byte(inputCount) || inputCount > maxInputs)
        return nullptr;
    auto code = std::make_shared<ShaderByteCode>();
    code->outputChannels = output;
    for (int32_t i = 0; i < parameterCount; ++i) {
        Parameter parameter;
        uint8_t type = 0;
        uint32_t first = 0;
        if (!in.name(parameter.name) || !in.byte(type) || type >= typeCount || !in.word(first))
            return nullptr;
        parameter.type = type;
        parameter.firstRegister = int32_t(first);
        parameter.defaults.resize(std::size_t(componentCount(type)));
        for (uint32_t& value : parameter.defaults)
            if (!in.word(value))
                return nullptr;
        code->parameters.push_back(std::move(parameter));
    }
    for (int32_t i = 0; i < inputCount; ++i) {
        Input input;
        uint8_t channels = 0;
        if (!in.name(input.name) || !in.byte(channels) || channels < 1 || channels > 4)
            return nullptr;
        input.channels = channels;
        code->inputs.push_back(std::move(input));
    }
    if (in.remaining() % recordSize != 0 || in.remaining() < 2 * recordSize)
        return nullptr;
    const std::size_t count = in.remaining() / recordSize;
    code->records.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        code->records.push_back(decodeRecord(in.here() + i * recordSize));
    const ShaderInstruction& header = code->records.front();
    if (header.op != ShaderInterpreter::Header || std::size_t(header.r0) != count || header.r2 < 0 ||
        header.r2 > ShaderInterpreter::maxRegisters || code->records.back().op != ShaderInterpreter::AdvanceBatch)
        return nullptr;
    for (const Parameter& parameter : code->parameters)
        if (parameter.firstRegister < 0 ||
            int64_t(parameter.firstRegister) + int64_t(parameter.defaults.size()) > int64_t(header.r2))
            return nullptr;
    return code;
}

std::vector<ShaderInstruction> ShaderByteCode::program(const std::vector<std::vector<uint32_t>>& values) const
{
    std::vector<ShaderInstruction> loads;
    for (std::size_t p = 0; p < parameters.size(); ++p) {
        const Parameter& parameter = parameters[p];
        for (std::size_t k = 0; k < parameter.defaults.size(); ++k) {
            ShaderInstruction load;
            load.op = ShaderInterpreter::LoadConstant;
            load.r0 = parameter.firstRegister + int32_t(k);
            load.r3 = p < values.size() && k < values[p].size() ? values[p][k] : parameter.defaults[k];
            loads.push_back(load);
        }
    }
    std::vector<ShaderInstruction> out;
    out.reserve(records.size() + loads.size());
    out.push_back(records.front());
    out.front().r0 = int32_t(records.size() + loads.size());
    out.insert(out.end(), loads.begin(), loads.end());
    out.insert(out.end(), records.begin() + 1, records.end());
    return out;
}

} // namespace render
