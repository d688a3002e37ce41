// Host names to ASCII over any 16-bit text: success gives letters, digits, '-' and '.' only,
// within the output limit; failure leaves no output.

#include "net/text/Idn.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * 2);
    char output[1024];
    int32_t capacity = sizeof output;
    int32_t error = 0;
    int32_t result = net::idnToAscii(units.data(), int32_t(units.size()), output, &capacity, &error);
    if (result == 0) {
        if (capacity < 0 || capacity > 1024)
            std::abort();
        for (int32_t i = 0; i < capacity; ++i) {
            char c = output[i];
            bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
            if (!allowed)
                std::abort();
        }
    } else if (result != 4 || error == 0) {
        std::abort();
    }
    return 0;
}
