#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The options a native window starts with and script reads and writes through its init-options
// object: the enumerations as numbers, with their script names.
struct WindowOptions
{
    // Script error 2004, invalid parameter: what a setter answers for a name it does not know.
    static constexpr int32_t kInvalidParameterError = 2004;

    int32_t type = 0;          // 0 normal, 1 lightweight, 2 utility, 3 modal
    int32_t systemChrome = 0;  // 0 standard, 1 alternate, 2 utility, 3 none
    uint32_t renderMode = 0;   // 0 auto, 1 cpu, 2 gpu, 3 direct
    bool transparent = false;
    bool minimizable = true;
    bool maximizable = true;
    bool resizable = true;

    // Getters answer null for a number without a name. A modal window reads as lightweight.
    const char* typeName() const;
    const char* systemChromeName() const;
    const char* renderModeName() const;
    // Setters answer 0 with the value stored, or kInvalidParameterError with nothing changed.
    int32_t setType(const std::string& name);
    int32_t setSystemChrome(const std::string& name);
    int32_t setRenderMode(const std::string& name);
};

} // namespace platform
