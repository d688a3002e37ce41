#include "vm/bytes/DataIOBase.h"

#include "vm/types/Toplevel.h"

namespace vm {

void DataIOBase::throwEOFError() const
{
    toplevel()->throwError(kEOFErrorClassId, 2030);
}

void DataIOBase::throwMemoryError() const
{
    toplevel()->throwError(kMemoryErrorClassId, 1000);
}

void DataIOBase::throwRangeError() const
{
    toplevel()->throwRangeError(2006);
}

} // namespace vm
