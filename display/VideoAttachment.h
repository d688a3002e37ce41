#pragma once

namespace display {

class SCharacter;
class SObject;

// The decoder host of a video object: it owns the decoder and the bitmap that holds the last
// decoded frame.
class VideoAttachment
{
public:
    virtual ~VideoAttachment() = default;
    // Decodes the object's stream up to the frame it wants now; the bitmap character holding the
    // frame, or null while there is none.
    virtual SCharacter* frameBitmap(SObject& video) = 0;
};

} // namespace display
