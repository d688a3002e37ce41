#pragma once

#include "api/natives/events/EventDispatcherObject.h"

#include <cstdint>

namespace display {
struct Layer3DRecord;
class RenderRoot;
class SObject;
class ScriptDisplayObject;
struct MATRIX;
struct SRECT;
}

namespace player {
class CorePlayerContent;
class PlayerToplevel;
}

namespace api {

class Matrix3DObject;
class SimpleButtonObject;

// The native part of every script display object: an event dispatcher bound to one display node.
class DisplayObject : public EventDispatcherObject {
public:
    enum Flags : uint32_t {
        kMouseEnabled = 1u << 0,
        kMouseChildren = 1u << 1,
        // A Sprite's buttonMode.
        kButtonMode = 1u << 2,
        kMovieClip = 1u << 4,
        kTimelinePlaced = 1u << 5,
        kDoubleClickEnabled = 1u << 6,
        kNeedsSoftKeyboard = 1u << 7,
        // Stands for a native view (web view, text input): its events go no further up, and a
        // child of the stage hears of every new stage layout.
        kNativeView = 1u << 8,
        // tabEnabled and tabChildren as script last wrote them: a value counts only once written.
        kTabEnabledWritten = 1u << 9,
        kTabEnabled = 1u << 10,
        kTabChildrenWritten = 1u << 11,
        kTabChildren = 1u << 12,
        // A Sprite's useHandCursor cleared (it starts set).
        kNoHandCursor = 1u << 13,
        // A child of the stage that hears of every new stage layout, its events routed as any sprite's.
        kStageLayoutListener = 1u << 14,
    };
    static constexpr int32_t kBlendShader = 15;
    // Character kinds of runtime roots; 98 is the stage.
    static constexpr int32_t kRootKind = 97;
    static constexpr int32_t kStageKind = 98;

    DisplayObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~DisplayObject() override;

    // The node's script object, when it has one.
    static DisplayObject* of(const display::SObject* node);
    display::ScriptDisplayObject* asScriptObject() { return reinterpret_cast<display::ScriptDisplayObject*>(this); }

    display::SObject* node() const { return node_; }
    // The one link with a node, both ways: the node then keeps this object alive (the player core's
    // DisplayObjectKeeper). Objects the timeline places and objects script builds bind alike.
    void bindNode(display::SObject* node);
    void unbindNode();
    // An object built by script gets its detached node here unless the timeline gave it one: a
    // shape (kind 0), text field (kind 9) or text line (kind 14) from the running movie's
    // placeholder of that kind, others as sprites.
    void ensureNode(int32_t kind);
    uint32_t flags() const { return flags_; }
    void setFlags(uint32_t flags) { flags_ = flags; }
    player::SecurityContext* securityContext() const { return securityContext_; }
    void setSecurityContext(player::SecurityContext* context) { securityContext_ = context; }
    // Whether running code may reach the object: its security context is the running code's, or
    // one of the two is unknown.
    bool mayAccess(vm::VMObject* object);
    // SecurityError 2047 (operation, running code's URL, object's URL) unless mayAccess; null
    // passes.
    void requireAccess(vm::VMObject* object, const char* operation);

    // The nearest runtime root above the node, or null.
    vm::VMObject* root();
    // The node of the object's root: the nearest runtime root or stage up the parent chain, or a
    // Bitmap showing a loaded image; null when there is none.
    display::SObject* rootNode() const;
    // The stage object when the node hangs below it, else null.
    vm::VMObject* stage();

    // --- natives of DisplayObject ---
    // The node's instance name, null when it has none.
    vm::String* name();
    // TypeError 2007 for null, IllegalOperationError 2078 on a timeline-placed object.
    void setName(vm::String* name);
    // Null for "opaque" (index 0) and indexes above 15.
    vm::String* blendMode();
    // TypeError 2007 for null, ArgumentError 2008 for an unknown name.
    void setBlendMode(vm::String* name);
    // TypeError 2007 "blendShader" for null, "data" for a shader without byte code; the object then
    // blends in mode "shader" with the program the platform makes of the data as it stands now (the
    // blend gives the first two inputs), or as "normal" without one, as always in this player.
    void setBlendShader(vm::VMObject* shader);

    // --- numbered display properties, in the index space of the player's property engine ---
    enum Property : int32_t {
        kPropertyX = 0,
        kPropertyY = 1,
        kPropertyScaleX = 2,
        kPropertyScaleY = 3,
        kPropertyAlpha = 6,
        kPropertyVisible = 7,
        kPropertyWidth = 8,
        kPropertyHeight = 9,
        kPropertyRotation = 10,
        kPropertyMouseX = 20,
        kPropertyMouseY = 21,
        kPropertyZ = 22,
        kPropertyRotationX = 23,
        kPropertyRotationY = 24,
        kPropertyRotationZ = 25,
        kPropertyScaleZ = 26,
    };
    // Pixels and degrees, as the engine keeps them; 0 without a node.
    double getDisplayProperty(int32_t index);
    // The engine converts (pixels to twips, NaN to 0); nothing without a node.
    void setDisplayProperty(int32_t index, double value);
    // Factors: the engine's percentages divided by 100.
    double getScaleProperty(int32_t index);
    void setScaleProperty(int32_t index, double value);

