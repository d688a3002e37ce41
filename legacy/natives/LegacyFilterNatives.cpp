// Filter objects of first-generation content (classes 1101-1103 and 1107-1111): each holds a
// filter record of the rasterizer, built by the record's own constructor rules and read and
// written through numbered getters (odd) and setters (even).
#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/RenderRoot.h"
#include "display/SObject.h"
#include "legacy/LegacyContext.h"
#include "legacy/LegacyFilterObjects.h"
#include "legacy/ScriptObject.h"
#include "legacy/natives/LegacyDisplayNatives.h"
#include "legacy/natives/LegacyGeometry.h"
#include "legacy/natives/LegacyNativeHost.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "render/soft/filters/FilterClamps.h"
#include "render/soft/filters/FilterList.h"
#include "render/soft/filters/LegacyFilters.h"
#include "render/soft/filters/PlayerBlurFilter.h"
#include "render/soft/filters/PlayerColorMatrixFilter.h"
#include "render/soft/filters/PlayerConvolutionFilter.h"
#include "render/soft/filters/PlayerDisplacementMapFilter.h"
#include "render/soft/filters/PlayerGradientFilter.h"
#include "render/soft/filters/ShadowFamilyFilter.h"

#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace legacy {

namespace {

using render::FilterClamps;
using render::PlayerFilter;

class ArrayNumbers final : public render::NumberArraySource {
public:
    ArrayNumbers(LegacyNativeHost& host, ScriptObject& array) : host_(host), array_(array) {}
    int32_t length() const override { return array_.getLength(); }
    double numberAt(int32_t index) const override { return host_.toNumber(array_.getIndexedMember(index), true); }

private:
    LegacyNativeHost& host_;
    ScriptObject& array_;
};

// A call's arguments as the filter constructors read them, by the player's conversions.
class CallArguments final : public render::LegacyArguments {
public:
    CallArguments(LegacyNativeHost& host, const LegacyNativeCall& call) : host_(host), call_(call) {}
    int32_t count() const override { return call_.argumentCount; }
    double number(int32_t index) const override { return host_.toNumber(at(index), true); }
    int32_t integer(int32_t index) const override { return host_.toInteger(at(index)); }
    bool flag(int32_t index) const override { return host_.toBooleanValue(at(index)); }
    std::string text(int32_t index) const override { return host_.toText(at(index)); }
    const render::NumberArraySource* numbers(int32_t index) const override
    {
        ScriptObject* array = LegacyContext::asObject(at(index));
        if (!array)
            return nullptr;
        arrays_.push_back(std::make_unique<ArrayNumbers>(host_, *array));
        return arrays_.back().get();
    }
    bool point(int32_t index, double& x, double& y) const override
    {
        ScriptObject* object = LegacyContext::asObject(at(index));
        ScriptAtom value;
        if (!object)
            return false;
        x = host_.readMember(object, "x", value) ? host_.toNumber(value, true) : NAN;
        y = host_.readMember(object, "y", value) ? host_.toNumber(value, true) : NAN;
        return true;
    }
    render::PlayerBitmapData* bitmapData(int32_t index) const override { return bitmapFromValue(host_, at(index), true); }

private:
    ScriptAtom at(int32_t index) const { return index < call_.argumentCount ? call_.arguments[index] : ScriptAtom::undefined(); }

    LegacyNativeHost& host_;
    const LegacyNativeCall& call_;
    mutable std::vector<std::unique_ptr<ArrayNumbers>> arrays_;
};

// Method 0 (1000 for a gradient bevel): `this` becomes a filter object of the kind.
void construct(LegacyNativeCall& call, int32_t filterKind)
{
    ScriptObject* self = call.thisObject;
    if (!call.construct || !self || !self->isPlainObject())
        return;
    std::unique_ptr<PlayerFilter> filter = render::makeLegacyFilter(filterKind, CallArguments(nativeHost(call), call));
    if (!filter) {
        call.thisObject = nullptr;
        return;
    }
    self->setKind(render::FilterList::legacyKindOf(filterKind));
    LegacyFilterObjects::holdFilter(*self, std::move(filter));
}

// The record of `this` when it is a filter object of one of the kinds.
template <typename Record>
Record* recordOf(const LegacyNativeCall& call, std::initializer_list<int32_t> filterKinds)
{
    PlayerFilter* filter = LegacyFilterObjects::filterOf(call.thisObject);
    if (!filter)
        return nullptr;
    for (int32_t kind : filterKinds) {
        if (filter->kind() == kind && call.thisObject->kind() == render::FilterList::legacyKindOf(kind))
            return static_cast<Record*>(filter);
    }
    return nullptr;
}

// One property's getter and setter over the first argument.
class Property {
public:
    Property(LegacyNativeCall& call) : host_(nativeHost(call)), call_(call), getting_(call.word % 2 == 1) {}

