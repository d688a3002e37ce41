#include "net/stream/sources/FlvTag.h"

#include "media/sound/StreamMessage.h"

namespace net::flv {

media::StreamMessage* newMessage(const uint8_t* tagHeader)
{
    media::StreamMessage* message = media::StreamMessage::create(int32_t(dataSize(tagHeader)));
    if (!message)
        return nullptr;
    message->type = tagHeader[0];
    message->setTimestamp(timestamp(tagHeader));
    message->setStreamId(be24(tagHeader + 8));
    return message;
}

} // namespace net::flv
