#include "player/CTFile.h"

#include "player/CTFileManager.h"

namespace player {

std::size_t CTFile::writeGuarded(const void* bytes, std::size_t count)
{
    double freeBytes = 0;
    double totalBytes = 0;
    if (!owner().diskSpace(path(), &freeBytes, &totalBytes) || !(freeBytes > totalBytes / 100))
        return 0;
    return write(bytes, count);
}

}  // namespace player
