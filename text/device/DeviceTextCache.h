#pragma once

#include "display/Geometry.h"
#include "text/device/DeviceTextRenderer.h"

#include <cstdint>
#include <list>
#include <string>

namespace text {

class DeviceBitmap;
class DeviceTextCache;
class DeviceTextPlayer;
class EDevice;
struct EChar;

// A font as device-text entries are keyed by: name, style bits, size and metrics.
struct DeviceTextFont
{
    std::string name;
    uint16_t style = 0; // format flags & 3: bold, italic
    int16_t size = 0;   // the format's size
    int16_t ascent = 0;
    int16_t descent = 0;
};

// One run's coverage as an 8-bit alpha texture: keyed by its font and text (8-bit copy, else
// 16-bit); a run that did not fit the scratch bitmap is cached with the box it was cut to.
class DeviceTextEntry
{
public:
    static constexpr int32_t kKind = 4;

    int32_t kind() const { return kKind; }

    const DeviceTextFont* font = nullptr;
    bool hasText8 = false;
    std::string text8;
    bool hasText16 = false;
    std::u16string text16;
    bool clipped = false;
    int32_t clipX = 0;
    int32_t clipY = 0;
    int16_t offsetX = 0; // where the text origin lies inside the texture
    int16_t offsetY = 0;
    int16_t width = 0; // texels
    int16_t height = 0;
    DeviceTextRenderer::Texture texture = 0;
};

// Device-font text for the GPU renderer: each run is drawn in white into a scratch bitmap, its
// coverage becomes an alpha texture, and the texture is drawn as a quad in the run's colour.
// Textures stay in a most-recently-used list whose total area is held to the scratch bitmap's
// area, so static text is rasterized once. One cache per drawing device; the renderer lists them.
class DeviceTextCache
{
public:
    // Registers with the device and, when there is one, at the head of the renderer's list.
    DeviceTextCache(EDevice* device, DeviceTextPlayer* player, DeviceTextRenderer* renderer);
    // Releases every texture, leaves the renderer's list and tells the device.
    ~DeviceTextCache();
    DeviceTextCache(const DeviceTextCache&) = delete;
    DeviceTextCache& operator=(const DeviceTextCache&) = delete;

    // The renderer's teardown: every cache of its list, head first.
    static void destroyAll(DeviceTextRenderer& renderer);

    // The run with its baseline origin at (x, y) of the target, in an ARGB colour.
    void drawText(DeviceBitmap& scratch, int32_t x, int32_t y, const EChar* chars, int32_t count, uint32_t color,
                  int32_t contentVersion, const display::SRECT& clipRect, const display::SRECT& boundsRect);

    void clear();
    // Removes least recently used entries until newArea fits the budget beside the others.
    void evict(int64_t newArea, int64_t budget);
    void remove(DeviceTextEntry* entry);
    void moveToFront(DeviceTextEntry* entry);
    // The first entry of the current font with an equal 8-bit key, or else an equal 16-bit key.
    DeviceTextEntry* findEntry(const std::string* text8, const std::u16string* text16, int32_t contentVersion);
    // The record of the player's last format and the device's metrics, remembered until the
    // device forgets it; null when the player has selected no format.
    const DeviceTextFont* currentFont(int32_t contentVersion);
    void forgetCurrentFont() { currentFont_ = nullptr; }
    // Zeroes the rows of the rectangle (cut to the bitmap) over their whole width.
    static void clearScratch(DeviceBitmap& bitmap, const display::SRECT& rect);
    void drawEntry(DeviceTextEntry& entry, const display::SRECT& rect, uint32_t color, const display::SRECT& clip);

    int64_t totalArea() const { return totalArea_; }
    const std::list<DeviceTextEntry>& entries() const { return entries_; }
    const std::list<DeviceTextFont>& fonts() const { return fonts_; }
    DeviceTextCache* next() const { return next_; }

private:
    std::list<DeviceTextEntry>::iterator find(const DeviceTextEntry* entry);
    void unlinkFromRenderer();

    DeviceTextCache* next_ = nullptr;
    DeviceTextCache* previous_ = nullptr;
    EDevice* device_;
    DeviceTextPlayer* player_;
    DeviceTextRenderer* renderer_;
    std::list<DeviceTextFont> fonts_; // newest first
    const DeviceTextFont* currentFont_ = nullptr;
    std::list<DeviceTextEntry> entries_; // most recently used first
    int64_t totalArea_ = 0;
};

} // namespace text
