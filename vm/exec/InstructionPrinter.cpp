#include "vm/exec/Opcodes.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/Namespace.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/TextWriter.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/Traits.h"

namespace vm {

void writeMultinameIndex(TextWriter& writer, uint32_t index, PoolObject* pool)
{
    if (index == 0 || index >= pool->multinameCount()) {
        writer.writeCString("invalid multiname index ").writeUint(index);
        return;
    }
    Multiname name;
    pool->decodeMultinameAt(index, name);
    writer.writeMultiname(&name);
}

void printInstruction(TextWriter& writer, const uint8_t* position, const uint8_t* codeEnd, uint32_t opcode,
                      int32_t instructionOffset, PoolObject* pool)
{
    const OpcodeInfo& info = opcodeInfo(opcode);
    const uint8_t* cursor = position;
    DecodedInstruction in;
    readInstruction(cursor, in);
    writer.writeCString(info.name);
    switch (opcode) {
    case OP_lookupswitch: {
        writer.writeCString(" default:").writeInt(instructionOffset + in.offset);
        writer.writeCString(" maxcase:").writeUint(in.operand1);
        for (uint32_t i = 0; i <= in.operand1; ++i) {
            if (cursor + 3 > codeEnd) {
                writer.writeCString(" invalid");
                return;
            }
            writer.writeChar(' ').writeInt(instructionOffset + readS24(cursor));
            cursor += 3;
        }
        return;
    }
    case OP_pushbyte:
        writer.writeChar(' ').writeInt(int8_t(in.byte));
        return;
    case OP_pushstring:
    case OP_debugfile:
        if (in.operand1 != 0 && in.operand1 < pool->stringCount())
            writer.writeCString(" \"").writeString(pool->stringAt(in.operand1)).writeChar('"');
        else
            writer.writeCString(" invalid string index=").writeUint(in.operand1);
        return;
    case OP_pushint:
        if (in.operand1 != 0 && in.operand1 < pool->intCount())
            writer.writeChar(' ').writeInt(pool->intAt(in.operand1));
        else
            writer.writeCString(" invalid index=").writeUint(in.operand1);
        return;
    case OP_pushuint:
        if (in.operand1 != 0 && in.operand1 < pool->uintCount())
            writer.writeChar(' ').writeDouble(pool->uintAt(in.operand1));
        else
            writer.writeCString(" invalid index=").writeUint(in.operand1);
        return;
    case OP_pushnamespace:
        if (in.operand1 != 0 && in.operand1 < pool->namespaceCount())
            writer.writeChar(' ').writeNamespace(pool->namespaceAt(in.operand1));
        else
            writer.writeCString(" invalid index=").writeUint(in.operand1);
        return;
    case OP_pushdouble:
        if (in.operand1 != 0 && in.operand1 < pool->doubleCount())
            writer.writeChar(' ').writeDouble(pool->doubleAt(in.operand1));
        else
            writer.writeCString(" invalid_index=").writeUint(in.operand1);
        return;
    case OP_newfunction:
    case OP_callstatic: {
        if (in.operand1 >= pool->methodCount()) {
            writer.writeCString(" invalid");
            return;
        }
        writer.writeCString(" method_id=").writeUint(in.operand1);
        if (opcode == OP_callstatic)
            writer.writeCString(" argc=").writeUint(in.operand2);
        String* name = pool->methodAt(in.operand1)->getMethodName();
        if (name)
            writer.writeChar(' ').writeString(name);
        else
            writer.writeCString(" null");
        return;
    }
    case OP_callsuper:
    case OP_callproperty:
    case OP_callproplex:
    case OP_callsupervoid:
    case OP_callpropvoid:
        writer.writeChar(' ');
        writeMultinameIndex(writer, in.operand1, pool);
        writer.writeChar(' ').writeUint(in.operand2);
        return;
    case OP_newclass:
        if (in.operand1 < pool->classCount())
            writer.writeChar(' ').writeTraits(pool->classAt(in.operand1));
        return;
    case OP_getsuper:
    case OP_setsuper:
    case OP_findpropstrict:
    case OP_findproperty:
    case OP_finddef:
    case OP_setproperty:
    case OP_getproperty:
    case OP_initproperty:
    case OP_deleteproperty:
    case OP_coerce:
    case OP_astype:
    case OP_istype:
        writer.writeChar(' ');
        writeMultinameIndex(writer, in.operand1, pool);
        return;
    default:
        break;
    }
    if (opcode >= OP_ifnlt && opcode <= OP_lookupswitch) {
        writer.writeChar(' ').writeInt(instructionOffset + int32_t(cursor - position) + in.offset);
        return;
    }
    if (info.operandCount == 1) {
        writer.writeChar(' ').writeUint(in.operand1);
    } else if (info.operandCount == 2) {
        writer.writeChar(' ').writeUint(in.operand1).writeChar(' ').writeUint(in.operand2);
    }
}

} // namespace vm
