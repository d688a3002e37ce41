#pragma once

#include "display/ColorTransform.h"
#include "display/Geometry.h"
#include "display/RenderRoot.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace display {

class DisplayContext;
class DisplayTree;
class IGPURenderInterface;
class Rasterizer;
class SCharacter;
class SObject;
class ScriptPlayer;

// A button tracker's record: its state and what identifies the tracked button should it be placed
// anew (a timeline rebuild).
struct ButtonTrackRecord {
    int32_t state = 1;
    const SObject* parent = nullptr;
    const SCharacter* character = nullptr;
    int32_t depth = 0;
    uint16_t ratio = 0;
};

// One stage: the tree under one root, its render root and the stage layout that maps the root's
// twips to device sub-pixels, with the bookkeeping that placement, removal and rendering share.
class DisplayList {
public:
    enum ScaleMode : int32_t { ShowAll = 0, NoBorder = 1, ExactFit = 2, NoScale = 3 };
    enum Align : int32_t { AlignLeft = 0x10, AlignRight = 0x20, AlignTop = 0x40, AlignBottom = 0x80, AlignOrigin = 0x100 };
    static constexpr uint32_t noBackground = 0xffffffff;

    explicit DisplayList(DisplayTree* player);
    virtual ~DisplayList();
    DisplayList(const DisplayList&) = delete;
    DisplayList& operator=(const DisplayList&) = delete;

    SObject* root() const { return root_; }
    RenderRoot* renderRoot() const { return renderRoot_.get(); }
    DisplayTree* player() const { return player_; }
    int32_t pixelScale() const { return renderRoot_->raster.pixelScale; }
    const MATRIX& stageMatrix() const { return stageMatrix_; }

    void markNeedsCalc()
    {
        needsCalc = true;
        hitCacheValid = false;
    }
    void setBackgroundColor(uint32_t color, int32_t priority);
    // The calc pass before a render or hit test: bounds and dirty areas of what changed.
    void calc();
    // Dirty region in device units: the whole stage, or one rectangle grown by two pixels.
    void invalidateAll();
    void invalidateRect(const SRECT& r);
    // Once per frame: calc, then the dirty rectangles drawn in one GPU pass or one software pass each.
    void render();
    void renderPass(const SRECT* rects, int32_t count);
    // The stage's pixels per stage pixel on the view (the stage matrix's scale without the sub-pixel factor).
    void deviceScale(double& x, double& y) const;
    // Layers under a cache-as-bitmap matrix of their own render once more when the device scale changes.
    void refreshCachedBitmaps();
    // Rectangles in pixels that changed on screen since the last clear, at most 4.
    void addPresentRect(const SRECT& r);
    int32_t collectPresentRects(SRECT* out);
    void clearPresentRects() { presentCount = 0; }

    // The interactive object under a view point (pixels), with the touch-target rule; mode 1 also
    // finds first-generation clips without button handlers. Cached per point and mode until the
    // tree changes.
    SObject* hitTestPointer(SPOINT point, int32_t mode);
    // The topmost object under a view point (pixels), interactive or not.
    SObject* objectUnderPoint(SPOINT point);

    // Button transitions (0 idle to over-up ... 8 over-down to idle): actions, clip events and sound.
    void doButtonTransition(SObject* obj, int32_t transition);
    // Applies a transition to the mouse or focus tracker and shows the button's new state.
    void setButtonTrackState(SObject* obj, int32_t transition, bool focusTracker);
    struct TrackResult {
        bool handled = false;
        SObject* next = nullptr;
    };
    // The tracker state machine for the button now under the pointer (or focused), null for none;
    // which 1 selects the focus tracker from content version 9 on.
    TrackResult trackButton(SObject* obj, bool down, int32_t which);
    // The state a newly placed button shows: a tracker that lost an object of the same place,
    // character and ratio takes the new one back; otherwise 1.
    int32_t rebindTrackedButton(SObject* button);
    // A key press for the buttons: the first tab-enabled object whose key-press clip actions or
    // button conditions name the key (a button key kind or a character) has them queued; false
    // when none does.
    bool pressButtonsForKey(int32_t key);

    // One entry of a tab order: the object, its device bounds and its key.
    struct TabEntry {
        SObject* object = nullptr;
        SRECT rect;
        int32_t key = 0;
    };
    // The tab order: by tab index when any object has one, else by the geometric key
    // xmin / 3 + 2 ymin of the device bounds; equal keys keep tree order. Empty without objects.
    std::vector<TabEntry> buildTabOrder();

