#pragma once

// What the display natives of first-generation content need of the player that runs them. The
// runtime answers the value side; the player's movie side answers for the stage, its platform
// view and the full-screen rules.
#include "display/Geometry.h"
#include "legacy/LegacyNativeCall.h"
#include "legacy/ScriptAtom.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace display {
class DisplayList;
class SCharacter;
class SObject;
class SoundServices;
struct PlacementRecord;
struct ColorTransform;
struct SoundLoadLink;
}

namespace render {
struct BitmapDataServices;
class PlayerBitmapData;
}

namespace legacy {

class CaptureDeviceList;
class LegacyContext;
class LegacyTextFields;
class LegacyTextFormat;
class ScriptObject;

// The platform view's input-method editor.
class LegacyInputMethod {
public:
    virtual ~LegacyInputMethod() = default;
    virtual bool isTextInputActive() = 0;
    virtual bool setTextInputActive(bool active) = 0;
    virtual std::string conversionMode() = 0;
    virtual bool setConversionMode(const std::string& mode) = 0;
    virtual bool setComposition(const std::string& text) = 0;
    virtual bool convertComposition() = 0;
};

// The player's side of the stage natives. Without a player every answer is "nothing there". Every
// member is inline: classes compiled with type information derive from it.
class LegacyDisplayHost {
public:
    virtual ~LegacyDisplayHost() = default;

    // The display list of the calling movie, else the one of the root security context; null when
    // there is neither.
    virtual display::DisplayList* stageList() { return nullptr; }
    virtual void recalcStageLayout(display::DisplayList& list, int32_t reason) { (void)list, (void)reason; }
    // A "ZQCommand:" command for the platform player.
    virtual void hostCommand(const char* command, const char* argument) { (void)command, (void)argument; }
    virtual bool hasStageView(const display::DisplayList& list) { return (void)list, false; }
    virtual bool isViewFullScreen(const display::DisplayList& list) { return (void)list, false; }
    virtual void setViewFullScreen(display::DisplayList& list, bool fullScreen) { (void)list, (void)fullScreen; }
    // Full screen is allowed by the player, not refused by the platform and not barred for the
    // content's security context.
    virtual bool fullScreenPermitted() { return false; }
    virtual display::SRECT fullScreenSourceRect() { return display::SRECT(); }
    virtual void setFullScreenSourceRect(const display::SRECT& rect) { (void)rect; }
    // The screen in whole pixels through the stage's device transform and the view's orientation
    // mode; false without a view.
    virtual bool screenSize(const display::DisplayList& list, int32_t& width, int32_t& height, int32_t& orientationMode)
    {
        (void)list, (void)width, (void)height, (void)orientationMode;
        return false;
    }
    virtual bool platformCapability() { return false; }
    // The input-method client of the player's platform view; null without one.
    virtual LegacyInputMethod* inputMethod() { return nullptr; }
    // A text field of the view takes text input now.
    virtual bool hasTextInputTarget() { return false; }
    // The player's debugging switch (the one that starts the debugger's service thread).
    virtual bool debuggingEnabled() { return false; }
    // Outlines of redrawn regions on or off (off clears them), in that colour on every display list.
    virtual void showRedrawRegions(bool on, uint32_t argb) { (void)on, (void)argb; }
    // The calling movie has a display list whose platform view has an input client.
    virtual bool callerViewHasInputClient() { return false; }
    // What the player's bitmaps are made with; null without a player.
    virtual render::BitmapDataServices* bitmapDataServices() { return nullptr; }
    // The player's cameras; null without a player.
    virtual CaptureDeviceList* captureDevices() { return nullptr; }
    // The clip's audio source becomes the microphone the object stands for, or none for null;
    // any other object changes nothing.
    virtual void attachAudio(display::SObject* clip, const ScriptObject* source) { (void)clip, (void)source; }
    // The movies' way into the sound mixer; null without sound output.
    virtual display::SoundServices* soundServices() { return nullptr; }
    // Places an object under a parent as a timeline's placement does (its constructor runs); null
    // when nothing was placed.
    virtual display::SObject* placeChild(display::SObject* parent, const display::PlacementRecord& record)
    {
        (void)parent, (void)record;
        return nullptr;
    }
    // Whatever stands at the depth of the parent leaves it.
    virtual void removeChildAtDepth(display::SObject* parent, int32_t depth) { (void)parent, (void)depth; }
    // The children of the parent at the two depths trade them (one may be empty).
    virtual void swapDepths(display::SObject* parent, int32_t depth, int32_t otherDepth) { (void)parent, (void)depth, (void)otherDepth; }
    // The object follows the pointer, within the bounds (pixels, any corner order) when given.
    virtual void startDrag(display::SObject* object, bool lockCenter, bool hasBounds, int32_t left, int32_t top, int32_t right,
                           int32_t bottom)
    {
        (void)object, (void)lockCenter, (void)hasBounds, (void)left, (void)top, (void)right, (void)bottom;
    }
    virtual void stopDrag() {}
    // Renders the object and its subtree into the bitmap (matrix and clip in the bitmap's pixels)
    // under the security context of the player's root movie: the bitmap's draw code, -5 when that
    // context may not read all of the subtree; -2 without a player.
    virtual int32_t drawObject(render::PlayerBitmapData& bitmap, display::SObject& object, const display::MATRIX& matrix,
                               const display::ColorTransform& transform, uint8_t blendMode, const display::SRECT& clip)
    {
        (void)bitmap, (void)object, (void)matrix, (void)transform, (void)blendMode, (void)clip;
        return -2;
    }
    // A new child of the parent at the depth (whatever stood there leaves it) shows the bitmap with
    // the pixel snapping (0 never, 1 always, 2 auto) and smoothing for as long as the child lives;
    // null when nothing was placed.
    virtual display::SObject* attachBitmap(display::SObject* parent, int32_t depth, render::PlayerBitmapData& bitmap, int32_t snapping,
                                           bool smoothing)
    {
        (void)parent, (void)depth, (void)bitmap, (void)snapping, (void)smoothing;
        return nullptr;
    }
    // The player's settings forbid the calling content to list the device's fonts.
    virtual bool deviceFontsBlocked() { return false; }
    // Numbers a sound load (loadId, the hidden level its movie gets) and queues it with the load
    // flags, behind a policy-file check when asked; false when the URL's scheme is refused or the
    // player loads nothing.
    virtual bool loadSound(const std::string& url, uint32_t flags, bool checkPolicyFile, std::shared_ptr<display::SoundLoadLink> link,
                           int32_t& loadId)
    {
        (void)url, (void)flags, (void)checkPolicyFile, (void)link, (void)loadId;
        return false;
    }
};

// The runtime side: conversions by the rules of the running content, new objects and the
// access rule of the calling code.
class LegacyNativeHost {
public:
    virtual ~LegacyNativeHost() = default;

