#include "display/DebugFileStream.h"

#include "display/DiagnosticsServices.h"
#include "display/PlayerServices.h"

namespace display {

DebugFileStream::DebugFileStream(PlayerServices* player, ScriptPlayer* movie)
    : ScriptPlayer(player)
    , requester_(movie->handle())
{
    ++requester_->referenceCount;
}

DebugFileStream::~DebugFileStream()
{
    releaseHandle(requester_);
}

void DebugFileStream::pushData(const uint8_t* bytes, int32_t length, bool)
{
    parseData(bytes, length, nullptr, true);
}

void DebugFileStream::parseData(const uint8_t* bytes, int32_t length, bool*, bool)
{
    if (length >= 1)
        appendData(bytes, length);
}

void DebugFileStream::streamDone(uint32_t resultFlags, int32_t)
{
    ScriptPlayer* movie = requester_->movie;
    DiagnosticsServices* diagnostics = movie ? player_->diagnostics() : nullptr;
    if (diagnostics) {
        const bool waited = diagnostics->waitingForDebugFile(movie);
        if (resultFlags & 1)
            diagnostics->debugFileLoaded(movie, dataBuffer(), dataLength());
        if (waited && movie->isComplete())
            movie->advanceLoading();
    }
    delete this;
}

} // namespace display
