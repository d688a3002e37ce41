// Drag and drop on a device that starts no drag: NativeDragManager's answers and refusals, and
// the page-script clipboard's types, effects and checks over a Clipboard.

#include "tests/api/natives/system/SystemNativesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "api/natives/system/PlatformClipboard.h"
#include "api/natives/system/PlatformFactory.h"
#include "platform/ios/app/IosPlatformFactory.h"
#include "player/core/CorePlayer.h"

#include "vm/core/String.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

// A clipboard whose formats are fixed, as a pasteboard holding them would report.
class ListingClipboard final : public PlatformClipboard {
public:
    explicit ListingClipboard(bool isPrivate) : PlatformClipboard(isPrivate) {}
    std::vector<std::string> formats() override { return {"tarnyx:text", "tarnyx:bitmap", "custom"}; }
};

class ListingFactory final : public PlatformFactory {
public:
    std::unique_ptr<PlatformClipboard> makeClipboard(bool isPrivate) override { return std::make_unique<ListingClipboard>(isPrivate); }
};

class DragAndDropTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        enterMovieCode();
    }
    void TearDown() override
    {
        player->platformFactory = nullptr;
        SystemNativesTest::TearDown();
    }
    vm::Atom get(vm::Atom object, const char* name) { return toplevel->getPublicProperty(object, text(name)); }
    void set(vm::Atom object, const char* name, vm::Atom value) { toplevel->setPublicProperty(object, text(name), value); }
    vm::Atom invoke(vm::Atom object, const char* name, std::initializer_list<vm::Atom> arguments)
    {
        std::vector<vm::Atom> argv {object};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(get(object, name), int32_t(arguments.size()), argv.data());
    }
    vm::Atom str(const char* value) { return text(value)->toAtom(); }
    vm::Atom manager() { return toplevel->playerClass(Block::ClassId::NativeDragManager)->toAtom(); }
    std::string listOf(vm::Atom array)
    {
        vm::ArrayObject* items = vm::ArrayObject::fromAtom(array);
        std::string out;
        for (uint32_t i = 0; i < items->getLength(); ++i)
            out += (i ? "|" : "") + textOf(items->getUintProperty(i));
        return out;
    }
    vm::Atom jsClipboard(bool writable, bool forDragging, vm::Atom clipboard = vm::kNullObjectAtom)
    {
        return construct(Block::ClassId::JSClipboard, {writable ? vm::kTrueAtom : vm::kFalseAtom, forDragging ? vm::kTrueAtom : vm::kFalseAtom, clipboard});
    }
};

TEST_F(DragAndDropTest, TheDevicesDragManagerStartsNoDragAndKeepsNoChoice)
{
    platform::IosPlatformFactory device;
    player->platformFactory = &device;
    EXPECT_EQ(get(manager(), "isSupported"), vm::kFalseAtom);
    EXPECT_EQ(textOf(get(manager(), "dropAction")), "none");
    set(manager(), "dropAction", str("copy"));
    EXPECT_EQ(textOf(get(manager(), "dropAction")), "none") << "nothing offered, nothing chosen";

    const vm::Atom clipboard = construct(Block::ClassId::Clipboard, {});
    EXPECT_EQ(errorOf([&] { invoke(manager(), "doDrag", {vm::kNullObjectAtom, clipboard}); }), "");
    EXPECT_EQ(get(manager(), "isDragging"), vm::kFalseAtom);
    EXPECT_TRUE(vm::atomIsNull(get(manager(), "dragInitiator")));
    EXPECT_NE(messageOf([&] { invoke(manager(), "doDrag", {vm::kNullObjectAtom, vm::kNullObjectAtom}); }).find("clipboard"), std::string::npos);
    EXPECT_NE(messageOf([&] { invoke(manager(), "acceptDragDrop", {vm::kNullObjectAtom}); }).find("target"), std::string::npos);
    EXPECT_EQ(textOf(get(manager(), "dropAction")), "none");
}

TEST_F(DragAndDropTest, DragOptionsAndActionsNameTheThreeActions)
{
    const vm::Atom options = construct(Block::ClassId::NativeDragOptions, {});
    EXPECT_EQ(textOf(invoke(options, "toString", {})), "[NativeDragOptions allowCopy=true,allowMove=true,allowLink=true]");
    set(options, "allowMove", vm::kFalseAtom);
    EXPECT_EQ(textOf(invoke(options, "toString", {})), "[NativeDragOptions allowCopy=true,allowMove=false,allowLink=true]");
    EXPECT_EQ(textOf(readStatic(Block::ClassId::NativeDragActions, "LINK")), "link");
}

