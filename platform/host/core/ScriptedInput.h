#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::host {

class Clock;

// One input event of a script, at milliseconds of the host clock, in points of the upright
// interface.
struct InputEvent
{
    enum class Kind {
        down, move, up, text, key, rotate, background, foreground, memoryWarning, alertButton, shot, quit, pushToken,
        pushError, webLink, accel, location, heading, locationError, locationAuth
    };

    uint64_t timeMs = 0;
    Kind kind = Kind::down;
    int32_t touch = 0;
    double x = 0;
    double y = 0;
    // key code, UIInterfaceOrientation of a rotation, alert button index, push registration error
    // code, link number of the web view shown, location error code, location authorisation status
    int32_t value = 0;
    // An acceleration's x y z in g; a fix's latitude, longitude, altitude, horizontal and
    // vertical accuracy and speed; a heading's degrees.
    std::vector<double> readings;
    // typed text, shot file name, push device token in lowercase hex
    std::string text;
    // The point is in stage pixels, not in points of the interface (after a "points stage" line).
    bool stagePoint = false;

    bool operator==(const InputEvent&) const = default;
};

class InputSink
{
public:
    virtual ~InputSink() = default;
    virtual void deliver(const InputEvent& event) = 0;
};

// A script of timed input, one event a line ("1500 tap 512 384"), expanded into the events it
// stands for (a tap is a down and, 50 ms later, an up). The reader is shared by tests and the
// program's --input; recordings (--record) are written in the same format. A "points stage" line
// makes the finger lines after it stage pixels, which the runner maps through the stage's layout;
// "points view" turns back to points of the interface.
class ScriptedInput
{
public:
    static constexpr uint64_t kTapMs = 50;
    static constexpr uint64_t kPinchStepMs = 20;

    // False with "name:line: reason" in error; nothing is kept from a script with a bad line.
    bool parse(const std::string& text, const std::string& name, std::string& error);
    bool load(const std::string& path, std::string& error);

    // In time order; events of one time in the order their lines gave them.
    const std::vector<InputEvent>& events() const { return events_; }

    // Delivers every event to the sink at its time, inside the steps of a stepped clock. False
    // for a clock that moves by itself: it runs no alarms, so its runner paces the script.
    bool schedule(Clock& clock, InputSink& sink);
    void cancel(Clock& clock);

    // The line that reads back as this event.
    static std::string formatLine(const InputEvent& event);
    static const char* orientationName(int32_t orientation);

private:
    std::vector<InputEvent> events_;
    std::vector<uint64_t> alarms_;
};

// Writes the events it is given as script lines, stamped with the clock's time.
class InputRecorder final : public InputSink
{
public:
    InputRecorder(Clock& clock, std::string& out) : clock_(clock), out_(out) {}
    void deliver(const InputEvent& event) override;

private:
    Clock& clock_;
    std::string& out_;
};

} // namespace platform::host
