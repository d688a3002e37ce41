#pragma once

#include "vm/objects/VMObject.h"

#include <cstdint>

namespace codecs {
struct JxrEncodeSettings;
}

namespace display {
class SBitmapCore;
class SObject;
struct SPOINT;
struct SRECT;
}

namespace render {
class PlayerBitmapData;
}

namespace vm {
class ByteArrayObject;
class Traits;
}

namespace api {

// The native half of a script BitmapData: argument checks and conversions in front of the player's
// bitmap data engine. The object holds one user reference on its bitmap; every change of pixels is
// announced to the display objects that show it.
class BitmapDataObject : public vm::VMObject {
public:
    // Ids of the player API block, fixed for good.
    static constexpr int32_t kClassId = 299;
    static constexpr int32_t kJpegOptionsClassId = 293;
    static constexpr int32_t kJpegXrOptionsClassId = 294;
    static constexpr int32_t kPngOptionsClassId = 295;

    BitmapDataObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~BitmapDataObject() override;

    render::PlayerBitmapData* bitmap() const { return bitmap_; }
    // The object and the pixel bytes counted against the collector.
    uint64_t bytesUsed() override;
    // Takes over one reference of the bitmap; the one held before is dropped.
    void attach(render::PlayerBitmapData* bitmap);
    // ArgumentError 2015 unless the bitmap has pixels; with makeWritable a shared movie bitmap gets
    // pixels of its own first.
    render::PlayerBitmapData& validBitmap(bool makeWritable);
    // A copy (with one reference) of the movie image linked to the script class or a base of it, or null.
    static render::PlayerBitmapData* copyOfLinkedImage(vm::VMObject* self, vm::Traits* traits);
    // A copy (with one reference) of a movie image, or null when it has no pixels.
    static render::PlayerBitmapData* copyOfImage(vm::VMObject* self, display::SBitmapCore& image);
    // A new script BitmapData of this toplevel that holds the bitmap (its reference is taken over).
    static BitmapDataObject* wrap(vm::VMObject* self, render::PlayerBitmapData* bitmap);

