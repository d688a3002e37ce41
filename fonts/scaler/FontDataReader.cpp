#include "fonts/scaler/FontDataReader.h"

#include "fonts/core/FontTable.h"

namespace fonts {

namespace {

// Positions past 4 GB cannot exist in a table; they read as the table's end.
uint32_t tableOffset(uint64_t position)
{
    return position > 0xffffffffu ? 0xffffffffu : uint32_t(position);
}

} // namespace

uint32_t FontDataReader::readByte()
{
    const uint32_t value = table->readUInt8(error, tableOffset(positionValue));
    positionValue += 1;
    return value;
}

uint32_t FontDataReader::readUInt16()
{
    const uint32_t value = table->readUInt16(error, tableOffset(positionValue));
    positionValue += 2;
    return value;
}

uint32_t FontDataReader::readUInt32()
{
    const uint32_t value = table->readUInt32(error, tableOffset(positionValue));
    positionValue += 4;
    return value;
}

uint32_t FontDataReader::readOffset(uint32_t n)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < n && i < 4; ++i)
        value = (value << 8) | readByte();
    return value;
}

} // namespace fonts