    // ---- Keyboard focus ----
    enum FocusReason : int32_t { FocusByPointer = 1, FocusByKeyboard = 2, FocusByScript = 3, FocusByDeactivation = 4, FocusByActivation = 5 };
    enum FocusDirection : int32_t { FocusUp = 0, FocusDown = 1, FocusRight = 2, FocusLeft = 3 };
    // Moves the keyboard focus, with the focus notices when notify is set; true when it left an
    // editable text field that stays editable.
    bool applyFocusChange(SObject* object, bool notify);
    // The focus notices of both script generations for a new focus object.
    void onSetFocus(SObject* object, bool focusEventOption);
    // The focus entry point of script, pointer and keyboard: highlight, notices, tab position.
    void setFocus(SObject* object, int32_t reason, bool focusEventOption = false);
    // Drives the focus tracker and the yellow focus rectangle for the object (null: none).
    void updateFocusHighlight(SObject* object, bool down, int32_t reason);
    // The focus rectangle around the object when its own setting (or, unset, the list's switch)
    // asks for one; otherwise none.
    void drawFocusRect(SObject* object);
    // The object's focus-rectangle setting changed: redrawn when the object has the focus.
    void redrawFocusRect(SObject* object);
    // Redraws the area of the focus rectangle on screen, when there is one; with an owner the
    // rectangle then moves to the owner's device bounds, which are redrawn too.
    void invalidateFocusRect(const SObject* owner);
    // The focus rectangle goes: its area is redrawn without it.
    void clearFocusRect();
    // The list's switch for objects that leave the choice to it.
    void setFocusRectEnabled(bool enabled);
    // "mouseFocusChange" (reason 1) or "keyFocusChange" (reason 2); true when a listener cancelled it.
    bool focusChangeCancelled(SObject* object, int32_t reason, int32_t keyCode);
    // Tab (Shift-Tab backward). out, when given, receives 0, 1 (ran off the end) or -1 (ran off
    // the start) and then nothing is chosen; without it the order wraps.
    void tabToNext(bool backward, int32_t* out);
    void moveFocusInDirection(int32_t direction);
    // Enter or Space: presses and releases the button at the tab position; false when there is none.
    bool activateFocused();
    // After a key move: the tab object whose bounds match the remembered ones becomes the tab position.
    void resyncTabPosition();
    bool focusIsEditableText() const;
    // What script sees as the focus: the focus object, else the object that last received the
    // focus notices (a sprite or button that script, Tab or the pointer focused).
    SObject* focusedObject() const { return focusObject ? focusObject : legacyFocusObject; }
    // What a key press of the view does: Tab, the arrows, Enter and Space move or press the focus.
    // True when the key was one of them; out as for tabToNext.
    bool handleFocusKey(int32_t keyCode, bool shift, int32_t* out);
    // Copies the tab position into the saved copy that Tab restores it from.
    void saveTabPosition();
    // The application or window went inactive: the tab position is saved and, with clearFocus,
    // no object keeps the focus.
    void deactivateFocus(bool clearFocus);

    // ---- Text fields under the pointer ----
    // The focused text field, which typing and the pointer's selection go to; null when none.
    SObject* activeTextField() const;
    // The text focus moves to the field (none removes it), with the focus notices when notify is
    // set; true when the active field changed.
    bool setTextFocus(SObject* field, bool notify);
    // A view point (pixels) in the object's own twips, through the plane of a 3-D object above
    // it; false where that plane shows nothing (edge on, behind the near plane) or when a matrix
    // cannot be inverted.
    bool objectPoint(const SObject& object, SPOINT viewPoint, SPOINT& out) const;
    // The field's selection follows the pointer: mode 1 (a press) puts the caret at the point and
    // starts a selection, 2 (a drag) extends a started one, 0 (the release) extends it one last
    // time and ends it. True when the selection changed.
    bool trackTextSelection(SObject* field, SPOINT viewPoint, int32_t mode);

    // Forgets an object that leaves: trackers, focus and the hit cache.
    void forgetObject(SObject* object);

    // movieRect in twips, clientRect in pixels, s the log2 of the sub-pixel factor.
    void layoutStage(const SRECT& movieRect, const SRECT& clientRect, int s, int32_t modeFlags);
    void applyStageLayout();
    // The stage-layout hooks of the root's children that listen for it, each once.
    void notifyStageLayoutListeners();

    // The timeline rebuild merge (a backward seek): the old children are matched to the new ones.
    void beginRebuild(int which, SObject* parent);
    void endRebuild(int which);
    SObject* constructionTop() const;

