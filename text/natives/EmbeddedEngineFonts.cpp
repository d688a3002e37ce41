#include "text/natives/EmbeddedEngineFonts.h"

#include "fonts/core/FontFace.h"
#include "fonts/core/FontSource.h"

#include <algorithm>
#include <cstring>

namespace text {

EmbeddedEngineFonts::~EmbeddedEngineFonts()
{
    for (const std::unique_ptr<Entry>& entry : entries_) {
        fonts::FontFace::destroy(entry->face);
        entry->source->destroy(entry->source);
    }
}

fonts::FontFace* EmbeddedEngineFonts::open(const uint8_t* bytes, uint32_t length, const std::string& name,
                                           uint32_t style, fonts::EngineError* error)
{
    for (const std::unique_ptr<Entry>& entry : entries_) {
        if (entry->style == style && entry->name == name && entry->bytes.size() == length &&
            std::memcmp(entry->bytes.data(), bytes, length) == 0)
            return entry->face;
    }
    auto entry = std::make_unique<Entry>();
    entry->bytes.assign(bytes, bytes + length);
    entry->name = name;
    entry->style = style;
    entry->source = fonts::FontSource::createFromMemory(allocator_, error, entry->bytes.data(), length,
                                                        fonts::FontSource::kMemory, nullptr);
    if (!entry->source)
        return nullptr;
    entry->face = fonts::FontFace::create(allocator_, error, entry->source, 0);
    if (!entry->face) {
        entry->source->destroy(entry->source);
        return nullptr;
    }
    entries_.push_back(std::move(entry));
    return entries_.back()->face;
}

bool EmbeddedEngineFonts::describe(const fonts::FontFace* face, std::string* name, uint32_t* style) const
{
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [face](const std::unique_ptr<Entry>& entry) { return entry->face == face; });
    if (found == entries_.end())
        return false;
    *name = (*found)->name;
    *style = (*found)->style;
    return true;
}

} // namespace text
