#include "render/soft/shader/ShaderInterpreter.h"

#include "render/soft/raster/PixelFormats.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace render {

namespace {

// 1/255 as the engine writes it.
const float inverse255 = std::bit_cast<float>(0x3B808081u);

float asFloat(uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

uint32_t bitsOf(float value)
{
    return std::bit_cast<uint32_t>(value);
}

// Power with the script language's rules: a NaN exponent, and ±1 to an infinite power, give NaN.
double scriptPow(double base, double exponent)
{
    if (std::isnan(exponent) || (std::fabs(base) == 1 && std::isinf(exponent)))
        return std::numeric_limits<double>::quiet_NaN();
    return std::pow(base, exponent);
}

int32_t componentKind(int32_t format)
{
    return format & 15;
}

int32_t channelCount(int32_t format)
{
    const int32_t nibble = (format >> 4) & 15;
    return nibble >= 8 ? nibble - 16 : nibble;
}

int32_t rowStride(int32_t format)
{
    return format >> 8;
}

int32_t componentSize(int32_t format)
{
    switch (componentKind(format)) {
    case 2: return 4;
    case 1: return 2;
    default: return 1;
    }
}

// Registers each record names, so that a program never reaches outside its register file.
bool isNoOperation(uint8_t op)
{
    return (op >= 34 && op <= 47) || (op >= 62 && op <= 128) || op > ShaderInterpreter::EndIf;
}

bool registersInRange(const ShaderInstruction& record, int32_t count)
{
    if (isNoOperation(record.op))
        return true;
    auto inside = [count](int64_t first, int64_t span) { return first >= 0 && first + span <= count; };
    switch (record.op) {
    case ShaderInterpreter::Header:
    case ShaderInterpreter::AdvanceBatch:
    case ShaderInterpreter::Else:
    case ShaderInterpreter::EndIf:
        return true;
    case ShaderInterpreter::LoadConstant:
    case ShaderInterpreter::LoadX:
    case ShaderInterpreter::LoadY:
        return inside(record.r0, 1);
    case ShaderInterpreter::If:
        return inside(record.r0, 1);
    case ShaderInterpreter::Output:
        return inside(record.r0, 4);
    case ShaderInterpreter::Sample:
        return inside(record.r0, 4) && inside(record.r1, 1) && inside(record.r2, 1);
    case ShaderInterpreter::Select:
        return inside(record.r0, 1) && inside(record.r1, 1) && inside(record.r2, 1) && inside(int64_t(record.r3), 1);
    default:
        return inside(record.r0, 1) && inside(record.r1, 1) && inside(record.r2, 1);
    }
}

} // namespace

ShaderInterpreter::ShaderInterpreter(const ShaderInstruction* program, int32_t available,
                                     const ShaderImageDescriptor* source)
{
    if (source)
        std::copy(source, source + slots, descriptors);
    if (!program || available < 1 || program[0].op != Header || program[0].r0 < 1 || program[0].r0 > available)
        return;
    const int32_t count = program[0].r0;
    const int32_t registers = std::max(program[0].r2, 0);
    for (int32_t i = 0; i < count; ++i)
        if (!registersInRange(program[i], registers))
            return;
    program_.assign(program, program + count);
    registers_.assign(std::size_t(registers), Register{});
}

ShaderInterpreter::~ShaderInterpreter() = default;

ShaderInterpreter* ShaderInterpreter::createSet(const ShaderInstruction* program, int32_t available,
                                                const ShaderImageDescriptor* descriptors, bool multi)
{
    if (program && available >= 1 && program[0].op == Header &&
        (program[0].r0 > maxRecords || program[0].r2 > maxRegisters))
        return nullptr;
    const int32_t count = multi ? setSize : 1;
    std::array<ShaderInterpreter*, setSize> made{};
    for (int32_t i = 0; i < count; ++i)
        made[std::size_t(i)] = new ShaderInterpreter(program, available, descriptors);
    made[0]->set_ = made;
    return made[0];
}

ShaderInterpreter* ShaderInterpreter::instanceAt(ShaderInterpreter* set, int32_t index)
{
    return set && index >= 0 && index < slots ? set->set_[std::size_t(index)] : nullptr;
}

ShaderInterpreter* ShaderInterpreter::instanceFor(ShaderInterpreter* set, int32_t index)
{
    ShaderInterpreter* instance = instanceAt(set, index);
    if (instance && index > 0) {
        std::copy(std::begin(set->inputs), std::end(set->inputs), instance->inputs);
        std::copy(std::begin(set->descriptors), std::end(set->descriptors), instance->descriptors);
    }
    return instance;
}

void ShaderInterpreter::destroySet(ShaderInterpreter* set)
{
    if (!set)
        return;
    const std::array<ShaderInterpreter*, setSize> members = set->set_;
    for (int32_t i = setSize - 1; i >= 1; --i)
        delete members[std::size_t(i)];
    delete set;
}

float ShaderInterpreter::laneFloat(int32_t reg, int32_t lane) const
{
    return asFloat(laneBits(reg, lane));
}

void ShaderInterpreter::setLaneFloat(int32_t reg, int32_t lane, float value)
{
    registers_[std::size_t(reg)][std::size_t(lane)] = bitsOf(value);
}

void ShaderInterpreter::run(int32_t width, int32_t rows, int32_t lanes)
{
    if (program_.empty() || lanes < 1 || lanes > 4)
        return;
    width_ = width;
    rows_ = rows;
    lanes_ = lanes;
    firstLane_ = 0;
    endLane_ = lanes;
    for (int32_t s = 0; s < activeInputs_; ++s) {
        const ShaderImageDescriptor& image = descriptors[s];
        if (!image.data) {
            activeInputs_ = s;
            break;
        }
        ShaderInputState& input = inputs[s];
        input.batchDx = 4 * input.dx;
        input.batchDy = 4 * input.dy;
        input.readPtr = image.data;
        input.pixelStep = 0;
        input.rowStep = 0;
        if (s == 0 || (input.flags & ShaderInputState::Sequential)) {
            const int32_t pixelBytes = channelCount(image.format) * componentSize(image.format);
            input.pixelStep = (input.flags & ShaderInputState::Constant) ? 0 : pixelBytes;
            input.rowStep = int32_t(int64_t(rowStride(image.format)) - int64_t(width) * pixelBytes);
        }
    }
    for (const ShaderInstruction& record : program_)
        if (record.op == LoadConstant)
            registers_[std::size_t(record.r0)].fill(record.r3);
    for (int32_t row = 0; row < rows; ++row) {
        if (cancel && *cancel)
            break;
        if (progress)
            ++*progress;
        runRow();
    }
}

bool ShaderInterpreter::runRow()
{
    pixel_ = 0;
    while (width_ >= 1 && pixel_ < width_) {
        const int32_t before = pixel_;
        controlLane_ = 0;
        for (std::size_t pc = 0; pc < program_.size(); ++pc)
            if (!execute(program_[pc], pc)) {
                firstLane_ = 0;
                endLane_ = lanes_;
                controlLane_ = 0;
                conditionals_.clear();
                suppressed_ = false;
                return false;
            }
        // A program without a batch advance would never finish its row.
        if (pixel_ == before)
            break;
    }
    for (int32_t s = 0; s < activeInputs_; ++s) {
        ShaderInputState& input = inputs[s];
        if (s == 0 || (input.flags & ShaderInputState::Sequential))
            input.readPtr += input.rowStep;
        if (input.flags & ShaderInputState::Tracked)
            for (int32_t lane = 0; lane < 4; ++lane) {
                input.rowX[lane] += input.rowDx;
                input.rowY[lane] += input.rowDy;
                input.x[lane] = input.rowX[lane];
                input.y[lane] = input.rowY[lane];
            }
    }
    return true;
}

bool ShaderInterpreter::execute(const ShaderInstruction& record, std::size_t& pc)
{
    switch (record.op) {
    case Header:
    case LoadConstant:
        return true;
    case AdvanceBatch:
        advanceBatch();
        return true;
    case If: {
        bool abandon = false;
        beginConditional(record, pc, abandon);
        return !abandon;
    }
    case Else:
        if (!conditionals_.empty())
            conditionals_.back().suppressed ^= 1;
        refreshSuppression();
        return true;
    case EndIf:
        endConditional(pc);
        return true;
    case Output:
        output(record);
        return true;
    case Sample:
        if (record.slot < slots && (inputs[record.slot].flags & ShaderInputState::Sequential)) {
            readInput(record);
            return true;
        }
        return suppressed_ || sample(record);
    default:
        break;
    }
    if (suppressed_)
        return true;
    if (record.op == LoadX || record.op == LoadY) {
        if (record.slot >= slots)
            return true;
        ShaderInputState& input = inputs[record.slot];
        input.flags |= ShaderInputState::Tracked;
        for (int32_t lane = firstLane_; lane < endLane_; ++lane)
            setLaneFloat(record.r0, lane, record.op == LoadX ? input.x[lane] : input.y[lane]);
    } else if (record.op == Select) {
        const Register& condition = registers_[std::size_t(record.r1)];
        const Register& taken = registers_[std::size_t(record.r2)];
        const Register& otherwise = registers_[std::size_t(record.r3)];
        Register& out = registers_[std::size_t(record.r0)];
        for (int32_t lane = firstLane_; lane < endLane_; ++lane)
            out[std::size_t(lane)] = condition[std::size_t(lane)] == 1 ? taken[std::size_t(lane)] : otherwise[std::size_t(lane)];
    } else if (record.op == Move) {
        for (int32_t lane = firstLane_; lane < endLane_; ++lane)
            registers_[std::size_t(record.r0)][std::size_t(lane)] = registers_[std::size_t(record.r1)][std::size_t(lane)];
    } else if ((record.op >= 1 && record.op <= 10) || (record.op >= 29 && record.op <= 32)) {
        binaryFloat(record);
    } else if ((record.op >= 11 && record.op <= 28) || record.op == FloatToInt) {
        unaryFloat(record);
    } else if (record.op >= 48 && record.op <= 61) {
        integerOp(record);
    }
    return true;
}

void ShaderInterpreter::binaryFloat(const ShaderInstruction& record)
{
    for (int32_t lane = firstLane_; lane < endLane_; ++lane) {
        const float a = laneFloat(record.r2, lane);
        const float b = laneFloat(record.r1, lane);
        float result = 0;
        uint32_t flag = 0;
        bool isFlag = false;
        switch (record.op) {
        case 1: result = a + b; break;
        case 2: result = a - b; break;
        case 3: result = a * b; break;
        case 4: result = a / b; break;
        case 5: result = a < b ? a : b; break;
        case 6: result = a > b ? a : b; break;
        case 7: result = a - b * std::floor(a / b); break;
        case 8: result = float(scriptPow(a, b)); break;
        case 9: result = a < b ? 0.0f : 1.0f; break;
        case 10: result = float(std::atan2(double(a), double(b))); break;
        case 29: isFlag = true, flag = a == b; break;
        case 30: isFlag = true, flag = !(a == b); break;
        case 31: isFlag = true, flag = a < b; break;
        case 32: isFlag = true, flag = a <= b; break;
        default: break;
        }
        registers_[std::size_t(record.r0)][std::size_t(lane)] = isFlag ? flag : bitsOf(result);
    }
}

void ShaderInterpreter::unaryFloat(const ShaderInstruction& record)
{
    for (int32_t lane = firstLane_; lane < endLane_; ++lane) {
        const float b = laneFloat(record.r1, lane);
        const double d = b;
        float result = 0;
        switch (record.op) {
        case FloatToInt:
            // NaN and values beyond the integers get defined results (0, or the nearest integer limit).
            registers_[std::size_t(record.r0)][std::size_t(lane)] = uint32_t(roundToInt(b));
            continue;
        case 11: result = asFloat(bitsOf(b) & 0x7FFFFFFF); break;
        case 12: result = 1 / b; break;
        case 13: result = float(std::sin(d)); break;
        case 14: result = float(std::cos(d)); break;
        case 15: result = float(std::tan(d)); break;
        case 16: result = float(std::asin(d)); break;
        case 17: result = float(std::acos(d)); break;
        case 18: result = float(std::atan(d)); break;
        case 19: result = b < 0 ? -1.0f : b > 0 ? 1.0f : 0.0f; break;
        case 20: result = std::sqrt(b); break;
        case 21: result = 1 / std::sqrt(b); break;
        case 22: result = float(std::exp(d)); break;
        case 23: result = float(scriptPow(2, d)); break;
        case 24: result = float(std::log(d)); break;
        case 25: result = float(std::log(d)) / 0.6931472f; break;
        case 26: result = std::floor(b); break;
        case 27: result = std::ceil(b); break;
        case 28: result = b - std::floor(b); break;
        default: break;
        }
        setLaneFloat(record.r0, lane, result);
    }
}

void ShaderInterpreter::integerOp(const ShaderInstruction& record)
{
    Register& out = registers_[std::size_t(record.r0)];
    const Register& left = registers_[std::size_t(record.r2)];
    const Register& right = registers_[std::size_t(record.r1)];
    for (int32_t lane = firstLane_; lane < endLane_; ++lane) {
        const uint32_t a = left[std::size_t(lane)];
        const uint32_t b = right[std::size_t(lane)];
        const int32_t sa = int32_t(a);
        const int32_t sb = int32_t(b);
        uint32_t& r = out[std::size_t(lane)];
        switch (record.op) {
        case 48: r = a + b; break;
        case 49: r = a - b; break;
        case 50: r = a * b; break;
        // Division by 0 gives 0 and by -1 negates modulo 2^32, so the smallest integer stays itself.
        case 51: r = sb == 0 ? 0u : sb == -1 ? 0u - a : uint32_t(sa / sb); break;
        case 52: r = ~b; break;
        case 53: r = a | b; break;
        case 54: r = a & b; break;
        case 55: r = a ^ b; break;
        case 56: r = a == b; break;
        case 57: r = a != b; break;
        case 58: r = sa < sb; break;
        case 59: r = sa <= sb; break;
        case IntToFloat: r = bitsOf(float(sb)); break;
        case ClearIfZero:
            if (b == 0)
                r = 0;
            break;
        default: break;
        }
    }
}

void ShaderInterpreter::advanceBatch()
{
    pixel_ += lanes_;
    for (int32_t s = 0; s < activeInputs_; ++s) {
        ShaderInputState& input = inputs[s];
        if (input.flags & ShaderInputState::Stepping)
            input.readPtr += std::ptrdiff_t(lanes_) * input.pixelStep;
        if (input.flags & ShaderInputState::Tracked)
            for (int32_t lane = 0; lane < lanes_; ++lane) {
                input.x[lane] += input.batchDx;
                input.y[lane] += input.batchDy;
            }
    }
}

void ShaderInterpreter::refreshSuppression()
{
    suppressed_ = std::any_of(conditionals_.begin(), conditionals_.end(),
                              [](const ConditionalEntry& entry) { return entry.suppressed != 0; });
}

void ShaderInterpreter::beginConditional(const ShaderInstruction& record, std::size_t pc, bool& abandon)
{
    if (conditionals_.empty()) {
        if (conditionalCapacity_ < 0)
            conditionalCapacity_ = std::max(record.r1, 0);
        firstLane_ = controlLane_;
        endLane_ = controlLane_ + 1;
        if (controlLane_ == 0)
            outermost_ = uint32_t(pc);
    }
    if (int32_t(conditionals_.size()) >= conditionalCapacity_) {
        abandon = true;
        return;
    }
    const uint32_t condition = registers_[std::size_t(record.r0)][std::size_t(firstLane_)];
    conditionals_.push_back(ConditionalEntry{condition == 0 ? 1u : 0u});
    refreshSuppression();
}

void ShaderInterpreter::endConditional(std::size_t& pc)
{
    if (conditionals_.empty())
        return;
    conditionals_.pop_back();
    refreshSuppression();
    if (!conditionals_.empty())
        return;
    ++controlLane_;
    if (controlLane_ < lanes_) {
        // The loop's increment lands on the outermost conditional again, now for the next lane.
        pc = std::size_t(outermost_) - 1;
        return;
    }
    controlLane_ = 0;
    firstLane_ = 0;
    endLane_ = lanes_;
}

bool ShaderInterpreter::sample(const ShaderInstruction& record)
{
    if (record.slot >= slots || record.slot >= activeInputs_ || !descriptors[record.slot].data)
        return false;
    const ShaderImageDescriptor& image = descriptors[record.slot];
    const ShaderInputState& input = inputs[record.slot];
    const int32_t kind = componentKind(image.format);
    const int32_t channels = channelCount(image.format);
    const int32_t stride = rowStride(image.format);
    const int32_t width = std::max<int32_t>(image.width, 1);
    const int32_t height = std::max<int32_t>(image.height, 1);
    const int32_t pixelBytes = kind == 1 ? 8 : kind == 2 ? 4 * std::max(channels, 0) : 4;
    const bool bilinear = (record.filter & 1) != 0;
    if (bilinear && kind == 1)
        return true;
    auto address = [&](int32_t column, int32_t row) {
        return image.data + std::ptrdiff_t(row) * stride + std::ptrdiff_t(column) * pixelBytes;
    };
    // Components in mask order from bit 3; bytes and words give red, green, blue, alpha.
    auto writeColour = [&](int32_t lane, const float rgba[4]) {
        for (int32_t k = 0; k < 4; ++k)
            if (record.mask & (8 >> k))
                setLaneFloat(record.r0 + k, lane, rgba[k]);
    };
    auto writeFloats = [&](int32_t lane, const float* values) {
        int32_t taken = 0;
        for (int32_t k = 0; k < 4 && taken < channels; ++k)
            if (record.mask & (8 >> k))
                setLaneFloat(record.r0 + k, lane, values[taken++]);
    };
    auto wordOf = [](const uint8_t* p) {
        uint32_t word;
        std::memcpy(&word, p, 4);
        return word;
    };
    for (int32_t lane = firstLane_; lane < endLane_; ++lane) {
        const float x = laneFloat(record.r1, lane) + input.originX;
        const float y = laneFloat(record.r2, lane) + input.originY;
        if (!bilinear) {
            const int32_t column = std::clamp(roundToInt((x + 0.5f) * 256) >> 8, 0, width - 1);
            const int32_t row = std::clamp(roundToInt((y + 0.5f) * 256) >> 8, 0, height - 1);
            const uint8_t* p = address(column, row);
            if (kind == 2) {
                float values[4] = {};
                std::memcpy(values, p, std::size_t(std::clamp(channels, 0, 4)) * 4);
                writeFloats(lane, values);
            } else if (kind == 1) {
                uint16_t words[4];
                std::memcpy(words, p, 8);
                const float rgba[4] = {words[2] * inverse255, words[1] * inverse255, words[0] * inverse255,
                                       words[3] * inverse255};
                writeColour(lane, rgba);
            } else {
                const float rgba[4] = {p[2] * inverse255, p[1] * inverse255, p[0] * inverse255, p[3] * inverse255};
                writeColour(lane, rgba);
            }
            continue;
        }
        const int32_t fx = std::max(roundToInt(x * 256), 0);
        const int32_t fy = std::max(roundToInt(y * 256), 0);
        const int32_t column = std::min(fx >> 8, width - 1);
        const int32_t row = std::min(fy >> 8, height - 1);
        const int32_t right = column < width - 1 ? column + 1 : column;
        const int32_t down = row < height - 1 ? row + 1 : row;
        const uint32_t u = uint32_t(fx & 255);
        const uint32_t v = uint32_t(fy & 255);
        if (kind == 2) {
            const int32_t count = std::clamp(channels, 0, 4);
            float p00[4] = {}, p10[4] = {}, p01[4] = {}, p11[4] = {}, values[4] = {};
            std::memcpy(p00, address(column, row), std::size_t(count) * 4);
            std::memcpy(p10, address(right, row), std::size_t(count) * 4);
            std::memcpy(p01, address(column, down), std::size_t(count) * 4);
            std::memcpy(p11, address(right, down), std::size_t(count) * 4);
            const float fu = float(u) / 256, fv = float(v) / 256;
            for (int32_t k = 0; k < count; ++k) {
                const float top = p00[k] + fu * (p10[k] - p00[k]);
                const float bottom = p01[k] + fu * (p11[k] - p01[k]);
                values[k] = top + fv * (bottom - top);
            }
            writeFloats(lane, values);
            continue;
        }
        const uint32_t q[4] = {wordOf(address(column, row)), wordOf(address(right, row)), wordOf(address(column, down)),
                               wordOf(address(right, down))};
        auto blend = [&](uint32_t shift) {
            const uint32_t p00 = (q[0] >> shift) & 0x00FF00FF, p10 = (q[1] >> shift) & 0x00FF00FF;
            const uint32_t p01 = (q[2] >> shift) & 0x00FF00FF, p11 = (q[3] >> shift) & 0x00FF00FF;
            const uint32_t top = (p00 + ((p10 - p00) * u >> 8)) & 0x00FF00FF;
            const uint32_t bottom = (p01 + ((p11 - p01) * u >> 8)) & 0x00FF00FF;
            return top + ((bottom - top) * v >> 8);
        };
        const uint32_t redBlue = blend(0);
        const uint32_t greenAlpha = blend(8);
        const float rgba[4] = {((redBlue >> 16) & 0xFF) * inverse255, (greenAlpha & 0xFF) * inverse255,
                               (redBlue & 0xFF) * inverse255, ((greenAlpha >> 16) & 0xFF) * inverse255};
        writeColour(lane, rgba);
    }
    return true;
}

void ShaderInterpreter::readInput(const ShaderInstruction& record)
{
    ShaderInputState& input = inputs[record.slot];
    input.flags |= ShaderInputState::Stepping;
    if (suppressed_ || !input.readPtr)
        return;
    const int32_t format = descriptors[record.slot].format;
    const int32_t channels = std::clamp(channelCount(format), 0, 4);
    for (int32_t lane = firstLane_; lane < endLane_; ++lane) {
        const uint8_t* p = input.readPtr + std::ptrdiff_t(lane) * input.pixelStep;
        float values[4] = {};
        if (componentKind(format) == 2) {
            std::memcpy(values, p, std::size_t(channels) * 4);
        } else if (componentKind(format) == 1) {
            uint16_t words[4];
            std::memcpy(words, p, 8);
            const float rgba[4] = {words[2] * inverse255, words[1] * inverse255, words[0] * inverse255,
                                   words[3] * inverse255};
            std::copy(rgba, rgba + 4, values);
        } else {
            const float rgba[4] = {p[2] * inverse255, p[1] * inverse255, p[0] * inverse255, p[3] * inverse255};
            std::copy(rgba, rgba + 4, values);
        }
        for (int32_t k = 0; k < channels; ++k)
            if (record.mask & (8 >> k))
                setLaneFloat(record.r0 + k, lane, values[k]);
    }
}

void ShaderInterpreter::output(const ShaderInstruction& record)
{
    ShaderInputState& target = inputs[0];
    const int32_t format = descriptors[0].format;
    const int32_t kind = componentKind(format);
    if (!target.readPtr || kind > 2)
        return;
    const int32_t channels = channelCount(format);
    for (int32_t lane = 0; lane < lanes_; ++lane) {
        if (kind == 2) {
            for (int32_t k = 0; k < channels; ++k) {
                const float value = k < 4 && (record.mask & (8 >> k)) ? laneFloat(record.r0 + k, lane) : 0.0f;
                std::memcpy(target.readPtr + std::ptrdiff_t(k) * 4, &value, 4);
            }
            target.readPtr += std::ptrdiff_t(std::max(channels, 0)) * 4;
            continue;
        }
        float alpha = 1.0f;
        if (record.mask & 1) {
            alpha = laneFloat(record.r0 + 3, lane);
            alpha = alpha < 0 ? 0.0f : alpha > 1 ? 1.0f : alpha;
        } else {
            setLaneFloat(record.r0 + 3, lane, 1.0f);
        }
        uint32_t stored[4];
        stored[3] = uint32_t(std::clamp(roundToInt(alpha * 255), 0, 255));
        for (int32_t k = 0; k < 3; ++k) {
            float value = 0;
            if (record.mask & (8 >> k)) {
                value = laneFloat(record.r0 + k, lane);
                value = value < 0 ? 0.0f : value > alpha ? alpha : value;
            }
            stored[k] = uint32_t(std::clamp(roundToInt(value * 255), 0, int32_t(stored[3])));
        }
        if (kind == 1) {
            const uint16_t words[4] = {uint16_t(stored[2]), uint16_t(stored[1]), uint16_t(stored[0]), uint16_t(stored[3])};
            std::memcpy(target.readPtr, words, 8);
            target.readPtr += 8;
        } else {
            const uint8_t bytes[4] = {uint8_t(stored[2]), uint8_t(stored[1]), uint8_t(stored[0]), uint8_t(stored[3])};
            std::memcpy(target.readPtr, bytes, 4);
            target.readPtr += 4;
        }
    }
}

} // namespace render