    bool getting() const { return getting_; }
    // The setter's argument; undefined without one.
    ScriptAtom argument() const { return call_.argumentCount > 0 ? call_.arguments[0] : ScriptAtom::undefined(); }
    double number() const { return host_.toNumber(argument(), true); }
    int32_t integer() const { return host_.toInteger(argument()); }
    bool flag() const { return host_.toBooleanValue(argument()); }
    void answer(double value) { call_.result = host_.number(value); }
    void answer(bool value) { call_.result = ScriptAtom::makeBool(value); }
    void answer(const char* text) { call_.result = host_.string(text); }

    void colour(uint32_t& word)
    {
        if (getting_)
            answer(static_cast<double>(word & 0xFFFFFF));
        else
            word = FilterClamps::withColor(word, static_cast<uint32_t>(integer()));
    }
    void alpha(uint32_t& word)
    {
        if (getting_)
            answer((word >> 24) / 255.0);
        else
            word = FilterClamps::withAlpha(word, number());
    }
    void blur(double& value)
    {
        if (getting_)
            answer(value);
        else
            value = FilterClamps::blur(number());
    }
    void quality(int32_t& value)
    {
        if (getting_)
            answer(static_cast<double>(value));
        else
            value = FilterClamps::quality(integer());
    }
    void strength(int32_t& value)
    {
        if (getting_)
            answer(value / 256.0);
        else
            value = FilterClamps::strength(number());
    }
    void angle(double& radians)
    {
        if (getting_)
            answer(radians * 180 / std::numbers::pi);
        else
            radians = FilterClamps::radians(number());
    }
    void plain(double& value)
    {
        if (getting_)
            answer(value);
        else
            value = number();
    }
    void plain(float& value)
    {
        if (getting_)
            answer(static_cast<double>(value));
        else
            value = static_cast<float>(number());
    }
    void flag(bool& value, bool negated = false)
    {
        if (getting_)
            answer(value != negated);
        else
            value = flag() != negated;
    }
    // "full" on top of the object, else "inner" or "outer".
    void type(render::ShadowFamilyFilter& filter)
    {
        if (getting_) {
            answer(filter.onTop ? "full" : filter.inner ? "inner" : "outer");
            return;
        }
        const std::string text = host_.toText(argument());
        filter.inner = text == "inner";
        filter.onTop = text != "inner" && text != "outer";
    }
    LegacyNativeHost& host() { return host_; }
    LegacyNativeCall& call() { return call_; }

private:
    LegacyNativeHost& host_;
    LegacyNativeCall& call_;
    bool getting_;
};

ScriptAtom numberArray(LegacyNativeHost& host, const float* values, int32_t count)
{
    ScriptObject* array = host.newArray();
    for (int32_t i = 0; i < count; ++i)
        array->push(host.number(values[i]));
    return LegacyContext::objectAtom(array);
}

void gradientEntries(Property& property, render::PlayerGradientFilter& filter, int32_t method)
{
    LegacyNativeHost& host = property.host();
    if (property.getting()) {
        ScriptObject* array = host.newArray();
        for (int i = 0; i < filter.stopCount; ++i) {
            const uint32_t colour = filter.colors[i];
            const double value = method == 5 ? static_cast<double>(colour & 0xFFFFFF) : method == 7 ? (colour >> 24) / 255.0 : filter.ratios[i];
            array->push(host.number(value));
        }
        property.call().result = LegacyContext::objectAtom(array);
        return;
    }
    ScriptObject* values = LegacyContext::asObject(property.argument());
    if (!values)
        return;
    const int32_t length = values->getLength();
    if (method == 6) {
        filter.stopCount = static_cast<uint8_t>(std::clamp<int32_t>(length, 0, 16));
        for (int i = 0; i < filter.stopCount; ++i)
            filter.colors[i] = FilterClamps::withColor(filter.colors[i], static_cast<uint32_t>(host.toInteger(values->getIndexedMember(i))));
    } else if (method == 8) {
        for (int i = 0; i < filter.stopCount; ++i) {
            const double alpha = i < length ? host.toNumber(values->getIndexedMember(i), true) * 255 + 0.5 : 255;
            const uint32_t byte = std::isnan(alpha) ? 0 : static_cast<uint32_t>(std::clamp(alpha, 0.0, 255.0));
            filter.colors[i] = (filter.colors[i] & 0xFFFFFF) | byte << 24;
        }
    } else {
        filter.stopCount = static_cast<uint8_t>(std::min<int32_t>(filter.stopCount, std::max(length, 0)));
        for (int i = 0; i < filter.stopCount; ++i)
            filter.ratios[i] = static_cast<uint8_t>(std::clamp(host.toInteger(values->getIndexedMember(i)), 0, 255));
    }
    filter.rebuildRamp();
}

void convolutionMatrix(Property& property, render::PlayerConvolutionFilter& filter)
{
    if (property.getting()) {
        property.call().result = numberArray(property.host(), filter.matrix(), filter.cellCount());
        return;
    }
    // The values are all read before the store changes: reading them can run script.
    std::vector<float> values;
    if (ScriptObject* array = LegacyContext::asObject(property.argument())) {
        const int32_t length = std::clamp<int32_t>(array->getLength(), 0, static_cast<int32_t>(render::PlayerConvolutionFilter::maxCells));
        for (int32_t i = 0; i < length; ++i)
            values.push_back(static_cast<float>(property.host().toNumber(array->getIndexedMember(i), true)));
    }
    if (!filter.resizeMatrix(filter.matrixX, filter.matrixY))
        return;
    float* cells = filter.matrix();
    for (int32_t i = 0; i < filter.cellCount(); ++i)
        cells[i] = i < static_cast<int32_t>(values.size()) ? values[i] : 0.0f;
}

void convolutionSide(Property& property, render::PlayerConvolutionFilter& filter, bool columns)
{
    int32_t& side = columns ? filter.matrixX : filter.matrixY;
    if (property.getting()) {
        property.answer(static_cast<double>(side));
        return;
    }
    const int32_t value = std::clamp(property.integer(), 0, 15);
    filter.resizeMatrix(columns ? value : filter.matrixX, columns ? filter.matrixY : value);
}

render::FilterList* filterListOf(const display::SObject& node)
{
    const display::RenderRoot* root = node.layer();
    return root ? static_cast<render::FilterList*>(root->filters.get()) : nullptr;
}

}  // namespace

