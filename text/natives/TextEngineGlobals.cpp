#include "text/natives/TextEngineGlobals.h"

#include "text/natives/TextEngineContext.h"

namespace text {

TextEngineGlobals::~TextEngineGlobals()
{
    stop();
}

TextEngineContext* TextEngineGlobals::context(fonts::EngineError* error)
{
    if (!context_)
        context_ = TextEngineContext::create(lock_, error);
    return context_;
}

void TextEngineGlobals::stop()
{
    TextEngineContext::destroy(context_);
    context_ = nullptr;
}

} // namespace text
