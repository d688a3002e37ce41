// `ravelmoor run` on fixture movies written from their descriptions at build time.
#include "media/vp6/VP6Oracle.h"
#include "media/vp6/VP6StreamWriter.h"
#include "platform/host/av/CaptureDevice.h"
#include "platform/host/testing/LoopbackHttpServer.h"
#include "platform/host/testing/LoopbackNginx.h"
#include "tests/platform/ios/ProgramLaunch.h"
#include "tests/render/gpu/FrameComparison.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using programtest::launch;
using programtest::Outcome;
using programtest::readFile;
using programtest::ScratchFolder;

const std::string kMovie = RUNNER_FIXTURE_MOVIE;
const std::string kFramesMovie = FRAMES_FIXTURE_MOVIE;

Outcome run(const std::string& arguments)
{
    return launch("RAVELMOOR_MODE=headless", "run " + arguments);
}

TEST(Runner, TenTracedStepsMatchTheStoredText)
{
    Outcome traced = run("--movie '" + kMovie + "' --frames 10 --trace");
    ASSERT_EQ(traced.exitCode, 0) << traced.err;
    EXPECT_EQ(traced.out, readFile(RUNNER_FIXTURE_FOLDER "/runner-trace.txt"));
}

TEST(Runner, TraceNamesEachClipEventWithItsTargetPath)
{
    Outcome traced = run("--movie '" CLIP_ACTIONS_FIXTURE_MOVIE "' --frames 3 --trace");
    ASSERT_EQ(traced.exitCode, 0) << traced.err;
    EXPECT_NE(traced.out.find("  clip event 0 /outer\n"), std::string::npos) << traced.out;
    EXPECT_NE(traced.out.find("  clip event 1 /outer\n"), std::string::npos) << traced.out;
    EXPECT_NE(traced.out.find("  clip event 1 /outer/inner\n"), std::string::npos) << traced.out;
}

TEST(Runner, TreeListsThePlacedSpritesAtTheEnd)
{
    Outcome tree = run("--movie '" + kMovie + "' --frames 3 --tree");
    ASSERT_EQ(tree.exitCode, 0) << tree.err;
    EXPECT_NE(tree.out.find("\n    1 floor kind 0 "), std::string::npos) << tree.out;
    EXPECT_NE(tree.out.find("\n    2 left kind 6 "), std::string::npos) << tree.out;
    EXPECT_NE(tree.out.find("\n    3 right kind 6 "), std::string::npos) << tree.out;
    // After the loop back to the first frame, the sprite placed on the second is gone.
    Outcome looped = run("--movie '" + kMovie + "' --frames 8 --tree");
    EXPECT_EQ(looped.out.find(" right "), std::string::npos) << looped.out;
}

// A movie whose data ends before its header's length plays the frames that arrived, then is
// reported as damaged, with the bytes it lacks, and the run exits 1.
TEST(Runner, AMovieCutShortPlaysWhatArrivedAndEndsDamaged)
{
    const tests::TemporaryFolder folder("ravelmoor-runner");
    ASSERT_FALSE(folder.path().empty());
    const std::string cut = folder.path() + "/cut.mov";
    const std::string whole = readFile(kMovie);
    // Its last ten bytes hold the second frame's end, the third frame and the end tag: only the
    // first frame arrived, and the timeline stays on it.
    std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.size() - 10);
    Outcome played = run("--movie '" + cut + "' --frames 10 --trace");
    EXPECT_EQ(played.exitCode, 1);
    EXPECT_NE(played.out.find("step 3 t=50: frame 1\n"), std::string::npos) << played.out;
    EXPECT_NE(played.out.find("step 10 "), std::string::npos) << played.out;
    EXPECT_EQ(played.err, "ravelmoor: '" + cut + "' is damaged: its data ends 10 bytes short of the length its header gives\n");
}

TEST(Runner, StatsEndTheRunWithEveryFigureAsTextOrOneJsonLine)
{
    Outcome text = run("--movie '" + kMovie + "' --frames 30 --stats");
    ASSERT_EQ(text.exitCode, 0) << text.err;
    for (const char* line : {"stats: frames 30, p50 ", "stats: collector pauses ", "stats:   start ", "stats:   increment ", "stats:   final ",
                             "stats:   sweep ", "stats:   reap ", "stats:   full ", "stats: peak heap "})
        EXPECT_NE(("\n" + text.out).find(std::string("\n") + line), std::string::npos) << line << " in\n" << text.out;

    Outcome json = run("--movie '" + kMovie + "' --frames 30 --stats=json --trace");
    ASSERT_EQ(json.exitCode, 0) << json.err;
    // The figures come after the trace, as the last line.
    ASSERT_GT(json.out.size(), 1u);
    const size_t start = json.out.rfind('\n', json.out.size() - 2) + 1;
    const std::string line = json.out.substr(start);
    EXPECT_EQ(line.rfind("{\"frames\":{\"count\":30,\"p50_ms\":", 0), 0u) << line;
    EXPECT_EQ(line.back(), '\n');
    for (const char* key : {"\"pauses\":{\"count\":", "\"by_kind\":{\"start\":{\"count\":", "\"increment\":{", "\"final\":{",
                            "\"sweep\":{", "\"reap\":{", "\"full\":{", "\"p99_ms\":", "\"max_ms\":", "\"peak_heap_bytes\":",
                            "\"peak_process_bytes\":"})
        EXPECT_NE(line.find(key), std::string::npos) << key << " in " << line;
}

TEST(Runner, UnreadableMoviesExitOneAndBadOptionsTwoEachWithOneLine)
{
    const tests::TemporaryFolder folder("ravelmoor-runner");
    ASSERT_FALSE(folder.path().empty());
    std::string notAMovie = folder.path() + "/text.mov";
    std::ofstream(notAMovie) << "hello, not a movie";
    std::string cut = folder.path() + "/cut.mov";
    std::string whole = readFile(kMovie);
    std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.size() / 2);

    struct Case
    {
        std::string arguments;
        int exitCode;
        std::string lastLine;
    };
    const Case cases[] = {
        {"--movie /nonexistent/room.mov", 1, "ravelmoor: cannot open '/nonexistent/room.mov': No such file or directory\n"},
        {"--movie '" + notAMovie + "'", 1, "ravelmoor: '" + notAMovie + "' is not a movie\n"},
        {"--movie '" + cut + "'", 1, "ravelmoor: '" + cut + "' is damaged: its data ends "},
        {"--movie '" + kMovie + "' --frames x", 2, "ravelmoor: option --frames needs a whole number of steps, not 'x'\n"},
        {"--movie '" + kMovie + "' --service-log /nonexistent/services.log", 2,
         "ravelmoor: cannot write the service log /nonexistent/services.log: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        Outcome failed = run(c.arguments);
        EXPECT_FALSE(failed.signalled) << c.arguments;
        EXPECT_EQ(failed.exitCode, c.exitCode) << c.arguments;
        EXPECT_EQ(failed.out, "") << c.arguments;
        // The heap's launch line may come first once the heap has started; the reason is one line.
        std::string err = failed.err;
        std::string launchLine = "Vector smash protection is enabled.\n";
        if (err.rfind(launchLine, 0) == 0)
            err = err.substr(launchLine.size());
        EXPECT_EQ(err.rfind(c.lastLine, 0), 0u) << c.arguments << ": " << failed.err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.arguments << ": " << failed.err;
    }
}

// A PNG file as ImageMagick reads it: 8-bit RGB rows.
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;

    uint32_t at(int x, int y) const
    {
        const uint8_t* p = &rgb[size_t(y * width + x) * 3];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

Picture readPicture(const std::string& png, const std::string& folder)
{
    Picture picture;
    const std::string raw = folder + "/picture.rgb";
    const std::string size = folder + "/picture.size";
    const std::string command = "convert '" + png + "' -depth 8 rgb:'" + raw + "' && identify -format '%w %h' '" + png + "' >'" + size + "'";
    if (std::system(command.c_str()) != 0)
        return picture;
    std::ifstream(size) >> picture.width >> picture.height;
    std::ifstream file(raw, std::ios::binary);
    picture.rgb.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    std::remove(raw.c_str());
    std::remove(size.c_str());
    return picture;
}

bool exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

TEST(RunnerFrames, EachRectangleShowsItsColourInsideItsBounds)
{
    ScratchFolder folder;
    const std::string frames = folder.path + "/frames";
    Outcome drawn = run("--movie '" + kFramesMovie + "' --frames 3 --png '" + frames + "'");
    ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
    for (const char* name : {"frame-000000.png", "frame-000001.png", "frame-000002.png"})
        EXPECT_TRUE(exists(frames + "/" + name)) << name;

    Picture picture = readPicture(frames + "/frame-000002.png", folder.path);
    ASSERT_EQ(picture.width, 100);
    ASSERT_EQ(picture.height, 80);
    ASSERT_EQ(picture.rgb.size(), size_t(100 * 80 * 3));
    struct Area
    {
        const char* what;
        int left, top, right, bottom;
        uint32_t colour;
    };
    // In pixels; edges are left out, where coverage may blend.
    const Area areas[] = {
        {"red rectangle", 11, 11, 39, 29, 0xff0000},
        {"bitmap's blue half", 51, 41, 59, 54, 0x0000ff},
        {"bitmap's green half", 61, 41, 69, 54, 0x00ff00},
        {"background left of the red", 0, 0, 9, 79, 0xffffff},
        {"background below the bitmap", 41, 57, 99, 79, 0xffffff},
    };
    for (const Area& area : areas) {
        int wrong = 0;
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x)
                wrong += picture.at(x, y) != area.colour;
        }
        EXPECT_EQ(wrong, 0) << area.what << ": centre is " << std::hex
                            << picture.at((area.left + area.right) / 2, (area.top + area.bottom) / 2);
    }
}

