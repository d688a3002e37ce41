#include "legacy/MovieApiLevel.h"

namespace legacy {

int apiLevelForFormatVersion(int formatVersion)
{
    if (formatVersion < 10)
        return 0;
    return formatVersion >= 30 ? 21 : formatVersion - 9;
}

}  // namespace legacy
