#include "platform/host/uikit/Pasteboard.h"
#include "platform/ios/shell/PlatformEClipboard.h"
#include "tests/platform/ios/shell/ShellTest.h"

#include <string>
#include <vector>

namespace platform {
namespace {

class ClipboardTest : public testing::ShellTest
{
protected:
    struct Owner final : ClipboardOwner
    {
        CTPlayer* player() const override { return nullptr; }
    } owner;
};

TEST_F(ClipboardTest, OnlyPlainTextIsAFormat)
{
    auto clipboard = PlatformEClipboard::create(&owner, false);
    ui::Pasteboard::general().setData("public.png", {0x89, 'P', 'N', 'G'});
    EXPECT_EQ(clipboard->formats(), std::vector<std::string> {}) << "an image-only pasteboard";

    clipboard->setText("héllo");
    EXPECT_EQ(clipboard->formats(), std::vector<std::string> {"tarnyx:text"});
    EXPECT_EQ(clipboard->getText(), "héllo");
    EXPECT_EQ(ui::Pasteboard::general().string(), "héllo") << "the general clipboard is the general pasteboard";
    EXPECT_FALSE(clipboard->setData("tarnyx:bitmap", {1}));
    EXPECT_EQ(clipboard->formatQuery(), 4);
}

TEST_F(ClipboardTest, ClearDataComparesTheTextFormatAsAPrefix)
{
    auto clipboard = PlatformEClipboard::create(&owner, true);
    struct Case
    {
        const char* format;
        const char* left;
    };
    const Case cases[] = {{"tarnyx:html", "kept"}, {"tarnyx:tex", "kept"}, {"tarnyx:text", ""}, {"tarnyx:text-extra", ""}};
    for (const Case& c : cases) {
        clipboard->setText("kept");
        clipboard->clearData(c.format);
        EXPECT_EQ(clipboard->getText(), c.left) << c.format;
    }
}

TEST_F(ClipboardTest, TheTextHandlerRunsBeforeTheTextIsRead)
{
    struct Handler final : ClipboardTextHandler
    {
        PlatformEClipboard* clipboard = nullptr;
        int runs = 0;
        void run() override { clipboard->setText("rendered " + std::to_string(++runs)); }
    };
    auto clipboard = PlatformEClipboard::create(&owner, true);
    auto handler = std::make_shared<Handler>();
    handler->clipboard = clipboard.get();
    clipboard->setTextHandler("tarnyx:html", handler);
    EXPECT_EQ(clipboard->getText(), "") << "another format's handler is ignored";
    clipboard->setTextHandler("tarnyx:text", handler);
    EXPECT_EQ(clipboard->getText(), "rendered 1");
    EXPECT_EQ(clipboard->getText(), "rendered 2");
}

// Private clipboards have boards of their own that go with them; the general board is the
// system's and outlives the general clipboard.
TEST_F(ClipboardTest, DestroyingAClipboardRemovesOnlyAPrivateBoard)
{
    auto general = PlatformEClipboard::create(&owner, false);
    auto first = PlatformEClipboard::create(&owner, true);
    auto second = PlatformEClipboard::create(&owner, true);
    const std::string firstName = first->pasteboardName();
    ASSERT_NE(firstName, second->pasteboardName());
    ASSERT_NE(firstName, ui::Pasteboard::kGeneralName);
    first->setText("private");
    general->setText("shared");
    EXPECT_EQ(second->getText(), "") << "private boards share nothing";

    first.reset();
    EXPECT_EQ(ui::Pasteboard::withName(firstName, false), nullptr);
    general.reset();
    ui::Pasteboard* board = ui::Pasteboard::withName(ui::Pasteboard::kGeneralName, false);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->string(), "shared");
}

} // namespace
} // namespace platform