// A field in the device's sans-serif font, 20 pixels high, at (10, 10) in a 180 x 40 pixel box:
// "Hello" is inked from the gutter two pixels in, on one line, and nowhere else in the box.
TEST(RunnerFrames, ADeviceFontFieldShowsItsTextInItsBox)
{
    ScratchFolder folder;
    Outcome drawn = run("--movie '" TEXT_FIELD_FIXTURE_MOVIE "' --frames 1 --png '" + folder.path + "'");
    ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
    const Picture picture = readPicture(folder.path + "/frame-000000.png", folder.path);
    ASSERT_EQ(picture.width, 200);
    const auto dark = [&](int x, int y) { return (picture.at(x, y) & 0xff) < 0x80; };
    EXPECT_TRUE(dark(10, 30) && dark(189, 30) && dark(100, 10) && dark(100, 49)) << "the border";
    int inked = 0, left = 200, right = 0, top = 100, bottom = 0;
    for (int y = 11; y < 49; ++y) {
        for (int x = 11; x < 189; ++x) {
            if (!dark(x, y))
                continue;
            ++inked;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    EXPECT_GT(inked, 60);
    // The "H" stands a pixel or two right of the gutter; five letters of a 20-pixel sans-serif
    // take about 46 pixels; capitals reach about 14 pixels above a baseline 18 below the top.
    EXPECT_GE(left, 12);
    EXPECT_LE(left, 16);
    EXPECT_GE(right, 50);
    EXPECT_LE(right, 62);
    EXPECT_GE(top, 12);
    EXPECT_LE(bottom, 32);
}

// The device-font field drawn by "gpu": its border and its glyphs' outlines filled on the GPU,
// where the software stage has them.
TEST(RunnerFrames, GpuModeDrawsADeviceFontFieldAsTheSoftwareDoes)
{
    ScratchFolder folder;
    Outcome drawn = run("--movie '" TEXT_FIELD_FIXTURE_MOVIE "' --frames 1 --png '" + folder.path + "/software'");
    ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
    Outcome shown = run("--movie '" TEXT_FIELD_FIXTURE_MOVIE "' --frames 1 --gpu --png '" + folder.path + "/gpu'");
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const Picture expected = readPicture(folder.path + "/software/frame-000000.png", folder.path);
    const Picture picture = readPicture(folder.path + "/gpu/frame-000000.png", folder.path);
    ASSERT_EQ(picture.width, expected.width);
    ASSERT_EQ(picture.height, expected.height);
    const render::testing::FrameComparison interiors = render::testing::compareInteriors(
        expected.width, expected.height, [&](int x, int y) { return expected.at(x, y); }, [&](int x, int y) { return picture.at(x, y); },
        [](int, int) { return false; });
    EXPECT_GT(interiors.compared, 15000);
    EXPECT_EQ(interiors.wrong, 0);
    // The glyphs' ink: where the software inks a pixel dark the GPU does too, but for a few pixels
    // of thin strokes that the software covers mostly and the GPU's pixel centre misses; both inks
    // span the same box.
    struct Ink
    {
        int pixels = 0, left = 200, right = 0, top = 100, bottom = 0;
    } software, gpu;
    int missed = 0;
    for (int y = 11; y < 49; ++y) {
        for (int x = 11; x < 189; ++x) {
            const bool softwareDark = (expected.at(x, y) & 0xff) < 0x40, gpuDark = (picture.at(x, y) & 0xff) < 0x40;
            missed += softwareDark && (picture.at(x, y) & 0xff) >= 0x80;
            for (auto [dark, ink] : {std::pair<bool, Ink*> {softwareDark, &software}, {gpuDark, &gpu}}) {
                if (!dark)
                    continue;
                ++ink->pixels;
                ink->left = std::min(ink->left, x), ink->right = std::max(ink->right, x);
                ink->top = std::min(ink->top, y), ink->bottom = std::max(ink->bottom, y);
            }
        }
    }
    EXPECT_GT(software.pixels, 100);
    EXPECT_LE(missed * 20, software.pixels);
    EXPECT_NEAR(gpu.left, software.left, 1);
    EXPECT_NEAR(gpu.right, software.right, 1);
    EXPECT_NEAR(gpu.top, software.top, 1);
    EXPECT_NEAR(gpu.bottom, software.bottom, 1);
}

// Every render mode shows the software stage's pixels unchanged once read back from the layer; "gpu"
// draws the same solid and bitmap fills itself. The program runs on its default device, ipad2-ios7;
// the wide movie is the 480x320 stage of a phone-sized game.
TEST(RunnerFrames, RenderModesShowTheSamePixels)
{
    struct Movie
    {
        std::string path;
        int width, height;
        // The red rectangle's edges, in pixels.
        int left, top, right, bottom;
    };
    const Movie movies[] = {{kFramesMovie, 100, 80, 10, 10, 40, 30}, {WIDE_FIXTURE_MOVIE, 480, 320, 200, 120, 300, 180}};
    struct Case
    {
        const char* environment;
        const char* mode;
    };
    const Case cases[] = {{"", "cpu"}, {"", "direct"}, {"MESA_GLES_VERSION_OVERRIDE=2.0", "cpu"}, {"MESA_GLES_VERSION_OVERRIDE=2.0", "direct"}, {"", "gpu"}};
    for (const Movie& movie : movies) {
        SCOPED_TRACE(movie.width);
        ScratchFolder folder;
        const std::string software = folder.path + "/software";
        Outcome drawn = run("--movie '" + movie.path + "' --frames 2 --png '" + software + "'");
        ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
        const Picture expected = readPicture(software + "/frame-000001.png", folder.path);
        ASSERT_EQ(expected.width, movie.width);
        ASSERT_EQ(expected.height, movie.height);
        const std::tuple<int, int, uint32_t> edges[] = {
            {movie.left, movie.top, 0xff0000u},         {movie.right - 1, movie.bottom - 1, 0xff0000u}, {movie.left - 1, movie.top, 0xffffffu},
            {movie.left, movie.top - 1, 0xffffffu},     {movie.right, movie.bottom - 1, 0xffffffu},    {movie.right - 1, movie.bottom, 0xffffffu}};
        for (const auto& [x, y, colour] : edges)
            EXPECT_EQ(expected.at(x, y), colour) << "at (" << x << ", " << y << ")";
        for (const Case& c : cases) {
            const std::string frames = folder.path + "/" + c.mode + (c.environment[0] ? "-es2" : "");
            Outcome shown = launch(std::string("RAVELMOOR_MODE=headless ") + c.environment,
                                   "run --movie '" + movie.path + "' --frames 2 --render " + c.mode + " --png '" + frames + "'");
            ASSERT_EQ(shown.exitCode, 0) << c.mode << " " << c.environment << ": " << shown.err;
            const Picture picture = readPicture(frames + "/frame-000001.png", folder.path);
            EXPECT_EQ(picture.width, expected.width) << c.mode;
            EXPECT_EQ(picture.height, expected.height) << c.mode;
            EXPECT_TRUE(picture.rgb == expected.rgb) << c.mode << " " << c.environment << ": red at (" << movie.left << ", " << movie.top
                                                     << ") is " << std::hex << picture.at(movie.left, movie.top);
        }
    }
}

// "gpu" draws solid and gradient fills, a colour transform, a clip layer, a stroke and a placed
// bitmap as the software stage does: the same colours at the same places, apart from anti-aliased edges and gradients sampled at
// pixel centres (half a pixel on from the software's).
TEST(RunnerFrames, GpuModeDrawsTheStageAsTheSoftwareDoes)
{
    ScratchFolder folder;
    const std::string movie = GPU_FIXTURE_MOVIE;
    Outcome drawn = run("--movie '" + movie + "' --frames 1 --png '" + folder.path + "/software'");
    ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
    Outcome shown = run("--movie '" + movie + "' --frames 1 --gpu --png '" + folder.path + "/gpu'");
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const Picture expected = readPicture(folder.path + "/software/frame-000000.png", folder.path);
    const Picture picture = readPicture(folder.path + "/gpu/frame-000000.png", folder.path);
    ASSERT_EQ(expected.width, 120);
    ASSERT_EQ(picture.width, expected.width);
    ASSERT_EQ(picture.height, expected.height);
    // The fixture's own colours: without them equal frames would prove nothing.
    EXPECT_EQ(expected.at(20, 20), 0xff0000u);
    EXPECT_EQ(expected.at(20, 55), 0x7f6400u);
    EXPECT_EQ(expected.at(75, 55), 0x00c000u);
    EXPECT_EQ(expected.at(95, 55), 0xffffffu) << "masked off";
    EXPECT_EQ(expected.at(50, 40), 0x0000ffu) << "the bitmap's blue half";
    EXPECT_EQ(expected.at(60, 45), 0x00ff00u) << "the bitmap's green half";
    EXPECT_EQ(expected.at(112, 40), 0x0000c0u) << "the stroke";
    const render::testing::FrameComparison interiors = render::testing::compareInteriors(
        expected.width, expected.height, [&](int x, int y) { return expected.at(x, y); }, [&](int x, int y) { return picture.at(x, y); },
        [](int, int) { return false; });
    EXPECT_GT(interiors.compared, 6000);
    EXPECT_EQ(interiors.wrong, 0);
    // Inside the ramp box each channel lies between the software's at its pixel and the next one.
    int rampWrong = 0;
    for (int y = 11; y < 29; ++y) {
        for (int x = 71; x < 99; ++x) {
            const uint32_t here = expected.at(x, y), next = expected.at(x + 1, y), drawnThere = picture.at(x, y);
            for (int shift : {0, 8, 16}) {
                const int a = int(here >> shift & 0xFF), b = int(next >> shift & 0xFF), c = int(drawnThere >> shift & 0xFF);
                if (c < std::min(a, b) - 2 || c > std::max(a, b) + 2) {
                    if (rampWrong++ < 5)
                        ADD_FAILURE() << "ramp at (" << x << ", " << y << ") " << std::hex << drawnThere << " against " << here << ", " << next;
                    break;
                }
            }
        }
    }
    EXPECT_EQ(rampWrong, 0);
    EXPECT_NE(picture.at(75, 20), picture.at(95, 20)) << "a ramp, not a flat fill";
}

TEST(RunnerFrames, EveryFifthOfTwentyStepsWritesFourFiles)
{
    ScratchFolder folder;
    Outcome drawn = run("--movie '" + kFramesMovie + "' --frames 20 --every 5 --png '" + folder.path + "'");
    ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
    int files = 0;
    for (int frame = 0; frame < 20; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06d.png", frame);
        bool written = exists(folder.path + name);
        EXPECT_EQ(written, frame % 5 == 0) << name;
        files += written;
    }
    EXPECT_EQ(files, 4);
}

TEST(RunnerFrames, BadFrameOptionsExitTwoBeforeAnyFrame)
{
    ScratchFolder folder;
    // A folder under a plain file can never be made.
    const std::string blocker = folder.path + "/file";
    std::ofstream(blocker) << "not a folder";
    const std::string escapingShot = folder.path + "/escaping-shot";
    std::ofstream(escapingShot) << "100 shot ../escaped.png\n";
    struct Case
    {
        std::string arguments;
        std::string reason;
    };
    const Case cases[] = {
        {"--png '" + blocker + "/frames'", ""},
        {"--png '" + folder.path + "' --every 0", "ravelmoor: option --every needs a whole number of steps from 1 to 1000000, not '0'\n"},
        {"--every 5", "ravelmoor: option --every needs --png DIR\n"},
        {"--render vector", "ravelmoor: option --render needs cpu, direct or gpu, not 'vector'\n"},
        {"--zoom 0", "ravelmoor: option --zoom needs a whole number from 1 to 8, not '0'\n"},
        {"--stats=xml", "ravelmoor: option --stats= needs text or json, not 'xml'\n"},
        {"--location 91,0", "ravelmoor: option --location needs LAT,LON in degrees, not '91,0'\n"},
        {"--location 48.8", "ravelmoor: option --location needs LAT,LON in degrees, not '48.8'\n"},
        {"--input '" + escapingShot + "'", "ravelmoor: input shot '../escaped.png' must name a file, not a path\n"},
    };
    for (const Case& c : cases) {
        Outcome failed = run("--movie '" + kFramesMovie + "' --frames 3 --trace " + c.arguments);
        EXPECT_EQ(failed.exitCode, 2) << c.arguments << ": " << failed.err;
        EXPECT_EQ(failed.out, "") << c.arguments;
        // The heap's launch line may come first once the heap has started; the reason is one line.
        std::string err = failed.err;
        const std::string launchLine = "Vector smash protection is enabled.\n";
        if (err.rfind(launchLine, 0) == 0)
            err = err.substr(launchLine.size());
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.arguments << ": " << failed.err;
        if (!c.reason.empty()) {
            EXPECT_EQ(err, c.reason) << c.arguments;
        }
    }
    EXPECT_FALSE(exists(blocker + "/frames"));

    // A GL that cannot start: the program's one line names the EGL error (Mesa adds its own warning,
    // and keeps allocations of the driver it failed to load, so the exit-time leak check is off).
    Outcome noGL = launch("RAVELMOOR_MODE=headless GALLIUM_DRIVER=nonexistent ASAN_OPTIONS=detect_leaks=0",
                          "run --movie '" + kFramesMovie + "' --frames 2 --render direct --png '" + folder.path + "/nogl'");
    EXPECT_EQ(noGL.exitCode, 2) << noGL.err;
    EXPECT_NE(noGL.err.find("ravelmoor: cannot create an OpenGL ES context: EGL_NOT_INITIALIZED (0x3001) from eglInitialize\n"),
              std::string::npos)
        << noGL.err;
    EXPECT_FALSE(exists(folder.path + "/nogl/frame-000001.png"));
}

TEST(RunnerFrames, AQuitLineEndsTheRunAfterItsStepsFrameAndShot)
{
    ScratchFolder folder;
    const std::string script = folder.path + "/quit.input";
    std::ofstream(script) << "100 shot last.png\n100 quit\n";
    Outcome drawn = run("--movie '" + kFramesMovie + "' --frames 20 --png '" + folder.path + "' --input '" + script + "'");
    ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
    // The line is due at step 6 (100 ms), whose frame is the sixth file.
    EXPECT_TRUE(exists(folder.path + "/last.png"));
    EXPECT_TRUE(exists(folder.path + "/frame-000005.png"));
    EXPECT_FALSE(exists(folder.path + "/frame-000006.png"));
}

TEST(Runner, TappedButtonTracesPressReleaseAndItsClipEventsTheSameEachRun)
{
    const tests::TemporaryFolder folder("ravelmoor-input");
    ASSERT_FALSE(folder.path().empty());
    const std::string script = folder.path() + "/tap.input";
    std::ofstream(script) << "100 tap 30 30\n";
    const std::string arguments = "--movie '" BUTTON_FIXTURE_MOVIE "' --frames 12 --trace --input '" + script + "'";
    Outcome first = run(arguments);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // Roll-over and press, then the release over the button: transitions 0, 2 and 3.
    const std::string press = "input t=100: press 30 30 on /door\n"
                              "  clip event 13 /door\n"
                              "  clip event 10 /door\n"
                              "step 6 t=100: timers\n";
    const std::string release = "input t=150: release 30 30 on /door\n"
                                "  clip event 11 /door\n"
                                "step 9 t=150: timers\n";
    EXPECT_NE(first.out.find(press), std::string::npos) << first.out;
    EXPECT_NE(first.out.find(release), std::string::npos) << first.out;
    EXPECT_EQ(run(arguments).out, first.out);
    // Stage points land on the same spot: the run's view is laid out one pixel to a stage pixel.
    const std::string staged = folder.path() + "/staged.input";
    std::ofstream(staged) << "0 points stage\n100 tap 30 30\n";
    EXPECT_EQ(run("--movie '" BUTTON_FIXTURE_MOVIE "' --frames 12 --trace --input '" + staged + "'").out, first.out);

    const std::string bad = folder.path() + "/bad.input";
    std::ofstream(bad) << "100 tap 30 30\n200 wobble\n";
    Outcome refused = run("--movie '" BUTTON_FIXTURE_MOVIE "' --trace --input '" + bad + "'");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.out, "") << "nothing runs before the script is read";
    EXPECT_NE(refused.err.find(bad + ":2: "), std::string::npos) << refused.err;
}

TEST(Runner, OnlyTheFirstFingerPressesAndAStrayFingerIsDropped)
{
    Outcome outcome = programtest::launchWithInput("RAVELMOOR_MODE=headless", "run --movie '" BUTTON_FIXTURE_MOVIE "' --frames 12 --trace",
                                                   "100 down 1 30 30\n120 down 2 40 40\n140 move 3 10 10\n160 up 2 40 40\n180 up 1 30 30\n");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("input t=100: press 30 30 on /door\n"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("input t=120"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("input t=160"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("input t=180: release 30 30 on /door\n"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.err.find("ravelmoor: input: move of finger 3 that is not down: dropped\n"), std::string::npos) << outcome.err;
}

// A rotate line turns the interface only for content that auto-orients; either way a later tap
// names the same stage point and lands on the same clip.
TEST(Runner, RotateLinesTurnTheStageOnlyForAutoOrientingContentAndTapsStillLand)
{
    const tests::TemporaryFolder folder("ravelmoor-rotate");
    ASSERT_FALSE(folder.path().empty());
    const std::string bundle = folder.path() + "/Turning.app";
    ::mkdir(bundle.c_str(), 0755);
    const std::string plist = "python3 -c \"import plistlib, sys; plistlib.dump({'CFBundleIdentifier': 'org.example.Game', "
                              "'CTAutoOrients': True}, open(sys.argv[1], 'wb'))\" '" + bundle + "/Info.plist'";
    ASSERT_EQ(std::system(plist.c_str()), 0);
    const std::string lines = "100 rotate landscape-left\n200 tap 30 30\n400 rotate portrait\n";
    const std::string movie = "--movie '" BUTTON_FIXTURE_MOVIE "' --frames 30 --trace";
    Outcome turning = programtest::launchWithInput("RAVELMOOR_MODE=headless", "run --bundle '" + bundle + "' " + movie, lines);
    Outcome upright = programtest::launchWithInput("RAVELMOOR_MODE=headless", "run " + movie, lines);
    for (const Outcome* outcome : {&turning, &upright}) {
        ASSERT_EQ(outcome->exitCode, 0) << outcome->err;
        EXPECT_NE(outcome->out.find("input t=200: press 30 30 on /door\n"), std::string::npos) << outcome->out;
        EXPECT_NE(outcome->out.find("input t=250: release 30 30 on /door\n"), std::string::npos) << outcome->out;
    }
    EXPECT_NE(turning.out.find("input t=100: rotate landscape-left, stage rotatedLeft\n"), std::string::npos) << turning.out;
    EXPECT_NE(turning.out.find("input t=400: rotate portrait, stage default\n"), std::string::npos) << turning.out;
    EXPECT_NE(upright.out.find("input t=100: rotate landscape-left, stage default\n"), std::string::npos) << upright.out;
}

TEST(Runner, ScriptedMovieRunsItsScriptAndHearsATapTheSameEachRun)
{
    const tests::TemporaryFolder folder("ravelmoor-script");
    ASSERT_FALSE(folder.path().empty());
    const std::string script = folder.path() + "/tap.input";
    std::ofstream(script) << "100 tap 30 30\n";
    const std::string arguments = "--movie '" SCRIPTED_FIXTURE_MOVIE "' --frames 12 --trace --input '" + script + "'";
    Outcome first = run(arguments);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::string& out = first.out;
    // The document class is built on the first frame, before its frame script runs; the clip it
    // reads in the frame script is its placed "door".
    const size_t constructed = out.find("  trace constructed on frame 1\n");
    const size_t frameScript = out.find("  trace frame script sees door\n");
    ASSERT_NE(constructed, std::string::npos) << out;
    ASSERT_NE(frameScript, std::string::npos) << out;
    EXPECT_LT(constructed, frameScript);
    EXPECT_NE(out.find("  trace enterFrame on frame 2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  trace enterFrame on frame 1\n", frameScript), std::string::npos) << out << "the timeline loops";
    // The tap reaches the clip's listeners: the failing one is reported and the click still heard.
    const size_t tap = out.find("input t=100: press 30 30 on /door\n");
    ASSERT_NE(tap, std::string::npos) << out;
    EXPECT_NE(out.find("  trace TypeError: Error #1009", tap), std::string::npos) << out;
    EXPECT_NE(out.find("  trace click on door\n", tap), std::string::npos) << out;
    EXPECT_EQ(run(arguments).out, out);
}

// The push registration's answers come from the input script: the delegate hands the token and
// the failure to the notifier the movie subscribed, which traces them.
TEST(Runner, PushTokenAndErrorLinesReachTheMoviesNotifier)
{
    const tests::TemporaryFolder folder("ravelmoor-push");
    ASSERT_FALSE(folder.path().empty());
    const std::string script = folder.path() + "/push.input";
    std::ofstream(script) << "100 push-token 0A1b2C\n200 push-error 3010\n";
    Outcome outcome = run("--movie '" PUSH_FIXTURE_MOVIE "' --frames 12 --trace --input '" + script + "'");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    const size_t subscribed = outcome.out.find("  trace subscribed\n");
    const size_t token = outcome.out.find("  trace token 0a1b2c\n");
    const size_t status = outcome.out.find("  trace status 3010 error\n");
    ASSERT_NE(subscribed, std::string::npos) << outcome.out;
    ASSERT_NE(token, std::string::npos) << outcome.out;
    ASSERT_NE(status, std::string::npos) << outcome.out;
    EXPECT_LT(subscribed, token);
    EXPECT_LT(token, status);
}

// A key press goes through the player's View to the stage's script listener with its codes.
TEST(Runner, ScriptedMovieHearsKeysOnTheStage)
{
    const tests::TemporaryFolder folder("ravelmoor-keys");
    ASSERT_FALSE(folder.path().empty());
    const std::string script = folder.path() + "/keys.input";
    std::ofstream(script) << "100 key 65\n200 key 9\n";
    Outcome keys = run("--movie '" SCRIPTED_FIXTURE_MOVIE "' --frames 12 --trace --input '" + script + "'");
    ASSERT_EQ(keys.exitCode, 0) << keys.err;
    const size_t letter = keys.out.find("  trace keyDown 65 65\n");
    ASSERT_NE(letter, std::string::npos) << keys.out;
    EXPECT_NE(keys.out.find("  trace keyDown 9 9\n", letter), std::string::npos) << keys.out;
}

// A bundle whose descriptor names the namespace of the given version; null for a run without one.
struct DescribedBundle {
    explicit DescribedBundle(const char* namespaceVersion)
    {
        if (!namespaceVersion)
            return;
        EXPECT_FALSE(folder.path().empty());
        path = folder.path() + "/Layers.app";
        EXPECT_EQ(std::system(("mkdir -p '" + path + "/META-INF/Tarnyx'").c_str()), 0);
        std::ofstream(path + "/META-INF/Tarnyx/application.xml") << "<application/>\n";
        const std::string plist = std::string("python3 -c \"import plistlib, sys; plistlib.dump({'CTNamespaceURI': "
                                              "'http://ns.ravelmoor.net/tarnyx/application/") +
                                  namespaceVersion + "'}, open(sys.argv[1], 'wb'))\" '" + path + "/Info.plist'";
        EXPECT_EQ(std::system(plist.c_str()), 0);
    }
    std::string option() const { return path.empty() ? std::string() : "--bundle '" + path + "' "; }

    const tests::TemporaryFolder folder {"ravelmoor-layers"};
    std::string path;
};

// The stage's layers in the program: the Stage3D's request is answered on the next frame (no device
// on this host, so with the error), the stage lists the View's one software plane and a new
// availability listener hears the report once. The content reads the stage's members by their plain
// public names: without a descriptor it runs at the newest API level, with one at the level its
// namespace allows, and a namespace older than the stage's layers does not see them.
TEST(Runner, TheStagesLayersAnswerContentThroughTheView)
{
    const struct {
        const char* namespaceVersion;
        bool reached;
    } cases[] = {{nullptr, true}, {"4.0", true}, {"2.7", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.namespaceVersion ? c.namespaceVersion : "no descriptor");
        const DescribedBundle bundle(c.namespaceVersion);
        Outcome layers = run(bundle.option() + "--movie '" LAYERS_FIXTURE_MOVIE "' --frames 3 --trace");
        ASSERT_EQ(layers.exitCode, 0) << layers.err;
        const std::string& out = layers.out;
        const size_t frame = out.find("step 3 t=50: frame 1\n");
        ASSERT_NE(frame, std::string::npos) << out;
        if (!c.reached) {
            EXPECT_NE(out.find("  trace ReferenceError: Error #1069"), std::string::npos) << out;
            EXPECT_EQ(out.find("trace layer error"), std::string::npos) << out;
            continue;
        }
        EXPECT_EQ(out.find("Error #"), std::string::npos) << out;
        EXPECT_EQ(out.substr(frame), "step 3 t=50: frame 1\n"
                                     "  trace layer error 3702 Context3D not available.\n"
                                     "  trace stage video available noError software\n"
                                     "  trace stage videos 1\n"
                                     + out.substr(out.find("ver=26", frame)))
            << "the first frame's step answers the request and sends the report, once";
    }
}

// The Stage3D fixture clears its 80 x 60 back buffer blue and draws a red triangle every frame; a
// green sprite on the display list covers part of both. Only the direct display context gives a
// context: the gpu one and the software screen answer the request with 3702. In the background
// script that uses the context hears 3768.
TEST(RunnerFrames, AStage3DContextShowsUnderTheDisplayListInDirectMode)
{
    ScratchFolder folder;
    const std::string frames = folder.path + "/direct";
    Outcome direct = run("--movie '" STAGE3D_FIXTURE_MOVIE "' --frames 12 --trace --render direct --png '" + frames + "'");
    ASSERT_EQ(direct.exitCode, 0) << direct.err;
    EXPECT_NE(direct.out.find("  trace context OpenGL"), std::string::npos) << direct.out;
    EXPECT_EQ(direct.out.find("Error #"), std::string::npos) << direct.out;
    // The movie's second frame (step 6) draws first.
    const Picture picture = readPicture(frames + "/frame-000011.png", folder.path);
    ASSERT_EQ(picture.width, 80);
    ASSERT_EQ(picture.height, 60);
    const std::tuple<int, int, uint32_t, const char*> points[] = {
        {40, 32, 0xff0000u, "the triangle's centre"},   {5, 5, 0x0000ffu, "the clear above the triangle"},
        {74, 55, 0x0000ffu, "the clear below the sprite"}, {50, 35, 0x00ff00u, "the sprite over the triangle"},
        {70, 35, 0x00ff00u, "the sprite over the clear"}};
    for (const auto& [x, y, colour, what] : points)
        EXPECT_EQ(picture.at(x, y), colour) << what << " at (" << x << ", " << y << ") is " << std::hex << picture.at(x, y);

    for (const char* mode : {"gpu", "cpu"}) {
        Outcome refused = run(std::string("--movie '" STAGE3D_FIXTURE_MOVIE "' --frames 3 --trace --render ") + mode);
        ASSERT_EQ(refused.exitCode, 0) << mode << ": " << refused.err;
        EXPECT_NE(refused.out.find("  trace layer error 3702 Context3D not available.\n"), std::string::npos) << mode << ": " << refused.out;
        EXPECT_EQ(refused.out.find("trace context"), std::string::npos) << mode << ": " << refused.out;
    }

    const std::string script = folder.path + "/background.input";
    std::ofstream(script) << "100 background\n";
    Outcome background = run("--movie '" STAGE3D_FIXTURE_MOVIE "' --frames 12 --trace --render direct --input '" + script + "'");
    ASSERT_EQ(background.exitCode, 0) << background.err;
    const size_t context = background.out.find("  trace context OpenGL");
    const size_t error = background.out.find("Error #");
    ASSERT_NE(context, std::string::npos) << background.out;
    ASSERT_NE(error, std::string::npos) << background.out;
    EXPECT_LT(context, error);
    EXPECT_EQ(background.out.compare(error, 11, "Error #3768"), 0) << background.out;
}

// Content starts only what the run lists with --allow-exec: without a list the startup
// description refuses the shell as its executable with Error 3214, with it the shell runs.
// The fixture's first stage video shows the default camera over the whole blue stage, under a green
// sprite: the written frame is the camera's picture wherever the sprite leaves the stage clear
// (the stage's background goes while the video shows) and the sprite over it. The software stage
// draws the list for both the software screen and the direct one; "gpu" draws the picture from a
// texture of its screen before its renderer draws the list over it.
TEST(RunnerFrames, AStageVideosCameraShowsUnderTheDisplayList)
{
    for (const char* mode : {"cpu", "direct", "gpu"}) {
        SCOPED_TRACE(mode);
        ScratchFolder folder;
        const std::string frames = folder.path + "/frames";
        Outcome shown = run("--movie '" STAGE_VIDEO_FIXTURE_MOVIE "' --frames 12 --trace --render " + std::string(mode) + " --png '" + frames + "'");
        ASSERT_EQ(shown.exitCode, 0) << shown.err;
        ASSERT_NE(shown.out.find("  trace camera 194 144\n"), std::string::npos) << shown.out;
        EXPECT_EQ(shown.out.find("Error #"), std::string::npos) << shown.out;

        const Picture picture = readPicture(frames + "/frame-000011.png", folder.path);
        ASSERT_EQ(picture.width, 194);
        ASSERT_EQ(picture.height, 144);
        const auto inSprite = [](int x, int y) { return x >= 8 && x < 24 && y >= 8 && y < 16; };
        for (int y = 8; y < 16; ++y)
            for (int x = 8; x < 24; ++x)
                ASSERT_EQ(picture.at(x, y), 0x00ff00u) << "the sprite at (" << x << ", " << y << ")";
        // Which of the camera's frames is due depends on the run's clock: one of them, whole.
        std::vector<uint32_t> camera(194 * 144);
        bool found = false;
        for (uint64_t n = 0; n < 400 && !found; ++n) {
            platform::host::SyntheticCaptureDevice::drawFrame(camera.data(), 194, 144, n);
            found = true;
            for (int y = 0; y < 144 && found; ++y)
                for (int x = 0; x < 194 && found; ++x)
                    found = inSprite(x, y) || picture.at(x, y) == (camera[size_t(y * 194 + x)] & 0xFFFFFFu);
        }
        EXPECT_TRUE(found) << "outside the sprite the frame is a camera picture; at (40, 30): " << std::hex << picture.at(40, 30);
    }
}

TEST(Runner, NativeProcessesStartOnlyTheListedExecutables)
{
    const std::string arguments = "--movie '" PROCESS_FIXTURE_MOVIE "' --frames 2 --trace";
    Outcome refused = run(arguments);
    ASSERT_EQ(refused.exitCode, 0) << refused.err;
    EXPECT_NE(refused.out.find("Error #3214"), std::string::npos) << refused.out;
    EXPECT_EQ(refused.out.find("trace valid"), std::string::npos) << refused.out;
    EXPECT_EQ(refused.out.find("trace running"), std::string::npos) << refused.out;

    Outcome listed = run(arguments + " --allow-exec /bin/cat:/bin/sh");
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("  trace valid true\n  trace running true\n"), std::string::npos) << listed.out;
}

// The game's local shared object, written by a movie's script through the player API: the flush
// and the player's close store it under the application's Local Store, the next run reads it back.
TEST(Runner, AStoredRecordIsFlushedAndClosedByOneRunAndReadByTheNext)
{
    const tests::TemporaryFolder folder("ravelmoor-store");
    ASSERT_FALSE(folder.path().empty());
    const std::string environment = std::string("RAVELMOOR_MODE=headless XDG_DATA_HOME='") + folder.path() + "'";
    const std::string arguments = "run --movie '" STORE_FIXTURE_MOVIE "' --frames 3 --trace";
    Outcome first = launch(environment, arguments);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_NE(first.out.find("  trace stored runs undefined levels undefined closed undefined\n  trace flush flushed\n"),
              std::string::npos) << first.out;
    EXPECT_NE(first.out.find("  trace Error: Error #2134"), std::string::npos) << first.out << "a refused name";

    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path()))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    const std::string path = files[0].string();
    const std::string store = folder.path() + "/ravelmoor/Library/Application Support/";
    EXPECT_EQ(path.rfind(store, 0), 0u) << path;
    EXPECT_NE(path.find("/Local Store/#SharedObjects/"), std::string::npos) << path;
    EXPECT_EQ(files[0].filename(), "Fernhollow3_bat_so.sol");
    // The body in AMF3, each record with its flag byte: runs 1, levels "hall,attic", closed 1, in the
    // order the data object lists its members (which its hashing decides).
    const std::string records[] = {std::string("\x09runs\x04\x01", 7) + '\0', std::string("\x0dlevels\x06\x15hall,attic") + '\0',
                                   std::string("\x0d" "closed\x04\x01", 9) + '\0'};
    const std::string name = "Fernhollow3_bat_so";
    const std::string head = std::string("TCSO\x00\x04\x00\x00\x00\x00\x00", 11) + char(name.size()) + name + std::string("\x00\x00\x00\x03", 4);
    const size_t length = head.size() + records[0].size() + records[1].size() + records[2].size();
    const std::string file = readFile(path);
    ASSERT_EQ(file.size(), 6 + length);
    EXPECT_EQ(file.substr(0, 6 + head.size()), std::string("\x00\xbf\x00\x00\x00", 5) + char(length) + head);
    const std::string body = file.substr(6 + head.size());
    for (const std::string& record : records)
        EXPECT_NE(body.find(record), std::string::npos) << record;

    Outcome second = launch(environment, arguments);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_NE(second.out.find("  trace stored runs 1 levels hall,attic closed 1\n"), std::string::npos) << second.out;
}

uint32_t littleEndian32(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 | uint32_t(uint8_t(bytes[at + 2])) << 16 |
           uint32_t(uint8_t(bytes[at + 3])) << 24;
}

// With the "audio" background mode and a sound playing the application runs on in the background:
// the tone sounds without a break across the background and foreground lines. Without the mode
// the player is suspended meanwhile and the tone breaks off until it comes back.
TEST(RunnerSound, TheAudioBackgroundModeKeepsASoundPlayingInTheBackground)
{
    const tests::TemporaryFolder folder("ravelmoor-background");
    ASSERT_FALSE(folder.path().empty());
    auto play = [&folder](const std::string& modes) {
        const std::string bundle = folder.path() + "/Audio.app";
        std::filesystem::create_directories(bundle);
        const std::string plist = "python3 -c \"import plistlib, sys; plistlib.dump({'CFBundleIdentifier': 'org.example.Game', "
                                  "'UIBackgroundModes': [" + modes + "]}, open(sys.argv[1], 'wb'))\" '" + bundle + "/Info.plist'";
        EXPECT_EQ(std::system(plist.c_str()), 0);
        const std::string path = folder.path() + "/out.wav";
        Outcome played = programtest::launchWithInput("RAVELMOOR_MODE=headless",
                                                      "run --bundle '" + bundle + "' --movie '" SOUND_FIXTURE_MOVIE
                                                      "' --frames 90 --audio '" + path + "'",
                                                      "100 background\n300 foreground\n");
        EXPECT_EQ(played.exitCode, 0) << played.err;
        const std::string wav = readFile(path);
        std::vector<int16_t> left;
        for (size_t at = 44; at + 4 <= wav.size(); at += 4)
            left.push_back(int16_t(uint8_t(wav[at]) | uint8_t(wav[at + 1]) << 8));
        return left;
    };
    // The longest run of silence inside the tone, in mix frames, and the tone's span.
    auto breaks = [](const std::vector<int16_t>& left, size_t& span) {
        size_t first = 0;
        while (first < left.size() && left[first] == 0)
            ++first;
        size_t last = left.size();
        while (last > first && left[last - 1] == 0)
            --last;
        span = last - first;
        size_t longest = 0;
        for (size_t i = first, run = 0; i < last; ++i) {
            run = left[i] == 0 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        return longest;
    };
    size_t span = 0;
    EXPECT_LT(breaks(play("'audio'"), span), 4u);
    EXPECT_NEAR(double(span), 22050.0, 2.0);
    EXPECT_GT(breaks(play(""), span), 44100u / 10);
}

TEST(RunnerSound, TimelineSoundLandsInTheAudioFileWithItsLengthAndPitchTheSameEachRun)
{
    const tests::TemporaryFolder folder("ravelmoor-sound");
    ASSERT_FALSE(folder.path().empty());
    auto play = [&folder](const std::string& name) {
        const std::string path = folder.path() + "/" + name;
        Outcome played = run("--movie '" SOUND_FIXTURE_MOVIE "' --frames 90 --audio '" + path + "'");
        EXPECT_EQ(played.exitCode, 0) << played.err;
        std::string wav = readFile(path);
        std::remove(path.c_str());
        return wav;
    };
    const std::string wav = play("first.wav");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(littleEndian32(wav, 24), 44100u);
    EXPECT_EQ(littleEndian32(wav, 22) & 0xffff, 2u);
    // 90 steps at 60 Hz: a second and a half of stereo frames.
    EXPECT_EQ(littleEndian32(wav, 40), 44100u * 3 / 2 * 4);

    std::vector<int16_t> left;
    for (size_t at = 44; at + 4 <= wav.size(); at += 4)
        left.push_back(int16_t(uint8_t(wav[at]) | uint8_t(wav[at + 1]) << 8));
    size_t first = 0;
    while (first < left.size() && left[first] == 0)
        ++first;
    size_t last = left.size();
    while (last > first && left[last - 1] == 0)
        --last;
    // Half a second of tone, started on the first frame.
    EXPECT_NEAR(double(last - first), 22050.0, 2.0);
    EXPECT_LT(first, 44100u / 10);
    int crossings = 0;
    for (size_t i = first + 1; i < last; ++i)
        crossings += (left[i - 1] < 0) != (left[i] < 0);
    EXPECT_NEAR(crossings / 2.0 / 0.5, 440.0, 4.0);

    EXPECT_EQ(play("second.wav"), wav);
    Outcome unwritable = run("--movie '" SOUND_FIXTURE_MOVIE "' --audio /nonexistent/folder/out.wav");
    EXPECT_EQ(unwritable.exitCode, 2);
    EXPECT_NE(unwritable.err.find("cannot write the audio file /nonexistent/folder/out.wav"), std::string::npos) << unwritable.err;
}

TEST(RunnerSound, ScriptPlaysASoundClassSampleForSampleAndSoundMixerHalvesTheVolumeTheSameEachRun)
{
    const tests::TemporaryFolder folder("ravelmoor-script-sound");
    ASSERT_FALSE(folder.path().empty());
    auto play = [&folder](const std::string& name) {
        const std::string path = folder.path() + "/" + name;
        Outcome played = run("--movie '" SCRIPT_SOUND_FIXTURE_MOVIE "' --frames 150 --audio '" + path + "'");
        EXPECT_EQ(played.exitCode, 0) << played.err;
        std::string wav = readFile(path);
        std::remove(path.c_str());
        return wav;
    };
    const std::string wav = play("first.wav");
    EXPECT_EQ(play("second.wav"), wav);
    ASSERT_GE(wav.size(), 44u);
    std::vector<int16_t> left;
    std::vector<int16_t> right;
    for (size_t at = 44; at + 4 <= wav.size(); at += 4) {
        left.push_back(int16_t(uint8_t(wav[at]) | uint8_t(wav[at + 1]) << 8));
        right.push_back(int16_t(uint8_t(wav[at + 2]) | uint8_t(wav[at + 3]) << 8));
    }
    // The fixture's tone as make_tone.py writes it; its first sample is 0.
    constexpr size_t kToneFrames = 22050;
    std::vector<int16_t> tone(kToneFrames);
    for (size_t i = 0; i < kToneFrames; ++i)
        tone[i] = int16_t(std::lrint(10000 * std::sin(2 * M_PI * 440 * double(i) / 44100)));
    auto startAfter = [&left](size_t from) {
        while (from < left.size() && left[from] == 0)
            ++from;
        return from - 1;
    };
    // Every mono sample lands on both sides unchanged, then (after SoundMixer.soundTransform took
    // volume 0.5) halved as the mixer halves it, truncating.
    const size_t first = startAfter(1);
    ASSERT_LT(first, 44100u / 10);
    const size_t second = startAfter(first + kToneFrames);
    ASSERT_LE(second + kToneFrames, left.size());
    EXPECT_GT(second, first + 44100 * 9 / 10);
    size_t wrong = 0;
    for (size_t i = 0; i < kToneFrames; ++i) {
        const int16_t half = int16_t(50 * (100 * int64_t(tone[i])) / 10000);
        wrong += left[first + i] != tone[i] || right[first + i] != tone[i] || left[second + i] != half || right[second + i] != half;
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_TRUE(std::all_of(left.begin() + long(first + kToneFrames), left.begin() + long(second), [](int16_t s) { return s == 0; }));
}

TEST(Runner, TabFocusesTheButtonAndEnterPressesItTheSameEachRun)
{
    const tests::TemporaryFolder folder("ravelmoor-keys");
    ASSERT_FALSE(folder.path().empty());
    const std::string script = folder.path() + "/keys.input";
    std::ofstream(script) << "100 key 9\n200 key 13\n300 key 9\n";
    const std::string arguments = "--movie '" BUTTON_FIXTURE_MOVIE "' --frames 20 --trace --input '" + script + "'";
    Outcome first = run(arguments);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // Tab highlights the only button (idle to over: transition 0); Enter presses and releases it;
    // Tab again wraps to the same button, which keeps its highlight. The key-down goes to what has
    // the focus before the key moves it (nothing at first: the stage), the key-up after.
    const std::string tab = "input t=100: key 9, focus on /door\n"
                            "  event keyDown -\n"
                            "  clip event 13 /door\n"
                            "  event keyUp door\n";
    const std::string enter = "input t=200: key 13, focus on /door\n"
                              "  event keyDown door\n"
                              "  clip event 10 /door\n"
                              "  clip event 11 /door\n";
    const std::string again = "input t=300: key 9, focus on /door\n";
    EXPECT_NE(first.out.find(tab), std::string::npos) << first.out;
    EXPECT_NE(first.out.find(enter), std::string::npos) << first.out;
    EXPECT_NE(first.out.find(again), std::string::npos) << first.out;
    EXPECT_EQ(run(arguments).out, first.out);
}

// A finger on the input field gives it the text focus: dragging over "Hi" selects it, the keyboard
// comes up (script hears it coming and come), and typed text and Backspace reach the field through
// the native control, each with its "change"; a double tap selects the word under it. A tap on the
// read-only field's "event:" link sends "link" and puts the keyboard away, which the newly focused
// field hears: typing then reaches no field.
TEST(Runner, TheFieldUnderTheFingerTakesTypingAndALinkSendsItsEvent)
{
    const std::string lines = "100 down 1 11 30\n150 move 1 60 30\n200 up 1 60 30\n300 text \"yo\"\n400 key 8\n"
                              "500 tap 15 30\n600 tap 15 30\n700 text \"ok\"\n800 tap 30 75\n900 text \"x\"\n";
    Outcome typed = programtest::launchWithInput("RAVELMOOR_MODE=headless", "run --movie '" TYPING_FIXTURE_MOVIE "' --frames 70 --trace", lines);
    ASSERT_EQ(typed.exitCode, 0) << typed.err;
    const std::string& out = typed.out;
    // Text under the finger shows the I-beam, a link the hand.
    EXPECT_NE(out.find("input t=100: press 11 30 on /entry with the I-beam\n"), std::string::npos) << out;
    EXPECT_NE(out.find("input t=800: press 30 75 on /links with the hand\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  event click entry\n  event softKeyboardActivating entry\n  event softKeyboardActivate entry\n"), std::string::npos)
        << out;
    const size_t text = out.find("input t=300: text \"yo\", /entry reads \"yo\"\n");
    ASSERT_NE(text, std::string::npos) << out;
    EXPECT_NE(out.find("  event change entry\n", text), std::string::npos) << out;
    const size_t backspace = out.find("input t=400: key 8, /entry reads \"y\"\n", text);
    ASSERT_NE(backspace, std::string::npos) << out;
    const size_t word = out.find("input t=700: text \"ok\", /entry reads \"ok\"\n", backspace);
    ASSERT_NE(word, std::string::npos) << out;
    const size_t link = out.find("  event link links\n", word);
    ASSERT_NE(link, std::string::npos) << out;
    const size_t hidden = out.find("  event softKeyboardDeactivate links\n", link);
    ASSERT_NE(hidden, std::string::npos) << out;
    EXPECT_NE(out.find("input t=900: text \"x\" dropped: no field is being edited\n", hidden), std::string::npos) << out;
}

// In script-3 content a press gives a tab-focusable object the keyboard focus and frames it in
// yellow (the stage's focus rectangle is on); a press on something that takes no tab clears both.
// The yellow pixels of a run's picture: how many, and their leftmost and rightmost columns.
std::tuple<int, int, int> yellowIn(const std::string& path, const std::string& folder)
{
    const Picture picture = readPicture(path, folder);
    int count = 0, left = picture.width, right = -1;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (picture.at(x, y) == 0xffff00) {
                ++count;
                left = std::min(left, x), right = std::max(right, x);
            }
        }
    }
    return {count, left, right};
}

// A press focuses what takes the Tab, and a press elsewhere takes the focus away; a finger's
// focus shows no rectangle.
TEST(Runner, APressFocusesWhatTakesTheTabWithoutAFrameAndAPressElsewhereClearsIt)
{
    ScratchFolder folder;
    const std::string lines = "100 tap 30 30\n200 shot pressed.png\n300 tap 180 140\n400 shot cleared.png\n";
    Outcome run = programtest::launchWithInput("RAVELMOOR_MODE=headless",
                                               "run --movie '" FOCUS_FIXTURE_MOVIE "' --frames 30 --trace --png '" + folder.path + "'", lines);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const size_t press = run.out.find("input t=100: press 30 30 on /door\n");
    ASSERT_NE(press, std::string::npos) << run.out;
    const size_t focused = run.out.find("  event focusIn door\n", press);
    EXPECT_NE(focused, std::string::npos) << run.out;
    const size_t elsewhere = run.out.find("input t=300: press 180 140", press);
    ASSERT_NE(elsewhere, std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  event focusOut door\n", elsewhere), std::string::npos) << run.out;
    EXPECT_EQ(std::get<0>(yellowIn(folder.path + "/pressed.png", folder.path)), 0);
    EXPECT_EQ(std::get<0>(yellowIn(folder.path + "/cleared.png", folder.path)), 0);
}

// Tab frames the focused button, also one a finger focused first; once the page hides the button
// its frame goes with it.
TEST(Runner, TheKeyboardFocusFramesTheButtonOnlyWhileItIsShown)
{
    ScratchFolder folder;
    const std::string lines = "100 tap 30 30\n200 shot tapped.png\n300 key 9\n400 shot tabbed.png\n1300 shot hidden.png\n";
    Outcome run = programtest::launchWithInput("RAVELMOOR_MODE=headless",
                                               "run --movie '" FOCUS_HIDE_FIXTURE_MOVIE "' --frames 90 --trace --png '" + folder.path + "'",
                                               lines);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("input t=300: key 9, focus on /door\n"), std::string::npos) << run.out;
    EXPECT_EQ(std::get<0>(yellowIn(folder.path + "/tapped.png", folder.path)), 0);
    const auto [framed, left, right] = yellowIn(folder.path + "/tabbed.png", folder.path);
    EXPECT_GT(framed, 0);
    // The door's square covers pixels 20 to 59; the frame lies along its edges.
    EXPECT_TRUE(left >= 19 && left <= 21 && right >= 58 && right <= 61) << left << " " << right;
    EXPECT_EQ(std::get<0>(yellowIn(folder.path + "/hidden.png", folder.path)), 0);
}

// While a field is edited its native control is drawn over the stage in the run's pictures: the
// picture differs from the one after Return ended the session only inside the field's box.
TEST(RunnerFrames, TheEditedFieldsNativeControlIsDrawnOverTheStage)
{
    ScratchFolder folder;
    const std::string lines = "100 tap 15 30\n200 shot editing.png\n300 key 13\n400 shot done.png\n";
    Outcome run = programtest::launchWithInput("RAVELMOOR_MODE=headless",
                                               "run --movie '" TYPING_FIXTURE_MOVIE "' --frames 30 --png '" + folder.path + "'", lines);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Picture editing = readPicture(folder.path + "/editing.png", folder.path);
    const Picture done = readPicture(folder.path + "/done.png", folder.path);
    ASSERT_EQ(editing.width, 200);
    ASSERT_EQ(done.width, 200);
    // While the field is edited under the keyboard the stage shows ten pixels up, what that
    // uncovers at the bottom in the stage's white.
    constexpr int kMovedUp = 10;
    int inside = 0, outside = 0;
    for (int y = 0; y < editing.height; ++y) {
        for (int x = 0; x < editing.width; ++x) {
            const uint32_t before = y + kMovedUp < done.height ? done.at(x, y + kMovedUp) : 0xFFFFFFu;
            if (editing.at(x, y) != before)
                ++(x >= 10 && x < 191 && y >= 10 - kMovedUp && y < 51 - kMovedUp ? inside : outside);
        }
    }
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
}

// A StageText's native control shows over the stage in the run's pictures, though the first
// frame's script put it there before the run had a stage view: its text in its colour inside its
// viewport only, the stage's grey bar beside it; "complete" came with the viewport.
TEST(RunnerFrames, AStageTextsControlIsDrawnOverTheStageInItsViewport)
{
    ScratchFolder folder;
    Outcome run = programtest::launchWithInput("RAVELMOOR_MODE=headless",
                                               "run --movie '" STAGE_TEXT_FIXTURE_MOVIE "' --frames 6 --trace --png '" + folder.path + "'",
                                               "100 shot shown.png\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("trace complete 20 10 160 40"), std::string::npos) << run.out;
    const Picture shown = readPicture(folder.path + "/shown.png", folder.path);
    ASSERT_EQ(shown.width, 200);
    ASSERT_EQ(shown.height, 150);
    int inside = 0, outside = 0;
    int left = 200, right = 0;
    for (int y = 0; y < shown.height; ++y) {
        for (int x = 0; x < shown.width; ++x) {
            const uint32_t c = shown.at(x, y);
            const int red = int(c >> 16), blue = int(c & 0xFF);
            if (blue < red + 48)
                continue;
            if (x >= 20 && x < 180 && y >= 10 && y < 50) {
                ++inside;
                left = std::min(left, x);
                right = std::max(right, x);
            } else {
                ++outside;
            }
        }
    }
    EXPECT_GT(inside, 40) << "the text's ink";
    EXPECT_EQ(outside, 0);
    EXPECT_LT(left, 40) << "from the viewport's left";
    EXPECT_GT(right, left + 30) << "five letters";
    EXPECT_EQ(shown.at(5, 30), 0xC0C0C0u) << "the stage's bar";
    EXPECT_EQ(shown.at(5, 5), 0xFFFFFFu);
}

// A finger on the StageText brings the keyboard up over it: the stage view's controller moves the
// view up, and the screen shows the stage and the field moved, as touches find them.
TEST(RunnerFrames, AStageTextEditedUnderTheKeyboardShowsTheStageMovedUp)
{
    ScratchFolder folder;
    Outcome run = programtest::launchWithInput("RAVELMOOR_MODE=headless",
                                               "run --movie '" STAGE_TEXT_FIXTURE_MOVIE "' --frames 20 --trace --png '" + folder.path + "'",
                                               "30 shot before.png\n50 tap 100 30\n200 shot moved.png\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("event focusIn"), std::string::npos) << run.out;
    const Picture before = readPicture(folder.path + "/before.png", folder.path);
    const Picture moved = readPicture(folder.path + "/moved.png", folder.path);
    EXPECT_EQ(before.at(5, 20), 0xC0C0C0u) << "the stage's bar from row 20";
    EXPECT_EQ(before.at(5, 39), 0xC0C0C0u);
    EXPECT_EQ(before.at(5, 10), 0xFFFFFFu);
    EXPECT_EQ(moved.at(5, 10), 0xC0C0C0u) << "ten pixels up";
    EXPECT_EQ(moved.at(5, 29), 0xC0C0C0u);
    EXPECT_EQ(moved.at(5, 30), 0xFFFFFFu);
    EXPECT_EQ(moved.at(5, 149), 0xFFFFFFu) << "what the move uncovers in the stage's colour";
    const auto inkTop = [](const Picture& shown) {
        for (int y = 0; y < shown.height; ++y)
            for (int x = 20; x < 180; ++x)
                if (int(shown.at(x, y) & 0xFF) >= int(shown.at(x, y) >> 16) + 48)
                    return y;
        return -1;
    };
    ASSERT_GE(inkTop(before), 10);
    EXPECT_EQ(inkTop(moved), inkTop(before) - 10) << "the field moves with the stage";
}

// A movie's own voice sounds: a DefineSound of ffmpeg's Nellymoser and Speex packets (the media
// fixtures) plays through the mixer as decoded, at the rate its sound word gives (rate index 1,
// 11025 Hz), as loud as its source; Nellymoser's tone at its pitch scaled by that rate.
TEST(RunnerSound, NellymoserAndSpeexDefineSoundsPlayAsTheirSource)
{
    struct Voice {
        const char* name;
        const char* source;
        int codec;
        int rate;
        int samplesPerPacket;
        double pitch;
    };
    const Voice voices[] = {{"nelly_tone8000", "nelly_tone8000.wav", 5, 8000, 256, 440}, {"speex", "speex.wav", 11, 16000, 640, 0}};
    for (const Voice& voice : voices) {
        const tests::TemporaryFolder folder("ravelmoor-voice");
        ASSERT_FALSE(folder.path().empty());
        const std::string packets = readFile(std::string(VOICE_FIXTURE_DIR "/") + voice.name + ".packets");
        std::string hex;
        size_t count = 0;
        for (size_t at = 0; at + 2 <= packets.size(); ++count) {
            const size_t length = uint8_t(packets[at]) | size_t(uint8_t(packets[at + 1])) << 8;
            for (size_t i = 0; i < length; ++i) {
                char byte[3];
                std::snprintf(byte, sizeof byte, "%02x", uint8_t(packets[at + 2 + i]));
                hex += byte;
            }
            at += 2 + length;
        }
        const size_t samples = count * size_t(voice.samplesPerPacket);
        const std::string description = folder.path() + "/voice.movie";
        const std::string movie = folder.path() + "/voice.mov";
        const std::string out = folder.path() + "/out.wav";
        std::ofstream(description) << "version 10\nstage 40 30\nrate 1\nbackground #000000\nsound voice raw " << voice.codec
                                   << " 1 16 1 " << samples << " " << hex << "\nstartsound voice\nshowframe\nshowframe\n";
        ASSERT_EQ(std::system(("'" MOVIEWRITER_TOOL "' '" + description + "' '" + movie + "' > /dev/null").c_str()), 0) << voice.name;
        Outcome played = run("--movie '" + movie + "' --frames 100 --audio '" + out + "'");
        const std::string wav = readFile(out);
        ASSERT_EQ(played.exitCode, 0) << played.err;
        ASSERT_GE(wav.size(), 44u);

        std::vector<int16_t> left;
        for (size_t at = 44; at + 4 <= wav.size(); at += 4)
            left.push_back(int16_t(uint8_t(wav[at]) | uint8_t(wav[at + 1]) << 8));
        size_t first = 0;
        while (first < left.size() && std::abs(left[first]) < 64)
            ++first;
        size_t last = left.size();
        while (last > first && std::abs(left[last - 1]) < 64)
            --last;
        const double seconds = double(last - first) / 44100;
        constexpr double kWordRate = 11025;
        EXPECT_NEAR(seconds, double(samples) / kWordRate, 0.05) << voice.name;

        const std::string source = readFile(std::string(VOICE_FIXTURE_DIR "/") + voice.source);
        auto rmsOf = [](const int16_t* values, size_t n) {
            double sum = 0;
            for (size_t i = 0; i < n; ++i)
                sum += double(values[i]) * values[i];
            return std::sqrt(sum / double(n));
        };
        std::vector<int16_t> input((source.size() - 44) / 2);
        std::memcpy(input.data(), source.data() + 44, input.size() * 2);
        const double decibels = 20 * std::log10(rmsOf(left.data() + first, last - first) / rmsOf(input.data(), input.size()));
        EXPECT_NEAR(decibels, 0, 2) << voice.name;
        if (voice.pitch > 0) {
            // Inside the sound, away from the coder's edges.
            const size_t from = first + (last - first) / 4, to = last - (last - first) / 4;
            int crossings = 0;
            for (size_t i = from + 1; i < to; ++i)
                crossings += (left[i - 1] < 0) != (left[i] < 0);
            EXPECT_NEAR(crossings / 2.0 / (double(to - from) / 44100), voice.pitch * kWordRate / voice.rate, 4) << voice.name;
        }
    }
}

// Seven seconds of speech-like sound at 8 kHz: voiced syllables of 150-300 ms (a hum of eight
// harmonics of 110-190 Hz under a rise and fall) between pauses of 50-200 ms.
std::vector<int16_t> speechLike()
{
    constexpr size_t kRate = 8000;
    std::vector<int16_t> samples(7 * kRate, 0);
    uint32_t seed = 20261230;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    size_t at = kRate / 10;
    while (at < samples.size()) {
        const size_t length = 1200 + next(1200);
        const double f0 = 110 + next(80);
        for (size_t i = 0; i < length && at + i < samples.size(); ++i) {
            double hum = 0;
            for (int h = 1; h <= 8; ++h)
                hum += std::sin(2 * M_PI * h * f0 * double(i) / kRate) / h;
            samples[at + i] = int16_t(std::lrint(7000 * std::sin(M_PI * double(i) / double(length)) * hum));
        }
        at += length + 400 + next(1200);
    }
    return samples;
}

void writeMonoWav(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate)
{
    auto le = [](uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out += char(value >> (8 * i) & 0xff);
        return out;
    };
    const uint32_t data = uint32_t(samples.size() * 2);
    std::string wav = "RIFF" + le(36 + data, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(rate, 4) + le(rate * 2, 4) +
                      le(2, 2) + le(16, 2) + "data" + le(data, 4);
    for (const int16_t sample : samples)
        wav += le(uint16_t(sample), 2);
    std::ofstream(path, std::ios::binary) << wav;
}

// RMS of each 20 ms of a signal.
std::vector<double> envelope(const std::vector<int16_t>& samples, size_t window)
{
    std::vector<double> out;
    for (size_t at = 0; at + window <= samples.size(); at += window) {
        double sum = 0;
        for (size_t i = 0; i < window; ++i)
            sum += double(samples[at + i]) * samples[at + i];
        out.push_back(std::sqrt(sum / double(window)));
    }
    return out;
}

// The best correlation of the input's envelope over a second (50 windows) starting in [from, to)
// with the output's at any delay up to two seconds.
double bestCorrelation(const std::vector<double>& in, const std::vector<double>& out, size_t from, size_t to)
{
    constexpr size_t kSpan = 50;
    double best = -1;
    for (size_t start = from; start < to && start + kSpan <= in.size(); start += 5) {
        for (size_t delay = 0; delay <= 100 && start + kSpan + delay <= out.size(); ++delay) {
            double ma = 0, mb = 0;
            for (size_t i = start; i < start + kSpan; ++i)
                ma += in[i], mb += out[i + delay];
            ma /= double(kSpan), mb /= double(kSpan);
            double ab = 0, aa = 0, bb = 0;
            for (size_t i = start; i < start + kSpan; ++i) {
                ab += (in[i] - ma) * (out[i + delay] - mb);
                aa += (in[i] - ma) * (in[i] - ma);
                bb += (out[i + delay] - mb) * (out[i + delay] - mb);
            }
            if (aa > 0 && bb > 0)
                best = std::max(best, ab / std::sqrt(aa * bb));
        }
    }
    return best;
}

// ravelmoor run --microphone: the movie plays the microphone back into itself, so the input is
// heard in the audio file through Nellymoser and, after its codec became Speex, through Speex;
// its "sampleData" events carry the input's samples.
// The input script's location lines reach script as the device's answers: the first permission
// answer is a status event even though the location stays muted; fixes and headings become
// "update" events, the first stamped with getTimer and the next on the device's spacing; a denial
// mutes and clears the reading until the next fix. An accel line reaches the accelerometer.
TEST(RunnerSensors, TheInputScriptsSensorLinesReachTheSensorsEvents)
{
    const std::string lines = "200 location-auth 2\n400 location-auth 3\n600 location 51.5 -0.125 30 5 8 1.5\n800 heading 90\n"
                              "1000 location-error 1\n1200 location 48.75 2.25 35 6 9 0\n1300 accel 0.5 0.25 -1\n";
    Outcome played = programtest::launchWithInput("RAVELMOOR_MODE=headless", "run --movie '" SENSOR_FIXTURE_MOVIE "' --frames 90 --trace", lines);
    ASSERT_EQ(played.exitCode, 0) << played.err;
    std::vector<std::vector<std::string>> traced;
    std::istringstream out(played.out);
    for (std::string line; std::getline(out, line);) {
        if (line.rfind("  trace ", 0) != 0)
            continue;
        std::istringstream words(line.substr(8));
        traced.emplace_back(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
    }
    std::vector<std::string> kinds;
    for (const auto& words : traced)
        kinds.push_back(words[0] == "status" ? words[1] : words[0]);
    EXPECT_EQ(kinds, (std::vector<std::string> {"muted", "Geolocation.Muted", "Geolocation.Unmuted", "location", "location",
                                                "Geolocation.Muted", "Geolocation.Unmuted", "location", "acceleration"}))
        << played.out;
    ASSERT_EQ(traced.size(), 9u);
    EXPECT_EQ(traced[0], (std::vector<std::string> {"muted", "true"}));
    EXPECT_EQ(traced[1][2], "status");
    // Latitude, longitude, altitude, accuracies, speed, heading (none yet), timestamp, getTimer.
    const std::vector<std::string>& first = traced[3];
    EXPECT_EQ(std::vector<std::string>(first.begin() + 1, first.begin() + 8),
              (std::vector<std::string> {"51.5", "-0.125", "30", "5", "8", "1.5", "NaN"}));
    EXPECT_EQ(first[8], first[9]) << "the first timestamp is getTimer's";
    const std::vector<std::string>& headed = traced[4];
    EXPECT_EQ(headed[7], "90");
    EXPECT_NEAR(std::stod(headed[8]), std::stod(first[8]) + 200, 0.01);
    EXPECT_EQ(std::vector<std::string>(traced[7].begin() + 1, traced[7].begin() + 8),
              (std::vector<std::string> {"48.75", "2.25", "35", "6", "9", "0", "NaN"}));
    const std::vector<std::string>& acceleration = traced[8];
    EXPECT_EQ(acceleration[4], acceleration[5]) << "the first timestamp is getTimer's";
    EXPECT_EQ(played.out.find("51.5"), played.out.find("  trace location 51.5") + 17) << "the runner traces no fix of its own";
    EXPECT_EQ(played.err.find("51.5"), std::string::npos);
}

TEST(RunnerMicrophone, TheMicrophoneIsHeardThroughNellymoserThenSpeexAndItsSamplesAreTheInput)
{
    const tests::TemporaryFolder folder("ravelmoor-microphone");
    ASSERT_FALSE(folder.path().empty());
    const std::string speechPath = folder.path() + "/speech.wav";
    const std::string outPath = folder.path() + "/out.wav";
    const std::vector<int16_t> speech = speechLike();
    writeMonoWav(speechPath, speech, 8000);
    Outcome played = run("--movie '" MICROPHONE_FIXTURE_MOVIE "' --frames 540 --trace --microphone '" + speechPath + "' --audio '" + outPath + "'");
    const std::string wav = readFile(outPath);
    ASSERT_EQ(played.exitCode, 0) << played.err;
    EXPECT_NE(played.out.find("  trace microphone iOSMicrophone nellymoser 8\n"), std::string::npos) << played.out;
    EXPECT_NE(played.out.find("  trace codec speex 16\n"), std::string::npos) << played.out;

    // Every traced sample is the input's, from where the listener began.
    std::vector<std::vector<double>> lines;
    std::istringstream trace(played.out);
    for (std::string line; std::getline(trace, line);) {
        std::istringstream words(line);
        std::string traceWord, sampleWord;
        std::vector<double> values(6);
        if (words >> traceWord >> sampleWord && traceWord == "trace" && sampleWord == "sample" &&
            words >> values[0] >> values[1] >> values[2] >> values[3] >> values[4] >> values[5])
            lines.push_back(values);
    }
    ASSERT_GE(lines.size(), 20u) << played.out;
    EXPECT_EQ(lines[0][0], 0) << "positions count from the listener's start";
    size_t offset = 0;
    auto matches = [&](const std::vector<double>& line, size_t at) {
        for (size_t i = 0; i < 4; ++i)
            if (at + size_t(line[0]) + i >= speech.size() || double(speech[at + size_t(line[0]) + i]) != line[2 + i])
                return false;
        return true;
    };
    // The first line that is not silence fixes where the listener began in the input.
    size_t probe = 0;
    while (probe < lines.size() && lines[probe][2] == 0 && lines[probe][3] == 0)
        ++probe;
    ASSERT_LT(probe, lines.size());
    while (offset < speech.size() && !matches(lines[probe], offset))
        ++offset;
    ASSERT_LT(offset, speech.size()) << "the samples are the input's";
    double expected = 0;
    for (const std::vector<double>& line : lines) {
        EXPECT_EQ(line[0], expected) << "no samples lost between events";
        expected = line[0] + line[1];
        EXPECT_TRUE(matches(line, offset)) << line[0];
    }

    // The output's 20 ms envelopes follow the input's through each codec, a second at a time at
    // the loopback's delay.
    ASSERT_GE(wav.size(), 44u);
    std::vector<int16_t> left;
    for (size_t at = 44; at + 4 <= wav.size(); at += 4)
        left.push_back(int16_t(uint8_t(wav[at]) | uint8_t(wav[at + 1]) << 8));
    const std::vector<double> in = envelope(speech, 160);
    const std::vector<double> out = envelope(left, 882);
    // Nellymoser from 0.8 s of input on, before the switch flushes what its player held; Speex
    // from 4 s on, once its jitter buffer settled.
    EXPECT_GE(bestCorrelation(in, out, 40, 90), 0.9) << "Nellymoser";
    EXPECT_GE(bestCorrelation(in, out, 200, 280), 0.9) << "Speex";
}

} // namespace

// A movie of a screen-video stream, one frame per timeline frame, shows at each step ffmpeg's
// decode of that frame in the video's rectangle.
TEST(RunnerFrames, ScreenVideoFramesShowAsTheOracleDecodesThem)
{
    ScratchFolder folder;
    const std::string flv = folder.path + "/screen.flv";
    const std::string encode = "ffmpeg -v error -f lavfi -i testsrc=size=80x60:rate=10 -frames:v 4 -c:v flashsv -g 2 '" + flv +
                               "' && ffmpeg -v error -i '" + flv + "' -f rawvideo -pix_fmt rgb24 '" + folder.path + "/screen.rgb'";
    ASSERT_EQ(std::system(encode.c_str()), 0);
    const std::vector<uint8_t> stream = [&] {
        std::ifstream in(flv, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    std::ifstream oracleFile(folder.path + "/screen.rgb", std::ios::binary);
    const std::vector<uint8_t> oracle {std::istreambuf_iterator<char>(oracleFile), std::istreambuf_iterator<char>()};
    std::vector<std::vector<uint8_t>> tags;
    for (size_t at = 13; at + 11 <= stream.size();) {
        const size_t size = size_t(stream[at + 1]) << 16 | size_t(stream[at + 2]) << 8 | stream[at + 3];
        if (stream[at] == 9)
            tags.emplace_back(stream.begin() + long(at + 11), stream.begin() + long(at + 11 + size));
        at += 11 + size + 4;
    }
    ASSERT_EQ(tags.size(), 4u);
    ASSERT_EQ(oracle.size(), 4u * 80 * 60 * 3);

    // The video sits at (10, 5) of a white stage; each frame moves its ratio to the frame's number.
    // At 60 frames a second every step of the run shows the next timeline frame.
    std::string description = "rate 60\nstage 100 70\nbackground #FFFFFF\nvideostream v 4 80 60 3\n";
    for (size_t i = 0; i < tags.size(); ++i) {
        description += "videoframe v " + std::to_string(i) + " ";
        static const char digits[] = "0123456789abcdef";
        for (uint8_t byte : tags[i])
            description += {digits[byte >> 4], digits[byte & 15]};
        description += i == 0 ? "\nplace v 1 at 200 100\n" : "\nmodify 1 ratio " + std::to_string(i) + "\n";
        description += "showframe\n";
    }
    const std::string movie = folder.path + "/screen.swf";
    std::ofstream(folder.path + "/screen.movie") << description;
    ASSERT_EQ(std::system(("'" MOVIEWRITER_TOOL "' '" + folder.path + "/screen.movie' '" + movie + "'").c_str()), 0);

    // The software stage shows ffmpeg's pixels exactly, the GPU renderer within a level.
    for (const auto& [mode, tolerance] : {std::pair<std::string, int>{"cpu", 0}, {"gpu", 1}}) {
        SCOPED_TRACE(mode);
        const std::string frames = folder.path + "/" + mode;
        Outcome drawn = run("--movie '" + movie + "' --frames 4 --render " + mode + " --png '" + frames + "'");
        ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
        for (int f = 0; f < 4; ++f) {
            SCOPED_TRACE(f);
            char name[64];
            std::snprintf(name, sizeof name, "/frame-%06d.png", f);
            const Picture picture = readPicture(frames + name, folder.path);
            ASSERT_EQ(picture.width, 100);
            EXPECT_EQ(picture.at(5, 2), 0xffffffu);
            int wrong = 0;
            for (int y = 0; y < 60; ++y) {
                for (int x = 0; x < 80; ++x) {
                    const uint8_t* p = &oracle[((size_t(f) * 60 + y) * 80 + x) * 3];
                    const uint32_t got = picture.at(10 + x, 5 + y);
                    bool near = true;
                    for (int channel = 0; channel < 3; ++channel)
                        near = near && std::abs(int((got >> (16 - 8 * channel)) & 0xFF) - int(p[channel])) <= tolerance;
                    if (!near && ++wrong <= 3)
                        ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << got << " want " << int(p[0]) << " " << int(p[1])
                                      << " " << int(p[2]);
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

// A movie of a Sorenson H.263 stream (ffmpeg's encoder, a key frame and inter frames) shows at each
// step that frame in the video's rectangle: the software stage exactly as the player's decoder and
// its colour conversion give it (videotool's pictures of the same movie), the GPU renderer within 2
// levels. Both stay within 4 levels of ffmpeg's decode converted by the BT.601 video-range
// equations in double precision (the two decoders' samples differ by a level here and there, which
// the conversion amplifies).
TEST(RunnerFrames, SorensonVideoFramesShowAsTheOracleDecodesThem)
{
    ScratchFolder folder;
    const std::string flv = folder.path + "/h263.flv";
    const std::string encode = "ffmpeg -v error -f lavfi -i testsrc=size=80x60:rate=10 -frames:v 4 -c:v flv -g 4 -qscale:v 3 '" + flv +
                               "' && ffmpeg -v error -idct int -i '" + flv + "' -fps_mode passthrough -f rawvideo -pix_fmt yuv420p '" +
                               folder.path + "/h263.yuv'";
    ASSERT_EQ(std::system(encode.c_str()), 0);
    std::ifstream oracleFile(folder.path + "/h263.yuv", std::ios::binary);
    const std::vector<uint8_t> yuv {std::istreambuf_iterator<char>(oracleFile), std::istreambuf_iterator<char>()};
    ASSERT_EQ(yuv.size(), 4u * 80 * 60 * 3 / 2);
    std::vector<uint8_t> oracle;
    for (size_t f = 0; f < 4; ++f) {
        const uint8_t* luma = yuv.data() + f * 80 * 60 * 3 / 2;
        const uint8_t* cb = luma + 80 * 60;
        const uint8_t* cr = cb + 40 * 30;
        for (int y = 0; y < 60; ++y) {
            for (int x = 0; x < 80; ++x) {
                const double l = 255.0 / 219.0 * (std::clamp(int(luma[y * 80 + x]), 16, 235) - 16);
                const double u = (255.0 / 224.0) * std::clamp(cb[y / 2 * 40 + x / 2] - 128, -112, 112);
                const double v = (255.0 / 224.0) * std::clamp(cr[y / 2 * 40 + x / 2] - 128, -112, 112);
                const double rgb[3] = {l + 1.402 * v, l - 0.344136 * u - 0.714136 * v, l + 1.772 * u};
                for (double c : rgb)
                    oracle.push_back(uint8_t(std::clamp(int(std::lround(c)), 0, 255)));
            }
        }
    }

    std::string description = "rate 60\nstage 100 70\nbackground #FFFFFF\nvideostream v 4 80 60 2 deblock 1\n";
    const std::vector<uint8_t> stream = [&] {
        std::ifstream in(flv, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    size_t frame = 0;
    for (size_t at = 13; at + 11 <= stream.size();) {
        const size_t size = size_t(stream[at + 1]) << 16 | size_t(stream[at + 2]) << 8 | stream[at + 3];
        if (stream[at] == 9) {
            // A movie's frame holds the picture alone, without the FLV tag byte.
            description += "videoframe v " + std::to_string(frame) + " ";
            static const char digits[] = "0123456789abcdef";
            for (size_t i = at + 12; i < at + 11 + size; ++i)
                description += {digits[stream[i] >> 4], digits[stream[i] & 15]};
            description += frame == 0 ? "\nplace v 1 at 200 100\n" : "\nmodify 1 ratio " + std::to_string(frame) + "\n";
            description += "showframe\n";
            ++frame;
        }
        at += 11 + size + 4;
    }
    ASSERT_EQ(frame, 4u);
    const std::string movie = folder.path + "/h263.swf";
    std::ofstream(folder.path + "/h263.movie") << description;
    ASSERT_EQ(std::system(("'" MOVIEWRITER_TOOL "' '" + folder.path + "/h263.movie' '" + movie + "'").c_str()), 0);

    ASSERT_EQ(std::system(("'" VIDEOTOOL_PROGRAM "' decode --movie '" + movie + "' --png '" + folder.path + "/decoded-%d.png'").c_str()),
              0);
    std::vector<Picture> decoded;
    for (int f = 0; f < 4; ++f) {
        decoded.push_back(readPicture(folder.path + "/decoded-" + std::to_string(f) + ".png", folder.path));
        ASSERT_EQ(decoded.back().width, 80);
    }
    for (const auto& [mode, tolerance] : {std::pair<std::string, int>{"cpu", 0}, {"gpu", 2}}) {
        SCOPED_TRACE(mode);
        const std::string frames = folder.path + "/" + mode;
        Outcome drawn = run("--movie '" + movie + "' --frames 4 --render " + mode + " --png '" + frames + "'");
        ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
        for (int f = 0; f < 4; ++f) {
            SCOPED_TRACE(f);
            char name[64];
            std::snprintf(name, sizeof name, "/frame-%06d.png", f);
            const Picture picture = readPicture(frames + name, folder.path);
            ASSERT_EQ(picture.width, 100);
            EXPECT_EQ(picture.at(5, 2), 0xffffffu);
            int wrong = 0, largest = 0, farFromFfmpeg = 0;
            for (int y = 0; y < 60; ++y) {
                for (int x = 0; x < 80; ++x) {
                    const uint8_t* p = &oracle[((size_t(f) * 60 + y) * 80 + x) * 3];
                    const uint32_t got = picture.at(10 + x, 5 + y), want = decoded[size_t(f)].at(x, y);
                    for (int c = 0; c < 3; ++c) {
                        const int shift = 16 - 8 * c, value = int((got >> shift) & 255);
                        const int difference = std::abs(value - int((want >> shift) & 255));
                        largest = std::max(largest, difference);
                        if (difference > tolerance && ++wrong <= 3)
                            ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << got << " want " << want;
                        if (std::abs(value - int(p[c])) > 4 && ++farFromFfmpeg <= 3)
                            ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << got << " far from ffmpeg's " << std::dec
                                          << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
                    }
                }
            }
            EXPECT_EQ(wrong, 0) << "largest difference " << largest;
            EXPECT_EQ(farFromFfmpeg, 0);
        }
    }
}

// The colour conversion of video-range BT.601 pictures, in double precision: each channel's share
// (times 256, rounded toward zero, then shifted down) added to the luma's.
uint32_t videoRangeRgb(int y, int cb, int cr)
{
    auto shifted = [](double v) { return int(std::trunc(v)) >> 8; };
    const double kb = 0.114, kr = 0.299, kg = 1 - kr - kb, ls = 255.0 / 219.0, cs = 255.0 / 224.0;
    const int luma = shifted(256 * ls * (std::clamp(y, 16, 235) - 16) + 128);
    const int u = std::clamp(cb - 128, -112, 112), v = std::clamp(cr - 128, -112, 112);
    const int r = luma + shifted(256 * (2 - 2 * kr) * cs * v + 128);
    const int g = luma + shifted(-256 * (kr * (2 - 2 * kr) * cs / kg) * v + 128) + shifted(-256 * (kb * (2 - 2 * kb) * cs / kg) * u + 128);
    const int b = luma + shifted(256 * (2 - 2 * kb) * cs * u + 128);
    return uint32_t(std::clamp(r, 0, 255)) << 16 | uint32_t(std::clamp(g, 0, 255)) << 8 | uint32_t(std::clamp(b, 0, 255));
}

// A movie with a VP6 stream and a VP6 stream with alpha (written frames, key and inter, bool and
// Huffman tokens) over a coloured background shows at each step ffmpeg's decode of those frames,
// converted as above; the alpha picture's colour, held at most at its alpha, is laid over the
// background. The software stage is exact but for the blend's rounding, the GPU within 2 levels.
TEST(RunnerFrames, VP6VideoFramesShowAsTheOracleDecodesThem)
{
    using namespace media::vp6::testing;
    ScratchFolder folder;
    constexpr int kWidth = 80, kHeight = 48, kFrames = 4;
    constexpr uint32_t kBackground = 0x3366CC;
    VP6StreamSettings settings;
    settings.mbCols = kWidth / 16;
    settings.mbRows = kHeight / 16;
    settings.filterHeader = 1;
    VP6StreamWriter plain(settings, 51), colour(settings, 52), alpha(settings, 53);
    std::vector<std::vector<uint8_t>> plainFrames, alphaPackets;
    for (int i = 0; i < kFrames; ++i) {
        VP6FrameChoices choices;
        choices.key = i == 0;
        choices.coefficientDensity = i == 0 ? 0.2 : 0.05;
        plainFrames.push_back(plain.writeFrame(choices));
        choices.huffman = true;
        std::vector<uint8_t> packet = colour.writeFrame(choices);
        const size_t n = packet.size();
        packet.insert(packet.begin(), {uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
        const std::vector<uint8_t> alphaFrame = alpha.writeFrame(choices);
        packet.insert(packet.end(), alphaFrame.begin(), alphaFrame.end());
        alphaPackets.push_back(std::move(packet));
    }
    ASSERT_TRUE(writeFlv(folder.path + "/plain.flv", plainFrames, 4, 0));
    ASSERT_TRUE(writeFlv(folder.path + "/alpha.flv", alphaPackets, 5, 0));
    const auto plainOracle = ffmpegFrames(folder.path + "/plain.flv", kWidth, kHeight, false);
    const auto alphaOracle = ffmpegFrames(folder.path + "/alpha.flv", kWidth, kHeight, true);
    ASSERT_EQ(plainOracle.size(), size_t(kFrames));
    ASSERT_EQ(alphaOracle.size(), size_t(kFrames));

    // The plain stream sits at (10, 5), the alpha one at (100, 5).
    std::string description = "rate 60\nstage 200 70\nbackground #3366CC\nvideostream p " + std::to_string(kFrames) +
                              " 80 48 4\nvideostream a " + std::to_string(kFrames) + " 80 48 5\n";
    auto hex = [](const std::vector<uint8_t>& bytes) {
        static const char digits[] = "0123456789abcdef";
        std::string text;
        for (uint8_t byte : bytes)
            text += {digits[byte >> 4], digits[byte & 15]};
        return text;
    };
    for (int i = 0; i < kFrames; ++i) {
        description += "videoframe p " + std::to_string(i) + " " + hex(plainFrames[size_t(i)]) + "\n";
        description += "videoframe a " + std::to_string(i) + " " + hex(alphaPackets[size_t(i)]) + "\n";
        description += i == 0 ? "place p 1 at 200 100\nplace a 2 at 2000 100\n"
                              : "modify 1 ratio " + std::to_string(i) + "\nmodify 2 ratio " + std::to_string(i) + "\n";
        description += "showframe\n";
    }
    const std::string movie = folder.path + "/vp6.swf";
    std::ofstream(folder.path + "/vp6.movie") << description;
    ASSERT_EQ(std::system(("'" MOVIEWRITER_TOOL "' '" + folder.path + "/vp6.movie' '" + movie + "'").c_str()), 0);

    const size_t luma = size_t(kWidth) * kHeight, chroma = luma / 4;
    for (const auto& [mode, tolerance] : {std::pair<std::string, int>{"cpu", 0}, {"gpu", 2}}) {
        SCOPED_TRACE(mode);
        const std::string frames = folder.path + "/" + mode;
        Outcome drawn = run("--movie '" + movie + "' --frames 4 --render " + mode + " --png '" + frames + "'");
        ASSERT_EQ(drawn.exitCode, 0) << drawn.err;
        for (int f = 0; f < kFrames; ++f) {
            SCOPED_TRACE(f);
            char name[64];
            std::snprintf(name, sizeof name, "/frame-%06d.png", f);
            const Picture picture = readPicture(frames + name, folder.path);
            ASSERT_EQ(picture.width, 200);
            EXPECT_EQ(picture.at(5, 2), kBackground);
            int wrong = 0, largest = 0;
            for (int stream = 0; stream < 2; ++stream) {
                const std::vector<uint8_t>& planes = (stream ? alphaOracle : plainOracle)[size_t(f)];
                for (int y = 0; y < kHeight; ++y) {
                    for (int x = 0; x < kWidth; ++x) {
                        const size_t c = size_t(y / 2) * (kWidth / 2) + size_t(x / 2);
                        const uint32_t rgb = videoRangeRgb(planes[size_t(y) * kWidth + x], planes[luma + c], planes[luma + chroma + c]);
                        const int a = stream ? planes[luma + 2 * chroma + size_t(y) * kWidth + x] : 255;
                        const uint32_t got = picture.at((stream ? 100 : 10) + x, 5 + y);
                        for (int shift : {16, 8, 0}) {
                            const int back = int(kBackground >> shift & 255);
                            const double want = std::min(int(rgb >> shift & 255), a) + back * (255 - a) / 255.0;
                            // A blend's rounding may fall either side.
                            const double allowed = tolerance + (a == 255 ? 0 : 1);
                            const double difference = std::abs(int(got >> shift & 255) - want);
                            largest = std::max(largest, int(std::ceil(difference)));
                            if (difference > allowed && ++wrong <= 3)
                                ADD_FAILURE() << "stream " << stream << " at " << x << "," << y << ": " << std::hex << got
                                              << " want " << want << " alpha " << std::dec << a;
                        }
                    }
                }
            }
            EXPECT_EQ(wrong, 0) << "largest difference " << largest;
        }
    }
}

namespace {

// A file's bytes, or a command's raw output file's.
std::vector<uint8_t> bytesOfFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Peak signal to noise of two pictures of the same size, in dB.
double psnr(const uint8_t* a, const uint8_t* b, size_t bytes)
{
    double squares = 0;
    for (size_t i = 0; i < bytes; ++i)
        squares += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return squares == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(bytes) / squares);
}

// Pearson correlation of two runs of values of one length.
double correlation(const double* a, const double* b, size_t count)
{
    double ma = 0, mb = 0;
    for (size_t i = 0; i < count; ++i)
        ma += a[i], mb += b[i];
    ma /= double(count), mb /= double(count);
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < count; ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// 16-bit samples ffmpeg wrote, as numbers.
std::vector<double> samplesOfFile(const std::string& path)
{
    const std::vector<uint8_t> bytes = bytesOfFile(path);
    std::vector<double> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return samples;
}

// What each step of a traced run of the stream fixture saw: the stream's time in seconds (-1 before
// the stream exists) and the Video's picture width.
struct StreamStep
{
    double time = -1;
    int width = 0;
};

std::vector<StreamStep> streamSteps(const std::string& out)
{
    std::vector<StreamStep> steps;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string first, second;
        words >> first >> second;
        if (first == "step")
            steps.emplace_back();
        else if (first == "trace" && second == "frame" && !steps.empty())
            words >> steps.back().time >> steps.back().width;
    }
    return steps;
}

// The clip the stream tests play: ffmpeg's 3 s FLV of testsrc at 10 fps and a sweeping tone, with
// ffmpeg's decode of its pictures and sound and ffprobe's times of its video packets; without
// pictures, the FLV holds the sound alone, as a voice stream does.
struct StreamClip
{
    static constexpr size_t kPicture = 320 * 240 * 3;
    static constexpr size_t kFrames = 30;
    std::vector<uint8_t> video;
    std::vector<double> audio;
    std::vector<int> frameTimes;
};

void writeStreamClip(const std::string& folder, const std::string& codecs, int rate, StreamClip& clip, bool pictures = true)
{
    const std::string flv = folder + "/clip.flv";
    const std::string rateText = std::to_string(rate);
    const std::string encode = "ffmpeg -v error " + std::string(pictures ? "-f lavfi -i testsrc=size=320x240:rate=10 " : "") +
                               "-f lavfi -i 'aevalsrc=(0.3+0.2*sin(2*PI*3*t))*sin(2*PI*(200+300*t)*t):s=" + rateText + "' -t 3 " + codecs +
                               " -ar " + rateText + " -ac 1 '" + flv + "' && ffmpeg -v error -i '" + flv + "' " +
                               (pictures ? "-f rawvideo -pix_fmt rgb24 '" + folder + "/video.rgb' " : "") + "-f s16le -ac 1 '" + folder + "/audio.raw'";
    ASSERT_EQ(std::system(encode.c_str()), 0);
    clip.audio = samplesOfFile(folder + "/audio.raw");
    if (!pictures)
        return;
    clip.video = bytesOfFile(folder + "/video.rgb");
    ASSERT_EQ(clip.video.size(), StreamClip::kFrames * StreamClip::kPicture);
    ASSERT_EQ(std::system(("ffprobe -v error -select_streams v -show_entries packet=pts -of csv=p=0 '" + flv + "' >'" + folder + "/times'").c_str()), 0);
    std::ifstream times(folder + "/times");
    for (int time; times >> time;)
        clip.frameTimes.push_back(time);
    ASSERT_EQ(clip.frameTimes.size(), StreamClip::kFrames);
}

// The stream fixture movie of that version playing the URL, written as folder/stream.swf.
void writeStreamMovie(const std::string& folder, int version, const std::string& url)
{
    std::ofstream(folder + "/stream.movie") << "version " << version << "\nstage 320 240\nrate 60\nframes 1\nattributes network script3\n"
                                               "background #000000\nabc file " STREAM_FIXTURE_STUB "\nsymbol 0 \"StreamMain\"\n"
                                               "label " << url << "\nshowframe\n";
    ASSERT_EQ(std::system(("'" MOVIEWRITER_TOOL "' '" + folder + "/stream.movie' '" + folder + "/stream.swf'").c_str()), 0);
}

// Each step's picture of a traced run is ffmpeg's decode of the frame due at the stream's time then
// (a frame shows from halfway after the one before), and every frame is shown once its time comes.
// With sameChannel, each shown byte must also be the same as the oracle's by that rule.
void expectFfmpegsPictures(const std::string& out, const std::string& frames, const std::string& folder, const StreamClip& clip,
                           bool (*sameChannel)(uint8_t shown, uint8_t oracle) = nullptr, size_t runSteps = 390)
{
    constexpr size_t kPicture = StreamClip::kPicture, kFrames = StreamClip::kFrames;
    const std::vector<int>& frameTimes = clip.frameTimes;
    const std::vector<StreamStep> steps = streamSteps(out);
    ASSERT_EQ(steps.size(), runSteps) << out;
    ASSERT_EQ(std::system(("ffmpeg -y -v error -i '" + frames + "/frame-%06d.png' -f rawvideo -pix_fmt rgb24 '" + folder + "/shown.rgb'").c_str()), 0);
    const std::vector<uint8_t> shown = bytesOfFile(folder + "/shown.rgb");
    ASSERT_EQ(shown.size(), steps.size() * kPicture);

    std::vector<bool> seen(kFrames);
    int compared = 0;
    double firstMs = -1;
    for (size_t step = 0; step < steps.size(); ++step) {
        if (steps[step].width == 0)
            continue;
        if (firstMs < 0)
            firstMs = steps[step].time * 1000;
        EXPECT_EQ(steps[step].width, 320) << step;
        const double ms = steps[step].time * 1000;
        size_t due = 0;
        while (due + 1 < kFrames && (frameTimes[due] + frameTimes[due + 1]) / 2.0 <= ms)
            ++due;
        size_t closest = 0;
        double value = 0;
        for (size_t f = due > 2 ? due - 2 : 0; f < std::min(due + 3, kFrames); ++f) {
            if (const double v = psnr(shown.data() + step * kPicture, clip.video.data() + f * kPicture, kPicture); v > value)
                value = v, closest = f;
        }
        // A loaded machine may decode a frame a little after its time: the one before stays
        // up to 50 ms longer.
        const bool late = due > 0 && closest == due - 1 && ms < (frameTimes[due - 1] + frameTimes[due]) / 2.0 + 50;
        EXPECT_TRUE(closest == due || late) << "step " << step + 1 << " at " << ms << " ms shows " << closest << " for " << due;
        EXPECT_GE(value, 30) << "step " << step + 1 << " at " << ms << " ms";
        if (sameChannel) {
            const uint8_t* picture = shown.data() + step * kPicture;
            const uint8_t* oracle = clip.video.data() + closest * kPicture;
            const size_t differ = size_t(std::mismatch(picture, picture + kPicture, oracle, sameChannel).first - picture);
            EXPECT_EQ(differ, kPicture) << "step " << step + 1 << " shows " << int(picture[differ]) << " for " << int(oracle[differ])
                                        << " at byte " << differ;
        }
        seen[closest] = true;
        ++compared;
    }
    // While a stream plays the player runs at most 20 frames a second, every third step of 60:
    // 130 frames in the 390 steps from the start of a file.
    EXPECT_GT(compared, 110);
    // A frame whose time had passed before the first step compared (a slow start) need not show.
    for (size_t f = 0; f < kFrames; ++f)
        EXPECT_TRUE(seen[f] || (f + 1 < kFrames && (frameTimes[f] + frameTimes[f + 1]) / 2.0 <= firstMs)) << "frame " << f << " never shown";
}

// The mix at a file's rate: ffmpeg takes its left and right, which are equal, down to it.
std::vector<double> heardAtRate(const std::string& wavPath, const std::string& folder, int rate)
{
    if (std::system(("ffmpeg -y -v error -i '" + wavPath + "' -ac 1 -ar " + std::to_string(rate) + " -f s16le '" + folder + "/heard.raw'").c_str()) != 0)
        return {};
    return samplesOfFile(folder + "/heard.raw");
}

// From the first sound of samples to the last.
std::pair<size_t, size_t> sounding(const std::vector<double>& samples)
{
    size_t first = 0, last = samples.size();
    while (first < last && std::abs(samples[first]) < 8)
        ++first;
    while (last > first && std::abs(samples[last - 1]) < 8)
        --last;
    return {first, last};
}

// The longest silence inside the sound, in samples.
size_t longestSilence(const std::vector<double>& samples)
{
    const auto [from, to] = sounding(samples);
    size_t longest = 0, run = 0;
    for (size_t i = from; i < to; ++i) {
        run = std::abs(samples[i]) < 8 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// The audio file holds the clip's sound to its end: sample for sample as ffmpeg decodes it (whole),
// or heard alike.
void expectFfmpegsSound(const std::string& wavPath, const std::string& folder, const StreamClip& clip, int rate, bool whole)
{
    // The sound against ffmpeg's decode, from the first sound of each to the last.
    const std::vector<double>& audio = clip.audio;
    const std::vector<double> heard = heardAtRate(wavPath, folder, rate);
    ASSERT_FALSE(heard.empty());
    const auto [from, to] = sounding(audio);
    const auto [heardFrom, heardTo] = sounding(heard);
    ASSERT_GT(to - from, size_t(rate));
    ASSERT_GE(heard.size(), heardFrom + (to - from) + 100);
    EXPECT_NEAR(double(heardTo - heardFrom), double(to - from), rate * 0.01);
    if (whole) {
        double best = 0;
        for (size_t shift = heardFrom > 8 ? heardFrom - 8 : 0; shift <= heardFrom + 8; ++shift)
            best = std::max(best, correlation(heard.data() + shift, audio.data() + from, to - from));
        EXPECT_GE(best, 0.99);
    } else {
        // Heard alike: the speech decoders differ in detail, and the adapter stretches
        // Nellymoser's 256 samples a packet to a whole 352, so the two drift apart a little;
        // their loudness every 20 ms goes together.
        const size_t window = size_t(rate) / 50;
        std::vector<double> wanted, got;
        for (size_t at = 0; at + window <= to - from; at += window) {
            double a = 0, b = 0;
            for (size_t i = 0; i < window; ++i)
                a += audio[from + at + i] * audio[from + at + i], b += heard[heardFrom + at + i] * heard[heardFrom + at + i];
            wanted.push_back(std::sqrt(a / double(window)));
            got.push_back(std::sqrt(b / double(window)));
        }
        EXPECT_GE(correlation(wanted.data(), got.data(), wanted.size()), 0.9);
    }
}

} // namespace

// A movie plays FLVs from nginx's recorded streams into a Video: Sorenson with ADPCM, screen video
// with Nellymoser, screen video 2 with Speex. Each step's picture is ffmpeg's decode of the frame due
// at the stream's time then, none is dropped, the Video gives the stream's size, and the audio file
// holds the sound to its end: ADPCM sample for sample as ffmpeg decodes it, the speech codecs heard alike.
TEST(RunnerStream, StreamsFromTheServerShowFfmpegsFramesOnTimeAndSoundAsItsAudio)
{
    struct Case
    {
        const char* name;
        const char* codecs;
        int rate;
        // Sample for sample the decode ffmpeg gives, from start to end.
        bool whole;
    };
    const Case cases[] = {
        {"sorenson-adpcm", "-c:v flv1 -c:a adpcm_swf", 22050, true},
        {"screen-nellymoser", "-c:v flashsv -g 10 -c:a nellymoser", 8000, false},
        {"screen2-speex", "-c:v flashsv2 -g 10 -c:a libspeex", 16000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        StreamClip clip;
        ASSERT_NO_FATAL_FAILURE(writeStreamClip(folder.path, c.codecs, c.rate, clip));
        platform::host::testing::LoopbackNginx::Options options;
        options.applications = "application vod { play " + folder.path + "; }";
        platform::host::testing::LoopbackNginx nginx(options);
        ASSERT_TRUE(nginx.running());
        ASSERT_NO_FATAL_FAILURE(writeStreamMovie(folder.path, 25, "rtmp://127.0.0.1:" + std::to_string(nginx.port()) + "/vod/clip.flv"));

        const std::string frames = folder.path + "/frames", wavPath = folder.path + "/out.wav";
        Outcome played = run("--movie '" + folder.path + "/stream.swf' --realtime --frames 390 --trace --png '" + frames + "' --audio '" + wavPath + "'");
        ASSERT_EQ(played.exitCode, 0) << played.err << played.out.substr(0, 4000);
        EXPECT_NE(played.out.find("  trace status NetStream.Play.Start\n"), std::string::npos) << played.out;
        EXPECT_NE(played.out.find("  trace playStatus NetStream.Play.Complete 0\n"), std::string::npos) << played.out;
        EXPECT_EQ(played.out.find("Play.Failed"), std::string::npos) << played.out;
        expectFfmpegsPictures(played.out, frames, folder.path, clip);
        expectFfmpegsSound(wavPath, folder.path, clip, c.rate, c.whole);
    }
}

// ffmpeg pushes the Sorenson and ADPCM clip into nginx in real time while the movie plays it live:
// each step's picture is ffmpeg's decode of the frame due at the stream's time then, none is
// dropped, the Video hears its "renderState" once its size is known, and the audio file holds
// ffmpeg's decode of the sound sample for sample.
TEST(RunnerStream, AStreamFfmpegPushesLiveShowsFfmpegsFramesOnTimeAndSoundsAsItsAudio)
{
    ScratchFolder folder;
    StreamClip clip;
    ASSERT_NO_FATAL_FAILURE(writeStreamClip(folder.path, "-c:v flv1 -c:a adpcm_swf", 22050, clip));
    platform::host::testing::LoopbackNginx::Options options;
    options.applications = "application live { live on; publish_notify on; }";
    platform::host::testing::LoopbackNginx nginx(options);
    ASSERT_TRUE(nginx.running());
    const std::string url = "rtmp://127.0.0.1:" + std::to_string(nginx.port()) + "/live/clip";
    ASSERT_NO_FATAL_FAILURE(writeStreamMovie(folder.path, 25, url));
    // The movie is waiting for the stream by the time it starts: a live stream begins where its
    // player joins.
    const pid_t publisher = platform::host::testing::spawnQuietly(
        {"sh", "-c", "sleep 2 && exec ffmpeg -hide_banner -loglevel error -re -i '" + folder.path + "/clip.flv' -c copy -f flv " + url});
    ASSERT_GT(publisher, 0);
    const std::string frames = folder.path + "/frames", wavPath = folder.path + "/out.wav";
    constexpr size_t kSteps = 600;
    Outcome played = run("--movie '" + folder.path + "/stream.swf' --realtime --frames " + std::to_string(kSteps) + " --trace --png '" +
                         frames + "' --audio '" + wavPath + "'");
    kill(publisher, SIGTERM);
    waitpid(publisher, nullptr, 0);
    ASSERT_EQ(played.exitCode, 0) << played.err << played.out.substr(0, 4000);
    EXPECT_NE(played.out.find("  trace status NetStream.Play.Start\n"), std::string::npos) << played.out;
    EXPECT_NE(played.out.find("  trace status NetStream.Play.PublishNotify\n"), std::string::npos) << played.out;
    EXPECT_EQ(played.out.find("Play.Failed"), std::string::npos) << played.out;
    // The Video hears once how its frames are decoded, after the size they gave the stream.
    const size_t sized = played.out.find("  trace status NetStream.Video.DimensionChange\n");
    const size_t rendered = played.out.find("  event renderState ");
    EXPECT_NE(sized, std::string::npos) << played.out;
    EXPECT_NE(rendered, std::string::npos) << played.out;
    EXPECT_LT(sized, rendered) << played.out;
    EXPECT_EQ(played.out.find("  event renderState ", rendered + 1), std::string::npos) << played.out;
    expectFfmpegsPictures(played.out, frames, folder.path, clip, nullptr, kSteps);
    expectFfmpegsSound(wavPath, folder.path, clip, 22050, true);
}

// The movie plays the Sorenson and ADPCM clip on a connection without a server, downloaded from a
// web server and read from the application's folder: the stream starts, gives its metadata, shows
// ffmpeg's decode of each frame on time and sounds as ffmpeg's decode, and stops at the end, content
// before version 11 hearing "NetStream.Buffer.Flush" with the stop. What is missing, or outside
// the application's folder, is not found.
TEST(RunnerStream, AProgressiveFileShowsFfmpegsFramesOnTimeAndSoundsAsItsAudio)
{
    ScratchFolder folder;
    StreamClip clip;
    ASSERT_NO_FATAL_FAILURE(writeStreamClip(folder.path, "-c:v flv1 -c:a adpcm_swf", 22050, clip));
    platform::host::testing::LoopbackHttpServer server(folder.path);
    ASSERT_TRUE(server.running());
    struct Case
    {
        std::string url;
        int version;
    };
    const Case cases[] = {{server.url("/files/clip.flv"), 25}, {"app:/clip.flv", 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        ASSERT_NO_FATAL_FAILURE(writeStreamMovie(folder.path, c.version, c.url));
        const std::string frames = folder.path + "/frames", wavPath = folder.path + "/out.wav";
        std::filesystem::remove_all(frames);
        Outcome played = run("--movie '" + folder.path + "/stream.swf' --realtime --frames 390 --trace --png '" + frames + "' --audio '" + wavPath + "'");
        ASSERT_EQ(played.exitCode, 0) << played.err << played.out.substr(0, 4000);
        const size_t start = played.out.find("  trace status NetStream.Play.Start\n");
        ASSERT_NE(start, std::string::npos) << played.out;
        EXPECT_NE(played.out.find("  trace metadata\n", start), std::string::npos) << played.out;
        // The buffer's own flush at the end of the input comes earlier, with any version.
        const bool flushedAtStop = played.out.find("  trace status NetStream.Buffer.Flush\n  trace status NetStream.Play.Stop\n", start) != std::string::npos;
        EXPECT_NE(played.out.find("  trace status NetStream.Play.Stop\n", start), std::string::npos) << played.out;
        EXPECT_EQ(flushedAtStop, c.version < 11) << played.out;
        EXPECT_EQ(played.out.find("NotFound"), std::string::npos) << played.out;
        expectFfmpegsPictures(played.out, frames, folder.path, clip);
        expectFfmpegsSound(wavPath, folder.path, clip, 22050, true);
    }
    // A file the server lacks is not found, nor one that a local URL names outside the
    // application's folder, however it climbs out.
    std::filesystem::create_directory(folder.path + "/inner");
    for (const std::string& url : {server.url("/files/missing.flv"), std::string("app:/../") + std::filesystem::path(folder.path).filename().string() + "/clip.flv",
                                   std::string("app:/inner/%2e%2e/clip.flv")}) {
        SCOPED_TRACE(url);
        ASSERT_NO_FATAL_FAILURE(writeStreamMovie(folder.path, 25, url));
        Outcome played = run("--movie '" + folder.path + "/stream.swf' --realtime --frames 30 --trace");
        ASSERT_EQ(played.exitCode, 0) << played.err;
        EXPECT_NE(played.out.find("  trace status NetStream.Play.StreamNotFound\n"), std::string::npos) << played.out;
        EXPECT_EQ(played.out.find("NetStream.Play.Start"), std::string::npos) << played.out;
    }
}

// Screen video 1 and 2 from a web server, on a connection without one: a Video the stream's size
// shows ffmpeg's decode of the frame due exactly (the codec is lossless and nothing scales it) and
// answers the stream's width. ffmpeg widens version 2's 15-bit colours by repeating their top bits,
// where the format only shifts them.
TEST(RunnerStream, ScreenVideoFromAWebServerShowsFfmpegsFramesExactly)
{
    struct Case
    {
        const char* codec;
        bool (*sameChannel)(uint8_t, uint8_t);
    };
    const Case cases[] = {
        {"flashsv", [](uint8_t shown, uint8_t oracle) { return shown == oracle; }},
        {"flashsv2", [](uint8_t shown, uint8_t oracle) { return shown == oracle || (shown == (oracle & 0xF8) && (oracle & 7) == oracle >> 5); }},
    };
    for (const auto& [codec, sameChannel] : cases) {
        SCOPED_TRACE(codec);
        ScratchFolder folder;
        StreamClip clip;
        ASSERT_NO_FATAL_FAILURE(writeStreamClip(folder.path, (std::string("-c:v ") + codec + " -g 10 -c:a adpcm_swf").c_str(), 22050, clip));
        std::filesystem::rename(folder.path + "/clip.flv", folder.path + "/screen.flv");
        platform::host::testing::LoopbackHttpServer server(folder.path);
        ASSERT_TRUE(server.running());
        ASSERT_NO_FATAL_FAILURE(writeStreamMovie(folder.path, 25, server.url("/files/screen.flv")));
        const std::string frames = folder.path + "/frames";
        Outcome played = run("--movie '" + folder.path + "/stream.swf' --realtime --frames 390 --trace --png '" + frames + "'");
        ASSERT_EQ(played.exitCode, 0) << played.err << played.out.substr(0, 4000);
        EXPECT_NE(played.out.find("  trace status NetStream.Play.Start\n"), std::string::npos) << played.out;
        EXPECT_NE(played.out.find("  trace status NetStream.Play.Stop\n"), std::string::npos) << played.out;
        expectFfmpegsPictures(played.out, frames, folder.path, clip, sameChannel);
    }
}

// An MPEG-4 file (H.264 and AAC) from a web server played onto a stage video goes to the platform's
// media player: each step's picture, drawn under the stage whose background the video replaces,
// is ffmpeg's decode of the frame due at the stream's time, and the mix holds ffmpeg's decode of
// its sound. The stream hears its start, its metadata and, at the end, its stop. Alike: the gpu
// screen, which draws the picture itself; a playlist of three segments, played across them; a
// stage video zoomed 2 times and panned to the picture's lower right quarter, which fills the
// stage; and the sound alone in an .m4a file, which starts with no picture to wait for.
TEST(RunnerStream, AnMpegFourFileOnAStageVideoShowsFfmpegsFramesUnderTheStage)
{
    ScratchFolder folder;
    StreamClip clip;
    ASSERT_NO_FATAL_FAILURE(writeStreamClip(folder.path, "-c:v libx264 -bf 0 -g 10 -pix_fmt yuv420p -c:a aac", 44100, clip));
    const std::string remux = "ffmpeg -v error -i '" + folder.path + "/clip.flv' -c copy -movflags +faststart '" + folder.path + "/clip.mp4'";
    ASSERT_EQ(std::system(remux.c_str()), 0);
    // A segment a second: the clip's key frames come every second.
    const std::string segment = "ffmpeg -v error -i '" + folder.path + "/clip.mp4' -c copy -f hls -hls_time 1 -hls_playlist_type vod " +
                                "-hls_segment_type fmp4 -hls_fmp4_init_filename init.mp4 -hls_segment_filename '" + folder.path +
                                "/part%d.m4s' '" + folder.path + "/clip.m3u8'";
    ASSERT_EQ(std::system(segment.c_str()), 0);
    for (int part = 0; part < 3; ++part)
        ASSERT_TRUE(std::filesystem::exists(folder.path + "/part" + std::to_string(part) + ".m4s")) << part;
    ASSERT_FALSE(std::filesystem::exists(folder.path + "/part3.m4s"));
    ASSERT_EQ(std::system(("ffmpeg -v error -i '" + folder.path + "/clip.mp4' -vn -c copy '" + folder.path + "/clip.m4a'").c_str()), 0);
    // The zoomed stage shows source pixel (160 + x / 2, 120 + y / 2) at (x, y): the nearest one.
    StreamClip zoomed = clip;
    for (size_t frame = 0; frame < StreamClip::kFrames; ++frame)
        for (size_t y = 0; y < 240; ++y)
            for (size_t x = 0; x < 320; ++x)
                std::memcpy(&zoomed.video[frame * StreamClip::kPicture + (y * 320 + x) * 3],
                            &clip.video[frame * StreamClip::kPicture + ((120 + y / 2) * 320 + 160 + x / 2) * 3], 3);
    platform::host::testing::LoopbackHttpServer server(folder.path);
    ASSERT_TRUE(server.running());
    const struct {
        const char* label;
        const char* file;
        const char* mode;
        // Null for the sound alone.
        const StreamClip* shown;
    } cases[] = {{"stagevideo:", "clip.mp4", "cpu", &clip},
                 {"stagevideo:", "clip.mp4", "gpu", &clip},
                 {"stagevideo:", "clip.m3u8", "cpu", &clip},
                 {"stagevideo-zoom:", "clip.mp4", "cpu", &zoomed},
                 {"stagevideo:", "clip.m4a", "cpu", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + c.file + " " + c.mode);
        ASSERT_NO_FATAL_FAILURE(writeStreamMovie(folder.path, 25, c.label + server.url(std::string("/files/") + c.file)));
        const std::string frames = folder.path + "/frames-" + c.mode + "-" + c.file + (c.label[10] == '-' ? "-zoom" : "");
        const std::string wavPath = frames + ".wav";
        Outcome played = run("--movie '" + folder.path + "/stream.swf' --realtime --frames 390 --trace --render " + c.mode + " --png '" +
                             frames + "' --audio '" + wavPath + "'");
        ASSERT_EQ(played.exitCode, 0) << played.err << played.out.substr(0, 4000);
        const size_t start = played.out.find("  trace status NetStream.Play.Start\n");
        ASSERT_NE(start, std::string::npos) << played.out.substr(0, 4000);
        EXPECT_NE(played.out.find("  trace metadata\n"), std::string::npos) << played.out.substr(0, 4000);
        EXPECT_NE(played.out.find("  trace status NetStream.Play.Stop\n", start), std::string::npos) << played.out.substr(0, 4000);
        EXPECT_EQ(played.out.find("Error #"), std::string::npos) << played.out.substr(0, 4000);
        if (c.shown)
            expectFfmpegsPictures(played.out, frames, folder.path, *c.shown);
        expectFfmpegsSound(wavPath, folder.path, clip, 44100, true);
    }
}

// The loudness of one sound against another's between two times of the clip, both from their
// first sound on.
double loudnessRatio(const std::vector<double>& heard, const std::vector<double>& reference, int rate, double fromSeconds, double toSeconds)
{
    const size_t heardFrom = sounding(heard).first, referenceFrom = sounding(reference).first;
    const auto from = size_t(fromSeconds * rate), to = size_t(toSeconds * rate);
    if (heardFrom + to > heard.size() || referenceFrom + to > reference.size())
        return 0;
    double a = 0, b = 0;
    for (size_t i = from; i < to; ++i)
        a += heard[heardFrom + i] * heard[heardFrom + i], b += reference[referenceFrom + i] * reference[referenceFrom + i];
    return b > 0 ? std::sqrt(a / b) : 0;
}

// A voice stream from a web server: an FLV of each speech codec alone (Nellymoser at the rates its
// three tags name, Speex, A-law and mu-law) plays on a connection without a server, to its end,
// heard alike. With the player's global sound volume set to 0.5 while it plays (SoundMixer's
// sound transform), the stream sounds as loud as at full volume up to then and half as loud after.
TEST(RunnerStream, VoiceFilesFromAWebServerAreHeardAlike)
{
    struct Case
    {
        const char* codec;
        int rate;
        bool quieter = false;
    };
    const Case cases[] = {{"nellymoser", 8000}, {"nellymoser", 16000}, {"nellymoser", 44100}, {"libspeex", 16000},
                          {"pcm_alaw", 8000},   {"pcm_mulaw", 8000},   {"pcm_alaw", 8000, true}};
    // What each codec and rate sounded like at full volume.
    std::map<std::string, std::vector<double>> fullVolume;
    for (const auto& [codec, rate, quieter] : cases) {
        SCOPED_TRACE(std::string(codec) + " " + std::to_string(rate) + (quieter ? " quieter" : ""));
        ScratchFolder folder;
        StreamClip clip;
        ASSERT_NO_FATAL_FAILURE(writeStreamClip(folder.path, std::string("-c:a ") + codec, rate, clip, false));
        platform::host::testing::LoopbackHttpServer server(folder.path);
        ASSERT_TRUE(server.running());
        ASSERT_NO_FATAL_FAILURE(writeStreamMovie(folder.path, 25, (quieter ? "quieter:" : "") + server.url("/files/clip.flv")));
        const std::string wavPath = folder.path + "/out.wav";
        // The mix is paced by real time: a machine too loaded to decode in time leaves silences
        // in it that ffmpeg's decode lacks. Such a run is played again, twice at most.
        const size_t oracleSilence = longestSilence(clip.audio);
        Outcome played;
        for (int attempt = 0; attempt < 3; ++attempt) {
            played = run("--movie '" + folder.path + "/stream.swf' --realtime --frames 390 --trace --audio '" + wavPath + "'");
            if (played.exitCode != 0 || longestSilence(heardAtRate(wavPath, folder.path, rate)) <= oracleSilence + size_t(rate) / 100)
                break;
        }
        ASSERT_EQ(played.exitCode, 0) << played.err << played.out.substr(0, 4000);
        const size_t start = played.out.find("  trace status NetStream.Play.Start\n");
        ASSERT_NE(start, std::string::npos) << played.out;
        EXPECT_NE(played.out.find("  trace status NetStream.Play.Stop\n", start), std::string::npos) << played.out;
        EXPECT_EQ(played.out.find("NotFound"), std::string::npos) << played.out;
        const std::string kind = std::string(codec) + " " + std::to_string(rate);
        if (!quieter) {
            expectFfmpegsSound(wavPath, folder.path, clip, rate, false);
            fullVolume[kind] = heardAtRate(wavPath, folder.path, rate);
            continue;
        }
        // The volume changes at the step where the stream's time reaches a second, and is heard
        // once the sound pulled before it has played.
        const std::vector<double> heard = heardAtRate(wavPath, folder.path, rate);
        ASSERT_FALSE(fullVolume[kind].empty());
        EXPECT_NEAR(loudnessRatio(heard, fullVolume[kind], rate, 0.2, 0.9), 1, 0.05);
        EXPECT_NEAR(loudnessRatio(heard, fullVolume[kind], rate, 1.5, 2.8), 0.5, 0.05);
    }
}
