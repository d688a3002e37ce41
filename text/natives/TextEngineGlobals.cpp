#include "text/natives/TextEngineGlobals.h"

#include "text/natives/TextEngineContext.h"

#include "gc/GCHeap.h"
#include "gc/HeapSerial.h"

namespace text {

TextEngineGlobals::~TextEngineGlobals()
{
    stop();
}

TextEngineGlobals& TextEngineGlobals::shared()
{
    static TextEngineGlobals* globals = new TextEngineGlobals;
    return *globals;
}

TextEngineContext* TextEngineGlobals::context(fonts::EngineError* error)
{
    std::lock_guard<std::mutex> hold(contextLock_);
    // A context of a heap torn down went with it: the current heap gets one of its own.
    if (!contextLives())
        context_ = nullptr;
    if (!context_) {
        context_ = TextEngineContext::create(lock_, error);
        heapSerial_ = gc::heapSerial();
    }
    return context_;
}

bool TextEngineGlobals::contextLives() const
{
    return context_ && gc::GCHeap::instance() && heapSerial_ == gc::heapSerial();
}

void TextEngineGlobals::stop()
{
    std::lock_guard<std::mutex> hold(contextLock_);
    if (contextLives())
        TextEngineContext::destroy(context_);
    context_ = nullptr;
}

} // namespace text