ScriptAtom legacyFiltersOf(LegacyNativeHost& host, display::SObject& node)
{
    LegacyFilterObjects objects(host.context(), &node);
    if (render::FilterList* list = filterListOf(node))
        return ScriptAtom(list->toLegacyArray(objects));
    render::FilterList empty;
    return ScriptAtom(empty.toLegacyArray(objects));
}

void setLegacyFilters(LegacyNativeHost& host, const ScriptObject* self, ScriptAtom value)
{
    auto* node = self ? static_cast<display::SObject*>(self->displayObject()) : nullptr;
    if (!node)
        return;
    // The array is read into a list of its own: its getters may run script that removes the node.
    render::FilterList read;
    LegacyFilterObjects objects(host.context(), node);
    read.fromLegacyArray(objects, value.word());
    if (!(node = static_cast<display::SObject*>(self->displayObject())))
        return;
    if (!node->layer())
        node->set3DLayer(std::make_unique<display::RenderRoot>(node->displayList()));
    display::RenderRoot& root = *node->layer();
    if (!root.filters)
        root.filters = std::make_unique<render::FilterList>();
    static_cast<render::FilterList&>(*root.filters).assign(read);
    if (display::DisplayList* list = node->displayList(); list && list->player())
        list->player()->hasLayers = true;
    if (read.count() > 0)
        root.options.flags |= display::RenderRoot::Filters;
    else
        root.options.flags &= ~display::RenderRoot::Filters;
    root.filtersChanged = true;
    root.needsRedraw = true;
    node->modified(display::SObject::Changed);
}

void LegacyDropShadowFilter::dispatch(LegacyNativeCall& call)
{
    if (call.word == 0)
        return construct(call, PlayerFilter::DropShadow);
    auto* filter = recordOf<render::ShadowFamilyFilter>(call, {PlayerFilter::DropShadow});
    if (!filter || call.word > 22)
        return;
    Property property(call);
    switch ((call.word + 1) / 2) {
    case 1: return property.plain(filter->distance);
    case 2: return property.angle(filter->angle);
    case 3: return property.colour(filter->color);
    case 4: return property.alpha(filter->color);
    case 5: return property.quality(filter->quality);
    case 6: return property.flag(filter->inner);
    case 7: return property.flag(filter->knockout);
    case 8: return property.blur(filter->blurX);
    case 9: return property.blur(filter->blurY);
    case 10: return property.strength(filter->strength);
    default: return property.flag(filter->compositeSource, true);
    }
}

