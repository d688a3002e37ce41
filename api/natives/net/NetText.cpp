#include "api/natives/net/NetText.h"

#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"

namespace api {

std::string NetText::utf8Of(vm::String* value)
{
    if (!value)
        return std::string();
    vm::Utf8Buffer buffer(value);
    return std::string(buffer.c_str(), size_t(buffer.length()));
}

vm::String* NetText::stringOf(vm::VMCore* core, const std::string& utf8)
{
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(utf8.data()), int32_t(utf8.size()));
}

std::string NetText::urlRoot(const std::string& url)
{
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos || scheme == 0)
        return {};
    const size_t slash = url.find('/', scheme + 3);
    return slash == std::string::npos ? url + "/" : url.substr(0, slash + 1);
}

} // namespace api
