#include "api/natives/display/BitmapDataObject.h"

#include "api/natives/display/BitmapDataServicesOf.h"
#include "api/natives/display/BitmapObject.h"
#include "api/natives/display/DisplayObject.h"
#include "api/natives/display/PixelUnits.h"
#include "api/natives/display/PixelWords.h"
#include "api/natives/display/TransformObject.h"
#include "api/natives/filters/BitmapFilterObject.h"
#include "api/natives/media/SoundScript.h"
#include "codecs/PixelSurface.h"
#include "codecs/PlayerRules.h"
#include "codecs/jxr/JxrEncoder.h"
#include "codecs/png/PngEncoder.h"
#include "codecs/png/PngSink.h"
#include "display/ColorTransform.h"
#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/Geometry.h"
#include "display/NetStreamCore.h"
#include "display/SCharacter.h"
#include "display/bitmap/SBitmapCore.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "display/ScriptThread.h"
#include "gc/GC.h"
#include "gc/GCBitmapObserver.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"
#include "player/core/PlayerDrawAccess.h"
#include "render/soft/bitmapdata/DrawAccess.h"
#include "render/soft/bitmapdata/ImageCopy.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "render/soft/filters/FilterRects.h"
#include "render/soft/filters/PlayerFilter.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/TypedVectorClass.h"
#include "vm/objects/DoubleVectorObject.h"
#include "vm/objects/UIntVectorObject.h"
#include "vm/types/VectorClass.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace api {

namespace {

constexpr int32_t kInvalidBitmapError = 2015;
constexpr int32_t kIndexOutOfBounds = 2006;
constexpr int32_t kBadParameter = 2004;
constexpr int32_t kWrongParameterType = 2005;
constexpr int32_t kNoMemory = 1000;
constexpr int32_t kEncoderFailed = 3699;
constexpr int32_t kSharedBytesRefused = 3735;
constexpr int32_t kNegativeCount = 2027;
constexpr int32_t kPointClassId = 80;
constexpr int32_t kRectangleClassId = 88;
constexpr int32_t kDisplayObjectClassId = 395;
constexpr int32_t kBitmapClassId = 473;
constexpr uint8_t kNormalBlend = 1;

// A drawWithQuality word: sub-pixel scale, with best and linear flags; false for an unknown word.
struct DrawQuality {
    const char* word;
    int32_t scale;
    bool best;
    bool linear;
};
constexpr DrawQuality kDrawQualities[] = {{"low", 1, false, false},         {"medium", 2, false, false},
                                          {"high", 4, false, false},        {"best", 4, true, false},
                                          {"8x8", 8, false, false},         {"16x16", 16, false, false},
                                          {"8x8linear", 8, false, true},    {"16x16linear", 16, false, true}};
constexpr int32_t kFilterFailed = 2077;

// Whose content display objects show, as the running script's player knows it: a script object
// made in a context of its own stands for that context.
class ScriptDrawAccess final : public player::PlayerDrawAccess {
public:
    using PlayerDrawAccess::PlayerDrawAccess;

protected:
    player::SecurityContext* scriptContext(display::SObject& object) override
    {
        DisplayObject* scripted = DisplayObject::of(&object);
        return scripted ? scripted->securityContext() : nullptr;
    }
};

player::PlayerToplevel* scriptToplevelOf(vm::VMObject* self)
{
    return static_cast<player::PlayerToplevel*>(self->toplevel());
}

double numberField(vm::VMObject* self, vm::VMObject* object, const char* name)
{
    vm::VMCore* core = self->core();
    return core->atomToNumber(self->toplevel()->getPublicProperty(object->toAtom(), core->internConstantString(name)));
}

display::SRECT movedBy(const display::SRECT& source, display::SPOINT to)
{
    return display::SRECT {to.x, to.x + (source.xmax - source.xmin), to.y, to.y + (source.ymax - source.ymin)};
}

// The bitmap's own rows as the PNG encoder reads a platform surface.
class BitmapPixels final : public codecs::PixelSurface {
public:
    explicit BitmapPixels(render::PlayerBitmapData& bitmap) : bitmap_(bitmap) {}
    Kind kind() const override { return bitmap_.transparent() ? Alpha32 : Opaque32; }
    int32_t width() const override { return bitmap_.width(); }
    int32_t height() const override { return bitmap_.height(); }
    bool lockPixels() override { return bitmap_.surface() != nullptr; }
    void unlockPixels(bool) override {}
    uint8_t* pixelAddress(const codecs::PixelRect& rect, int32_t& stride) override
    {
        stride = bitmap_.stride() * 4;
        return reinterpret_cast<uint8_t*>(bitmap_.pixelRow(rect.yMin) + rect.xMin);
    }

private:
    render::PlayerBitmapData& bitmap_;
};

// The encoder writes at the array's position and moves it on.
class ByteArrayPngSink final : public codecs::PngSink {
public:
    explicit ByteArrayPngSink(vm::ByteArray& bytes) : bytes_(bytes) {}
    bool begin(codecs::PixelSurface&) override { return true; }
    bool write(const uint8_t* bytes, uint32_t count) override
    {
        bytes_.write(bytes, count);
        return true;
    }
    uint32_t tell() override { return bytes_.position(); }
    void seek(uint32_t position) override { bytes_.setPosition(position); }
    bool finish() override { return true; }

private:
    vm::ByteArray& bytes_;
};

struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf resume;
};

[[noreturn]] void leaveJpeg(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->resume, 1);
}

