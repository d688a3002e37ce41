#pragma once

#include "fonts/core/EngineError.h"

#include <cstdint>
#include <string>

namespace fonts {
struct FontFace;
}

namespace text {

class ContentElementView;
class TextEngineGlobals;
class TextLineObject;

// What the text-engine natives need of the script side and of the player: raising script errors,
// protected regions whose errors are reported as uncaught, new line objects, the calling code's
// switches and fonts. The script natives implement it over the player's toplevel.
class TextScriptHost
{
public:
    // Bits of the calling code's compatibility switch word that the text engine reads.
    static constexpr uint32_t kOutlineGlyphSwitch = 1u << 1;
    static constexpr uint32_t kGraphicWithoutObjectSwitch = 1u << 2;
    static constexpr uint32_t kSymbolRemapSwitch = 1u << 16;
    static constexpr uint32_t kPixelWithoutRoomSwitch = 1u << 19;

    enum class ErrorClass : uint8_t { error, typeError, argumentError, rangeError, illegalOperationError };

    // Raises the script error; argument is %1 of the message or null.
    [[noreturn]] virtual void throwError(ErrorClass kind, int32_t errorId, const char* argument = nullptr) = 0;
    // Engine errors reach script only here (Error 1000 or 2161); nothing for a code of kind none.
    virtual void throwEngineError(fonts::EngineError code) = 0;
    // Runs work in a protected region: the script error raised inside it, or null. The error is
    // handed to reportUncaught once the caller has given the engine back.
    virtual void* runCatching(void (*work)(void* context), void* context) = 0;
    virtual void reportUncaught(void* error) = 0;

    virtual TextEngineGlobals& engineGlobals() = 0;
    // A new line object of the player's class table. It must live while its block names it: until
    // it is released from the block, or as long as the block.
    virtual TextLineObject* newTextLine() = 0;
    // The compatibility switch word of the calling code.
    virtual uint32_t compatibilityFlags() = 0;
    // The content version of the running code.
    virtual int32_t contentVersion() = 0;
    // The calling movie's embedded font of that name and style (bold 1, italic 2), or null.
    virtual fonts::FontFace* findEmbeddedFont(const char* utf8Name, uint32_t style) = 0;
    // Whether glyphs from fallback fonts are marked, and in which colour (0xRRGGBB).
    virtual bool showsFontFallback(uint32_t* colour) = 0;

    // Event mirrors of content elements: whether one listens to a mouse event type, and delivery
    // of a mouse event (the line's own, or one made for the mirror when synthesized) at a point of
    // the line; true when the event's propagation was stopped.
    virtual bool mirrorListens(void* mirror, const char* type) = 0;
    virtual bool sendToMirror(void* mirror, const char* type, bool synthesized, double x, double y) = 0;

    // For the debug dump: the name and style bits (bold 1, italic 2) of an embedded face's player
    // font record, false when the face has no record; and the child index of a graphic element's
    // display object in the line, -1 when it is not one of the line's children.
    virtual bool embeddedFontRecord(fonts::FontFace* face, std::string* name, uint32_t* style) = 0;
    virtual int32_t graphicChildIndex(TextLineObject& line, const ContentElementView* graphic) = 0;

    // Moves a graphic element's display object from its parent into the container (null: the line)
    // and places it there: x and y in Fixed11 pixels, y downwards, with the rotation and alpha.
    virtual void placeGraphic(TextLineObject& line, void* container, ContentElementView* graphic, int32_t x,
                              int32_t y, uint32_t rotation, double alpha) = 0;
    // A reused line's display object loses its children and returns to its default transform,
    // alpha, blend mode and visibility.
    virtual void resetLineDisplay(TextLineObject&) {}

protected:
    ~TextScriptHost() = default;
};

} // namespace text
