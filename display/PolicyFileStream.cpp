#include "display/PolicyFileStream.h"

#include "display/PlayerServices.h"

#include <new>

namespace display {

void PolicyFileStream::pushData(const uint8_t* bytes, int32_t length, bool)
{
    parseData(bytes, length, nullptr, true);
}

void PolicyFileStream::parseData(const uint8_t* bytes, int32_t length, bool*, bool)
{
    if (length < 1 || parseStatus_ == statusOutOfMemory)
        return;
    try {
        text_.append(reinterpret_cast<const char*>(bytes), size_t(length));
        bytesLoaded_ = int32_t(text_.size());
    } catch (const std::bad_alloc&) {
        parseStatus_ = statusOutOfMemory;
    }
}

void PolicyFileStream::streamDone(uint32_t resultFlags, int32_t)
{
    // The text ends at the first zero byte, as the manager reads it.
    player_->policyFileLoaded(text_.substr(0, text_.find('\0')), resolvedUrl(), requestedUrl(), resultFlags, responseHeaders());
    delete this;
}

} // namespace display
