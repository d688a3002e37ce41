#include "text/field/TabStopList.h"

namespace text {

int32_t TabStopList::nextStop(int32_t x) const
{
    for (int32_t stop : stops_) {
        if (stop > x)
            return stop;
    }
    if (x < 0)
        return 0;
    return (x / kDefaultInterval + 1) * kDefaultInterval;
}

} // namespace text
