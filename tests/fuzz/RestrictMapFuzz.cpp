// Restrict texts and typed UTF-16 against a plain set model of the same rules: the input's first
// half (as UTF-16 units) is the restrict text, the rest the typed units.
#include "platform/ios/views/RestrictMap.h"

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

std::unique_ptr<std::bitset<65536>> modelOf(const std::u16string& text)
{
    auto set = std::make_unique<std::bitset<65536>>();
    if (text.empty())
        return set;
    if (text[0] == u'^')
        set->set();
    bool allow = true, escaped = false, pending = false;
    uint32_t previous = 0;
    for (char16_t c : text) {
        if (!escaped && (c == u'-' || c == u'\\' || c == u'^')) {
            if (c == u'-')
                pending = true;
            else if (c == u'\\')
                escaped = true;
            else
                allow = !allow;
            continue;
        }
        escaped = false;
        if (pending) {
            for (uint32_t code = previous; code <= c; ++code)
                set->set(code, allow);
            pending = false;
            previous = 0;
        } else {
            set->set(c, allow);
            previous = c;
        }
    }
    return set;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::u16string units;
    for (size_t i = 0; i + 1 < size; i += 2)
        units.push_back(char16_t(data[i] | (data[i + 1] << 8)));
    const size_t half = units.size() / 2;
    const std::u16string restrict = units.substr(0, half);
    const platform::RestrictMap map(restrict, true);
    const auto model = modelOf(restrict);
    for (size_t i = half; i < units.size(); ++i) {
        const char16_t code = units[i];
        if (map.isCharAvailable(code, false) != (!restrict.empty() && model->test(code)))
            std::abort();
    }
    return 0;
}
