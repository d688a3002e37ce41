#include "platform/host/backend/sdl/SdlWindow.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <utility>

namespace platform::host {

namespace {

SDL_Window* sdlWindow(void* window)
{
    return static_cast<SDL_Window*>(window);
}

} // namespace

std::unique_ptr<SdlWindow> SdlWindow::open(const std::string& title, int32_t width, int32_t height, int32_t zoom, std::string& error)
{
    if (width <= 0 || height <= 0 || zoom <= 0) {
        error = "a window needs a positive size and zoom";
        return nullptr;
    }
    // Frames are copied into the window's own pixels; no GL context is made for it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width * zoom, height * zoom,
                                          SDL_WINDOW_SHOWN);
    if (!window) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_StartTextInput();
    return std::unique_ptr<SdlWindow>(new SdlWindow(window, width, height, zoom));
}

SdlWindow::SdlWindow(void* window, int32_t width, int32_t height, int32_t zoom)
    : window_(window), width_(width), height_(height), zoom_(zoom)
{
}

SdlWindow::~SdlWindow()
{
    SDL_StopTextInput();
    SDL_DestroyWindow(sdlWindow(window_));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SdlWindow::show(const uint32_t* pixels, int32_t rowBytes)
{
    SDL_Surface* target = SDL_GetWindowSurface(sdlWindow(window_));
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width_, height_, 32, rowBytes,
                                                            SDL_PIXELFORMAT_ARGB8888);
    if (!target || !frame) {
        SDL_FreeSurface(frame);
        return;
    }
    SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
    if (zoom_ == 1) {
        SDL_BlitSurface(frame, nullptr, target, nullptr);
    } else {
        SDL_Rect whole{0, 0, width_ * zoom_, height_ * zoom_};
        SDL_BlitScaled(frame, nullptr, target, &whole);
    }
    SDL_FreeSurface(frame);
    SDL_UpdateWindowSurface(sdlWindow(window_));
}

void SdlWindow::addFinger(uint64_t nowMs, InputEvent::Kind kind, int32_t touch, int32_t x, int32_t y, std::vector<InputEvent>& events) const
{
    InputEvent finger;
    finger.timeMs = nowMs;
    finger.kind = kind;
    finger.touch = touch;
    // The second finger mirrors the first about the view's centre: pinch, rotate, two-finger tap.
    finger.x = touch == 1 ? x : width_ - 1 - x;
    finger.y = touch == 1 ? y : height_ - 1 - y;
    events.push_back(finger);
}

bool SdlWindow::poll(uint64_t nowMs, std::vector<InputEvent>& events)
{
    SDL_Event event;
    bool open = true;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            open = false;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const bool left = event.button.button == SDL_BUTTON_LEFT;
            if (!left && event.button.button != SDL_BUTTON_RIGHT)
                break;
            const bool down = event.type == SDL_MOUSEBUTTONDOWN;
            const int32_t x = event.button.x / zoom_, y = event.button.y / zoom_;
            const InputEvent::Kind kind = down ? InputEvent::Kind::down : InputEvent::Kind::up;
            if (down == (left ? leftDown_ : rightDown_))
                break;
            if (left) {
                // The first finger, unless the right button already holds both.
                if (!rightDown_)
                    addFinger(nowMs, kind, 1, x, y, events);
                leftDown_ = down;
            } else {
                // With the left button held the right one adds the second finger; alone it is both.
                if (!leftDown_)
                    addFinger(nowMs, kind, 1, x, y, events);
                addFinger(nowMs, kind, 2, x, y, events);
                rightDown_ = down;
            }
            break;
        }
        case SDL_MOUSEMOTION:
            if (leftDown_ || rightDown_) {
                const int32_t x = event.motion.x / zoom_, y = event.motion.y / zoom_;
                addFinger(nowMs, InputEvent::Kind::move, 1, x, y, events);
                if (rightDown_)
                    addFinger(nowMs, InputEvent::Kind::move, 2, x, y, events);
            }
            break;
        case SDL_TEXTINPUT: {
            InputEvent text;
            text.timeMs = nowMs;
            text.kind = InputEvent::Kind::text;
            text.text = event.text.text;
            events.push_back(text);
            break;
        }
        case SDL_KEYDOWN: {
            // The keys that edit text or move and press the keyboard focus, as their key codes;
            // characters arrive as text.
            static constexpr std::pair<SDL_Keycode, int32_t> kKeys[] = {
                {SDLK_RETURN, 13}, {SDLK_BACKSPACE, 8}, {SDLK_TAB, 9},   {SDLK_ESCAPE, 27}, {SDLK_LEFT, 37},
                {SDLK_UP, 38},     {SDLK_RIGHT, 39},    {SDLK_DOWN, 40}, {SDLK_DELETE, 46}};
            for (const auto& [sym, code] : kKeys) {
                if (event.key.keysym.sym == sym) {
                    InputEvent key;
                    key.timeMs = nowMs;
                    key.kind = InputEvent::Kind::key;
                    key.value = code;
                    events.push_back(key);
                }
            }
            break;
        }
        default:
            break;
        }
    }
    return open;
}

void SdlWindow::pace(uint32_t periodMs)
{
    const uint64_t now = SDL_GetTicks64();
    if (lastFrameTicks_ != 0 && now < lastFrameTicks_ + periodMs)
        SDL_Delay(uint32_t(lastFrameTicks_ + periodMs - now));
    lastFrameTicks_ = SDL_GetTicks64();
}

bool SdlWindow::readBack(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) const
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdlWindow(window_), &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    Display* display = info.info.x11.display;
    width = width_ * zoom_;
    height = height_ * zoom_;
    XSync(display, False);
    XImage* image = XGetImage(display, info.info.x11.window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    pixels.resize(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const unsigned long value = XGetPixel(image, x, y);
            const uint32_t red = uint32_t((value & image->red_mask) >> __builtin_ctzl(image->red_mask));
            const uint32_t green = uint32_t((value & image->green_mask) >> __builtin_ctzl(image->green_mask));
            const uint32_t blue = uint32_t((value & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
            pixels[size_t(y) * size_t(width) + size_t(x)] = 0xFF000000u | red << 16 | green << 8 | blue;
        }
    XDestroyImage(image);
    return true;
}

} // namespace platform::host