void LegacyBlurFilter::dispatch(LegacyNativeCall& call)
{
    if (call.word == 0)
        return construct(call, PlayerFilter::Blur);
    auto* filter = recordOf<render::PlayerBlurFilter>(call, {PlayerFilter::Blur});
    if (!filter || call.word > 6)
        return;
    Property property(call);
    switch ((call.word + 1) / 2) {
    case 1: return property.blur(filter->blurX);
    case 2: return property.blur(filter->blurY);
    default: return property.quality(filter->quality);
    }
}

void LegacyGlowFilter::dispatch(LegacyNativeCall& call)
{
    if (call.word == 0)
        return construct(call, PlayerFilter::Glow);
    auto* filter = recordOf<render::ShadowFamilyFilter>(call, {PlayerFilter::Glow});
    if (!filter || call.word > 16)
        return;
    Property property(call);
    switch ((call.word + 1) / 2) {
    case 1: return property.colour(filter->color);
    case 2: return property.alpha(filter->color);
    case 3: return property.quality(filter->quality);
    case 4: return property.flag(filter->inner);
    case 5: return property.flag(filter->knockout);
    case 6: return property.blur(filter->blurX);
    case 7: return property.blur(filter->blurY);
    default: return property.strength(filter->strength);
    }
}

void LegacyBevelFilter::dispatch(LegacyNativeCall& call)
{
    if (call.word == 0)
        return construct(call, PlayerFilter::Bevel);
    auto* filter = recordOf<render::ShadowFamilyFilter>(call, {PlayerFilter::Bevel});
    if (!filter || call.word > 24)
        return;
    Property property(call);
    switch ((call.word + 1) / 2) {
    case 1: return property.plain(filter->distance);
    case 2: return property.angle(filter->angle);
    case 3: return property.colour(filter->color);
    case 4: return property.alpha(filter->color);
    case 5: return property.colour(filter->secondColor);
    case 6: return property.alpha(filter->secondColor);
    case 7: return property.quality(filter->quality);
    case 8: return property.strength(filter->strength);
    case 9: return property.flag(filter->knockout);
    case 10: return property.blur(filter->blurX);
    case 11: return property.blur(filter->blurY);
    default: return property.type(*filter);
    }
}

void LegacyGradientFilter::dispatch(LegacyNativeCall& call)
{
    if (call.word == 0)
        return construct(call, PlayerFilter::GradientGlow);
    if (call.word == 1000)
        return construct(call, PlayerFilter::GradientBevel);
    auto* filter = recordOf<render::PlayerGradientFilter>(call, {PlayerFilter::GradientGlow, PlayerFilter::GradientBevel});
    if (!filter || call.word > 22)
        return;
    Property property(call);
    switch ((call.word + 1) / 2) {
    case 1: return property.plain(filter->distance);
    case 2: return property.angle(filter->angle);
    case 3:
    case 4:
    case 5: return gradientEntries(property, *filter, call.word);
    case 6: return property.blur(filter->blurX);
    case 7: return property.blur(filter->blurY);
    case 8: return property.quality(filter->quality);
    case 9: return property.strength(filter->strength);
    case 10: return property.flag(filter->knockout);
    default: return property.type(*filter);
    }
}

void LegacyConvolutionFilter::dispatch(LegacyNativeCall& call)
{
    if (call.word == 0)
        return construct(call, PlayerFilter::Convolution);
    auto* filter = recordOf<render::PlayerConvolutionFilter>(call, {PlayerFilter::Convolution});
    if (!filter || call.word > 18)
        return;
    Property property(call);
    switch ((call.word + 1) / 2) {
    case 1: return convolutionSide(property, *filter, true);
    case 2: return convolutionSide(property, *filter, false);
    case 3: return convolutionMatrix(property, *filter);
    case 4: return property.plain(filter->divisor);
    case 5: return property.plain(filter->bias);
    case 6: return property.flag(filter->preserveAlpha);
    case 7: return property.flag(filter->clamp);
    case 8: return property.colour(filter->color);
    default: return property.alpha(filter->color);
    }
}

