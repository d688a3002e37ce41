#pragma once

// The game's movie played by the real player, headless on the manual clock, as `ravelmoor run`
// plays it with its scripts: a device profile of the test's choice, steps counted in frames or
// milliseconds, taps and drags at stage points, the document's members by name, the console and the
// application sent to the background and back.

#include "platform/host/core/DeviceProfile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace display {
class DisplayList;
}
namespace player {
class CorePlayer;
}
namespace platform::host {
class ManualClock;
struct InputEvent;
}

namespace game::testing {

class GameHarness
{
public:
    // The profile is installed for the harness's life; the clock is the test host's.
    GameHarness(platform::host::ManualClock& clock, const platform::host::DeviceProfile& device);
    ~GameHarness();
    GameHarness(const GameHarness&) = delete;
    GameHarness& operator=(const GameHarness&) = delete;

    // Loads the movie into level 0; false with the reason when it is not a whole movie.
    bool load(const std::string& path, std::string& error);
    // Before the load: the player stands in a stage view of the size in points, so the stage has
    // a full screen (without one its full-screen sizes are 0).
    void showInStageView(double width, double height);

    // Player steps at 60 a second until the time has passed.
    void stepMs(int32_t ms);
    // The clock moves on by exactly that much with no player step: nothing is due in between.
    void advanceClockMs(int32_t ms);
    // Player steps until the main timeline has shown that many more frames.
    void stepFrames(int32_t frames);
    // A press and a release at one stage point, then a step.
    void tap(int32_t x, int32_t y);
    // A press at one point, a move to another and a release there, a step after each.
    void drag(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY);

    // The halves of a drag: a press at a stage point, then a step; a move to a stage point and a
    // release there, a step after each.
    void press(int32_t x, int32_t y);
    void release(int32_t x, int32_t y);
    // Whether script has hidden the system pointer (Mouse.hide).
    bool pointerHidden() const;
    // One event of an input script, as the runner plays it: the steps before the event's time
    // run first, then a pointer event reaches the view; other kinds are ignored.
    void play(const platform::host::InputEvent& event);
    // Runs the steps that come before the time (ms of the clock), as the runner would before an
    // event of that time.
    void stepBefore(int64_t ms);

    // The mouse wheel turned by delta lines with the pointer at the stage point: a bubbling
    // mouseWheel event from what the pointer reaches (the stage where it reaches nothing).
    void wheel(int32_t x, int32_t y, int32_t delta);

    // The display list of level 0, for a view that draws it.
    display::DisplayList& displayList();
    player::CorePlayer& player();
    // The stage laid out in a view of that many pixels, the whole stage shown; stage points are
    // view pixels again only for a view of the movie's own size.
    void layOutView(int32_t width, int32_t height);

    // The target path of what a pointer at the stage point reaches ("" for the stage itself).
    std::string objectAt(int32_t x, int32_t y);
    // The main timeline's current frame, from 1.
    int32_t currentFrame() const;
    int64_t clockMs() const;

    // A public member of the document, or a dotted path of public members ("splash.width"), as
    // the script's String() gives it ("null" while an instance is absent); "" without a document.
    // A part "@name" is the first child of that class: "@ravel_222.m1" for an unnamed clip's tile.
    // The setters and calls below take such paths too ("@ravel_222.checkFun").
    // A step "#N" is the container's child at index N ("#3.currentFrame").
    std::string field(const std::string& name);
    double number(const std::string& name);
    // Whether the document has a frame script at the frame index (frame number - 1).
    bool hasFrameScript(int32_t index);
    // A public static member, or a dotted path from one, of a class of the movie's domain
    // ("com.hvx.model.LibConsts", "skellan.media.SoundMixer").
    std::string staticField(const std::string& className, const std::string& name);
    // The member may be a dotted path ("Up_btn.visible").
    void setNumber(const std::string& name, double value);
    void setFlag(const std::string& name, bool value);
    // Calls a public method of the document with no arguments, or with a null event where the
    // method takes one; "" or the text of the error it ended with.
    std::string call(const std::string& name, bool withEvent = false);
    // Calls a public method of the document with one argument: a frame number or a label.
    std::string callWith(const std::string& name, int32_t argument);
    std::string callWith(const std::string& name, const std::string& argument);
    // The text of what a method answers to one text argument, or of the error it ended with.
    std::string answer(const std::string& name, const std::string& argument);
    // Calls a public method of an object reached by a dotted path from the document ("door",
    // "nMc.gotoAndStop"), with no argument or one: a frame number or a label.
    std::string callOn(const std::string& path, const std::string& method);
    std::string callOn(const std::string& path, const std::string& method, int32_t argument);
    std::string callOn(const std::string& path, const std::string& method, const std::string& argument);
    // As the document's code would: a new Loader, added to the document, loads url, while the player
    // steps and the network answers in real time, until the content arrives or 10 s pass; "" when it
    // arrived, else what stopped it. loaderField reads that Loader ("contentLoaderInfo.childAllowsParent").
    std::string loadIntoLoader(const std::string& url);
    std::string loaderField(const std::string& name);
    // The application object loses and regains focus, as the shell reports it: "deactivate" on
    // the application object; "activate" on it and on the stage.
    void deactivate();
    void activate();
    // The console of the movie's scripts: trace output and uncaught errors, in order.
    const std::vector<std::string>& console() const;
    void clearConsole();

private:
    struct Run;
    std::unique_ptr<Run> run_;
};

} // namespace game::testing
