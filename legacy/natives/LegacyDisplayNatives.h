#pragma once

// Dispatchers of the first-generation display classes, each reached through the native class
// table by its class number.
#include "legacy/LegacyNativeCall.h"
#include "legacy/ScriptAtom.h"

#include <cstdint>
#include <string>

namespace display {
class SCharacter;
class SObject;
struct ColorTransform;
}

namespace render {
class PlayerBitmapData;
}

namespace legacy {

class LegacyNativeHost;
class ScriptObject;

// The display node's blend-mode byte names, 0 "opaque" to 14 "hardlight"; null past them.
const char* blendModeName(int index);
// Undefined and null give 1; a number in 1..15 is taken as it is; a text equal to a name gives
// its index. Anything else fails and leaves `out` alone.
bool blendModeFromValue(LegacyNativeHost& host, ScriptAtom value, std::uint8_t& out);

// A script-made child of a clip at a depth, in place of whatever stood there: the character under
// the name, untransformed, clipped as the clip is; null when nothing could be placed.
display::SObject* placeScriptChild(LegacyNativeHost& host, display::SObject* clip, display::SCharacter* character, int32_t depth,
                                   const std::string& name);

// Methods 401 to 406 of clips, 8 and 9 of buttons as 401 and 402: bitmap caching, the opaque
// background and the scroll rectangle of the node's layer, made when it has none.
void legacyLayerProperty(LegacyNativeHost& host, LegacyNativeCall& call, const ScriptObject* self, int32_t method);
// A node's filters as a new array of objects of the content's filter classes.
ScriptAtom legacyFiltersOf(LegacyNativeHost& host, display::SObject& node);
// Copies of the filters an array's filter objects hold replace those of the object's node.
void setLegacyFilters(LegacyNativeHost& host, const ScriptObject* object, ScriptAtom value);

// The bitmap a value stands for: a BitmapData object's; null for anything else. Made writable when
// asked.
render::PlayerBitmapData* bitmapFromValue(LegacyNativeHost& host, ScriptAtom value, bool writable);
// The clip or button a display-object reference or a target path names from the calling movie.
display::SObject* displayObjectFromValue(LegacyNativeHost& host, ScriptAtom value);
// Marks a bitmap as worked on by a native of this thread until the end of the scope: script that
// an argument conversion runs cannot reach it. A bitmap already marked is not taken.
class LegacyBitmapBusyMark {
public:
    explicit LegacyBitmapBusyMark(const render::PlayerBitmapData* bitmap);
    ~LegacyBitmapBusyMark();
    LegacyBitmapBusyMark(const LegacyBitmapBusyMark&) = delete;
    LegacyBitmapBusyMark& operator=(const LegacyBitmapBusyMark&) = delete;
    bool taken() const { return bitmap_ != nullptr; }

private:
    const render::PlayerBitmapData* bitmap_ = nullptr;
};
// A BitmapData object's releaser: its use of the bitmap ends.
void releaseLegacyBitmapData(void* bitmap);
// A new object of the content's BitmapData class holding the bitmap (its one use, which is
// dropped when the object cannot be made); undefined then.
ScriptAtom wrapLegacyBitmapData(LegacyNativeHost& host, render::PlayerBitmapData* bitmap);

// The eight numbers of a colour transform object (multiplier then offset of red, green, blue and
// alpha); null for any other object.
const double* legacyColorTransformValues(const ScriptObject* object);
// The renderer's transform for the numbers: multipliers in 1/256, offsets as they are.
display::ColorTransform colorTransformFromDoubles(const double (&values)[8]);

// The clip creation routine of clips' attach method (export name, new name, depth, optional init
// object) and, not attaching, of the drawing class's empty clips (new name, depth): the new clip
// as a reference, or undefined.
ScriptAtom createLegacyClip(LegacyNativeHost& host, LegacyNativeCall& call, const ScriptObject* self, bool attach);

// Class 105: button objects.
struct LegacyButton {
    static void dispatch(LegacyNativeCall& call);
};

// Class 667: video objects.
struct LegacyVideo {
    static void dispatch(LegacyNativeCall& call);
};

// Class 1021: outlines of redrawn regions.
struct LegacyRedrawRegions {
    static void dispatch(LegacyNativeCall& call);
};

// Class 13: the input-method editor.
struct LegacyIme {
    static void dispatch(LegacyNativeCall& call);
};

// Class 1999: whether the calling movie's view takes text input.
struct LegacyViewQuery {
    static void dispatch(LegacyNativeCall& call);
};

// Class 901: the drawing API of clips.
struct LegacyDrawing {
    static void dispatch(LegacyNativeCall& call);
};

// Class 700: colour objects.
struct LegacyColor {
    static void dispatch(LegacyNativeCall& call);
};

// Every text field whose style sheet is the object takes its styles again.
void reapplyLegacyStyleSheet(LegacyNativeHost& host, const ScriptObject* sheet);

// Class 113: style sheet objects.
struct LegacyStyleSheet {
    static void dispatch(LegacyNativeCall& call);
};

// Filter objects: 1101 drop shadow, 1102 blur, 1103 glow, 1107 bevel, 1108 gradient glow (method
// 0) and gradient bevel (method 1000), 1109 convolution, 1110 colour matrix.
struct LegacyDropShadowFilter {
    static void dispatch(LegacyNativeCall& call);
};
struct LegacyBlurFilter {
    static void dispatch(LegacyNativeCall& call);
};
struct LegacyGlowFilter {
    static void dispatch(LegacyNativeCall& call);
};
struct LegacyBevelFilter {
    static void dispatch(LegacyNativeCall& call);
};
struct LegacyGradientFilter {
    static void dispatch(LegacyNativeCall& call);
};
struct LegacyConvolutionFilter {
    static void dispatch(LegacyNativeCall& call);
};
struct LegacyColorMatrixFilter {
    static void dispatch(LegacyNativeCall& call);
};
// 1111: displacement-map filter objects.
struct LegacyDisplacementMapFilter {
    static void dispatch(LegacyNativeCall& call);
};
// 1112, method 1: a copy of a filter object, of its kind and prototype.
struct LegacyFilterClone {
    static void dispatch(LegacyNativeCall& call);
};

// Class 900: movie clip methods.
struct LegacyClip {
    static void dispatch(LegacyNativeCall& call);
};

// Class 104: text fields, the creation of text fields on clips and the device font list.
struct LegacyTextField {
    static void dispatch(LegacyNativeCall& call);
};

// Class 1067: text snapshots of a clip's static text.
struct LegacyTextSnapshot {
    static void dispatch(LegacyNativeCall& call);
};

// Class 1100: BitmapData objects.
struct LegacyBitmapData {
    static void dispatch(LegacyNativeCall& call);
};

// Class 1105: colour transform objects.
struct LegacyColorTransform {
    static void dispatch(LegacyNativeCall& call);
};

// Class 1106: transform objects of a display object.
struct LegacyTransform {
    static void dispatch(LegacyNativeCall& call);
};
// The display node a transform object stands for; null for any other object, or once the node is gone.
display::SObject* legacyTransformTarget(const ScriptObject* transform);

// Class 666: the Stage of the calling movie.
struct LegacyStage {
    static void dispatch(LegacyNativeCall& call);
};

}  // namespace legacy
