#include "display/ByteRing.h"

#include <algorithm>

namespace display {

int32_t ByteRing::used() const
{
    const int32_t count = write_ - read_;
    return count < 0 ? count + size() : count;
}

int32_t ByteRing::write(const uint8_t* bytes, int32_t count)
{
    if (count < 0 || count >= size() - used())
        return 0;
    for (int32_t i = 0; i < count; ++i) {
        data_[size_t(write_)] = bytes[i];
        write_ = (write_ + 1) % size();
    }
    return count;
}

int32_t ByteRing::read(uint8_t* destination, int32_t count, bool consume)
{
    const int32_t taken = std::min(used(), std::max(count, 0));
    int32_t at = read_;
    for (int32_t i = 0; i < taken; ++i) {
        destination[i] = data_[size_t(at)];
        at = (at + 1) % size();
    }
    if (consume)
        read_ = at;
    return taken;
}

int32_t ByteRing::peek(uint8_t* destination, int32_t offset, int32_t count) const
{
    if (offset < 0 || offset >= used())
        return 0;
    const int32_t taken = std::min(used() - offset, std::max(count, 0));
    int32_t at = (read_ + offset) % size();
    for (int32_t i = 0; i < taken; ++i) {
        destination[i] = data_[size_t(at)];
        at = (at + 1) % size();
    }
    return taken;
}

void ByteRing::skip(int32_t count)
{
    read_ = (read_ + std::min(used(), std::max(count, 0))) % size();
}

} // namespace display
