#pragma once

#include "text/natives/TextScriptHost.h"

namespace player {
class PlayerToplevel;
}

namespace api {

class ScriptTextBlock;

// The text engine's view of the player for one toplevel: script errors, protected regions whose
// errors become uncaught-error reports, new line objects and the calling code's settings. Blocks and
// lines keep their own; a block's host hands the lines it makes to the block to keep.
class PlayerTextHost final : public text::TextScriptHost {
public:
    PlayerTextHost(player::PlayerToplevel* toplevel, ScriptTextBlock* block) : toplevel_(toplevel), block_(block) {}

    [[noreturn]] void throwError(ErrorClass kind, int32_t errorId, const char* argument = nullptr) override;
    void throwEngineError(fonts::EngineError code) override;
    void* runCatching(void (*work)(void* context), void* context) override;
    void reportUncaught(void* error) override;
    text::TextEngineGlobals& engineGlobals() override;
    text::TextLineObject* newTextLine() override;
    uint32_t compatibilityFlags() override;
    int32_t contentVersion() override;
    // The calling code's movie's embedded font file of that name and exact style.
    fonts::FontFace* findEmbeddedFont(const char* utf8Name, uint32_t style) override;
    bool showsFontFallback(uint32_t* colour) override;
    bool mirrorListens(void* mirror, const char* type) override;
    bool sendToMirror(void* mirror, const char* type, bool synthesized, double x, double y) override;
    bool embeddedFontRecord(fonts::FontFace* face, std::string* name, uint32_t* style) override;
    int32_t graphicChildIndex(text::TextLineObject& line, const text::ContentElementView* graphic) override;
    void placeGraphic(text::TextLineObject& line, void* container, text::ContentElementView* graphic, int32_t x, int32_t y,
                      uint32_t rotation, double alpha) override;
    void resetLineDisplay(text::TextLineObject& line) override;

    player::PlayerToplevel* toplevel() const { return toplevel_; }
    // The engine of every player of the process (text fields' device fonts measure with it too).
    static text::TextEngineGlobals& sharedEngineGlobals();
    // The engine context shared by every player of the process goes; the next use builds another
    // on the heap then standing. For hosts that tear the heap down.
    static void stopSharedEngine();

private:
    player::PlayerToplevel* toplevel_;
    ScriptTextBlock* block_;
};

} // namespace api