    ScriptPlayer* rootMovie = nullptr;
    DisplayContext* displayContext = nullptr;
    IGPURenderInterface* gpuRenderer = nullptr;
    Rasterizer* rasterizer = nullptr;
    // The view's visible rectangle in pixels; empty when the view gives none.
    SRECT visibleRect;
    bool inRender = false;
    bool gpuOff = false;
    int32_t presentCount = 0;
    int32_t presentAreas[4] = {};
    SRECT presentRects[4];
    uint32_t backgroundColor = noBackground;
    // The outline of each painted area while the player shows redraw regions.
    uint32_t redrawRegionColor = 0xffff0000;
    int32_t backgroundPriority = 0;
    uint32_t initialBackgroundColor = noBackground;
    bool needsCalc = false;
    // Some object of the list has a 3-D transform, taken at each calc step: no layer keeps the bounds of its
    // last pass, as a 3-D layer's perspective changes with moves around it.
    bool has3DContent = false;
    // The number of the calc step running, 0 outside one: what its bounds pass records for the 3-D
    // layers holds until its layer updates have read it.
    uint32_t boundsPass = 0;
    uint32_t boundsPasses = 0;
    bool hitCacheValid = false;
    SObject* hitCacheObject = nullptr;
    SPOINT hitCachePoint;
    int32_t hitCacheMode = 0;
    SObject* mouseButton = nullptr;
    SObject* focusButton = nullptr;
    ButtonTrackRecord mouseTrack;
    ButtonTrackRecord focusTrack;
    SObject* legacyFocusObject = nullptr;
    // The object with the keyboard focus, and the tab position with its device bounds when it
    // became the position; the saved copies are taken on deactivation and before key moves.
    SObject* focusObject = nullptr;
    SObject* lastFocusObject = nullptr;
    SRECT lastFocusRect;
    SObject* savedFocusObject = nullptr;
    SRECT savedFocusRect;
    // 2 after keyboard focus went to an edit text under the pointer, else 0.
    int32_t textPointerState = 0;
    // The cursor text under the pointer asks for: 0 none, 1 a link's hand, 2 the text beam.
    enum TextCursor : int32_t { TextCursorNone = 0, TextCursorLink = 1, TextCursorBeam = 2 };
    int32_t textCursor = TextCursorNone;
    // A pointer selection runs in the active text field (from its press to its release).
    bool textSelecting = false;
    bool focusRectEnabled = true;
    SObject* focusRectOwner = nullptr;
    SRECT focusRect;
    bool rebuilding = false;
    bool hasTextObjects = false;
    // Shapes keep their segments as drawn (no orientation or splitting) while graphics are read back.
    bool graphicsCapture = false;
    bool graphicsCaptureDetached = false;
    // A surface that draws lines itself takes strokes as their centre lines, kept as drawn: every
    // stroke with nativeLines, with nativeStrokes only plain solid strokes.
    uint8_t nativeLines = 0;
    uint8_t nativeStrokes = 0;
    uint8_t lowQuality = 0;
    uint8_t smoothing = 0;
    // The scale mode in the low four bits, the Align bits above them.
    int32_t scaleMode = 0;
    static constexpr int32_t scaleModeMask = 0xf;
    int32_t stageScaleMode() const { return scaleMode & scaleModeMask; }
    float zoom = 1.0f;
    // The context menu shows its built-in items.
    uint8_t showMenu = 1;
    // The view's size in pixels as last announced, and the zoomed part of the movie (empty: none).
    int32_t viewWidth = 0;
    int32_t viewHeight = 0;
    SRECT zoomRect;
    // Product of the two content-scale factors.
    float contentScale = 1.0f;
    // The device scale of the last render.
    double lastScaleX = 0;
    double lastScaleY = 0;
    float fitScale = 1.0f;
    int32_t fitOffsetX = 0;
    int32_t fitOffsetY = 0;
    int32_t scriptCounters[2] = {0, 0};

private:
    struct RebuildStack {
        SObject* head = nullptr;
        std::vector<SObject*> parents;
        bool pending = false;
    };

    // The tab objects with their device bounds, for the directional move and the resync.
    std::vector<TabEntry> collectTabEntries();
    // Makes the entry the tab position.
    void setTabPosition(SObject* object, const SRECT& rect);

    // An object pointer held across script calls; cleared when its object leaves.
    class WatchedObject;

    DisplayTree* player_;
    std::vector<SObject**> watchedObjects_;
    std::unique_ptr<RenderRoot> renderRoot_;
    SObject* root_;
    MATRIX stageMatrix_;
    RebuildStack rebuild_[2];
};

} // namespace display
