#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace platform {

// The characters a StageText's restrict text lets the user type: one bit per UTF-16 code unit.
// Ranges ("a-z"), escapes ("\-") and '^' (switching between allowing and forbidding) build it in
// one pass; a leading '^' first allows everything.
class RestrictMap {
public:
    static constexpr uint32_t kMapSize = 8192;

    // An empty text allows nothing.
    RestrictMap(std::u16string_view restrict, bool enabled);

    // A disabled map allows everything; otherwise the code's bit decides, and with ignoreCase an
    // ASCII letter may pass by its other case.
    bool isCharAvailable(char16_t code, bool ignoreCase) const;
    void setCode(char16_t code, bool on);
    void setAll(bool on);
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

private:
    std::unique_ptr<uint8_t[]> map_;
    bool enabled_;
};

} // namespace platform
