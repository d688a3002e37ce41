#pragma once

#include <cstdint>
#include <vector>

namespace display {
class DisplayList;
}

namespace player {

// What the frame step needs of the movies a player shows: their timelines, display lists and
// views. The player's movie host supplies it; a player without one steps timers only.
class FrameContent
{
public:
    // The timeline whose stream sound paces the frames, with the sound's lead over the timeline.
    struct StreamPace
    {
        const void* timeline = nullptr;
        // The stream's sound frame minus the timeline's current frame; may be 0 or negative.
        int32_t soundFrameLead = 0;
        int32_t samplesPerFrame = 0;
        // 0-3 for 5.5, 11, 22 and 44 kHz.
        int32_t rateCode = 3;
    };

    // What the platform view reports: its client rectangle in pixels and its full-screen state.
    struct ViewMetrics
    {
        int32_t width = 0;
        int32_t height = 0;
        int32_t fullScreenState = 0;
    };

    virtual ~FrameContent() = default;

    // The state of the main view's presentation surface; 1 means it cannot present (frames wait).
    virtual int32_t surfaceState() { return 0; }
    // The first timeline with a display object and a playing stream sound, when the mixer runs.
    virtual bool findStreamPace(StreamPace& pace) = 0;
    // Every timeline one frame on, last to first. A timeline whose stream sound lags waits,
    // except the one that paced the step.
    virtual void advanceTimelines(const void* soundSyncTimeline, bool applicationInactive) = 0;
    // The frame's queued timeline actions.
    virtual void runFrameActions() = 0;
    // Once per frame step with work: caches age and drop what a frame limit left unused.
    virtual void ageCaches() {}
    // Frees what drawing can make again (decoded bitmaps): the player is paused or short of memory.
    virtual void releaseRenderCaches() {}
    // Around a pause of the player, the video objects only record whether they play.
    virtual void suspendVideos(bool suspended) { (void)suspended; }
    // After the frame's timelines and scripts: the video events that drawing made due.
    virtual void dispatchVideoEvents() {}
    virtual void renderViews() = 0;
    // The view of a display list; false when it has none.
    virtual bool viewMetrics(display::DisplayList*, ViewMetrics&) { return false; }
    virtual void refreshView(display::DisplayList*, int32_t /*reason*/) {}
    // The view re-creates its presentation when its render mode differs.
    virtual void setViewRenderMode(display::DisplayList*, int32_t /*mode*/) {}
    virtual const std::vector<display::DisplayList*>& displayLists() = 0;
};

} // namespace player
