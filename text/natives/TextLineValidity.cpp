#include "text/natives/TextLineValidity.h"

#include <cstring>

namespace text {

namespace {
constexpr const char* kValidityNames[] = {"valid", "possiblyInvalid", "invalid", "static"};
}

const char* textLineValidityName(TextLineValidity validity)
{
    return kValidityNames[uint32_t(validity)];
}

bool parseTextLineValidity(const char* name, TextLineValidity* out)
{
    for (uint32_t k = 0; k < 4; ++k) {
        if (std::strcmp(name, kValidityNames[k]) == 0) {
            *out = TextLineValidity(k);
            return true;
        }
    }
    return false;
}

} // namespace text
