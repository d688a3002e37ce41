#include "api/natives/text_engine/PlayerTextHost.h"

#include "api/natives/events/EventDispatcherObject.h"
#include "api/natives/text_engine/ScriptTextBlock.h"
#include "api/natives/text_engine/ScriptTextLine.h"

#include "display/SCharacter.h"
#include "display/ScriptPlayer.h"
#include "player/ConfigSettings.h"
#include "player/core/CTGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"
#include "text/natives/EngineErrorTranslation.h"
#include "text/natives/TextEngineContext.h"
#include "text/natives/TextEngineGlobals.h"

#include "vm/core/CompatibilityFlags.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

namespace api {

namespace {

int32_t errorClassId(text::TextScriptHost::ErrorClass kind)
{
    using Kind = text::TextScriptHost::ErrorClass;
    switch (kind) {
    case Kind::typeError:
        return vm::kClassTypeError;
    case Kind::argumentError:
        return vm::kClassArgumentError;
    case Kind::rangeError:
        return vm::kClassRangeError;
    case Kind::illegalOperationError:
        return vm::kClassIllegalOperationError;
    case Kind::error:
        break;
    }
    return vm::kClassError;
}

player::PlayerQvmCore* playerCore(player::PlayerToplevel* toplevel)
{
    return static_cast<player::PlayerQvmCore*>(toplevel->core());
}

} // namespace

void PlayerTextHost::throwError(ErrorClass kind, int32_t errorId, const char* argument)
{
    vm::String* text = argument ? toplevel_->core()->newStringFromCString(argument) : nullptr;
    toplevel_->throwError(errorClassId(kind), errorId, text);
}

void PlayerTextHost::throwEngineError(fonts::EngineError code)
{
    text::throwEngineError(code, toplevel_);
}

void* PlayerTextHost::runCatching(void (*work)(void* context), void* context)
{
    vm::VMCore* core = toplevel_->core();
    vm::TryFrame frame(core);
    frame.catchAction = vm::TryFrame::kCatchHere;
    try {
        work(context);
        frame.leave();
        return nullptr;
    } catch (const vm::ScriptUnwind&) {
        frame.beginCatch();
        return core->currentException;
    }
}

void PlayerTextHost::reportUncaught(void* error)
{
    playerCore(toplevel_)->reportUncaughtError(static_cast<vm::Exception*>(error), toplevel_);
}

// One engine context per process until the shell's shared services hold it. Static destruction
// never tears it down: the heap it was built on may already be gone by then.
text::TextEngineGlobals& PlayerTextHost::sharedEngineGlobals()
{
    return text::TextEngineGlobals::shared();
}

text::TextEngineGlobals& PlayerTextHost::engineGlobals()
{
    return sharedEngineGlobals();
}

void PlayerTextHost::stopSharedEngine()
{
    sharedEngineGlobals().stop();
}

text::TextLineObject* PlayerTextHost::newTextLine()
{
    ScriptTextLine* line = ScriptTextLine::create(toplevel_);
    if (block_)
        block_->keepLine(line);
    return &line->engineLine();
}

uint32_t PlayerTextHost::compatibilityFlags()
{
    // The low word of the running code's player switches; the core's default record without code.
    const vm::CompatibilityFlags* flags = toplevel_->core()->currentCompatibility();
    return flags ? uint32_t(flags->embedderSwitches) : 0;
}

int32_t PlayerTextHost::contentVersion()
{
    return playerCore(toplevel_)->player().swfVersion();
}

fonts::FontFace* PlayerTextHost::findEmbeddedFont(const char* utf8Name, uint32_t style)
{
    display::ScriptPlayer* movie = toplevel_->currentMovie();
    const display::SCharacter* font = movie ? movie->findFont(utf8Name, style & 3, true, false) : nullptr;
    if (!font || !font->font || !font->font->isFont4 || !font->movie || !font->movie->movieBytes() ||
        !font->data.present() || font->data.length <= 0)
        return nullptr;
    fonts::EngineError error = 0;
    text::TextEngineContext* context = engineGlobals().context(&error);
    if (!context)
        return nullptr;
    // A file that is no font is passed over like a missing one.
    return context->embeddedFonts().open(font->movie->movieBytes() + font->data.position, uint32_t(font->data.length),
                                         font->font->name, style & 3, &error);
}

bool PlayerTextHost::embeddedFontRecord(fonts::FontFace* face, std::string* name, uint32_t* style)
{
    fonts::EngineError error = 0;
    text::TextEngineContext* context = engineGlobals().context(&error);
    return context && context->embeddedFontRecord(face, name, style);
}

bool PlayerTextHost::showsFontFallback(uint32_t* colour)
{
    const player::CTGlobals* globals = playerCore(toplevel_)->player().globals();
    const player::ConfigSettings* config = globals ? globals->config : nullptr;
    if (!config || !config->kteShowFontFallbackEnable)
        return false;
    *colour = uint32_t(config->kteShowFontFallbackColor) & 0xFFFFFFu;
    return true;
}

bool PlayerTextHost::mirrorListens(void* mirror, const char* type)
{
    vm::String* name = toplevel_->core()->internConstantString(type);
    return static_cast<EventDispatcherObject*>(mirror)->hasEventListener(name);
}

bool PlayerTextHost::sendToMirror(void* mirror, const char* type, bool, double x, double y)
{
    return ScriptTextLine::dispatchMouse(toplevel_, static_cast<vm::VMObject*>(mirror), type, x, y);
}

int32_t PlayerTextHost::graphicChildIndex(text::TextLineObject& line, const text::ContentElementView* graphic)
{
    return ScriptTextLine::of(line)->graphicChildIndex(graphic);
}

void PlayerTextHost::placeGraphic(text::TextLineObject& line, void* container, text::ContentElementView* graphic, int32_t x,
                                  int32_t y, uint32_t rotation, double alpha)
{
    ScriptTextLine::of(line)->placeGraphic(static_cast<vm::VMObject*>(container), graphic, x, y, rotation, alpha);
}

void PlayerTextHost::resetLineDisplay(text::TextLineObject& line)
{
    ScriptTextLine::of(line)->resetDisplay();
}

} // namespace api
