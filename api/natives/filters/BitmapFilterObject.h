#pragma once

#include "vm/objects/VMObject.h"

#include <cstdint>
#include <memory>

namespace player {
class PlayerToplevel;
}

namespace render {
class PlayerFilter;
}

namespace api {

// The native half of a script filter: it owns the engine filter its accessors edit. The display list
// and the bitmap natives take copies of that filter; reading a display object's filters makes new
// script filters from engine filters.
class BitmapFilterObject : public vm::VMObject {
public:
    BitmapFilterObject(vm::VTable* vtable, vm::VMObject* delegate, std::unique_ptr<render::PlayerFilter> filter);
    ~BitmapFilterObject() override;

    // The filter this object edits and hands out; null only for the abstract base.
    render::PlayerFilter* engineFilter() const { return filter_.get(); }
    // Readies the engine filter before it is copied; raises the script error that keeps it from use.
    virtual void prepareForDisplay() {}
    // A new script filter of the engine filter's class, built by its constructor's defaults, holding a
    // copy of the engine filter; null when the player's API block lacks that class.
    static vm::VMObject* fromEngineFilter(player::PlayerToplevel* toplevel, const render::PlayerFilter& filter);
    // The script filter the value is, or null.
    static BitmapFilterObject* fromAtom(player::PlayerToplevel* toplevel, vm::Atom value);

protected:
    // Takes a copy of an engine filter of this object's kind in place of its own.
    virtual void copyEngineFilter(const render::PlayerFilter& source);
    player::PlayerToplevel* playerToplevel() const;

    // The alpha of a colour word (alpha in the top byte).
    static double alphaOf(uint32_t word) { return double(word >> 24) / 255.0; }

    std::unique_ptr<render::PlayerFilter> filter_;
};

} // namespace api
