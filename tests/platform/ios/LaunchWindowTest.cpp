// With a display the launch shows the game in a window that stays until it is closed; closing it
// is the application's termination. The display is a virtual X server the test starts on a
// display number the server picks.
#include "platform/host/testing/VirtualDisplay.h"
#include "tests/platform/ios/ProgramLaunch.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::host::testing::onPath;
using platform::host::testing::VirtualDisplay;

// Waits are counted in slices of this length.
constexpr std::chrono::milliseconds kSlice(50);

// A child process with the environment given on top of this one's; its output goes to a file.
pid_t spawn(const std::vector<std::string>& command, const std::vector<std::string>& environment, const std::string& output)
{
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    for (const std::string& assignment : environment) {
        const size_t equals = assignment.find('=');
        if (equals == std::string::npos)
            unsetenv(assignment.c_str());
        else
            setenv(assignment.substr(0, equals).c_str(), assignment.substr(equals + 1).c_str(), 1);
    }
    int file = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(file, 1);
    dup2(file, 2);
    for (int fd = 3; fd < 256; ++fd)
        close(fd);
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

// The exit status once the process ends within the time, else -1 (still running).
int waitFor(pid_t pid, std::chrono::milliseconds limit)
{
    for (int64_t slices = limit / kSlice; slices >= 0; --slices) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (slices > 0)
            std::this_thread::sleep_for(kSlice);
    }
    return -1;
}

// The top-level window of that name, or 0.
Window findWindow(Display* display, const char* name)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* title = nullptr;
        if (XFetchName(display, children[i], &title) && title) {
            found = std::strcmp(title, name) == 0 ? children[i] : 0;
            XFree(title);
        }
    }
    if (children)
        XFree(children);
    return found;
}

// The close a window manager sends when the user closes the window.
void askToClose(Display* display, Window window)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

// The program's environment for a windowed run on the display. SDL keeps its D-Bus connection
// until exit: the exit-time leak check is off for these runs.
std::vector<std::string> windowedEnvironment(const std::string& displayName, const std::string& folder)
{
    return {"DISPLAY=" + displayName, "WAYLAND_DISPLAY", "RAVELMOOR_MODE", "SDL_AUDIODRIVER=dummy", "XDG_DATA_HOME=" + folder,
            "ASAN_OPTIONS=detect_leaks=0"};
}

TEST(ProgramLaunchWindow, TheWindowStaysOpenUntilItIsClosedAndClosingEndsTheProgramWithZero)
{
    if (!onPath("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed";
    const tests::TemporaryFolder folder("ravelmoor-launch-window");
    ASSERT_FALSE(folder.path().empty());
    const std::string& work = folder.path();
    VirtualDisplay virtualDisplay("1024x768x24", work + "/xvfb.log");
    ASSERT_FALSE(virtualDisplay.name().empty()) << programtest::readFile(work + "/xvfb.log");
    const std::string displayName = virtualDisplay.name();

    const pid_t game = spawn({RAVELMOOR_PROGRAM}, windowedEnvironment(displayName, work), work + "/game.log");
    Display* display = XOpenDisplay(displayName.c_str());
    ASSERT_NE(display, nullptr);
    Window window = 0;
    for (int64_t slices = std::chrono::seconds(60) / kSlice; !window && slices > 0; --slices) {
        window = findWindow(display, "Ravelmoor");
        if (!window)
            std::this_thread::sleep_for(kSlice);
    }
    EXPECT_NE(window, 0u) << "no window opened";
    if (window) {
        // Still playing five seconds on, its window still there.
        EXPECT_EQ(waitFor(game, std::chrono::seconds(5)), -1);
        EXPECT_EQ(findWindow(display, "Ravelmoor"), window);
        askToClose(display, window);
    }
    const int status = waitFor(game, std::chrono::seconds(30));
    if (status == -1) {
        kill(game, SIGKILL);
        waitpid(game, nullptr, 0);
    }
    EXPECT_EQ(status, 0) << programtest::readFile(work + "/game.log");
    XCloseDisplay(display);
}

// A windowed run without an input script puts the device where --location says, authorised: the
// movie's location is not muted and its start of updates hears that fix. Without the option the
// location services are off: the location stays muted and hears nothing.
TEST(ProgramLaunchWindow, TheLocationOptionPlacesTheDeviceAndWithoutItLocationIsOff)
{
    if (!onPath("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed";
    programtest::ScratchFolder folder;
    VirtualDisplay virtualDisplay("1024x768x24", folder.path + "/xvfb.log");
    ASSERT_FALSE(virtualDisplay.name().empty()) << programtest::readFile(folder.path + "/xvfb.log");
    for (const bool placed : {true, false}) {
        SCOPED_TRACE(placed ? "placed" : "not placed");
        std::vector<std::string> command = {RAVELMOOR_PROGRAM, "run", "--movie", SENSOR_FIXTURE_MOVIE, "--frames", "30", "--trace"};
        if (placed)
            command.insert(command.end(), {"--location", "51.5,-0.125"});
        const std::string log = folder.path + "/run.log";
        const pid_t run = spawn(command, windowedEnvironment(virtualDisplay.name(), folder.path), log);
        const int status = waitFor(run, std::chrono::seconds(60));
        if (status == -1) {
            kill(run, SIGKILL);
            waitpid(run, nullptr, 0);
        }
        const std::string out = programtest::readFile(log);
        ASSERT_EQ(status, 0) << out;
        EXPECT_NE(out.find(placed ? "  trace muted false\n" : "  trace muted true\n"), std::string::npos) << out;
        // Latitude, longitude, altitude, the accuracies (vertical unknown), speed (unknown), no heading.
        EXPECT_EQ(out.find("  trace location 51.5 -0.125 0 10 -1 -1 NaN ") != std::string::npos, placed) << out;
        EXPECT_EQ(out.find("  trace location") != std::string::npos, placed) << out;
    }
}

} // namespace