// Rows of BGRX words compressed into a buffer of the library's own (freed by the caller). No frame
// between here and the library owns anything, so its errors may jump back.
bool compressJpeg(const render::PlayerBitmapData& bitmap, const display::SRECT& rect, int32_t quality, unsigned char** out,
                  unsigned long* size)
{
    JpegFailure failure;
    jpeg_compress_struct info;
    std::memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = leaveJpeg;
    if (setjmp(failure.resume)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, size);
    info.image_width = JDIMENSION(rect.xmax - rect.xmin);
    info.image_height = JDIMENSION(rect.ymax - rect.ymin);
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality & 0xFF, FALSE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row[1] = {reinterpret_cast<JSAMPROW>(bitmap.pixelRow(rect.ymin + int32_t(info.next_scanline)) + rect.xmin)};
        jpeg_write_scanlines(&info, row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// The pixels of a rectangle as the JPEG XR encoder fetches them: stored bytes, zero past the rectangle.
struct JxrSource {
    const render::PlayerBitmapData* bitmap;
    display::SRECT rect;
    int32_t channels;
};

void fetchJxrMacroblock(void* user, int32_t column, int32_t row, uint8_t* block)
{
    const JxrSource& source = *static_cast<const JxrSource*>(user);
    const int32_t width = source.rect.xmax - source.rect.xmin;
    const int32_t height = source.rect.ymax - source.rect.ymin;
    std::memset(block, 0, size_t(16 * 16 * source.channels));
    for (int32_t y = 0; y < 16 && row * 16 + y < height; ++y) {
        const uint32_t* words = source.bitmap->pixelRow(source.rect.ymin + row * 16 + y) + source.rect.xmin;
        for (int32_t x = 0; x < 16 && column * 16 + x < width; ++x) {
            const uint32_t word = words[column * 16 + x];
            uint8_t* at = block + (y * 16 + x) * source.channels;
            at[0] = uint8_t(word >> 16);
            at[1] = uint8_t(word >> 8);
            at[2] = uint8_t(word);
            if (source.channels == 4)
                at[3] = uint8_t(word >> 24);
        }
    }
}

// The encoder's quantization parameter for the options' quantization (1 to 100).
int32_t jxrQuantizer(int32_t quantization)
{
    if (quantization < 16)
        return 2 * quantization;
    return quantization > 48 ? quantization + 20 : quantization + 18;
}

} // namespace

BitmapDataObject::BitmapDataObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

BitmapDataObject::~BitmapDataObject()
{
    attach(nullptr);
}

uint64_t BitmapDataObject::bytesUsed()
{
    return vm::VMObject::bytesUsed() + (bitmap_ ? bitmap_->accountedBytes() : 0);
}

void BitmapDataObject::attach(render::PlayerBitmapData* bitmap)
{
    if (bitmap_) {
        bitmap_->setAccounted(false);
        bitmap_->updateAccounting();
        bitmap_->removeUser(nullptr);
    }
    bitmap_ = bitmap;
    if (!bitmap_)
        return;
    bitmap_->setAccounted(true);
    bitmap_->updateAccounting();
    if (gc::GCBitmapObserver* observer = gc::GC::collectorOf(this)->bitmapObserver()) {
        observer->bitmapOwned(this, bitmap_);
        observer->bitmapMemoryChanged(bitmap_);
    }
}

BitmapDataObject* BitmapDataObject::wrap(vm::VMObject* self, render::PlayerBitmapData* bitmap)
{
    // A 1 x 1 bitmap through the class, as script would make one, then the pixels replace it.
    vm::ClassClosure* type = scriptToplevelOf(self)->playerClass(kClassId);
    vm::Atom argv[3] = {type->toAtom(), vm::integerAtom(1), vm::integerAtom(1)};
    auto* made = static_cast<BitmapDataObject*>(vm::atomPointer(type->construct(2, argv)));
    made->attach(bitmap);
    return made;
}

render::PlayerBitmapData& BitmapDataObject::validBitmap(bool makeWritable)
{
    if (!bitmap_)
        toplevel()->throwArgumentError(kInvalidBitmapError);
    if (bitmap_->sharedSource() && !bitmap_->surface()) {
        if (!makeWritable)
            return *bitmap_;
        bitmap_->makeWritable();
    }
    if (!bitmap_->surface() || !bitmap_->isValid())
        toplevel()->throwArgumentError(kInvalidBitmapError);
    return *bitmap_;
}

render::PlayerBitmapData& BitmapDataObject::sourceOf(vm::VMObject* bitmapData, const char* name)
{
    checkNull(bitmapData, name);
    return static_cast<BitmapDataObject*>(bitmapData)->validBitmap(true);
}

void BitmapDataObject::checkNull(vm::VMObject* value, const char* name)
{
    scriptToplevelOf(this)->checkNullArgument(value, name);
}

void BitmapDataObject::announce(const display::SRECT& rect)
{
    const display::SRECT clipped = bitmap_->clipToBounds(rect);
    if (!clipped.isEmpty())
        bitmap_->invalidate(clipped, true);
}

display::SRECT BitmapDataObject::pixelRect(vm::VMObject* self, vm::VMObject* rectangle)
{
    const double x = numberField(self, rectangle, "x");
    const double y = numberField(self, rectangle, "y");
    const double width = numberField(self, rectangle, "width");
    const double height = numberField(self, rectangle, "height");
    return display::SRECT {roundHalfEven(x), roundHalfEven(x + width), roundHalfEven(y), roundHalfEven(y + height)};
}

display::SPOINT BitmapDataObject::pixelPoint(vm::VMObject* self, vm::VMObject* point)
{
    return display::SPOINT {truncateToInt(numberField(self, point, "x")), truncateToInt(numberField(self, point, "y"))};
}

render::PlayerBitmapData* BitmapDataObject::copyOfLinkedImage(vm::VMObject* self, vm::Traits* traits)
{
    display::SCharacter* symbol = scriptToplevelOf(self)->findSymbolForClass(traits, display::SCharacter::Bitmap);
    return symbol && symbol->bitmapCore ? copyOfImage(self, *symbol->bitmapCore) : nullptr;
}

render::PlayerBitmapData* BitmapDataObject::copyOfImage(vm::VMObject* self, display::SBitmapCore& image)
{
    return render::copyOfImage(bitmapDataServicesOf(self), image);
}

void BitmapDataObject::ctor(int32_t width, int32_t height, bool transparent, uint32_t fillColor)
{
    // A class linked to a movie's image takes the image; the size and colour arguments are ignored then.
    if (render::PlayerBitmapData* linked = copyOfLinkedImage(this, traits())) {
        attach(linked);
        return;
    }
    auto* bitmap = new render::PlayerBitmapData(bitmapDataServicesOf(this), width, height, transparent, fillColor);
    if (!bitmap->isValid()) {
        bitmap->removeUser(nullptr);
        toplevel()->throwArgumentError(kInvalidBitmapError);
    }
    attach(bitmap);
}

vm::VMObject* BitmapDataObject::clone()
{
    if (!bitmap_)
        toplevel()->throwArgumentError(kInvalidBitmapError);
    render::PlayerBitmapData* copy = render::PlayerBitmapData::clone(*bitmap_);
    if (!copy->isValid()) {
        copy->removeUser(nullptr);
        toplevel()->throwArgumentError(kInvalidBitmapError);
    }
    return wrap(this, copy);
}

int32_t BitmapDataObject::width()
{
    return validBitmap(false).width();
}

int32_t BitmapDataObject::height()
{
    return validBitmap(false).height();
}

bool BitmapDataObject::transparent()
{
    return validBitmap(false).transparent();
}

uint32_t BitmapDataObject::getPixel(int32_t x, int32_t y)
{
    return getPixel32(x, y) & 0x00FFFFFFu;
}

uint32_t BitmapDataObject::getPixel32(int32_t x, int32_t y)
{
    return validBitmap(true).getPixel32(x, y);
}

void BitmapDataObject::setPixel(int32_t x, int32_t y, uint32_t color)
{
    render::PlayerBitmapData& bitmap = validBitmap(true);
    if (x < 0 || y < 0 || x >= bitmap.width() || y >= bitmap.height())
        return;
    bitmap.setPixel(x, y, color);
    bitmap.invalidate(display::SRECT {x, x + 1, y, y + 1}, true);
}

void BitmapDataObject::setPixel32(int32_t x, int32_t y, uint32_t color)
{
    render::PlayerBitmapData& bitmap = validBitmap(true);
    if (x < 0 || y < 0 || x >= bitmap.width() || y >= bitmap.height())
        return;
    bitmap.setPixel32(x, y, color);
    bitmap.invalidate(display::SRECT {x, x + 1, y, y + 1}, true);
}

void BitmapDataObject::colorTransform(vm::VMObject* rect, vm::VMObject* colorTransform)
{
    render::PlayerBitmapData& bitmap = validBitmap(true);
    checkNull(rect, "rect");
    checkNull(colorTransform, "colorTransform");
    const display::SRECT area = bitmap.clipToBounds(pixelRect(this, rect));
    bitmap.colorTransform(area, TransformObject::colorTransformFromScript(scriptToplevelOf(this), colorTransform));
    announce(area);
}

void BitmapDataObject::applyFilter(vm::VMObject* sourceBitmapData, vm::VMObject* sourceRect, vm::VMObject* destPoint,
                                   vm::VMObject* filter)
{
    render::PlayerBitmapData& bitmap = validBitmap(true);
    checkNull(sourceBitmapData, "sourceBitmapData");
    checkNull(sourceRect, "sourceRect");
    checkNull(destPoint, "destPoint");
    checkNull(filter, "filterObject");
    render::PlayerBitmapData& source = sourceOf(sourceBitmapData, "sourceBitmapData");
    auto* filterObject = static_cast<BitmapFilterObject*>(filter);
    filterObject->prepareForDisplay();
    render::PlayerFilter& engine = *filterObject->engineFilter();
    const display::SRECT area = pixelRect(this, sourceRect);
    const display::SRECT sourceBounds = render::surfaceBounds(*source.surface());
    display::SRECT output;
    engine.growBounds(sourceBounds, area, output, 1, render::PlayerFilter::Scale {});
    const int32_t width = output.xmax - output.xmin;
    const int32_t height = output.ymax - output.ymin;
    if (output.isEmpty() || width <= 0 || height <= 0)
        return;
    const display::SPOINT to = pixelPoint(this, destPoint);
    const int32_t left = to.x + (output.xmin - area.xmin);
    const int32_t top = to.y + (output.ymin - area.ymin);
    const display::SRECT painted {left, left + width, top, top + height};
    const codecs::PlayerRules* rules = bitmapDataServicesOf(this).rules;
    if (rules && !rules->isBitmapSizeAllowed(width, height))
        toplevel()->throwArgumentError(kInvalidBitmapError);
    // Each kind takes its destination in its own terms; passing every kind the painted rectangle would
    // land growing filters off the destination point by their growth.
    const display::SRECT inGrown = engine.destinationIn(area, output);
    const display::SRECT target {inGrown.xmin + left, inGrown.xmax + left, inGrown.ymin + top, inGrown.ymax + top};
    if (!engine.apply(source.surface(), area, bitmap.surface(), target, sourceBounds, render::PlayerFilter::Scale {},
                      &bitmapDataServicesOf(this).raster))
        toplevel()->throwError(vm::kClassIllegalOperationError, kFilterFailed);
    announce(painted);
}

vm::VMObject* BitmapDataObject::generateFilterRect(vm::VMObject* sourceRect, vm::VMObject* filter)
{
    render::PlayerBitmapData& bitmap = validBitmap(false);
    checkNull(sourceRect, "sourceRect");
    checkNull(filter, "filterObject");
    const display::SRECT bounds {0, bitmap.width(), 0, bitmap.height()};
    const display::SRECT area = bitmap.clipToBounds(pixelRect(this, sourceRect));
    display::SRECT output {0, 0, 0, 0};
    if (!area.isEmpty() && area.xmax > area.xmin && area.ymax > area.ymin)
        static_cast<BitmapFilterObject*>(filter)->engineFilter()->growBounds(bounds, area, output, 1, render::PlayerFilter::Scale {});
    return scriptToplevelOf(this)->newRectangle(output.xmin, output.ymin, output.xmax - output.xmin, output.ymax - output.ymin);
}

BitmapDataObject* BitmapDataObject::asBitmapData(vm::Atom value)
{
    if (vm::atomIsNullOrUndefined(value) || !scriptToplevelOf(this)->atomIsType(value, scriptToplevelOf(this)->playerClassTraits(kClassId)))
        return nullptr;
    return static_cast<BitmapDataObject*>(vm::atomPointer(value));
}

void BitmapDataObject::draw(vm::Atom source, vm::VMObject* matrix, vm::VMObject* colorTransform, vm::String* blendMode,
                            vm::VMObject* clipRect, bool smoothing)
{
    drawSource(source, matrix, colorTransform, blendMode, clipRect, smoothing, nullptr);
}

void BitmapDataObject::drawWithQuality(vm::Atom source, vm::VMObject* matrix, vm::VMObject* colorTransform,
                                       vm::String* blendMode, vm::VMObject* clipRect, bool smoothing, vm::String* quality)
{
    drawSource(source, matrix, colorTransform, blendMode, clipRect, smoothing, quality);
}

void BitmapDataObject::drawSource(vm::Atom source, vm::VMObject* matrix, vm::VMObject* colorTransform,
                                  vm::String* blendMode, vm::VMObject* clipRect, bool smoothing, vm::String* quality)
{
    render::PlayerBitmapData& bitmap = validBitmap(true);
    player::PlayerToplevel* script = scriptToplevelOf(this);
    BitmapDataObject* sourceBitmap = asBitmapData(source);
    DisplayObject* sourceObject = nullptr;
    if (sourceBitmap && !(sourceBitmap->bitmap() && sourceBitmap->bitmap()->isValid()))
        toplevel()->throwArgumentError(kWrongParameterType, core()->internConstantString("0"), core()->internConstantString("BitmapData"));
    if (!sourceBitmap) {
        if (vm::atomIsNullOrUndefined(source) || !script->atomIsType(source, script->playerClassTraits(kDisplayObjectClassId)))
            toplevel()->throwArgumentError(kWrongParameterType, core()->internConstantString("0"),
                                           core()->internConstantString("IBitmapDrawable"));
        sourceObject = static_cast<DisplayObject*>(vm::atomPointer(source));
    }
    player::CorePlayer& player = static_cast<player::PlayerQvmCore*>(core())->player();
    display::DisplayList& mainList = player.movieContent().mainList();
    render::PlayerBitmapData::ObjectDraw draw;
    draw.subPixelScale = sourceBitmap ? mainList.pixelScale() : -1;
    const DrawQuality* named = nullptr;
    for (const DrawQuality& q : kDrawQualities) {
        if (quality && quality->equalsLatin1(q.word))
            named = &q;
    }
    if (quality && !named)
        toplevel()->throwArgumentError(kBadParameter);
    if (named) {
        draw.subPixelScale = named->scale;
        draw.best = named->best;
        draw.linear = named->linear;
    }
    const bool floatMode = player.movieContent().tree().isSwf8OrLater();
    draw.matrix = matrix ? DisplayObject::matrixFromScript(script, matrix, floatMode) : display::MATRIX::identity(floatMode);
    if (colorTransform)
        draw.transform = TransformObject::colorTransformFromScript(script, colorTransform);
    if (blendMode) {
        const int32_t mode = script->blendModeFromString(blendMode);
        if (mode != kNormalBlend)
            draw.blendMode = uint8_t(mode);
    }
    const display::SRECT whole {0, bitmap.width(), 0, bitmap.height()};
    draw.clip = clipRect ? bitmap.clipToBounds(pixelRect(this, clipRect)) : whole;
    if (sourceBitmap) {
        const int32_t flags = (smoothing ? render::PlayerBitmapData::kSmooth : 0) |
                              (draw.best ? render::PlayerBitmapData::kHighQualityDownscale : 0);
        bitmap.drawBitmap(sourceBitmap->validBitmap(true), draw.matrix, draw.transform, draw.clip, flags,
                          draw.subPixelScale, draw.blendMode);
        return;
    }
    display::SObject* node = sourceObject->node();
    if (!node)
        return;
    ScriptDrawAccess access(script->systemServices());
    display::SecurityViolation violation;
    display::DisplayList* list = node->displayList();
    const int32_t drawn = bitmap.drawObject(*node, list ? *list : mainList, draw, access, script->currentSecurityContext(), violation);
    // A subtree nested deeper than the stack lets the draw walk it: the script hears of the overflow.
    if (drawn == render::PlayerBitmapData::kNestedTooDeep)
        static_cast<player::PlayerQvmCore*>(core())->stackOverflow(toplevel());
    if (drawn != render::PlayerBitmapData::kDrawRefused)
        return;
    const char* method = quality ? "BitmapData.drawWithQuality" : "BitmapData.draw";
    const std::string callerUrl = access.contextUrl(violation.caller);
    SoundScript::throwAccessError(script, violation.kind, method, callerUrl, violation.url);
    // A refusal of a kind that names no error of its own is still no drawn bitmap.
    SoundScript::throwAccessError(script, player::PlayerDrawAccess::kPolicyFileRequired, method, callerUrl, violation.url);
}

bool BitmapDataObject::hitTest(vm::VMObject* firstPoint, uint32_t firstAlphaThreshold, vm::Atom secondObject,
                               vm::VMObject* secondBitmapDataPoint, uint32_t secondAlphaThreshold)
{
    render::PlayerBitmapData& bitmap = validBitmap(true);
    checkNull(firstPoint, "firstPoint");
    const uint32_t threshold = std::min<uint32_t>(firstAlphaThreshold, 255);
    const uint32_t secondThreshold = std::min<uint32_t>(secondAlphaThreshold, 255);
    const display::SPOINT position = pixelPoint(this, firstPoint);
    player::PlayerToplevel* script = scriptToplevelOf(this);
    const bool given = !vm::atomIsNullOrUndefined(secondObject);
    auto* second = given ? static_cast<vm::VMObject*>(vm::atomPointer(secondObject)) : nullptr;
    if (given && script->atomIsType(secondObject, script->playerClassTraits(kRectangleClassId)))
        return render::PlayerBitmapData::hitTestRect(bitmap, threshold, position, pixelRect(this, second));
    if (given && script->atomIsType(secondObject, script->playerClassTraits(kPointClassId)))
        return render::PlayerBitmapData::hitTestPoint(bitmap, threshold, position, pixelPoint(this, second));
    BitmapDataObject* other = asBitmapData(secondObject);
    if (!other && given && script->atomIsType(secondObject, script->playerClassTraits(kBitmapClassId)))
        other = static_cast<BitmapDataObject*>(static_cast<BitmapObject*>(second)->bitmapData());
    if (!other)
        toplevel()->throwArgumentError(kWrongParameterType, core()->internConstantString("0"), core()->internConstantString("BitmapData"));
    render::PlayerBitmapData& otherBitmap = other->validBitmap(true);
    checkNull(secondBitmapDataPoint, "secondBitmapDataPoint");
    return render::PlayerBitmapData::hitTestBitmap(bitmap, threshold, position, otherBitmap, secondThreshold,
                                                   pixelPoint(this, secondBitmapDataPoint));
}

vm::VMObject* BitmapDataObject::histogram(vm::VMObject* hRect)
{
    render::PlayerBitmapData& bitmap = validBitmap(true);
    const display::SRECT whole {0, bitmap.width(), 0, bitmap.height()};
    const display::SRECT area = hRect ? bitmap.clipToBounds(pixelRect(this, hRect)) : whole;
    const int64_t count = std::max<int64_t>(0, int64_t(area.xmax - area.xmin)) * std::max<int64_t>(0, int64_t(area.ymax - area.ymin));
    std::vector<uint32_t> pixels(static_cast<size_t>(count));
    if (count > 0)
        bitmap.readPixels(area, pixels.data());
    double counts[4][256] = {};
    for (const uint32_t word : pixels) {
        ++counts[0][(word >> 16) & 0xFF];
        ++counts[1][(word >> 8) & 0xFF];
        ++counts[2][word & 0xFF];
        ++counts[3][word >> 24];
    }
    auto* numbers = static_cast<vm::TypedVectorClass*>(toplevel()->getClass(vm::kClassVectorDouble));
    auto* vectors = static_cast<vm::VectorClass*>(toplevel()->getClass(vm::VectorClass::kVectorClassId));
    vm::TypedVectorObject* out = vectors->newVectorOf(numbers, 4);
    for (uint32_t channel = 0; channel < 4; ++channel) {
        auto* values = static_cast<vm::DoubleVectorObject*>(numbers->newVector(256));
        for (uint32_t i = 0; i < 256; ++i)
            values->set(i, counts[channel][i]);
        out->setUintProperty(channel, values->toAtom());
    }
    return out;
}

void BitmapDataObject::copyPixels(vm::VMObject* sourceBitmapData, vm::VMObject* sourceRect, vm::VMObject* destPoint,
                                  vm::VMObject* alphaBitmapData, vm::VMObject* alphaPoint, bool mergeAlpha)
{
    render::PlayerBitmapData& bitmap = validBitmap(true);
    checkNull(sourceBitmapData, "sourceBitmapData");
    checkNull(sourceRect, "sourceRect");
    checkNull(destPoint, "destPoint");
    render::PlayerBitmapData& source = sourceOf(sourceBitmapData, "sourceBitmapData");
    render::PlayerBitmapData* alpha = alphaBitmapData ? &sourceOf(alphaBitmapData, "alphaBitmapData") : nullptr;
    // Only a transparent alpha bitmap with pixels masks the copy.
    if (alpha && (!alpha->surface() || !alpha->transparent() || alpha->width() <= 0 || alpha->height() <= 0))
        alpha = nullptr;
    const display::SRECT area = pixelRect(this, sourceRect);
    const display::SPOINT to = pixelPoint(this, destPoint);
    const display::SPOINT alphaAt = alphaPoint ? pixelPoint(this, alphaPoint) : display::SPOINT {0, 0};
    bitmap.copyPixels(source, area, to, alpha, alpha ? &alphaAt : nullptr, mergeAlpha);
    announce(movedBy(area, to));
}

void BitmapDataObject::dispose()
{
    if (!bitmap_)
        toplevel()->throwArgumentError(kInvalidBitmapError);
    if (bitmap_->surface())
        bitmap_->invalidateAll();
    bitmap_->dispose();
}

void BitmapDataObject::fillRect(vm::VMObject* rect, uint32_t color)
{
    render::PlayerBitmapData& bitmap = validBitmap(true);
    checkNull(rect, "rect");
    const display::SRECT area = pixelRect(this, rect);
    bitmap.fillRect(area, color);
    announce(area);
}

void BitmapDataObject::floodFill(int32_t x, int32_t y, uint32_t color)
{
    render::PlayerBitmapData& bitmap = validBitmap(true);
    display::SRECT changed;
    const display::SRECT bounds {0, bitmap.width(), 0, bitmap.height()};
    if (bitmap.floodFill(bounds, x, y, bitmap.storedColor(color), changed) && !changed.isEmpty())
        bitmap.invalidate(changed, true);
}

vm::VMObject* BitmapDataObject::getColorBoundsRect(uint32_t mask, uint32_t color, bool findColor)
{
    render::PlayerBitmapData& bitmap = validBitmap(true);
    display::SRECT found;
    const display::SRECT bounds {0, bitmap.width(), 0, bitmap.height()};
    if (!bitmap.colorBoundsRect(bounds, mask, bitmap.storedColor(color), findColor, found))
        return nullptr;
    return scriptToplevelOf(this)->newRectangle(found.xmin, found.ymin, found.xmax - found.xmin, found.ymax - found.ymin);
}

vm::VMObject* BitmapDataObject::getPixels(vm::VMObject* rect)
{
    validBitmap(true);
    checkNull(rect, "rect");
    vm::ClassClosure* type = toplevel()->getClass(vm::kClassByteArray);
    vm::Atom argv[1] = {type->toAtom()};
    auto* array = static_cast<vm::VMObject*>(vm::atomPointer(type->construct(0, argv)));
    copyPixelsToByteArray(rect, array);
    return array;
}

void BitmapDataObject::copyPixelsToByteArray(vm::VMObject* rect, vm::VMObject* data)
{
    render::PlayerBitmapData& bitmap = validBitmap(true);
    checkNull(rect, "rect");
    checkNull(data, "data");
    auto* array = static_cast<vm::ByteArrayObject*>(data);
    vm::ByteArray& bytes = array->bytes();
    const display::SRECT area = bitmap.clipToBounds(pixelRect(this, rect));
    const uint64_t count = uint64_t(area.xmax - area.xmin) * uint64_t(area.ymax - area.ymin);
    if (uint64_t(bytes.position()) + count * 4 > 0xFFFFFFFFull)
        toplevel()->throwError(vm::kClassMemoryError, kNoMemory);
    std::vector<uint32_t> pixels(static_cast<size_t>(count));
    bitmap.readPixels(area, pixels.data());
    writePixelWords(bytes, pixels.data(), count);
}

vm::VMObject* BitmapDataObject::getVector(vm::VMObject* rect)
{
    render::PlayerBitmapData& bitmap = validBitmap(true);
    checkNull(rect, "rect");
    const display::SRECT area = bitmap.clipToBounds(pixelRect(this, rect));
    const int64_t count = int64_t(area.xmax - area.xmin) * int64_t(area.ymax - area.ymin);
    auto* type = static_cast<vm::TypedVectorClass*>(toplevel()->getClass(vm::kClassVectorUint));
    auto* vector = static_cast<vm::UIntVectorObject*>(type->newVector(count));
    std::vector<uint32_t> pixels(static_cast<size_t>(count));
    bitmap.readPixels(area, pixels.data());
    for (int64_t i = 0; i < count; ++i)
        vector->set(uint32_t(i), pixels[size_t(i)]);
    return vector;
}

void BitmapDataObject::noise(int32_t randomSeed, uint32_t low, uint32_t high, uint32_t channelOptions, bool grayScale)
{
    render::PlayerBitmapData& bitmap = validBitmap(true);
    const uint32_t lowest = low > 255 ? 255 : low;
    uint32_t highest = high > 255 ? 255 : high;
    if (highest < lowest)
        highest = lowest;
    bitmap.noise(display::SRECT {0, bitmap.width(), 0, bitmap.height()}, randomSeed, int32_t(lowest), int32_t(highest),
                 int32_t(channelOptions), grayScale);
    bitmap.invalidateAll();
}

void BitmapDataObject::scroll(int32_t x, int32_t y)
{
    render::PlayerBitmapData& bitmap = validBitmap(true);
    bitmap.scroll(x, y);
    bitmap.invalidateAll();
}

void BitmapDataObject::setPixels(vm::VMObject* rect, vm::VMObject* inputByteArray)
{
    render::PlayerBitmapData& bitmap = validBitmap(true);
    checkNull(rect, "rect");
    checkNull(inputByteArray, "inputByteArray");
    auto* array = static_cast<vm::ByteArrayObject*>(inputByteArray);
    vm::ByteArray& bytes = array->bytes();
    const display::SRECT area = bitmap.clipToBounds(pixelRect(this, rect));
    const int64_t width = area.xmax - area.xmin;
    const int64_t wanted = width * int64_t(area.ymax - area.ymin);
    const int64_t available = int64_t(bytes.bytesAvailable() / 4);
    const int64_t count = wanted < available ? wanted : available;
    std::vector<uint32_t> pixels(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i)
        pixels[size_t(i)] = bytes.readUnsignedInt();
    bitmap.writePixels(area, pixels.data(), count);
    if (count > 0) {
        // The rows written, the last one perhaps in part.
        const int32_t rows = int32_t((count + width - 1) / width);
        bitmap.invalidate(display::SRECT {area.xmin, area.xmax, area.ymin, area.ymin + rows}, true);
    }
    if (count < wanted)
        bytes.readUnsignedInt();
}

void BitmapDataObject::setVector(vm::VMObject* rect, vm::VMObject* inputVector)
{
    render::PlayerBitmapData& bitmap = validBitmap(true);
    checkNull(rect, "rect");
    checkNull(inputVector, "imputVector");
    auto* vector = static_cast<vm::UIntVectorObject*>(inputVector);
    const display::SRECT area = bitmap.clipToBounds(pixelRect(this, rect));
    const int64_t count = int64_t(area.xmax - area.xmin) * int64_t(area.ymax - area.ymin);
    if (int64_t(vector->getLength()) < count)
        toplevel()->throwRangeError(kIndexOutOfBounds);
    std::vector<uint32_t> pixels(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i)
        pixels[size_t(i)] = vector->getUnsigned(uint32_t(i));
    bitmap.writePixels(area, pixels.data(), count);
    announce(area);
}

uint32_t BitmapDataObject::threshold(vm::VMObject* sourceBitmapData, vm::VMObject* sourceRect, vm::VMObject* destPoint,
                                     vm::String* operation, uint32_t threshold, uint32_t color, uint32_t mask, bool copySource)
{
    render::PlayerBitmapData& bitmap = validBitmap(true);
    checkNull(sourceBitmapData, "sourceBitmapData");
    checkNull(sourceRect, "sourceRect");
    checkNull(destPoint, "destPoint");
    scriptToplevelOf(this)->checkNullArgument(operation, "operationStr");
    render::PlayerBitmapData& source = sourceOf(sourceBitmapData, "sourceBitmapData");
    static constexpr const char* kOperations[] = {"<", ">", "==", "!=", "<=", ">="};
    int32_t code = -1;
    for (int32_t i = 0; i < 6 && code < 0; ++i) {
        if (operation->equalsLatin1(kOperations[i]))
            code = i;
    }
    if (code < 0)
        toplevel()->throwArgumentError(kWrongParameterType, core()->internConstantString("0"), core()->internConstantString("Operation"));
    const display::SRECT area = pixelRect(this, sourceRect);
    const display::SPOINT to = pixelPoint(this, destPoint);
    // Premultiplied into a transparent bitmap; an opaque one keeps alpha 0xFF as it does for every colour.
    const uint32_t changed = uint32_t(render::PlayerBitmapData::threshold(source, bitmap, area, to, threshold,
                                                                         bitmap.storedColor(color), mask, code, copySource));
    announce(movedBy(area, to));
    return changed;
}

void BitmapDataObject::copyChannel(vm::VMObject* sourceBitmapData, vm::VMObject* sourceRect, vm::VMObject* destPoint,
                                   uint32_t sourceChannel, uint32_t destChannel)
{
    render::PlayerBitmapData& bitmap = validBitmap(true);
    checkNull(sourceBitmapData, "sourceBitmapData");
    checkNull(sourceRect, "sourceRect");
    checkNull(destPoint, "destPoint");
    render::PlayerBitmapData& source = sourceOf(sourceBitmapData, "sourceBitmapData");
    const display::SRECT area = pixelRect(this, sourceRect);
    const display::SPOINT to = pixelPoint(this, destPoint);
    render::PlayerBitmapData::copyChannel(bitmap, source, area, to, int32_t(sourceChannel), int32_t(destChannel));
    announce(movedBy(area, to));
}

vm::Atom BitmapDataObject::compare(vm::VMObject* otherBitmapData)
{
    render::PlayerBitmapData& bitmap = validBitmap(true);
    checkNull(otherBitmapData, "otherBitmapData");
    render::PlayerBitmapData* other = static_cast<BitmapDataObject*>(otherBitmapData)->bitmap();
    if (!other)
        toplevel()->throwArgumentError(kInvalidBitmapError);
    if (other->sharedSource() && !other->surface())
        other->makeWritable();
    if (!other->surface())
        return vm::integerAtom(-2);
    if (other->width() != bitmap.width())
        return vm::integerAtom(-3);
    if (other->height() != bitmap.height())
        return vm::integerAtom(-4);
    render::PlayerBitmapData* difference = render::PlayerBitmapData::compare(bitmap, other);
    return difference ? wrap(this, difference)->toAtom() : vm::integerAtom(0);
}

void BitmapDataObject::merge(vm::VMObject* sourceBitmapData, vm::VMObject* sourceRect, vm::VMObject* destPoint,
                             uint32_t redMultiplier, uint32_t greenMultiplier, uint32_t blueMultiplier, uint32_t alphaMultiplier)
{
    render::PlayerBitmapData& bitmap = validBitmap(true);
    checkNull(sourceBitmapData, "sourceBitmapData");
    checkNull(sourceRect, "sourceRect");
    checkNull(destPoint, "destPoint");
    render::PlayerBitmapData& source = sourceOf(sourceBitmapData, "sourceBitmapData");
    const display::SRECT area = pixelRect(this, sourceRect);
    const display::SPOINT to = pixelPoint(this, destPoint);
    render::PlayerBitmapData::merge(bitmap, source, area, to, int32_t(redMultiplier), int32_t(greenMultiplier),
                                    int32_t(blueMultiplier), int32_t(alphaMultiplier));
    announce(movedBy(area, to));
}

void BitmapDataObject::paletteMap(vm::VMObject* sourceBitmapData, vm::VMObject* sourceRect, vm::VMObject* destPoint,
                                  vm::VMObject* redArray, vm::VMObject* greenArray, vm::VMObject* blueArray, vm::VMObject* alphaArray)
{
    render::PlayerBitmapData& bitmap = validBitmap(true);
    checkNull(sourceBitmapData, "sourceBitmapData");
    checkNull(sourceRect, "sourceRect");
    checkNull(destPoint, "destPoint");
    render::PlayerBitmapData& source = sourceOf(sourceBitmapData, "sourceBitmapData");
    // 256 entries each, zeros past the array's end; an absent array passes no table.
    std::vector<uint32_t> tables(4 * 256, 0);
    const uint32_t* passed[4] = {};
    vm::VMObject* arrays[4] = {redArray, greenArray, blueArray, alphaArray};
    for (int channel = 0; channel < 4; ++channel) {
        if (!arrays[channel])
            continue;
        uint32_t* table = &tables[size_t(channel) * 256];
        const uint32_t count = std::min<uint32_t>(arrays[channel]->getLengthProperty(), 256);
        for (uint32_t i = 0; i < count; ++i)
            table[i] = uint32_t(core()->atomToInt32(arrays[channel]->getUintProperty(i)));
        passed[channel] = table;
    }
    const display::SRECT area = pixelRect(this, sourceRect);
    const display::SPOINT to = pixelPoint(this, destPoint);
    render::PlayerBitmapData::paletteMap(source, bitmap, area, to, passed[0], passed[1], passed[2], passed[3]);
    announce(movedBy(area, to));
}

int32_t BitmapDataObject::pixelDissolve(vm::VMObject* sourceBitmapData, vm::VMObject* sourceRect, vm::VMObject* destPoint,
                                        int32_t randomSeed, int32_t numPixels, uint32_t fillColor)
{
    render::PlayerBitmapData& bitmap = validBitmap(true);
    checkNull(sourceBitmapData, "sourceBitmapData");
    checkNull(sourceRect, "sourceRect");
    checkNull(destPoint, "destPoint");
    if (numPixels < 0)
        toplevel()->throwError(vm::kClassRangeError, kNegativeCount, core()->internConstantString("numPixels"),
                               core()->intToString(numPixels));
    render::PlayerBitmapData& source = sourceOf(sourceBitmapData, "sourceBitmapData");
    // From content version 10 the fill colour is premultiplied by its own alpha.
    const bool premultiply = static_cast<player::PlayerQvmCore*>(core())->player().swfVersion() >= 10;
    const uint32_t fill = premultiply ? render::PlayerBitmapData::storedColor(fillColor, true) : fillColor;
    const display::SRECT area = pixelRect(this, sourceRect);
    const display::SPOINT to = pixelPoint(this, destPoint);
    const int32_t seed = render::PlayerBitmapData::pixelDissolve(source, area, bitmap, to, randomSeed, numPixels, fill);
    announce(movedBy(area, to));
    return seed;
}

void BitmapDataObject::perlinNoise(double baseX, double baseY, uint32_t numOctaves, int32_t randomSeed, bool stitch,
                                   bool fractalNoise, uint32_t channelOptions, bool grayScale, vm::VMObject* offsets)
{
    render::PlayerBitmapData& bitmap = validBitmap(true);
    const int32_t octaves = int32_t(std::min<uint32_t>(numOctaves, 255));
    std::vector<double> xOffsets(static_cast<size_t>(octaves + 1), 0.0);
    std::vector<double> yOffsets(static_cast<size_t>(octaves + 1), 0.0);
    const uint32_t given = offsets ? std::min<uint32_t>(offsets->getLengthProperty(), uint32_t(octaves)) : 0;
    vm::Traits* pointType = scriptToplevelOf(this)->playerClassTraits(kPointClassId);
    for (uint32_t i = 0; i < given; ++i) {
        const vm::Atom element = offsets->getUintProperty(i);
        if (!scriptToplevelOf(this)->atomIsType(element, pointType) || vm::atomIsNullOrUndefined(element))
            continue;
        auto* point = static_cast<vm::VMObject*>(vm::atomPointer(element));
        xOffsets[i] = numberField(this, point, "x");
        yOffsets[i] = numberField(this, point, "y");
    }
    const display::SRECT bounds {0, bitmap.width(), 0, bitmap.height()};
    if (bitmap.perlinNoise(bounds, octaves, randomSeed, stitch, fractalNoise, int32_t(channelOptions), grayScale, baseX, baseY,
                           xOffsets.data(), yOffsets.data()))
        bitmap.invalidateAll();
}

void BitmapDataObject::lock()
{
    validBitmap(false).setLocked(true);
}

void BitmapDataObject::unlock(vm::VMObject* changeRect)
{
    render::PlayerBitmapData& bitmap = validBitmap(false);
    bitmap.setLocked(false);
    const display::SRECT whole {0, bitmap.width(), 0, bitmap.height()};
    bitmap.invalidate(changeRect ? bitmap.clipToBounds(pixelRect(this, changeRect)) : whole, false);
}

vm::VMObject* BitmapDataObject::encode(vm::VMObject* rect, vm::Atom compressor, vm::VMObject* byteArray)
{
    auto* out = static_cast<vm::ByteArrayObject*>(byteArray);
    if (out && out->bytes().isSharedStorage())
        toplevel()->throwArgumentError(kSharedBytesRefused);
    render::PlayerBitmapData& bitmap = validBitmap(true);
    checkNull(rect, "rectangle");
    player::PlayerToplevel* script = scriptToplevelOf(this);
    if (vm::atomIsNullOrUndefined(compressor))
        script->checkNullArgument(nullptr, "compressor");
    const display::SRECT area = bitmap.clipToBounds(pixelRect(this, rect));
    if (area.xmax <= area.xmin || area.ymax <= area.ymin)
        toplevel()->throwArgumentError(kIndexOutOfBounds);
    if (!out) {
        vm::ClassClosure* type = toplevel()->getClass(vm::kClassByteArray);
        vm::Atom argv[1] = {type->toAtom()};
        out = static_cast<vm::ByteArrayObject*>(vm::atomPointer(type->construct(0, argv)));
    }
    auto field = [&](const char* name) { return script->getPublicProperty(compressor, core()->internConstantString(name)); };
    bool encoded = false;
    if (script->atomIsType(compressor, script->playerClassTraits(kPngOptionsClassId))) {
        BitmapPixels pixels(bitmap);
        ByteArrayPngSink sink(out->bytes());
        const codecs::PixelRect region {area.xmin, area.xmax, area.ymin, area.ymax};
        encoded = codecs::encodePng(pixels, region, sink, core()->atomToBoolean(field("fastCompression")));
    } else if (script->atomIsType(compressor, script->playerClassTraits(kJpegOptionsClassId))) {
        const uint32_t quality = uint32_t(core()->atomToInt32(field("quality")));
        if (quality > 100)
            toplevel()->throwRangeError(kIndexOutOfBounds);
        encodeJpeg(bitmap, area, *out, quality);
        encoded = true;
    } else if (script->atomIsType(compressor, script->playerClassTraits(kJpegXrOptionsClassId))) {
        const uint32_t quantization = uint32_t(core()->atomToInt32(field("quantization")));
        if (quantization > 100)
            toplevel()->throwRangeError(kIndexOutOfBounds);
        const vm::Atom colorSpace = field("colorSpace");
        if (vm::atomIsNullOrUndefined(colorSpace))
            script->checkNullArgument(nullptr, "colorspace");
        vm::String* space = core()->atomToString(colorSpace);
        struct Subsampling {
            const char* word;
            int32_t code;
        };
        static constexpr Subsampling kSubsamplings[] = {{"4:4:4", codecs::JxrEncodeSettings::kSubsampling444},
                                                        {"auto", codecs::JxrEncodeSettings::kSubsampling444},
                                                        {"4:2:2", codecs::JxrEncodeSettings::kSubsampling422},
                                                        {"4:2:0", codecs::JxrEncodeSettings::kSubsampling420}};
        int32_t subsampling = 0;
        for (const Subsampling& known : kSubsamplings) {
            if (!subsampling && space->equalsLatin1(known.word))
                subsampling = known.code;
        }
        if (!subsampling)
            toplevel()->throwArgumentError(kBadParameter);
        const uint32_t trimFlexBits = uint32_t(core()->atomToInt32(field("trimFlexBits")));
        if (trimFlexBits > 255)
            toplevel()->throwRangeError(kIndexOutOfBounds);
        codecs::JxrEncodeSettings settings;
        settings.width = area.xmax - area.xmin;
        settings.height = area.ymax - area.ymin;
        settings.subsampling = subsampling;
        settings.lossless = quantization == 0;
        settings.quantizer = settings.lossless ? 0 : jxrQuantizer(int32_t(quantization));
        // The format with alpha takes no trimming.
        settings.pixelFormat = bitmap.transparent() ? codecs::JxrEncodeSettings::kFormatWithAlpha
                                                    : codecs::JxrEncodeSettings::kFormatWithoutAlpha;
        settings.trimFlexBits = bitmap.transparent() ? 0 : int32_t(trimFlexBits);
        encoded = encodeJxr(bitmap, area, *out, settings);
    } else {
        toplevel()->throwArgumentError(kBadParameter);
    }
    if (!encoded)
        toplevel()->throwError(vm::kClassError, kEncoderFailed);
    return out;
}

bool BitmapDataObject::encodeJxr(render::PlayerBitmapData& bitmap, const display::SRECT& rect, vm::ByteArrayObject& out,
                                 const codecs::JxrEncodeSettings& settings)
{
    codecs::JxrEncoder* encoder = static_cast<player::PlayerQvmCore*>(core())->player().jxrEncoder();
    if (!encoder)
        return false;
    JxrSource source {&bitmap, rect, settings.pixelFormat == codecs::JxrEncodeSettings::kFormatWithAlpha ? 4 : 3};
    codecs::JxrEncodedStream container;
    if (encoder->encode(settings, fetchJxrMacroblock, &source, container) != 0)
        return false;
    if (!container.stream.empty())
        out.bytes().write(container.stream.data(), uint32_t(container.stream.size()));
    return true;
}

void BitmapDataObject::encodeJpeg(render::PlayerBitmapData& bitmap, const display::SRECT& rect, vm::ByteArrayObject& out,
                                  uint32_t quality)
{
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool done = bitmap.width() <= 65500 && bitmap.height() <= 65500 &&
                      compressJpeg(bitmap, rect, int32_t(quality), &buffer, &size);
    if (done)
        out.bytes().write(buffer, uint32_t(size));
    std::free(buffer);
    if (!done)
        toplevel()->throwError(vm::kClassError, kEncoderFailed);
}

} // namespace api
