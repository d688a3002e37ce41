#pragma once

#include "platform/host/core/ScriptedInput.h"
#include "platform/host/uikit/Touch.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class Window;

// Turns the finger lines of the input (down, move, up; taps and pinches arrive expanded) into
// touches sent through the window to the view each finger went down on. A finger that comes back
// within 0.35 s and 10 points of the last lifted tap counts one more tap. A rotate line turns the
// window's interface as the device would (RotationSimulator). Every other line goes on to the
// next sink.
class TouchInput final : public host::InputSink
{
public:
    static constexpr double kMultiTapSeconds = 0.35;
    static constexpr double kMultiTapPoints = 10;

    TouchInput(Window& window, host::InputSink* next) : window_(window), next_(next) {}
    ~TouchInput() override;
    TouchInput(const TouchInput&) = delete;
    TouchInput& operator=(const TouchInput&) = delete;

    void deliver(const host::InputEvent& event) override;

    size_t fingersDown() const { return fingers_.size(); }
    // The lines that were dropped, with why ("move of finger 2 that is not down").
    const std::vector<std::string>& dropped() const { return dropped_; }

private:
    void drop(const host::InputEvent& event, const char* why);

    Window& window_;
    host::InputSink* next_;
    std::map<int32_t, std::unique_ptr<Touch>> fingers_;
    int64_t nextIdentity_ = 1;
    bool hadTap_ = false;
    double lastTapTime_ = 0;
    cg::Point lastTapLocation_;
    int32_t lastTapCount_ = 0;
    std::vector<std::string> dropped_;
};

} // namespace platform::ui
