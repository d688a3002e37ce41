#include "text/natives/FontNameList.h"

namespace text {

FontNameList FontNameList::parse(const std::string& names)
{
    FontNameList list;
    size_t at = 0;
    while (true) {
        while (at < names.size() && names[at] == ' ')
            ++at;
        const size_t comma = names.find(',', at);
        if (comma == std::string::npos) {
            if (at < names.size())
                list.entries.push_back(names.substr(at));
            return list;
        }
        size_t end = comma;
        while (end > at && names[end - 1] == ' ')
            --end;
        if (end == at)
            return list;
        list.entries.push_back(names.substr(at, end - at));
        at = comma + 1;
    }
}

} // namespace text
