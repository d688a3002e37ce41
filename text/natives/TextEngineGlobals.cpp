#include "text/natives/TextEngineGlobals.h"

#include "text/natives/TextEngineContext.h"

namespace text {

TextEngineGlobals::~TextEngineGlobals()
{
    stop();
}

TextEngineContext* TextEngineGlobals::context(fonts::EngineError* error)
{
    // A context of a heap torn down went with it: the current heap gets one of its own.
    if (context_ && !TextEngineContext::livesOnCurrentHeap(context_, token_))
        context_ = nullptr;
    if (!context_) {
        context_ = TextEngineContext::create(lock_, error);
        token_ = context_ ? context_->token() : 0;
    }
    return context_;
}

void TextEngineGlobals::stop()
{
    if (context_ && TextEngineContext::livesOnCurrentHeap(context_, token_))
        TextEngineContext::destroy(context_);
    context_ = nullptr;
}

} // namespace text