    double x() { return getDisplayProperty(kPropertyX); }
    void setX(double value) { setDisplayProperty(kPropertyX, value); }
    double y() { return getDisplayProperty(kPropertyY); }
    void setY(double value) { setDisplayProperty(kPropertyY, value); }
    double rotation() { return getDisplayProperty(kPropertyRotation); }
    void setRotation(double value) { setDisplayProperty(kPropertyRotation, value); }
    double width() { return getDisplayProperty(kPropertyWidth); }
    void setWidth(double value) { setDisplayProperty(kPropertyWidth, value); }
    double height() { return getDisplayProperty(kPropertyHeight); }
    void setHeight(double value) { setDisplayProperty(kPropertyHeight, value); }
    double scaleX() { return getScaleProperty(kPropertyScaleX); }
    void setScaleX(double value) { setScaleProperty(kPropertyScaleX, value); }
    double scaleY() { return getScaleProperty(kPropertyScaleY); }
    void setScaleY(double value) { setScaleProperty(kPropertyScaleY, value); }
    double alpha() { return getScaleProperty(kPropertyAlpha); }
    void setAlpha(double value) { setScaleProperty(kPropertyAlpha, value); }
    bool visible() { return getDisplayProperty(kPropertyVisible) != 0; }
    void setVisible(bool visible) { setDisplayProperty(kPropertyVisible, visible ? 1 : 0); }
    double mouseX() { return getDisplayProperty(kPropertyMouseX); }
    double mouseY() { return getDisplayProperty(kPropertyMouseY); }
    // Writing any of these makes the object 3-D.
    double z() { return getDisplayProperty(kPropertyZ); }
    void setZ(double value) { setDisplayProperty(kPropertyZ, value); }
    double rotationX() { return getDisplayProperty(kPropertyRotationX); }
    void setRotationX(double value) { setDisplayProperty(kPropertyRotationX, value); }
    double rotationY() { return getDisplayProperty(kPropertyRotationY); }
    void setRotationY(double value) { setDisplayProperty(kPropertyRotationY, value); }
    double rotationZ() { return getDisplayProperty(kPropertyRotationZ); }
    void setRotationZ(double value) { setDisplayProperty(kPropertyRotationZ, value); }
    double scaleZ() { return getScaleProperty(kPropertyScaleZ); }
    void setScaleZ(double value) { setScaleProperty(kPropertyScaleZ, value); }

    // --- the 3-D transform ---
    // The node's 3-D transform while it is 3-D, else null.
    display::Layer3DRecord* transform3D() const;
    // Makes the node 3-D when it is not, its 2-D matrix becoming the 3-D one; with create the node
    // is also marked changed. Null without a node.
    display::Layer3DRecord* ensure3DTransform(bool create);
    // The transform was written: the node redraws.
    void transform3DChanged();
    // Back to 2-D: the bound Matrix3D lets go and keeps what the object showed.
    void drop3DTransform();
    // The Matrix3D that Transform.matrix3D handed out or took, bound to this object.
    Matrix3DObject* boundMatrix3D() const { return boundMatrix3D_; }
    void bindMatrix3D(Matrix3DObject* matrix);

    // --- geometry natives ---
    // The parent container; null without one or when it is no container. SecurityError 2047 for a
    // parent the running code may not reach, the list's root excepted.
    vm::VMObject* parent();
    // The object paired with this one as mask or as masked object.
    vm::VMObject* mask();
    // Null removes the mask; an object cannot mask itself.
    void setMask(vm::VMObject* mask);
    // The point (pixels, with depth) as the stage shows it through the perspective the object is
    // seen with. TypeError 2007 "position" for null.
    vm::VMObject* local3DToGlobal(vm::VMObject* position);
    // The point of the object's plane that the stage shows at the point, as (x, y, 0, 1).
    // TypeError 2007 "point" for null, ArgumentError 2004 for a 2-D object.
    vm::VMObject* globalToLocal3D(vm::VMObject* point);
    // TypeError 2007 "point" for null; the point goes from stage to object or back.
    vm::VMObject* globalToLocal(vm::VMObject* point);
    vm::VMObject* localToGlobal(vm::VMObject* point);
    // Bounds in the target's coordinates (null: this object's); getRect leaves the strokes out.
    vm::VMObject* getBounds(vm::VMObject* target);
    vm::VMObject* getRect(vm::VMObject* target);
    // Behind hitTestObject (usePoint false: TypeError 2007 "hitTestObject" for a null other) and
    // hitTestPoint (with shapeFlag, the shapes, else the bounds, hit the stage point).
    bool hitTest(bool usePoint, double x, double y, bool shapeFlag, vm::VMObject* other);

