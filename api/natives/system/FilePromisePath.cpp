#include "api/natives/system/FilePromisePath.h"

#include "vm/core/String.h"

namespace api {

bool isSafeFilePromisePath(const std::u16string& path)
{
    if (path.find(u"..") != std::u16string::npos || (!path.empty() && path.front() == u'/'))
        return false;
    return path.find(u'\\') == std::u16string::npos && path.find(u'\0') == std::u16string::npos;
}

bool isSafeFilePromisePath(vm::String* path)
{
    if (!path)
        return false;
    std::u16string units;
    units.reserve(size_t(path->length()));
    for (int32_t i = 0; i < path->length(); ++i)
        units.push_back(char16_t(path->charAt(i)));
    return isSafeFilePromisePath(units);
}

} // namespace api
