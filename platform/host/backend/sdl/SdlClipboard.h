#pragma once

#include "platform/host/uikit/Pasteboard.h"

#include <cstddef>
#include <string>

namespace platform::host {

// The desktop's clipboard (the X11 CLIPBOARD selection through SDL) as the plain text of the
// general pasteboard, text only as on the device. SDL's video must be up (a window open) while it
// is used. Text that is not valid UTF-8 or is longer than kMaxTextBytes reads as empty.
class SdlClipboard final : public ui::PasteboardTextStore
{
public:
    static constexpr size_t kMaxTextBytes = size_t(16) << 20;

    bool hasText() override;
    std::string text() override;
    void setText(const std::string& text) override;

    // Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
    static bool isValidUtf8(const std::string& bytes);
};

} // namespace platform::host