    // --- layer switches ---
    // True when the object renders through a cached surface of its own, filters included.
    bool cacheAsBitmap();
    void setCacheAsBitmap(bool value);
    // New script filters made from the layer's filter list; empty without a layer.
    vm::VMObject* filters();
    // Copies of the filters' engine filters replace the layer's list. ArgumentError 2005 ("0", "Filter")
    // for an element that is no filter, after the elements before it were appended.
    void setFilters(vm::VMObject* value);
    // The uint colour, or null when the background is transparent.
    vm::Atom opaqueBackground();
    // Null or undefined makes it transparent again.
    void setOpaqueBackground(vm::Atom value);

    // Null without a scroll rectangle; whole pixels.
    vm::VMObject* scrollRect();
    // The rectangle rounds to whole pixels, a negative extent counting as 0; null removes it.
    void setScrollRect(vm::VMObject* rectangle);
    // Null while the grid is empty; whole pixels.
    vm::VMObject* scale9Grid();
    // Null empties the grid; edges round to the nearest twip.
    void setScale9Grid(vm::VMObject* rectangle);
    // The matrix the cached surface is drawn with, or null.
    vm::VMObject* cacheAsBitmapMatrix();
    // ArgumentError 2004 for a matrix without an inverse, which clears the stored one.
    void setCacheAsBitmapMatrix(vm::VMObject* matrix);
    vm::Atom metaData() const { return metaData_ ? metaData_->toAtom() : vm::kNullObjectAtom; }
    // TypeError 2004 for anything but an object.
    void setMetaData(vm::Atom value);
    vm::Atom accessibilityProperties() const { return accessibilityProperties_; }
    void setAccessibilityProperties(vm::Atom value);

    // The object's bounds in the target's coordinates (null: its own), in twips; getRect leaves
    // strokes out.
    display::SRECT boundsIn(DisplayObject* target, bool withoutStrokes);
    // Object twips to stage twips; off every display list, to the top of its tree.
    display::MATRIX matrixToStage() const;
    // Object twips to device units of the node's parent, the stage matrix at the list root.
    static display::MATRIX parentDeviceMatrix(const display::SObject& node);
    // A script Matrix as an engine matrix in the player's mode: translation in whole twips, NaN 0.
    static display::MATRIX matrixFromScript(player::PlayerToplevel* toplevel, vm::VMObject* matrix, bool floatMode);
    // TypeError 2007 "transform" for null; copies the source object's matrix and colour transform.
    void setTransform(vm::VMObject* transform);

    // --- natives of InteractiveObject and its subclasses, kept in the flags and on the node ---
    bool mouseEnabled() const { return flags_ & kMouseEnabled; }
    // A change makes the display list forget its cached hit.
    void setMouseEnabled(bool enabled);
    bool mouseChildren() const { return flags_ & kMouseChildren; }
    void setMouseChildren(bool enabled);
    bool doubleClickEnabled() const { return flags_ & kDoubleClickEnabled; }
    void setDoubleClickEnabled(bool enabled) { setFlag(kDoubleClickEnabled, enabled); }
    bool needsSoftKeyboard() const { return flags_ & kNeedsSoftKeyboard; }
    void setNeedsSoftKeyboard(bool value) { setFlag(kNeedsSoftKeyboard, value); }
    // A Sprite's sound transform is its timeline's: a new SoundTransform each read, the default one
    // without a timeline; the setter raises TypeError 2007 for null and keeps nothing without a timeline.
    vm::VMObject* spriteSoundTransform();
    void setSpriteSoundTransform(vm::VMObject* transform);
    // False unless the object needs the keyboard and a view shows its display list; focus moves to the
    // object before the view is asked, and again once the keyboard is up.
    bool requestSoftKeyboard();
    // The part of the object, in its own pixels, that the soft keyboard should leave visible.
    vm::VMObject* softKeyboardInputAreaOfInterest() const { return softKeyboardArea_; }
    void setSoftKeyboardInputAreaOfInterest(vm::VMObject* area);
    vm::Atom accessibilityImplementation() const { return accessibilityImplementation_; }
    void setAccessibilityImplementation(vm::Atom value);
    bool buttonMode() const { return flags_ & kButtonMode; }
    void setButtonMode(bool enabled) { setFlag(kButtonMode, enabled); }
    bool useHandCursor() const { return !(flags_ & kNoHandCursor); }
    void setUseHandCursor(bool value) { setFlag(kNoHandCursor, !value); }
    // The Sprite whose shape pointer input tests in place of this sprite's; no checks.
    vm::VMObject* hitArea() const;
    // The display list forgets its cached hit.
    void setHitArea(vm::VMObject* area);
    int32_t tabIndex();
    // RangeError 2027 below -1; a change dispatches "tabIndexChange".
    void setTabIndex(int32_t index);
    // A button answers its own flag, a sprite the written value or else its buttonMode, any other
    // object the written value or else false.
    bool tabEnabled();
    // A change dispatches "tabEnabledChange".
    void setTabEnabled(bool enabled);
    bool tabChildren() const { return writtenTabChildren(true); }
    // A text line refuses it (ArgumentError 2004); a change dispatches "tabChildrenChange".
    void setTabChildren(bool enabled);
    // The written values as the focus walk reads them: the fallback where script wrote none.
    bool writtenTabEnabled(bool fallback) const { return flags_ & kTabEnabledWritten ? bool(flags_ & kTabEnabled) : fallback; }
    bool writtenTabChildren(bool fallback) const { return flags_ & kTabChildrenWritten ? bool(flags_ & kTabChildren) : fallback; }
    // Null when not set, else whether the rectangle is shown.
    vm::Atom focusRect();
    // Null or undefined unsets; only the value true shows the rectangle.
    void setFocusRect(vm::Atom value);

