#pragma once

#include "platform/host/core/ScriptedInput.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::host {

// The windowed host's screen: a desktop window showing the compositor's image at a whole-number
// zoom, and the pointer and keyboard as the device's fingers and keyboard. The left button is one
// finger; the right button adds a second finger mirrored about the view's centre; typed text and
// Return or Backspace arrive as `text` and `key` events. No GL surface: frames are copied.
class SdlWindow
{
public:
    // Null with SDL's reason when no window can be opened (no display, no video driver).
    static std::unique_ptr<SdlWindow> open(const std::string& title, int32_t width, int32_t height, int32_t zoom, std::string& error);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Shows an image of the window's size in device pixels: rows top first, pixels as 32-bit
    // 0xAARRGGBB words.
    void show(const uint32_t* pixels, int32_t rowBytes);
    // The events since the last call, at the host time given, in view pixels; false once the window
    // was closed.
    bool poll(uint64_t nowMs, std::vector<InputEvent>& events);
    // Waits until a frame period has passed since the previous call (the window runs in real time).
    void pace(uint32_t periodMs);
    // What the X server shows in the window (XGetImage), as 0xAARRGGBB words of the window's pixel
    // size; false when the window is not an X11 one.
    bool readBack(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) const;

private:
    SdlWindow(void* window, int32_t width, int32_t height, int32_t zoom);
    void addFinger(uint64_t nowMs, InputEvent::Kind kind, int32_t touch, int32_t x, int32_t y, std::vector<InputEvent>& events) const;

    void* window_;
    int32_t width_;
    int32_t height_;
    int32_t zoom_;
    bool leftDown_ = false;
    bool rightDown_ = false;
    uint64_t lastFrameTicks_ = 0;
};

} // namespace platform::host
