#pragma once

#include <cstdint>
#include <string>

namespace api {

// How ExternalInterface quotes a text for the host's script: content of version 25 and later gets
// a JSON-safe string; older content only has line ends and quotation marks escaped (texts of
// errors not even those).
class ExternalInterfaceQuoting
{
public:
    static constexpr int32_t kFirstFullEscapeVersion = 25;

    // UTF-16 code units in, UTF-8 out.
    static std::string quote(const std::u16string& text, int32_t contentVersion, bool fromError);
};

} // namespace api
