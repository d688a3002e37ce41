#pragma once

#include "api/natives/display/DisplayObject.h"
#include "api/natives/text_engine/PlayerTextHost.h"
#include "api/natives/text_engine/TextEngineClass.h"

#include "text/natives/TextLineObject.h"
#include "text/natives/TextLinePainter.h"

namespace player {
class PlayerToplevel;
}

namespace api {

// A script TextLine: a display object container over the engine's line. It holds its block while
// it names one, so the engine block outlives the lines that point at it.
class ScriptTextLine : public DisplayObject {
public:
    ScriptTextLine(vm::VTable* vtable, vm::VMObject* delegate);
    ~ScriptTextLine() override;

    // A new line as the TextLine constructor makes it.
    static ScriptTextLine* create(player::PlayerToplevel* toplevel);
    // The script line of an engine line.
    static ScriptTextLine* of(text::TextLineObject& line) { return static_cast<OwnedLine&>(line).owner; }
    static ScriptTextLine* of(text::TextLineObject* line) { return line ? of(*line) : nullptr; }
    text::TextLineObject& engineLine() { return engine_; }
    text::TextScriptHost& engineHost() { return host_; }
    // The script object of an engine mirror region, or null.
    static vm::VMObject* scriptRegion(const text::TextLineMirrorRegion* region);

    // The line's display node (kind 14), made on first need, shows the engine line.
    void showOnNode();
    // The engine line changed: the node draws it again.
    void lineChanged();
    // A reused line's node loses its children and returns to its default transform and look.
    void resetDisplay();

    // A mouse event of the type made for a content element's mirror and dispatched to it.
    static bool dispatchMouse(player::PlayerToplevel* toplevel, vm::VMObject* mirror, const char* type, double x, double y);
    // The child index of a graphic element's display object in this line, -1 when it is not a child.
    int32_t graphicChildIndex(const text::ContentElementView* graphic);
    // Moves the graphic element's display object into the container (null: this line) and places it.
    void placeGraphic(vm::VMObject* container, text::ContentElementView* graphic, int32_t x, int32_t y, uint32_t rotation,
                      double alpha);

    // --- natives ---
    vm::VMObject* textBlock();
    vm::VMObject* nextLine() { return of(engine_.nextLine()); }
    vm::VMObject* previousLine() { return of(engine_.previousLine()); }
    vm::String* validity();
    void setValidity(vm::String* value);
    bool hasGraphicElement() { return engine_.hasGraphicElement(); }
    bool hasTabs() { return engine_.hasTabs(); }
    double ascent() { return engine_.ascent(); }
    double descent() { return engine_.descent(); }
    double textHeight() { return engine_.textHeight(); }
    double textWidth() { return engine_.textWidth(); }
    double totalAscent() { return engine_.totalAscent(); }
    double totalDescent() { return engine_.totalDescent(); }
    double totalHeight() { return engine_.totalHeight(); }
    int32_t textBlockBeginIndex() { return engine_.textBlockBeginIndex(); }
    int32_t rawTextLength() { return engine_.rawTextLength(); }
    double specifiedWidth() { return engine_.specifiedWidth(); }
    double unjustifiedTextWidth() { return engine_.unjustifiedTextWidth(); }
    int32_t atomCount() { return engine_.atomCount(); }
    // A stage point (NaN counts as 0), in whole twips, seen from the line.
    int32_t getAtomIndexAtPoint(double stageX, double stageY);
    int32_t getAtomIndexAtCharIndex(int32_t charIndex) { return engine_.atomIndexAtCharIndex(charIndex); }
    vm::VMObject* getAtomBounds(int32_t atomIndex);
    int32_t getAtomBidiLevel(int32_t atomIndex) { return engine_.atomBidiLevel(atomIndex); }
    vm::String* getAtomTextRotation(int32_t atomIndex);
    int32_t getAtomTextBlockBeginIndex(int32_t atomIndex) { return engine_.atomTextBlockBeginIndex(atomIndex); }
    int32_t getAtomTextBlockEndIndex(int32_t atomIndex) { return engine_.atomTextBlockEndIndex(atomIndex); }
    double getAtomCenter(int32_t atomIndex) { return engine_.atomCenter(atomIndex); }
    bool getAtomWordBoundaryOnLeft(int32_t atomIndex) { return engine_.atomWordBoundaryOnLeft(atomIndex); }
    vm::VMObject* getAtomGraphic(int32_t atomIndex);
    double getBaselinePosition(vm::String* baseline);
    vm::String* dump();
    // The line's regions as script objects, made once for each set of regions; null without any.
    vm::VMObject* mirrorRegions();

    // The block the line keeps alive while the engine line names it.
    void holdBlock(vm::VMObject* block);

    // The object and its display node; a line keeps no cached surface.
    uint64_t bytesUsed() override;

    // Mouse events over the line reach the event mirrors of its content through its regions.
    bool hasListenerOfType(vm::String* type, bool strict) override;
    void callListeners(EventObject* event, bool checkSecurity) override;

private:
    class OwnedLine : public text::TextLineObject {
    public:
        OwnedLine(text::TextScriptHost& host, ScriptTextLine* owner) : text::TextLineObject(host), owner(owner) {}
        ScriptTextLine* owner;
    };

    PlayerTextHost host_;
    OwnedLine engine_;
    text::TextLinePainter painter_;
    vm::VMObject* block_ = nullptr;
    vm::VMObject* regions_ = nullptr;
    uint32_t regionsGeneration_ = 0;
};

using TextLineClass = TextEngineClass<ScriptTextLine>;

} // namespace api