TEST_F(DragAndDropTest, APageClipboardMapsEffectsOnlyWhereItMay)
{
    const vm::Atom plain = jsClipboard(true, false);
    EXPECT_FALSE(vm::atomIsNull(get(plain, "clipboard")));
    EXPECT_TRUE(vm::atomIsNull(get(plain, "dragOptions")));
    EXPECT_TRUE(vm::atomIsNull(get(plain, "dropEffect")));
    EXPECT_EQ(textOf(get(plain, "effectAllowed")), "all");
    set(plain, "dropEffect", str("move"));
    EXPECT_TRUE(vm::atomIsNull(get(plain, "dropEffect"))) << "not a drag clipboard";
    EXPECT_NE(errorOf([&] { set(plain, "effectAllowed", str("copy")); }).find("1009"), std::string::npos);

    const vm::Atom drag = jsClipboard(true, true);
    EXPECT_EQ(textOf(get(drag, "dropEffect")), "none");
    EXPECT_EQ(textOf(get(drag, "effectAllowed")), "all");
    set(drag, "effectAllowed", str("copyLink"));
    const vm::Atom options = get(drag, "dragOptions");
    EXPECT_EQ(get(options, "allowCopy"), vm::kTrueAtom);
    EXPECT_EQ(get(options, "allowMove"), vm::kFalseAtom);
    EXPECT_EQ(get(options, "allowLink"), vm::kTrueAtom);
    EXPECT_EQ(textOf(get(drag, "effectAllowed")), "copyLink");
    set(drag, "effectAllowed", str("everything"));
    EXPECT_EQ(textOf(get(drag, "effectAllowed")), "copyLink");
    set(drag, "dropEffect", str("move"));
    EXPECT_EQ(textOf(get(drag, "dropEffect")), "move");
    set(drag, "dropEffect", str("jump"));
    EXPECT_EQ(textOf(get(drag, "dropEffect")), "move");

    const vm::Atom readOnly = jsClipboard(false, true);
    set(readOnly, "effectAllowed", str("none"));
    EXPECT_EQ(textOf(get(readOnly, "effectAllowed")), "all");
    EXPECT_EQ(invoke(readOnly, "setData", {str("text/plain"), str("x")}), vm::kFalseAtom);
}

TEST_F(DragAndDropTest, UriListsSplitBetweenWordCharactersAndDropALeadingComment)
{
    const vm::Atom type = toplevel->playerClass(Block::ClassId::JSClipboard)->toAtom();
    struct Case {
        const char* list;
        const char* uris;
    };
    const Case cases[] = {{"a\nb", "a|b"}, {"#c\nx", "x"}, {"a/\nb", "a/\nb"}, {"a\r\nb", "a|b"}, {"a\nb\n#c", "a|b\n#c"}, {"", ""}};
    for (const Case& test : cases)
        EXPECT_EQ(listOf(invoke(type, "urisFromURIList", {str(test.list)})), test.uris) << test.list;
}

TEST_F(DragAndDropTest, PageDataIsCheckedAndStoredUnderItsClipboardFormat)
{
    ListingFactory listing;
    player->platformFactory = &listing;
    const vm::Atom page = jsClipboard(true, false, construct(Block::ClassId::Clipboard, {}));
    EXPECT_EQ(listOf(get(page, "types")), "text/plain|image/x-vnd.quorvel.tarnyx.bitmap|custom");
    EXPECT_EQ(messageOf([&] { invoke(page, "setData", {str("text/plain"), core->intToAtom(3)}); }),
              "Data for text/plain must be of type String");
    EXPECT_EQ(messageOf([&] { invoke(page, "setData", {str("image/x-vnd.quorvel.tarnyx.bitmap"), str("x")}); }),
              "Data for image/x-vnd.quorvel.tarnyx.bitmap must be of type skellan.display.BitmapData");
    EXPECT_EQ(messageOf([&] { invoke(page, "setData", {str("application/x-vnd.quorvel.tarnyx.file-list"), str("x")}); }),
              "Data for application/x-vnd.quorvel.tarnyx.file-list must be an array containing objects of type skellan.filesystem.File");
    EXPECT_EQ(invoke(page, "setData", {str("text/uri-list"), str("a\nb")}), vm::kFalseAtom);
    EXPECT_EQ(invoke(page, "setData", {str("text/uri-list"), str("http://example.org/")}), vm::kTrueAtom);
    EXPECT_EQ(invoke(page, "setData", {str("text/plain"), str("hello")}), vm::kTrueAtom);
    EXPECT_EQ(invoke(page, "setData", {str("custom"), str("v")}), vm::kTrueAtom);
}

} // namespace
} // namespace api::testing