    virtual int effectiveContentVersion() const = 0;
    // forceNaN: undefined and null give NaN whatever the content version.
    virtual double toNumber(ScriptAtom value, bool forceNaN) = 0;
    virtual std::string toText(ScriptAtom value) = 0;
    virtual bool toBooleanValue(ScriptAtom value) = 0;
    // The integer conversion of the value's number (NaN and the infinities give 0).
    virtual int32_t toInteger(ScriptAtom value) = 0;
    virtual ScriptAtom number(double value) = 0;
    virtual ScriptAtom string(const char* text) = 0;
    // The object model the runtime's objects live in.
    virtual LegacyContext& context() = 0;
    // A new empty array of the Array class.
    virtual ScriptObject* newArray() = 0;
    // A new object of the Object class.
    virtual ScriptObject* newPlainObject() = 0;
    virtual bool readMember(ScriptObject* object, const char* name, ScriptAtom& out) = 0;
    // An object with "a", "b", "c", "d", "tx" and "ty" (pixels) as a matrix in twips; false otherwise.
    virtual bool readMatrix(ScriptAtom object, display::MATRIX& out) = 0;
    // The object's "x", "y", "width" and "height" as edges; false when one is missing.
    virtual bool readRectXYWH(ScriptAtom object, display::SRECT& out) = 0;
    // The object's "x" and "y" as integers; false when one is missing.
    virtual bool readPoint(ScriptAtom object, int32_t (&out)[2]) = 0;
    // Once per prototype: names[i] gets the dispatcher's getter base + 2i and setter base + 2i + 1.
    virtual void defineNativeAccessorList(ScriptObject* prototype, const char* const* names, std::size_t count, int32_t base,
                                          NativeFunction dispatcher) = 0;
    // Constructs the script class at the dotted path from the calling movie with the arguments;
    // undefined when the path names nothing.
    virtual ScriptAtom constructByPath(const char* path, const ScriptAtom* arguments, int count) = 0;
    // The same with numbers.
    ScriptAtom constructClass(const char* path, const double* arguments, int count);
    // The character the calling movie exports under the name; null when it exports none.
    virtual display::SCharacter* exportedCharacter(const std::string& name) = 0;
    // The script object of a clip, button or text field node (made on first use).
    virtual ScriptObject* clipObject(display::SObject* node) = 0;
    // The clip a colour object's target names: a clip reference or a target path from the calling
    // movie; null when it names none.
    virtual display::SObject* clipOfTarget(ScriptAtom target) = 0;
    // The calling code's security context may access the root movie's.
    virtual bool callerMayAccessRoot() = 0;
    // The root clip of the player's level 0 movie; null before one is loaded.
    virtual display::SObject* rootMovieClip() = 0;
    // Calls the object's method of that name with the arguments (first first); a fault goes to
    // the player's fault handling. False when the object has no such method.
    virtual bool callMethod(ScriptObject* object, const char* method, const ScriptAtom* arguments, int count) = 0;
    virtual LegacyDisplayHost& displayHost() = 0;
    // The value that refers to a display object, as content sees it.
    virtual ScriptAtom displayObjectReference(display::SObject* node) = 0;
    // No action block runs: natives answer as for the latest content.
    virtual bool outsideActions() const = 0;
    // The calling code may reach the object.
    virtual bool mayAccess(display::SObject* node) = 0;
    // The player's security context of the code working for the object (the content's when the
    // object names none), opaque here; null without a player.
    virtual const void* securityContextOf(ScriptObject* object) = 0;
    // Code was refused the content of a clip (null: of the root movie), which a debugger hears of.
    virtual void reportDeniedAccess(display::SObject* node) { (void)node; }
    // A copy of a clip below its movie's root at a depth of its parent (0 to 2130706428), with the
    // init object's members applied; null when refused or nothing was placed.
    virtual display::SObject* duplicateClip(display::SObject* clip, const char* newName, int32_t depth, ScriptObject* initObject) = 0;
    // A level's root clip unloads its level; any other clip leaves its parent timeline.
    virtual void removeClip(display::SObject* clip) = 0;
    // The clip a frame text (a number, a label, or a target path and a frame joined by a colon)
    // names from the clip, with the frame's index; null when it names none.
    virtual display::SObject* frameTarget(const char* text, display::SObject* clip, int32_t& frame) = 0;
    // The members of a placement's init object go to the new clip.
    virtual void applyVariables(display::SObject* clip, ScriptObject* initObject) = 0;
    // The engines of the content's text fields.
    virtual LegacyTextFields& textFields() = 0;
    // The text of a field's variable as seen from the field's timeline; false when it names nothing.
    virtual bool variableText(display::SObject* field, const std::string& name, std::string& out) = 0;
    virtual void setVariableText(display::SObject* field, const std::string& name, const std::string& text) = 0;
    // A new object of the TextFormat class with nothing set, and the format an object holds (null
    // for anything but a text format object).
    virtual ScriptObject* newTextFormat() = 0;
    virtual LegacyTextFormat* textFormatOf(ScriptObject* object) = 0;
};

inline LegacyNativeHost& nativeHost(LegacyNativeCall& call)
{
    return *call.host;
}

inline ScriptAtom LegacyNativeHost::constructClass(const char* path, const double* arguments, int count)
{
    constexpr int kMostArguments = 8;
    ScriptAtom values[kMostArguments];
    count = count < kMostArguments ? count : kMostArguments;
    for (int i = 0; i < count; ++i)
        values[i] = number(arguments[i]);
    return constructByPath(path, values, count);
}

}  // namespace legacy
