#include "fonts/scaler/CharstringStream.h"

namespace fonts {

namespace {
constexpr EngineModule kStreamModule = EngineModule::scaler;
}

bool CharstringStream::open(EngineError* cell, FontTable* source, uint32_t at, uint32_t size)
{
    *this = CharstringStream{};
    error = cell;
    table = source;
    offset = at;
    length = size;
    block.offset = at;
    block.length = size;
    table->mapBlock(cell, &block);
    if (hasEngineError(cell)) {
        table->unmapBlock(&block);
        table = nullptr;
        return false;
    }
    if (block.length < int64_t{size}) {
        setEngineError(cell, ErrorKind::badFontData, kStreamModule, 10);
        table->unmapBlock(&block);
        table = nullptr;
        return false;
    }
    start = current = block.bytes;
    end = start + size;
    return true;
}

void CharstringStream::close()
{
    if (table)
        table->unmapBlock(&block);
    table = nullptr;
    start = current = end = nullptr;
}

uint32_t CharstringStream::readByte()
{
    if (current >= end) {
        setEngineError(error, ErrorKind::badFontData, kStreamModule, 11);
        return 0;
    }
    return *current++;
}

} // namespace fonts
