// The filters of a display object: copies of script filters' engine filters kept on its layer root.

#include "api/natives/display/DisplayObject.h"

#include "api/natives/filters/BitmapFilterObject.h"
#include "display/DisplayTree.h"
#include "display/RenderRoot.h"
#include "display/SObject.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/script/PlayerToplevel.h"
#include "render/soft/filters/FilterList.h"
#include "render/soft/filters/PlayerFilter.h"

#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"

namespace api {

namespace {

// The layer's list, which only the rasterizer's filter list implements.
render::FilterList* filterListOf(const display::RenderRoot* root)
{
    return root ? static_cast<render::FilterList*>(root->filters.get()) : nullptr;
}

} // namespace

vm::VMObject* DisplayObject::filters()
{
    auto* top = static_cast<player::PlayerToplevel*>(toplevel());
    vm::ArrayObject* out = static_cast<vm::ArrayClass*>(top->getClass(vm::kClassArray))->newArray();
    const render::FilterList* list = filterListOf(node_ ? node_->layer() : nullptr);
    uint32_t index = 0;
    for (const render::PlayerFilter* f = list ? list->head() : nullptr; f; f = f->nextFilter) {
        if (vm::VMObject* copy = BitmapFilterObject::fromEngineFilter(top, *f))
            out->setUintProperty(index++, copy->toAtom());
    }
    return out;
}

void DisplayObject::setFilters(vm::VMObject* value)
{
    if (!node_)
        return;
    if (render::FilterList* list = filterListOf(node_->layer()))
        list->clear();
    if (!value)
        return;
    display::RenderRoot& root = ensureRenderRoot();
    if (!root.filters)
        root.filters = std::make_unique<render::FilterList>();
    auto* list = static_cast<render::FilterList*>(root.filters.get());
    auto* top = static_cast<player::PlayerToplevel*>(toplevel());
    vm::ArrayObject* elements = top->asArray(value->toAtom());
    const uint32_t length = elements ? elements->getLength() : 0;
    for (uint32_t i = 0; i < length; ++i) {
        BitmapFilterObject* filter = BitmapFilterObject::fromAtom(top, elements->getUintProperty(i));
        if (!filter)
            top->throwArgumentError(2005, core()->internConstantString("0"), core()->internConstantString("Filter"));
        filter->prepareForDisplay();
        list->append(filter->engineFilter()->clone());
    }
    content().tree().hasLayers = true;
    if (list->count() > 0)
        root.options.flags |= display::RenderRoot::Filters;
    else
        root.options.flags &= ~display::RenderRoot::Filters;
    root.filtersChanged = true;
    node_->modified(display::SObject::Changed);
    root.needsRedraw = true;
}

} // namespace api
