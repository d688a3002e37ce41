#include "vm/core/OutputStream.h"

#include "vm/core/String.h"

namespace vm {

void OutputStream::write(const char* text)
{
    write(text, size_t(checkedStrlen(text)));
}

} // namespace vm
