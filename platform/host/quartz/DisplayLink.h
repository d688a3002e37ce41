#pragma once

#include "platform/host/foundation/RunLoop.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace platform::ns {
class Timer;
}

namespace platform::ca {

// CADisplayLink: fires on the display's refresh grid, k x 16 666 667 ns of the host clock; with a
// frame interval n, on every n-th grid point.
class DisplayLink
{
public:
    static constexpr uint64_t kRefreshNanoseconds = 16666667;
    using Callback = std::function<void(DisplayLink&)>;

    explicit DisplayLink(Callback callback);
    ~DisplayLink();
    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    void addToRunLoop(ns::RunLoop& loop, const std::string& mode);
    void invalidate();
    void setFrameInterval(int32_t interval);
    // A paused link keeps its place on the grid and calls nothing.
    bool isPaused() const { return paused_; }
    void setPaused(bool paused) { paused_ = paused; }
    int32_t frameInterval() const { return frameInterval_; }
    // The grid point of the current callback, in seconds of media time.
    double timestamp() const { return timestamp_; }
    double duration() const { return double(kRefreshNanoseconds) / 1e9; }

private:
    void schedule();

    Callback callback_;
    int32_t frameInterval_ = 1;
    double timestamp_ = 0;
    bool paused_ = false;
    ns::RunLoop* loop_ = nullptr;
    std::vector<std::string> modes_;
    std::shared_ptr<ns::Timer> timer_;
};

} // namespace platform::ca