void LegacyColorMatrixFilter::dispatch(LegacyNativeCall& call)
{
    if (call.word == 0)
        return construct(call, PlayerFilter::ColorMatrix);
    auto* filter = recordOf<render::PlayerColorMatrixFilter>(call, {PlayerFilter::ColorMatrix});
    if (!filter || call.word > 2)
        return;
    Property property(call);
    if (property.getting()) {
        call.result = numberArray(property.host(), filter->matrix, 20);
        return;
    }
    ScriptObject* values = LegacyContext::asObject(property.argument());
    if (!values)
        return;
    float read[20] = {};
    const int32_t length = values->getLength();
    for (int32_t i = 0; i < 20 && i < length; ++i)
        read[i] = static_cast<float>(property.host().toNumber(values->getIndexedMember(i), true));
    std::copy(std::begin(read), std::end(read), filter->matrix);
    filter->prepareFixedPoint();
}

void LegacyDisplacementMapFilter::dispatch(LegacyNativeCall& call)
{
    if (call.word == 0)
        return construct(call, PlayerFilter::DisplacementMap);
    if (!recordOf<render::PlayerDisplacementMapFilter>(call, {PlayerFilter::DisplacementMap}) || call.word > 18)
        return;
    Property property(call);
    LegacyNativeHost& host = property.host();
    // Setters convert first and find the record again: the conversion can run script.
    const auto filter = [&] { return recordOf<render::PlayerDisplacementMapFilter>(call, {PlayerFilter::DisplacementMap}); };
    render::PlayerDisplacementMapFilter* record = filter();
    switch (call.word) {
    case 1:
        if (render::PlayerBitmapData* map = record->mapBitmap()) {
            map->addUser(nullptr);
            call.result = wrapLegacyBitmapData(host, map);
        }
        return;
    case 2: {
        render::PlayerBitmapData* map = bitmapFromValue(host, property.argument(), true);
        if ((record = filter()))
            record->setMapBitmap(map);
        return;
    }
    case 3: {
        call.result = makeLegacyPoint(host, record->mapPointX, record->mapPointY);
        return;
    }
    case 4: {
        int32_t point[2] = {0, 0};
        if (!host.readPoint(property.argument(), point))
            point[0] = point[1] = 0;
        if ((record = filter())) {
            record->mapPointX = point[0];
            record->mapPointY = point[1];
        }
        return;
    }
    case 5:
    case 7:
        return property.answer(static_cast<double>(call.word == 5 ? record->componentX : record->componentY));
    case 6:
    case 8: {
        const int32_t value = property.integer();
        if (!(record = filter()))
            return;
        (call.word == 6 ? record->componentX : record->componentY) = value;
        record->componentsChanged();
        return;
    }
    case 9:
    case 11:
        return property.answer(static_cast<double>(call.word == 9 ? record->scaleX : record->scaleY));
    case 10:
    case 12: {
        const auto value = static_cast<float>(property.number());
        if ((record = filter()))
            (call.word == 10 ? record->scaleX : record->scaleY) = value;
        return;
    }
    case 13:
        return property.answer(render::PlayerDisplacementMapFilter::displacementModeName(record->mode));
    case 14: {
        const std::string name = host.toText(property.argument());
        if ((record = filter()))
            record->mode = render::PlayerDisplacementMapFilter::parseDisplacementMode(name);
        return;
    }
    case 15:
        return property.answer(static_cast<double>(record->color & 0xFFFFFF));
    case 16: {
        const auto rgb = static_cast<uint32_t>(property.integer());
        if ((record = filter()))
            record->color = (record->color & 0xFF000000) | (rgb & 0xFFFFFF);
        return;
    }
    case 17:
        return property.answer((record->color >> 24) / 255.0);
    default: {
        const double alpha = property.number();
        const uint32_t byte = alpha < 0 || std::isnan(alpha) ? 0 : alpha > 1 ? 255 : static_cast<uint32_t>(alpha * 255);
        if ((record = filter()))
            record->color = (record->color & 0xFFFFFF) | byte << 24;
        return;
    }
    }
}

void LegacyFilterClone::dispatch(LegacyNativeCall& call)
{
    ScriptObject* self = call.thisObject;
    PlayerFilter* filter = LegacyFilterObjects::filterOf(self);
    if (call.word != 1 || !filter)
        return;
    LegacyNativeHost& host = nativeHost(call);
    ScriptObject* copy = host.newPlainObject();
    copy->setProto(self->getProto());
    copy->setKind(self->kind());
    LegacyFilterObjects::holdFilter(*copy, filter->clone());
    call.result = LegacyContext::objectAtom(copy);
}

}  // namespace legacy
