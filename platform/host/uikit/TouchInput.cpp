#include "platform/host/uikit/TouchInput.h"

#include "platform/host/quartz/MediaTime.h"
#include "platform/host/uikit/RotationSimulator.h"
#include "platform/host/uikit/Window.h"

#include <cmath>
#include <cstdio>

namespace platform::ui {

TouchInput::~TouchInput() = default;

void TouchInput::drop(const host::InputEvent& event, const char* why)
{
    std::string line = std::string(event.kind == host::InputEvent::Kind::move ? "move" : event.kind == host::InputEvent::Kind::up ? "up" : "down") +
                       " of finger " + std::to_string(event.touch) + " " + why;
    std::fprintf(stderr, "ravelmoor: input: %s: dropped\n", line.c_str());
    dropped_.push_back(std::move(line));
}

void TouchInput::deliver(const host::InputEvent& event)
{
    using Kind = host::InputEvent::Kind;
    if (event.kind == Kind::rotate) {
        RotationSimulator::rotate(window_, event.value);
        return;
    }
    if (event.kind != Kind::down && event.kind != Kind::move && event.kind != Kind::up) {
        if (next_)
            next_->deliver(event);
        return;
    }
    const double now = ca::currentMediaTime();
    const cg::Point location {event.x, event.y};
    auto found = fingers_.find(event.touch);
    if (event.kind == Kind::down) {
        if (found != fingers_.end())
            return drop(event, "that is already down");
        auto touch = std::make_unique<Touch>();
        touch->identity = nextIdentity_++;
        touch->windowLocation = touch->previousWindowLocation = location;
        touch->window = &window_;
        touch->view = window_.hitTest(location, nullptr);
        const bool again = hadTap_ && now - lastTapTime_ <= kMultiTapSeconds &&
                           std::hypot(location.x - lastTapLocation_.x, location.y - lastTapLocation_.y) <= kMultiTapPoints;
        touch->tapCount = again ? lastTapCount_ + 1 : 1;
        found = fingers_.emplace(event.touch, std::move(touch)).first;
    } else if (found == fingers_.end()) {
        return drop(event, "that is not down");
    }

    Touch& changed = *found->second;
    changed.timestamp = now;
    changed.previousWindowLocation = changed.windowLocation;
    changed.windowLocation = location;
    changed.phase = event.kind == Kind::down ? Touch::began : event.kind == Kind::move ? Touch::moved : Touch::ended;

    Event touches;
    touches.timestamp = now;
    for (auto& [finger, touch] : fingers_) {
        if (touch.get() != &changed)
            touch->phase = Touch::stationary;
        touches.allTouches.push_back(touch.get());
    }
    window_.sendEvent({&changed}, touches);

    if (event.kind == Kind::up) {
        hadTap_ = true;
        lastTapTime_ = now;
        lastTapLocation_ = location;
        lastTapCount_ = changed.tapCount;
        fingers_.erase(found);
    }
}

} // namespace platform::ui
