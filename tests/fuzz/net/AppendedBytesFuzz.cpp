// The appended-bytes reader on arbitrary bytes: pieces whose sizes the bytes pick, with a reset
// or the end of the sequence between some of them. Nothing may be read past the data.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "media/sound/StreamMessage.h"
#include "net/stream/sources/AppendedBytesReader.h"

namespace {

class QuietStream final : public net::AppendedBytesSink {
public:
    void appendedMessage(media::StreamMessage* message) override { message->release(); }
    void seekPoint(double, double) override {}
    void inputResumed() override {}
    void inputEnded() override {}
    uint32_t streamId() const override { return 1; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuietStream stream;
    net::AppendedBytesReader reader(stream);
    for (size_t at = 0; at < size;) {
        const uint8_t control = data[at++];
        const size_t piece = std::min<size_t>(1 + (control & 0x3F), size - at);
        reader.append(data + at, piece);
        at += piece;
        if ((control >> 6) == 1)
            reader.reset(true);
        else if ((control >> 6) == 2)
            reader.reset(false);
        else if (control == 0xFF)
            reader.endSequence();
    }
    return 0;
}
