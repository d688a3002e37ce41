#include "stage3d/shader/ShaderBytecode.h"

namespace stage3d::shader {

namespace {

const ShaderOpcodeInfo kOpcodes[kOpcodeCount] = {
    {"mov", 0x02, 0},    {"add", 0x02, 0x02}, {"sub", 0x02, 0x02}, {"mul", 0x02, 0x02}, {"div", 0x02, 0x02},
    {"rcp", 0x02, 0},    {"min", 0x02, 0x02}, {"max", 0x02, 0x02}, {"frc", 0x02, 0},    {"sqt", 0x02, 0},
    {"rsq", 0x02, 0},    {"pow", 0x02, 0x02}, {"log", 0x02, 0},    {"exp", 0x02, 0},    {"nrm", 0x02, 0},
    {"sin", 0x02, 0},    {"cos", 0x02, 0},    {"crs", 0x02, 0x02}, {"dp3", 0x02, 0x02}, {"dp4", 0x02, 0x02},
    {"abs", 0x02, 0},    {"neg", 0x02, 0},    {"sat", 0x02, 0},    {"m33", 0x02, 0x10}, {"m44", 0x02, 0x20},
    {"m43", 0x02, 0x10}, {"ddx", 0x02, 0},    {"ddy", 0x02, 0},    {"ife", 0x01, 0x01}, {"ine", 0x01, 0x01},
    {"ifg", 0x01, 0x01}, {"ifl", 0x01, 0x01}, {"els", 0, 0},       {"eif", 0, 0},       {"___", 0, 0},
    {"___", 0, 0},       {"___", 0, 0},       {"___", 0, 0},       {"ted", 0, 0},       {"kil", 0x01, 0},
    {"tex", 0x42, 0x48}, {"sge", 0x02, 0x02}, {"slt", 0x02, 0x02}, {"sgn", 0x02, 0},    {"seq", 0x02, 0x02},
    {"sne", 0x02, 0x02},
};

const RegisterLimits kLimits[5] = {
    {8, 128, 28, 7, 8, 8, 1, 0, 200, 0},
    {8, 128, 28, 8, 8, 8, 1, 0, 200, 0},
    {8, 250, 64, 26, 8, 8, 1, 0, 1024, 4},
    {8, 250, 64, 26, 10, 16, 4, 1, 1024, 4},
    {16, 250, 200, 26, 10, 16, 4, 1, 2048, 4},
};

} // namespace

const ShaderOpcodeInfo& opcodeInfo(uint32_t opcode)
{
    static const ShaderOpcodeInfo kUnknown = {"", 0, 0};
    return opcode < kOpcodeCount ? kOpcodes[opcode] : kUnknown;
}

const RegisterLimits& registerLimits(int32_t level)
{
    return kLimits[level < 0 ? 0 : level > 4 ? 4 : level];
}

int32_t profileLevel(int32_t profile)
{
    switch (profile) {
    case 0: return 0;
    case 1: case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    case 5: return 4;
    default: return 1;
    }
}

int32_t limitLevel(uint32_t version, int32_t level)
{
    switch (version) {
    case 1: return level == 0 ? 0 : 1;
    case 2: return level > 3 ? 3 : level;
    default: return level;
    }
}

} // namespace stage3d::shader
