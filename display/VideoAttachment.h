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
    // The object's timeline plays or stopped: a stopped video no longer counts as the player's
    // active video.
    virtual void setPlaying(bool playing) { (void)playing; }
    // Around a suspension of the player changes of playing are only recorded; a video meant to play
    // resumes on a key frame.
    virtual void setSuspended(bool suspended) { (void)suspended; }
};

} // namespace display
