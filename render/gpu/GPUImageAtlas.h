#pragma once

#include "display/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace render {

class GLRenderer;
class RendererTexture;

// The rendered image of one glyph as text drawing hands it over: 8-bit coverage rows, shared by
// reference count.
class GPUGlyphImage
{
public:
    virtual ~GPUGlyphImage() = default;
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    // width() bytes a row, the top row first.
    virtual const uint8_t* pixels() const = 0;
    virtual void retain() = 0;
    // Frees the image at the last release.
    virtual void release() = 0;
};

// Free space of one atlas page: rectangles kept largest first, the best fit taken, and what is left
// split into a strip below or to the right; strips of 7 pixels or less are not kept.
class GPUAtlasPacker
{
public:
    struct Rect
    {
        int32_t x, y, width, height;
    };

    void reset(int32_t width, int32_t height);
    std::optional<Rect> allocate(int32_t width, int32_t height);
    // Free rectangles that reach the right or bottom edge of the used bounds are given up.
    void dropOuterFreeRects();
    // x min, x max, y min, y max of everything allocated.
    const display::SRECT& usedBounds() const { return used_; }
    const std::vector<Rect>& freeRects() const { return free_; }

private:
    void addFree(const Rect& rect);
    void split(Rect& rect, int32_t width, int32_t height);

    std::vector<Rect> free_;
    display::SRECT used_;
    int32_t atlasWidth_ = 0;
};

// Glyph quads of a frame packed into 512 x 512 alpha pages and drawn one batch per page with the
// tinted mask program: addQuad as text draws, flush where order demands, beginFrame at the next
// frame reopens the pages and merges half-empty ones.
class GPUImageAtlas
{
public:
    static constexpr int32_t kPageSize = 512;

    explicit GPUImageAtlas(GLRenderer& renderer);
    ~GPUImageAtlas();
    GPUImageAtlas(const GPUImageAtlas&) = delete;
    GPUImageAtlas& operator=(const GPUImageAtlas&) = delete;

    // Destination in target pixels (x min, x max, y min, y max); colour ARGB. Glyphs wider or
    // higher than a page, or empty, are ignored.
    void addQuad(GPUGlyphImage& glyph, const display::SRECT& destination, uint32_t colour);
    void flush();
    // Quads wait for a flush.
    bool pending() const { return pending_; }
    void beginFrame();
    void purge();

    int32_t pageCount() const { return int32_t(pages_.size()); }
    // The page (0 the newest) holding the glyph, or -1.
    int32_t pageOf(const GPUGlyphImage& glyph) const;
    bool pageClosed(int32_t page) const { return pages_[size_t(page)]->closed; }
    const display::SRECT& pageUsedBounds(int32_t page) const { return pages_[size_t(page)]->packer.usedBounds(); }

private:
    struct Page;
    struct Entry
    {
        GPUGlyphImage* glyph = nullptr;
        GPUAtlasPacker::Rect rect {};
        Page* page = nullptr;
        bool needsUpload = true;
    };
    struct Page
    {
        Page();
        ~Page();
        std::unique_ptr<RendererTexture> texture;
        std::vector<Entry*> entries;
        bool closed = false;
        GPUAtlasPacker packer;
        std::vector<float> positions;
        std::vector<float> texCoords;
        std::vector<uint32_t> colors;
        std::vector<uint16_t> indices;
    };
    struct Request
    {
        Entry* entry;
        display::SRECT destination;
        uint32_t colour;
    };

    bool place(Entry& entry);
    static bool placeIn(Page& page, Entry& entry);
    static void appendQuad(Page& page, const Entry& entry, const display::SRECT& destination, uint32_t colour);
    void drawPage(Page& page);
    void compact();
    void merge(Page& into, Page& from);
    void removeEntry(Entry& entry);

    GLRenderer& renderer_;
    // The newest page first.
    std::vector<std::unique_ptr<Page>> pages_;
    std::unordered_map<const GPUGlyphImage*, std::unique_ptr<Entry>> entries_;
    // Tallest first, then widest.
    std::vector<Request> requests_;
    bool pending_ = false;
    bool pageClosed_ = false;
    bool pageAdded_ = false;
};

} // namespace render
