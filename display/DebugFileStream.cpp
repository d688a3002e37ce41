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

void DebugFileStream::streamDone(uint32_t, int32_t)
{
    ScriptPlayer* movie = requester_->movie;
    DiagnosticsServices* diagnostics = player_->diagnostics();
    if (movie && diagnostics && diagnostics->waitingForDebugFile(movie)) {
        diagnostics->debugFileLoaded(movie, dataBuffer(), dataLength());
        if (movie->isComplete())
            movie->advanceLoading();
    }
    delete this;
}

} // namespace display
