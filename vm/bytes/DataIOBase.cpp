#include "vm/bytes/DataIOBase.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

namespace vm {

void DataIOBase::throwEOFError() const
{
    toplevel()->throwError(kClassEOFError, 2030);
}

void DataIOBase::throwMemoryError() const
{
    toplevel()->throwError(kClassMemoryError, 1000);
}

void DataIOBase::throwRangeError() const
{
    toplevel()->throwRangeError(2006);
}

String* DataIOBase::endianName() const
{
    return toplevel()->core()->newConstantString(endian == kLittleEndian ? "littleEndian" : "bigEndian");
}

void DataIOBase::setEndianName(String* name)
{
    Toplevel* top = toplevel();
    if (!name)
        top->throwTypeError(2007, top->core()->newConstantString("endian"));
    if (name->equalsLatin1("bigEndian"))
        endian = kBigEndian;
    else if (name->equalsLatin1("littleEndian"))
        endian = kLittleEndian;
    else
        top->throwArgumentError(2008, top->core()->newConstantString("type"));
}

void DataIOBase::setObjectEncoding(uint32_t encoding)
{
    if (encoding != kAmf0 && encoding != kAmf3)
        toplevel()->throwArgumentError(2008, toplevel()->core()->newConstantString("objectEncoding"));
    objectEncoding = encoding;
}

} // namespace vm
