// The windowed host's general clipboard is the X11 CLIPBOARD selection: what script puts there
// xclip prints, and what xclip offers script reads, under a virtual X server the test starts.

#include "tests/api/natives/system/SystemNativesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "platform/host/backend/sdl/SdlClipboard.h"
#include "platform/host/backend/sdl/SdlWindow.h"
#include "platform/host/testing/VirtualDisplay.h"
#include "platform/host/uikit/Pasteboard.h"
#include "platform/ios/app/IosPlatformFactory.h"
#include "player/core/CorePlayer.h"

#include "vm/core/String.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;
using platform::host::testing::onPath;

class DesktopClipboardTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        if (!onPath("Xvfb") || !onPath("xclip"))
            GTEST_SKIP() << "Xvfb and xclip are needed";
        server = std::make_unique<platform::host::testing::VirtualDisplay>("320x240x24");
        ASSERT_FALSE(server->name().empty());
        display = server->name();
        if (const char* before = std::getenv("DISPLAY"))
            previousDisplay = before;
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        std::string error;
        window = platform::host::SdlWindow::open("clipboard", 16, 16, 1, error);
        ASSERT_NE(window, nullptr) << error;
        platform::ui::Pasteboard::general().setTextStore(&desktop);
        player->platformFactory = &device;
        enterMovieCode();
    }
    void TearDown() override
    {
        platform::ui::Pasteboard::general().setTextStore(nullptr);
        player->platformFactory = nullptr;
        window.reset();
        server.reset();
        if (previousDisplay.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", previousDisplay.c_str(), 1);
        unsetenv("SDL_VIDEODRIVER");
        SystemNativesTest::TearDown();
    }

    // What xclip prints of the selection; this process answers its request meanwhile.
    std::string xclipOutput()
    {
        std::atomic<bool> done = false;
        std::string printed;
        std::thread reader([&] {
            if (FILE* pipe = ::popen("xclip -o -selection clipboard 2>/dev/null", "r")) {
                char buffer[4096];
                for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
                    printed.append(buffer, got);
                ::pclose(pipe);
            }
            done = true;
        });
        std::vector<platform::host::InputEvent> events;
        for (int slices = 0; !done && slices < 400; ++slices) {
            window->poll(0, events);
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        reader.join();
        return printed;
    }
    // xclip takes the selection with the bytes and keeps serving them in the background. Its
    // command returns before its background half owns the selection, so the offer stands once
    // the selection prints the bytes.
    void offerWithXclip(const std::string& bytes)
    {
        std::string escaped;
        for (const unsigned char c : bytes) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            escaped += octal;
        }
        ASSERT_EQ(std::system(("printf '" + escaped + "' | xclip -i -selection clipboard").c_str()), 0);
        for (int tries = 0; xclipOutput() != bytes; ++tries) {
            ASSERT_LT(tries, 200) << "xclip never took the selection";
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    vm::Atom general() { return readStatic(Block::ClassId::Clipboard, "generalClipboard"); }
    vm::Atom invoke(vm::Atom object, const char* name, std::vector<vm::Atom> arguments)
    {
        arguments.insert(arguments.begin(), object);
        return toplevel->callValue(toplevel->getPublicProperty(object, text(name)), int32_t(arguments.size() - 1), arguments.data());
    }

    std::unique_ptr<platform::host::testing::VirtualDisplay> server;
    std::string display;
    std::string previousDisplay;
    std::unique_ptr<platform::host::SdlWindow> window;
    platform::host::SdlClipboard desktop;
    platform::IosPlatformFactory device;
};

TEST_F(DesktopClipboardTest, ScriptAndXclipShareTheClipboardSelection)
{
    const vm::Atom board = general();
    const vm::Atom format = text("tarnyx:text")->toAtom();
    EXPECT_EQ(invoke(board, "setData", {format, text("h\xc3\xa9llo \xe2\x98\x83 world")->toAtom()}), vm::kTrueAtom);
    EXPECT_EQ(xclipOutput(), "h\xc3\xa9llo \xe2\x98\x83 world");

    offerWithXclip("\xc3\xbc" "ber \xe2\x9c\x93");
    EXPECT_EQ(textOf(invoke(board, "getData", {format})), "\xc3\xbc" "ber \xe2\x9c\x93");
    EXPECT_EQ(invoke(board, "hasFormat", {format}), vm::kTrueAtom);

    // Bytes that are not UTF-8 read as no text, which getData answers with null.
    offerWithXclip("\xff\xfe broken");
    EXPECT_TRUE(vm::atomIsNull(invoke(board, "getData", {format})));
}

TEST(SdlClipboardText, OnlyWellFormedUtf8IsText)
{
    struct Case {
        const char* bytes;
        bool valid;
    };
    const Case cases[] = {{"plain", true},         {"\xc3\xa9", true},      {"\xf0\x9f\x97\x9d", true}, {"\xc0\xaf", false},
                          {"\xed\xa0\x80", false}, {"\xf4\x90\x80\x80", false}, {"\xe2\x82", false},    {"\x80", false}};
    for (const Case& test : cases)
        EXPECT_EQ(platform::host::SdlClipboard::isValidUtf8(test.bytes), test.valid) << test.bytes;
}

} // namespace
} // namespace api::testing
