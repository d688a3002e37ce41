#include "vm/exec/Opcodes.h"


namespace vm {

namespace {

const OpcodeInfo kOpcodes[256] = {
    {-1, 0, 0, "0x00"},
    {0, 0, 0, "bkpt"},
    {0, 0, 0, "nop"},
    {0, 1, -1, "throw"},
    {1, 1, 0, "getsuper"},
    {1, 1, -2, "setsuper"},
    {1, 1, 0, "dxns"},
    {0, 1, -1, "dxnslate"},
    {1, 0, 0, "kill"},
    {0, 0, 0, "label"},
    {-1, 0, 0, "DISABLED_lf32x4"},
    {-1, 0, 0, "DISABLED_sf32x4"},
    {1, 1, -2, "ifnlt"},
    {1, 1, -2, "ifnle"},
    {1, 1, -2, "ifngt"},
    {1, 1, -2, "ifnge"},
    {1, 0, 0, "jump"},
    {1, 0, -1, "iftrue"},
    {1, 0, -1, "iffalse"},
    {1, 1, -2, "ifeq"},
    {1, 1, -2, "ifne"},
    {1, 1, -2, "iflt"},
    {1, 1, -2, "ifle"},
    {1, 1, -2, "ifgt"},
    {1, 1, -2, "ifge"},
    {1, 0, -2, "ifstricteq"},
    {1, 0, -2, "ifstrictne"},
    {2, 0, -1, "lookupswitch"},
    {0, 1, -1, "pushwith"},
    {0, 0, 0, "popscope"},
    {0, 1, -1, "nextname"},
    {0, 1, -1, "hasnext"},
    {0, 0, 1, "pushnull"},
    {0, 0, 1, "pushundefined"},
    {-1, 0, 0, "DISABLED_pushfloat"},
    {0, 1, -1, "nextvalue"},
    {1, 0, 1, "pushbyte"},
    {1, 0, 1, "pushshort"},
    {0, 0, 1, "pushtrue"},
    {0, 0, 1, "pushfalse"},
    {0, 0, 1, "pushnan"},
    {0, 0, -1, "pop"},
    {0, 0, 1, "dup"},
    {0, 0, 0, "swap"},
    {1, 0, 1, "pushstring"},
    {1, 0, 1, "pushint"},
    {1, 0, 1, "pushuint"},
    {1, 0, 1, "pushdouble"},
    {0, 1, -1, "pushscope"},
    {1, 0, 1, "pushnamespace"},
    {2, 1, 1, "hasnext2"},
    {-1, 0, 0, "lix8"},
    {-1, 0, 0, "lix16"},
    {0, 1, 0, "li8"},
    {0, 1, 0, "li16"},
    {0, 1, 0, "li32"},
    {0, 1, 0, "lf32"},
    {0, 1, 0, "lf64"},
    {0, 1, -2, "si8"},
    {0, 1, -2, "si16"},
    {0, 1, -2, "si32"},
    {0, 1, -2, "sf32"},
    {0, 1, -2, "sf64"},
    {-1, 0, 0, "0x3F"},
    {1, 1, 1, "newfunction"},
    {1, 1, -1, "call"},
    {1, 1, 0, "construct"},
    {2, 1, 0, "callmethod"},
    {2, 1, 0, "callstatic"},
    {2, 1, 0, "callsuper"},
    {2, 1, 0, "callproperty"},
    {0, 0, 0, "returnvoid"},
    {0, 1, -1, "returnvalue"},
    {1, 1, -1, "constructsuper"},
    {2, 1, 0, "constructprop"},
    {-1, 0, 0, "callsuperid"},
    {2, 1, 0, "callproplex"},
    {-1, 0, 0, "callinterface"},
    {2, 1, -1, "callsupervoid"},
    {2, 1, -1, "callpropvoid"},
    {0, 1, 0, "sxi1"},
    {0, 1, 0, "sxi8"},
    {0, 1, 0, "sxi16"},
    {1, 1, 0, "applytype"},
    {-1, 0, 0, "DISABLED_pushfloat4"},
    {1, 1, 1, "newobject"},
    {1, 1, 1, "newarray"},
    {0, 1, 1, "newactivation"},
    {1, 1, 0, "newclass"},
    {1, 1, 0, "getdescendants"},
    {1, 1, 1, "newcatch"},
    {-1, 0, 0, "findpropglobalstrict"},
    {-1, 0, 0, "findpropglobal"},
    {1, 1, 1, "findpropstrict"},
    {1, 1, 1, "findproperty"},
    {1, 1, 1, "finddef"},
    {1, 1, 1, "getlex"},
    {1, 1, -2, "setproperty"},
    {1, 0, 1, "getlocal"},
    {1, 0, -1, "setlocal"},
    {0, 0, 1, "getglobalscope"},
    {1, 0, 1, "getscopeobject"},
    {1, 1, 0, "getproperty"},
    {1, 0, 1, "getouterscope"},
    {1, 1, -2, "initproperty"},
    {-1, 0, 0, "0x69"},
    {1, 1, 0, "deleteproperty"},
    {-1, 0, 0, "0x6B"},
    {1, 1, 0, "getslot"},
    {1, 1, -2, "setslot"},
    {1, 0, 1, "getglobalslot"},
    {1, 1, -1, "setglobalslot"},
    {0, 1, 0, "convert_s"},
    {0, 1, 0, "esc_xelem"},
    {0, 1, 0, "esc_xattr"},
    {0, 1, 0, "convert_i"},
    {0, 1, 0, "convert_u"},
    {0, 1, 0, "convert_d"},
    {0, 1, 0, "convert_b"},
    {0, 1, 0, "convert_o"},
    {0, 1, 0, "checkfilter"},
    {-1, 0, 0, "DISABLED_convert_f"},
    {-1, 0, 0, "DISABLED_unplus"},
    {-1, 0, 0, "DISABLED_convert_f4"},
    {-1, 0, 0, "0x7C"},
    {-1, 0, 0, "0x7D"},
    {-1, 0, 0, "0x7E"},
    {-1, 0, 0, "0x7F"},
    {1, 1, 0, "coerce"},
    {0, 1, 0, "coerce_b"},
    {0, 1, 0, "coerce_a"},
    {0, 1, 0, "coerce_i"},
    {0, 1, 0, "coerce_d"},
    {0, 1, 0, "coerce_s"},
    {1, 1, 0, "astype"},
    {0, 1, -1, "astypelate"},
    {0, 1, 0, "coerce_u"},
    {0, 1, 0, "coerce_o"},
    {-1, 0, 0, "0x8A"},
    {-1, 0, 0, "0x8B"},
    {-1, 0, 0, "0x8C"},
    {-1, 0, 0, "0x8D"},
    {-1, 0, 0, "0x8E"},
    {-1, 0, 0, "0x8F"},
    {0, 1, 0, "negate"},
    {0, 1, 0, "increment"},
    {1, 1, 0, "inclocal"},
    {0, 1, 0, "decrement"},
    {1, 1, 0, "declocal"},
    {0, 0, 0, "typeof"},
    {0, 0, 0, "not"},
    {0, 1, 0, "bitnot"},
    {-1, 0, 0, "0x98"},
    {-1, 0, 0, "0x99"},
    {-1, 0, 0, "0x9A"},
    {-1, 0, 0, "0x9B"},
    {-1, 0, 0, "0x9C"},
    {-1, 0, 0, "0x9D"},
    {-1, 0, 0, "0x9E"},
    {-1, 0, 0, "0x9F"},
    {0, 1, -1, "add"},
    {0, 1, -1, "subtract"},
    {0, 1, -1, "multiply"},
    {0, 1, -1, "divide"},
    {0, 1, -1, "modulo"},
    {0, 1, -1, "lshift"},
    {0, 1, -1, "rshift"},
    {0, 1, -1, "urshift"},
    {0, 1, -1, "bitand"},
    {0, 1, -1, "bitor"},
    {0, 1, -1, "bitxor"},
    {0, 1, -1, "equals"},
    {0, 1, -1, "strictequals"},
    {0, 1, -1, "lessthan"},
    {0, 1, -1, "lessequals"},
    {0, 1, -1, "greaterthan"},
    {0, 1, -1, "greaterequals"},
    {0, 1, -1, "instanceof"},
    {1, 1, 0, "istype"},
    {0, 1, -1, "istypelate"},
    {0, 1, -1, "in"},
    {-1, 0, 0, "0xB5"},
    {-1, 0, 0, "0xB6"},
    {-1, 0, 0, "0xB7"},
    {-1, 0, 0, "0xB8"},
    {-1, 0, 0, "0xB9"},
    {-1, 0, 0, "0xBA"},
    {-1, 0, 0, "0xBB"},
    {-1, 0, 0, "0xBC"},
    {-1, 0, 0, "0xBD"},
    {-1, 0, 0, "0xBE"},
    {-1, 0, 0, "0xBF"},
    {0, 1, 0, "increment_i"},
    {0, 1, 0, "decrement_i"},
    {1, 1, 0, "inclocal_i"},
    {1, 1, 0, "declocal_i"},
    {0, 1, 0, "negate_i"},
    {0, 1, -1, "add_i"},
    {0, 1, -1, "subtract_i"},
    {0, 1, -1, "multiply_i"},
    {-1, 0, 0, "0xC8"},
    {-1, 0, 0, "0xC9"},
    {-1, 0, 0, "0xCA"},
    {-1, 0, 0, "0xCB"},
    {-1, 0, 0, "0xCC"},
    {-1, 0, 0, "0xCD"},
    {-1, 0, 0, "0xCE"},
    {-1, 0, 0, "0xCF"},
    {0, 0, 1, "getlocal0"},
    {0, 0, 1, "getlocal1"},
    {0, 0, 1, "getlocal2"},
    {0, 0, 1, "getlocal3"},
    {0, 0, -1, "setlocal0"},
    {0, 0, -1, "setlocal1"},
    {0, 0, -1, "setlocal2"},
    {0, 0, -1, "setlocal3"},
    {-1, 0, 0, "0xD8"},
    {-1, 0, 0, "0xD9"},
    {-1, 0, 0, "0xDA"},
    {-1, 0, 0, "0xDB"},
    {-1, 0, 0, "0xDC"},
    {-1, 0, 0, "0xDD"},
    {-1, 0, 0, "0xDE"},
    {-1, 0, 0, "0xDF"},
    {-1, 0, 0, "0xE0"},
    {-1, 0, 0, "0xE1"},
    {-1, 0, 0, "0xE2"},
    {-1, 0, 0, "0xE3"},
    {-1, 0, 0, "0xE4"},
    {-1, 0, 0, "0xE5"},
    {-1, 0, 0, "0xE6"},
    {-1, 0, 0, "0xE7"},
    {-1, 0, 0, "0xE8"},
    {-1, 0, 0, "0xE9"},
    {-1, 0, 0, "0xEA"},
    {-1, 0, 0, "0xEB"},
    {-1, 0, 0, "0xEC"},
    {-1, 0, 0, "0xED"},
    {-1, 0, 0, "0xEE"},
    {4, 1, 0, "debug"},
    {1, 1, 0, "debugline"},
    {1, 1, 0, "debugfile"},
    {1, 0, 0, "bkptline"},
    {0, 0, 0, "timestamp"},
    {-1, 0, 0, "restargc"},
    {-1, 0, 0, "restarg"},
    {-1, 0, 0, "0xF6"},
    {-1, 0, 0, "0xF7"},
    {-1, 0, 0, "0xF8"},
    {-1, 0, 0, "0xF9"},
    {-1, 0, 0, "0xFA"},
    {-1, 0, 0, "0xFB"},
    {-1, 0, 0, "0xFC"},
    {-1, 0, 0, "0xFD"},
    {-1, 0, 0, "0xFE"},
    {-1, 0, 0, "0xFF"},
};

bool isBranch(uint32_t opcode)
{
    return opcode >= OP_ifnlt && opcode <= OP_lookupswitch;
}

} // namespace

const OpcodeInfo& opcodeInfo(uint32_t opcode)
{
    return kOpcodes[opcode & 0xFF];
}

uint32_t readU32(const uint8_t*& position)
{
    uint32_t result = position[0];
    if (!(result & 0x80)) {
        position += 1;
        return result;
    }
    result = (result & 0x7F) | (uint32_t(position[1]) << 7);
    if (!(result & 0x4000)) {
        position += 2;
        return result;
    }
    result = (result & 0x3FFF) | (uint32_t(position[2]) << 14);
    if (!(result & 0x200000)) {
        position += 3;
        return result;
    }
    result = (result & 0x1FFFFF) | (uint32_t(position[3]) << 21);
    if (!(result & 0x10000000)) {
        position += 4;
        return result;
    }
    result = (result & 0xFFFFFFF) | (uint32_t(position[4]) << 28);
    position += 5;
    return result;
}

int32_t readS24(const uint8_t* position)
{
    uint32_t value = uint32_t(position[0]) | (uint32_t(position[1]) << 8) | (uint32_t(position[2]) << 16);
    return int32_t(value << 8) >> 8;
}

void readInstruction(const uint8_t*& position, DecodedInstruction& out)
{
    uint32_t opcode = *position++;
    out = DecodedInstruction();
    if (opcode == OP_pushbyte || opcode == OP_debug)
        out.byte = *position++;
    if (isBranch(opcode)) {
        out.offset = readS24(position);
        position += 3;
        if (opcode == OP_lookupswitch)
            out.operand1 = readU32(position);
        return;
    }
    if (opcode == OP_debug) {
        out.operand1 = readU32(position);
        out.operand2 = *position++;
        readU32(position);
        return;
    }
    int32_t count = kOpcodes[opcode].operandCount;
    if (opcode == OP_pushbyte)
        return;
    if (count >= 1)
        out.operand1 = readU32(position);
    if (count >= 2)
        out.operand2 = readU32(position);
}

} // namespace vm
