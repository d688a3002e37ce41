#pragma once

#include <cstdint>

namespace vm {

class PoolObject;
class TextWriter;

// The byte-code instructions by their codes; the names are the instruction names.
enum Opcode : uint8_t {
    OP_bkpt = 0x01,
    OP_nop = 0x02,
    OP_throw = 0x03,
    OP_getsuper = 0x04,
    OP_setsuper = 0x05,
    OP_dxns = 0x06,
    OP_dxnslate = 0x07,
    OP_kill = 0x08,
    OP_label = 0x09,
    OP_disabled_lf32x4 = 0x0A,
    OP_disabled_sf32x4 = 0x0B,
    OP_ifnlt = 0x0C,
    OP_ifnle = 0x0D,
    OP_ifngt = 0x0E,
    OP_ifnge = 0x0F,
    OP_jump = 0x10,
    OP_iftrue = 0x11,
    OP_iffalse = 0x12,
    OP_ifeq = 0x13,
    OP_ifne = 0x14,
    OP_iflt = 0x15,
    OP_ifle = 0x16,
    OP_ifgt = 0x17,
    OP_ifge = 0x18,
    OP_ifstricteq = 0x19,
    OP_ifstrictne = 0x1A,
    OP_lookupswitch = 0x1B,
    OP_pushwith = 0x1C,
    OP_popscope = 0x1D,
    OP_nextname = 0x1E,
    OP_hasnext = 0x1F,
    OP_pushnull = 0x20,
    OP_pushundefined = 0x21,
    OP_disabled_pushfloat = 0x22,
    OP_nextvalue = 0x23,
    OP_pushbyte = 0x24,
    OP_pushshort = 0x25,
    OP_pushtrue = 0x26,
    OP_pushfalse = 0x27,
    OP_pushnan = 0x28,
    OP_pop = 0x29,
    OP_dup = 0x2A,
    OP_swap = 0x2B,
    OP_pushstring = 0x2C,
    OP_pushint = 0x2D,
    OP_pushuint = 0x2E,
    OP_pushdouble = 0x2F,
    OP_pushscope = 0x30,
    OP_pushnamespace = 0x31,
    OP_hasnext2 = 0x32,
    OP_lix8 = 0x33,
    OP_lix16 = 0x34,
    OP_li8 = 0x35,
    OP_li16 = 0x36,
    OP_li32 = 0x37,
    OP_lf32 = 0x38,
    OP_lf64 = 0x39,
    OP_si8 = 0x3A,
    OP_si16 = 0x3B,
    OP_si32 = 0x3C,
    OP_sf32 = 0x3D,
    OP_sf64 = 0x3E,
    OP_newfunction = 0x40,
    OP_call = 0x41,
    OP_construct = 0x42,
    OP_callmethod = 0x43,
    OP_callstatic = 0x44,
    OP_callsuper = 0x45,
    OP_callproperty = 0x46,
    OP_returnvoid = 0x47,
    OP_returnvalue = 0x48,
    OP_constructsuper = 0x49,
    OP_constructprop = 0x4A,
    OP_callsuperid = 0x4B,
    OP_callproplex = 0x4C,
    OP_callinterface = 0x4D,
    OP_callsupervoid = 0x4E,
    OP_callpropvoid = 0x4F,
    OP_sxi1 = 0x50,
    OP_sxi8 = 0x51,
    OP_sxi16 = 0x52,
    OP_applytype = 0x53,
    OP_disabled_pushfloat4 = 0x54,
    OP_newobject = 0x55,
    OP_newarray = 0x56,
    OP_newactivation = 0x57,
    OP_newclass = 0x58,
    OP_getdescendants = 0x59,
    OP_newcatch = 0x5A,
    OP_findpropglobalstrict = 0x5B,
    OP_findpropglobal = 0x5C,
    OP_findpropstrict = 0x5D,
    OP_findproperty = 0x5E,
    OP_finddef = 0x5F,
    OP_getlex = 0x60,
    OP_setproperty = 0x61,
    OP_getlocal = 0x62,
    OP_setlocal = 0x63,
    OP_getglobalscope = 0x64,
    OP_getscopeobject = 0x65,
    OP_getproperty = 0x66,
    OP_getouterscope = 0x67,
    OP_initproperty = 0x68,
    OP_deleteproperty = 0x6A,
    OP_getslot = 0x6C,
    OP_setslot = 0x6D,
    OP_getglobalslot = 0x6E,
    OP_setglobalslot = 0x6F,
    OP_convert_s = 0x70,
    OP_esc_xelem = 0x71,
    OP_esc_xattr = 0x72,
    OP_convert_i = 0x73,
    OP_convert_u = 0x74,
    OP_convert_d = 0x75,
    OP_convert_b = 0x76,
    OP_convert_o = 0x77,
    OP_checkfilter = 0x78,
    OP_disabled_convert_f = 0x79,
    OP_disabled_unplus = 0x7A,
    OP_disabled_convert_f4 = 0x7B,
    OP_coerce = 0x80,
    OP_coerce_b = 0x81,
    OP_coerce_a = 0x82,
    OP_coerce_i = 0x83,
    OP_coerce_d = 0x84,
    OP_coerce_s = 0x85,
    OP_astype = 0x86,
    OP_astypelate = 0x87,
    OP_coerce_u = 0x88,
    OP_coerce_o = 0x89,
    OP_negate = 0x90,
    OP_increment = 0x91,
    OP_inclocal = 0x92,
    OP_decrement = 0x93,
    OP_declocal = 0x94,
    OP_typeof = 0x95,
    OP_not = 0x96,
    OP_bitnot = 0x97,
    OP_add = 0xA0,
    OP_subtract = 0xA1,
    OP_multiply = 0xA2,
    OP_divide = 0xA3,
    OP_modulo = 0xA4,
    OP_lshift = 0xA5,
    OP_rshift = 0xA6,
    OP_urshift = 0xA7,
    OP_bitand = 0xA8,
    OP_bitor = 0xA9,
    OP_bitxor = 0xAA,
    OP_equals = 0xAB,
    OP_strictequals = 0xAC,
    OP_lessthan = 0xAD,
    OP_lessequals = 0xAE,
    OP_greaterthan = 0xAF,
    OP_greaterequals = 0xB0,
    OP_instanceof = 0xB1,
    OP_istype = 0xB2,
    OP_istypelate = 0xB3,
    OP_in = 0xB4,
    OP_increment_i = 0xC0,
    OP_decrement_i = 0xC1,
    OP_inclocal_i = 0xC2,
    OP_declocal_i = 0xC3,
    OP_negate_i = 0xC4,
    OP_add_i = 0xC5,
    OP_subtract_i = 0xC6,
    OP_multiply_i = 0xC7,
    OP_getlocal0 = 0xD0,
    OP_getlocal1 = 0xD1,
    OP_getlocal2 = 0xD2,
    OP_getlocal3 = 0xD3,
    OP_setlocal0 = 0xD4,
    OP_setlocal1 = 0xD5,
    OP_setlocal2 = 0xD6,
    OP_setlocal3 = 0xD7,
    OP_debug = 0xEF,
    OP_debugline = 0xF0,
    OP_debugfile = 0xF1,
    OP_bkptline = 0xF2,
    OP_timestamp = 0xF3,
    OP_restargc = 0xF4,
    OP_restarg = 0xF5,
};

// One entry of the opcode table: operand count (-1 for codes that are not
// legal byte code), whether the instruction can throw, its fixed stack effect
// (informative) and its name.
struct OpcodeInfo {
    int8_t operandCount;
    uint8_t canThrow;
    int8_t stackEffect;
    const char* name;
};

// The table by opcode byte; opcodeInfo masks its index to a byte.
extern const OpcodeInfo kOpcodeTable[256];

inline const OpcodeInfo& opcodeInfo(uint32_t opcode)
{
    return kOpcodeTable[opcode & 0xFF];
}

// The part of readU32 past a first byte with its high bit set.
uint32_t readLongU32(const uint8_t*& position);

// The block's variable-length unsigned integer: 7 bits per byte, at most five bytes. Most operands
// take one byte, read inline; the interpreter decodes every instruction it runs this way.
inline uint32_t readU32(const uint8_t*& position)
{
    uint32_t first = position[0];
    if (!(first & 0x80)) {
        position += 1;
        return first;
    }
    return readLongU32(position);
}

// A signed 24-bit little-endian branch offset.
inline int32_t readS24(const uint8_t* position)
{
    uint32_t value = uint32_t(position[0]) | (uint32_t(position[1]) << 8) | (uint32_t(position[2]) << 16);
    return int32_t(value << 8) >> 8;
}

// One decoded instruction. For branches operand1 is unused and offset holds the
// branch offset; lookupswitch gives its default offset and, as operand1, its case count.
struct DecodedInstruction {
    uint32_t operand1 = 0;
    int32_t offset = 0;
    uint32_t operand2 = 0;
    uint8_t byte = 0;
};

// Decodes the operands of the instruction whose opcode byte position points at and
// advances position past them (lookupswitch: past the case count).
inline void readInstruction(const uint8_t*& position, DecodedInstruction& out)
{
    uint32_t opcode = *position++;
    out = DecodedInstruction();
    if (opcode == OP_pushbyte || opcode == OP_debug)
        out.byte = *position++;
    if (opcode >= OP_ifnlt && opcode <= OP_lookupswitch) {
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
    int32_t count = kOpcodeTable[opcode].operandCount;
    if (opcode == OP_pushbyte)
        return;
    if (count >= 1)
        out.operand1 = readU32(position);
    if (count >= 2)
        out.operand2 = readU32(position);
}

// One instruction in the trace form; the code end bounds the case table of lookupswitch.
void printInstruction(TextWriter& writer, const uint8_t* position, const uint8_t* codeEnd, uint32_t opcode,
                      int32_t instructionOffset, PoolObject* pool);
void writeMultinameIndex(TextWriter& writer, uint32_t index, PoolObject* pool);

} // namespace vm
