#pragma once

#include <cstdint>

namespace media {
class StreamMessage;
}

namespace legacy {

// A stream that publishes a capture device's output.
class StreamConsumer {
public:
    virtual ~StreamConsumer() = default;
    // It publishes with video and can send it now.
    virtual bool sendsVideo() = 0;
    // An encoded frame of the codec, which the stream stamps and sends; it takes the message.
    virtual void sendVideo(media::StreamMessage* message, int32_t codecId) = 0;
    // A frame it was not sent.
    virtual void skipFrame() = 0;
};

// The streams a capture device publishes to, each at most once. The list clears an entry's
// back-reference word, owned by the stream, when the entry goes, so the stream knows it is no
// longer attached.
class StreamConsumerList {
public:
    struct Entry {
        Entry* next = nullptr;
        StreamConsumer* stream = nullptr;
        intptr_t* backReference = nullptr;
    };

    StreamConsumerList() = default;
    ~StreamConsumerList() { clear(); }
    StreamConsumerList(const StreamConsumerList&) = delete;
    StreamConsumerList& operator=(const StreamConsumerList&) = delete;

    void add(StreamConsumer* stream, intptr_t* backReference);
    // A stream not in the list changes nothing.
    void remove(StreamConsumer* stream);
    void clear();
    Entry* head() const { return head_; }

private:
    Entry* head_ = nullptr;
};

} // namespace legacy
