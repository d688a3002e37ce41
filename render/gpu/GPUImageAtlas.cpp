#include "render/gpu/GPUImageAtlas.h"

#include "render/gpu/GLRenderer.h"
#include "render/gpu/RendererTexture.h"

#include <algorithm>

namespace render {

namespace {

// Strips this narrow are not worth keeping.
constexpr int32_t kSmallestStrip = 7;
// Above half a page a page is not merged.
constexpr int64_t kMergeArea = 0x20000;
constexpr int32_t kGlyphFormat = 14;

int64_t area(const GPUAtlasPacker::Rect& r)
{
    return int64_t(r.width) * r.height;
}

// Tallest first, then widest.
bool taller(const GPUGlyphImage& a, const GPUGlyphImage& b)
{
    return a.height() != b.height() ? a.height() > b.height() : a.width() > b.width();
}

int32_t width(const display::SRECT& r)
{
    return r.isEmpty() ? 0 : r.xmax - r.xmin;
}

int32_t height(const display::SRECT& r)
{
    return r.isEmpty() ? 0 : r.ymax - r.ymin;
}

} // namespace

void GPUAtlasPacker::reset(int32_t atlasWidth, int32_t atlasHeight)
{
    free_.assign(1, Rect{0, 0, atlasWidth, atlasHeight});
    used_ = display::SRECT();
    atlasWidth_ = atlasWidth;
}

void GPUAtlasPacker::addFree(const Rect& rect)
{
    const auto at = std::find_if(free_.begin(), free_.end(), [&](const Rect& r) { return area(r) < area(rect); });
    free_.insert(at, rect);
}

void GPUAtlasPacker::split(Rect& rect, int32_t w, int32_t h)
{
    const int32_t dH = rect.height - h, dW = rect.width - w;
    if (int64_t(dH) * rect.width >= int64_t(dW) * rect.height || (rect.width == atlasWidth_ && dH > kSmallestStrip)) {
        if (dH > kSmallestStrip)
            addFree(Rect{rect.x, rect.y + h, rect.width, dH});
        rect.height = h;
    } else {
        if (dW > kSmallestStrip)
            addFree(Rect{rect.x + w, rect.y, dW, rect.height});
        rect.width = w;
    }
}

std::optional<GPUAtlasPacker::Rect> GPUAtlasPacker::allocate(int32_t w, int32_t h)
{
    const int64_t wanted = int64_t(w) * h;
    size_t best = free_.size();
    for (size_t i = 0; i < free_.size() && area(free_[i]) >= wanted; ++i) {
        if (free_[i].width >= w && free_[i].height >= h)
            best = i;
    }
    if (best == free_.size())
        return std::nullopt;
    Rect rect = free_[best];
    free_.erase(free_.begin() + std::ptrdiff_t(best));
    split(rect, w, h);
    split(rect, w, h);
    used_ = display::rectUnion(used_, display::SRECT{rect.x, rect.x + w, rect.y, rect.y + h});
    return Rect{rect.x, rect.y, w, h};
}

void GPUAtlasPacker::dropOuterFreeRects()
{
    std::erase_if(free_, [&](const Rect& r) { return r.x + r.width >= used_.xmax || r.y + r.height >= used_.ymax; });
}

GPUImageAtlas::Page::Page()
{
    packer.reset(kPageSize, kPageSize);
}

GPUImageAtlas::Page::~Page() = default;

GPUImageAtlas::GPUImageAtlas(GLRenderer& renderer) : renderer_(renderer) {}

GPUImageAtlas::~GPUImageAtlas()
{
    purge();
}

void GPUImageAtlas::purge()
{
    for (auto& [glyph, entry] : entries_)
        entry->glyph->release();
    entries_.clear();
    pages_.clear();
    requests_.clear();
    pending_ = pageClosed_ = pageAdded_ = false;
}

int32_t GPUImageAtlas::pageOf(const GPUGlyphImage& glyph) const
{
    const auto found = entries_.find(&glyph);
    if (found == entries_.end() || !found->second->page)
        return -1;
    for (size_t i = 0; i < pages_.size(); ++i) {
        if (pages_[i].get() == found->second->page)
            return int32_t(i);
    }
    return -1;
}

void GPUImageAtlas::addQuad(GPUGlyphImage& glyph, const display::SRECT& destination, uint32_t colour)
{
    if (glyph.width() <= 0 || glyph.height() <= 0 || glyph.width() > kPageSize || glyph.height() > kPageSize)
        return;
    pending_ = true;
    std::unique_ptr<Entry>& slot = entries_[&glyph];
    if (!slot) {
        slot = std::make_unique<Entry>();
        slot->glyph = &glyph;
        glyph.retain();
    }
    Entry& entry = *slot;
    if (entry.page) {
        appendQuad(*entry.page, entry, destination, colour);
        return;
    }
    const auto at = std::find_if(requests_.begin(), requests_.end(), [&](const Request& r) { return !taller(*r.entry->glyph, glyph); });
    requests_.insert(at, Request{&entry, destination, colour});
}

bool GPUImageAtlas::placeIn(Page& page, Entry& entry)
{
    const std::optional<GPUAtlasPacker::Rect> rect = page.packer.allocate(entry.glyph->width(), entry.glyph->height());
    if (!rect)
        return false;
    entry.rect = *rect;
    entry.page = &page;
    entry.needsUpload = true;
    const auto at = std::find_if(page.entries.begin(), page.entries.end(), [&](const Entry* e) { return taller(*entry.glyph, *e->glyph); });
    page.entries.insert(at, &entry);
    return true;
}

bool GPUImageAtlas::place(Entry& entry)
{
    for (auto& page : pages_) {
        if (!page->closed && placeIn(*page, entry))
            return true;
    }
    pages_.insert(pages_.begin(), std::make_unique<Page>());
    pageAdded_ = true;
    return placeIn(*pages_.front(), entry);
}

void GPUImageAtlas::appendQuad(Page& page, const Entry& entry, const display::SRECT& d, uint32_t colour)
{
    const auto q = uint16_t(page.colors.size() / 4);
    const float ax = float(entry.rect.x), ay = float(entry.rect.y), w = float(entry.rect.width), h = float(entry.rect.height);
    const float x0 = float(d.xmin), x1 = float(d.xmax), y0 = float(d.ymin), y1 = float(d.ymax);
    page.positions.insert(page.positions.end(), {x0, y0, x1, y0, x0, y1, x1, y1});
    // The glyph's top row, uploaded first, lies on the destination's top edge.
    page.texCoords.insert(page.texCoords.end(), {ax, ay, ax + w, ay, ax, ay + h, ax + w, ay + h});
    page.colors.insert(page.colors.end(), {colour, colour, colour, colour});
    page.indices.insert(page.indices.end(),
                        {uint16_t(4 * q), uint16_t(4 * q + 1), uint16_t(4 * q + 2), uint16_t(4 * q + 1), uint16_t(4 * q + 2), uint16_t(4 * q + 3)});
}

void GPUImageAtlas::flush()
{
    if (!pending_)
        return;
    for (const Request& request : requests_) {
        if (request.entry->page || place(*request.entry))
            appendQuad(*request.entry->page, *request.entry, request.destination, request.colour);
    }
    requests_.clear();
    for (auto& page : pages_) {
        drawPage(*page);
        pageClosed_ = pageClosed_ || page->closed;
    }
    pending_ = false;
}

void GPUImageAtlas::drawPage(Page& page)
{
    if (page.indices.empty())
        return;
    page.packer.dropOuterFreeRects();
    if (!page.texture) {
        const display::SRECT& used = page.packer.usedBounds();
        page.texture = std::make_unique<RendererTexture>(renderer_, 0);
        if (!page.texture->allocate(used.xmax, used.ymax, kGlyphFormat)) {
            page.texture.reset();
            page.positions.clear(), page.texCoords.clear(), page.colors.clear(), page.indices.clear();
            return;
        }
        for (Entry* entry : page.entries)
            entry->needsUpload = true;
    }
    for (Entry* entry : page.entries) {
        if (!entry->needsUpload)
            continue;
        const GPUAtlasPacker::Rect& r = entry->rect;
        page.texture->upload(r.x, r.y, r.width, r.height, entry->glyph->pixels(), r.width, kGlyphFormat);
        entry->needsUpload = false;
    }
    if (renderer_.setupTintedMaskProgram(*page.texture))
        renderer_.drawTexturedTriangles(page.positions.data(), page.texCoords.data(), page.colors.data(), page.indices.data(),
                                        int32_t(page.indices.size()));
    page.positions.clear(), page.texCoords.clear(), page.colors.clear(), page.indices.clear();
    page.closed = true;
}

void GPUImageAtlas::beginFrame()
{
    if (pageClosed_) {
        for (auto& page : pages_)
            page->closed = false;
        pageClosed_ = false;
    }
    if (pageAdded_) {
        compact();
        pageAdded_ = false;
    }
}

void GPUImageAtlas::compact()
{
    auto smaller = [](const std::unique_ptr<Page>& a, const std::unique_ptr<Page>& b) {
        const display::SRECT &ua = a->packer.usedBounds(), &ub = b->packer.usedBounds();
        return height(ua) != height(ub) ? height(ua) < height(ub) : width(ua) < width(ub);
    };
    for (bool merged = true; merged;) {
        merged = false;
        std::stable_sort(pages_.begin(), pages_.end(), smaller);
        for (size_t i = 0; i < pages_.size(); ++i) {
            const display::SRECT& used = pages_[i]->packer.usedBounds();
            if (int64_t(width(used)) * height(used) > kMergeArea)
                break;
            if (i == 0)
                continue;
            const display::SRECT& before = pages_[i - 1]->packer.usedBounds();
            if (width(before) + width(used) < kPageSize && height(before) + height(used) < kPageSize) {
                merge(*pages_[i - 1], *pages_[i]);
                pages_.erase(pages_.begin() + std::ptrdiff_t(i));
                merged = true;
                break;
            }
        }
    }
}

void GPUImageAtlas::merge(Page& into, Page& from)
{
    std::vector<Entry*> entries;
    std::merge(into.entries.begin(), into.entries.end(), from.entries.begin(), from.entries.end(), std::back_inserter(entries),
               [](const Entry* a, const Entry* b) { return taller(*a->glyph, *b->glyph); });
    into.entries.clear();
    from.entries.clear();
    into.texture.reset();
    into.packer.reset(kPageSize, kPageSize);
    for (Entry* entry : entries) {
        entry->page = nullptr;
        if (into.closed || !placeIn(into, *entry))
            removeEntry(*entry);
    }
}

void GPUImageAtlas::removeEntry(Entry& entry)
{
    GPUGlyphImage* glyph = entry.glyph;
    entries_.erase(glyph);
    glyph->release();
}

} // namespace render