    // --- natives ---
    // The size rule is the player's, for the running content's version: ArgumentError 2015 when
    // the bitmap cannot be made.
    void ctor(int32_t width, int32_t height, bool transparent, uint32_t fillColor);
    vm::VMObject* clone();
    int32_t width();
    int32_t height();
    bool transparent();
    // Outside the bitmap 0; colours without premultiplication.
    uint32_t getPixel(int32_t x, int32_t y);
    uint32_t getPixel32(int32_t x, int32_t y);
    void setPixel(int32_t x, int32_t y, uint32_t color);
    void setPixel32(int32_t x, int32_t y, uint32_t color);
    void colorTransform(vm::VMObject* rect, vm::VMObject* colorTransform);
    // The filter's output for the source rectangle lands at destPoint moved as the output grew; ArgumentError
    // 2015 for an output the size rule refuses, IllegalOperationError 2077 when the filter cannot run.
    void applyFilter(vm::VMObject* sourceBitmapData, vm::VMObject* sourceRect, vm::VMObject* destPoint, vm::VMObject* filter);
    // The rectangle the filter paints for the source rectangle, clipped to this bitmap.
    vm::VMObject* generateFilterRect(vm::VMObject* sourceRect, vm::VMObject* filter);
    // A BitmapData or a display object drawn over the pixels; ArgumentError 2005 for any other source, 2008 for
    // an unknown blend mode.
    void draw(vm::Atom source, vm::VMObject* matrix, vm::VMObject* colorTransform, vm::String* blendMode,
              vm::VMObject* clipRect, bool smoothing);
    // draw at a named quality; ArgumentError 2004 for an unknown word.
    void drawWithQuality(vm::Atom source, vm::VMObject* matrix, vm::VMObject* colorTransform, vm::String* blendMode,
                         vm::VMObject* clipRect, bool smoothing, vm::String* quality);
    // Against a Rectangle, a Point, a BitmapData or a Bitmap's BitmapData at secondBitmapDataPoint.
    bool hitTest(vm::VMObject* firstPoint, uint32_t firstAlphaThreshold, vm::Atom secondObject,
                 vm::VMObject* secondBitmapDataPoint, uint32_t secondAlphaThreshold);
    // Four counts of 256 per channel (red, green, blue, alpha) over straight colours.
    vm::VMObject* histogram(vm::VMObject* hRect);
    void copyPixels(vm::VMObject* sourceBitmapData, vm::VMObject* sourceRect, vm::VMObject* destPoint,
                    vm::VMObject* alphaBitmapData, vm::VMObject* alphaPoint, bool mergeAlpha);
    void dispose();
    void fillRect(vm::VMObject* rect, uint32_t color);
    void floodFill(int32_t x, int32_t y, uint32_t color);
    vm::VMObject* getColorBoundsRect(uint32_t mask, uint32_t color, bool findColor);
    vm::VMObject* getPixels(vm::VMObject* rect);
    // A, R, G, B per pixel on a big-endian array; the word's native bytes on a little-endian one.
    void copyPixelsToByteArray(vm::VMObject* rect, vm::VMObject* data);
    vm::VMObject* getVector(vm::VMObject* rect);
    void noise(int32_t randomSeed, uint32_t low, uint32_t high, uint32_t channelOptions, bool grayScale);
    void scroll(int32_t x, int32_t y);
    // Rows written before the bytes run out stay written and are announced, then the array's
    // end-of-file error is raised.
    void setPixels(vm::VMObject* rect, vm::VMObject* inputByteArray);
    // RangeError 2006 for a vector shorter than the clipped rectangle, before any pixel changes.
    void setVector(vm::VMObject* rect, vm::VMObject* inputVector);
    uint32_t threshold(vm::VMObject* sourceBitmapData, vm::VMObject* sourceRect, vm::VMObject* destPoint,
                       vm::String* operation, uint32_t threshold, uint32_t color, uint32_t mask, bool copySource);
    void copyChannel(vm::VMObject* sourceBitmapData, vm::VMObject* sourceRect, vm::VMObject* destPoint, uint32_t sourceChannel,
                     uint32_t destChannel);
    // -2 when the other has no pixels, -3 and -4 for another width or height, 0 when equal, else
    // a new BitmapData of the differences.
    vm::Atom compare(vm::VMObject* otherBitmapData);
    void merge(vm::VMObject* sourceBitmapData, vm::VMObject* sourceRect, vm::VMObject* destPoint, uint32_t redMultiplier,
               uint32_t greenMultiplier, uint32_t blueMultiplier, uint32_t alphaMultiplier);
    void paletteMap(vm::VMObject* sourceBitmapData, vm::VMObject* sourceRect, vm::VMObject* destPoint, vm::VMObject* redArray,
                    vm::VMObject* greenArray, vm::VMObject* blueArray, vm::VMObject* alphaArray);
    // RangeError 2027 for a negative count; answers the seed of the next step.
    int32_t pixelDissolve(vm::VMObject* sourceBitmapData, vm::VMObject* sourceRect, vm::VMObject* destPoint, int32_t randomSeed,
                          int32_t numPixels, uint32_t fillColor);
    void perlinNoise(double baseX, double baseY, uint32_t numOctaves, int32_t randomSeed, bool stitch, bool fractalNoise,
                     uint32_t channelOptions, bool grayScale, vm::VMObject* offsets);
    void lock();
    void unlock(vm::VMObject* changeRect);
    // PNG and JPEG through the codecs here, JPEG XR through the player's encoder (Error 3699 without one).
    vm::VMObject* encode(vm::VMObject* rect, vm::Atom compressor, vm::VMObject* byteArray);

    // A script Rectangle in whole pixels, edges rounded half to even; a Point truncated.
    static display::SRECT pixelRect(vm::VMObject* self, vm::VMObject* rectangle);
    static display::SPOINT pixelPoint(vm::VMObject* self, vm::VMObject* point);
    // Tells the bitmap's viewers that the pixels of the rectangle changed.
    void announce(const display::SRECT& rect);

private:
    // The valid bitmap of another BitmapData argument (TypeError 2007 naming it when null).
    render::PlayerBitmapData& sourceOf(vm::VMObject* bitmapData, const char* name);
    void checkNull(vm::VMObject* value, const char* name);
    void drawSource(vm::Atom source, vm::VMObject* matrix, vm::VMObject* colorTransform, vm::String* blendMode,
                    vm::VMObject* clipRect, bool smoothing, vm::String* quality);
    // The BitmapData a script value is, or null.
    BitmapDataObject* asBitmapData(vm::Atom value);
    void encodeJpeg(render::PlayerBitmapData& bitmap, const display::SRECT& rect, vm::ByteArrayObject& out, uint32_t quality);
    // False when the player has no JPEG XR encoder or the encoder fails.
    bool encodeJxr(render::PlayerBitmapData& bitmap, const display::SRECT& rect, vm::ByteArrayObject& out,
                   const codecs::JxrEncodeSettings& settings);

    render::PlayerBitmapData* bitmap_ = nullptr;
};

} // namespace api