    // A native view's child of the stage: the stage was laid out anew.
    virtual void stageLayoutChanged() {}

    // --- what the context menu asks of the text under it ---
    // An editable text field.
    virtual bool isRichTextEditor() { return false; }
    // Whether the object holds editable text and a selection; false for objects without text.
    virtual bool textEditState(bool& editable, bool& selected) const;
    // The focused text field's answers; false without one.
    bool textCanCut();
    bool textCanCopy();
    bool textCanPaste();
    bool textCanClear();
    // The link URL of the focused text field at the mouse event's stage point; null without one.
    vm::String* textLinkAtMouse(vm::VMObject* event);
    // This runtime has no UI text table and no application edit commands, and shows no menu whose
    // owner an item selection would read.
    vm::String* editString(vm::String* key) { return key; }
    void doEditCommand(vm::String*) {}
    void setContextMenuOwner() {}
    // The menu contextMenu returns and the items of the default edit menu (cut, copy, paste,
    // delete, select all), kept natively: script slots of InteractiveObject would overlap the
    // native fields of its native subclasses.
    static constexpr int kEditItemCount = 5;
    vm::VMObject* contextMenuField() const { return contextMenu_; }
    void setContextMenuField(vm::VMObject* menu);
    vm::VMObject* editItem(int index) const { return editItems_[index]; }
    void setEditItem(int index, vm::VMObject* item);

    // The Graphics of a Sprite or Shape: the same object on every read, drawing into the node.
    vm::VMObject* graphics();

    display::DisplayList* displayList() override;
    DisplayObject* asDisplayObject() override { return this; }

protected:
    player::CorePlayerContent& content();
    // The object lets go of its node, which may stay drawn after it: what the node drew from this
    // object alone goes first.
    virtual void releasingNode(display::SObject*) {}

private:
    // The layer record of the node, made on first use.
    display::RenderRoot& ensureRenderRoot();
    void applyBlendMode(int32_t mode);
    void setFlag(uint32_t flag, bool on) { flags_ = on ? flags_ | flag : flags_ & ~flag; }
    SimpleButtonObject* asSimpleButton();
    void forgetCachedHit();
    // The focused object's text state; false without a focused text object.
    bool focusedTextState(bool& editable, bool& selected);
    // The 3-D branches of the numbered properties: false when the engine's 2-D path answers.
    bool get3DProperty(int32_t index, double& value);
    bool set3DProperty(int32_t index, double value);
    bool get3DScale(int32_t index, double& value);
    bool set3DScale(int32_t index, double value);
    // A 3-D property was written: the node redraws and the bound Matrix3D reads the new transform.
    void propertyWritten3D();

    display::SObject* node_ = nullptr;
    uint32_t flags_ = kMouseEnabled | kMouseChildren;
    player::SecurityContext* securityContext_ = nullptr;
    vm::VMObject* metaData_ = nullptr;
    vm::VMObject* graphics_ = nullptr;
    Matrix3DObject* boundMatrix3D_ = nullptr;
    DisplayObject* hitArea_ = nullptr;
    vm::VMObject* contextMenu_ = nullptr;
    vm::VMObject* softKeyboardArea_ = nullptr;
    vm::VMObject* editItems_[kEditItemCount] = {};
    vm::Atom accessibilityProperties_ = vm::kNullObjectAtom;
    vm::Atom accessibilityImplementation_ = vm::kNullObjectAtom;
};

} // namespace api
