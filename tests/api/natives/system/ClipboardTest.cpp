#include "tests/api/natives/system/SystemNativesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "api/natives/system/PlatformClipboard.h"
#include "api/natives/system/PlatformFactory.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

// A clipboard that keeps every format, so that what the script half stores can be seen.
class KeepingClipboard final : public PlatformClipboard {
public:
    explicit KeepingClipboard(bool isPrivate) : PlatformClipboard(isPrivate) {}

    std::map<std::string, std::vector<uint8_t>> items;
    std::set<std::string> references;
    std::shared_ptr<ClipboardDataHandler> textHandler;

    std::vector<std::string> formats() override
    {
        std::vector<std::string> names;
        for (const auto& [name, bytes] : items)
            names.push_back(name);
        return names;
    }
    void clear() override { items.clear(); }
    void clearData(const std::string& format) override { items.erase(format); }
    bool hasObjectReference(const std::string& format) override { return references.count(format) != 0; }
    void putObjectReference(const std::string& format) override { references.insert(format); }
    std::optional<std::vector<uint8_t>> getByteArray(const std::string& format) override
    {
        const auto found = items.find(format);
        return found == items.end() ? std::nullopt : std::optional(found->second);
    }
    void putByteArray(const std::string& format, std::vector<uint8_t> bytes) override { items[format] = std::move(bytes); }
    std::optional<std::string> getString() override
    {
        if (textHandler)
            textHandler->run();
        const auto found = items.find("tarnyx:text");
        return found == items.end() ? std::nullopt : std::optional(std::string(found->second.begin(), found->second.end()));
    }
    void putString(const std::string& text) override { items["tarnyx:text"].assign(text.begin(), text.end()); }
    void setHandler(const std::string& format, std::shared_ptr<ClipboardDataHandler> handler) override
    {
        if (format == "tarnyx:text")
            textHandler = std::move(handler);
    }
};

class KeepingFactory final : public PlatformFactory {
public:
    std::unique_ptr<PlatformClipboard> makeClipboard(bool isPrivate) override
    {
        auto clipboard = std::make_unique<KeepingClipboard>(isPrivate);
        made.push_back(clipboard.get());
        return clipboard;
    }
    bool pasteWindowOpen() override { return pasting; }
    std::vector<KeepingClipboard*> made;
    bool pasting = false;
};

class ClipboardTest : public SystemNativesTest {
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

    void keepFormats() { player->platformFactory = &factory; }
    vm::VMObject* general() { return static_cast<vm::VMObject*>(vm::atomPointer(readStatic(Block::ClassId::Clipboard, "generalClipboard"))); }
    vm::VMObject* own() { return static_cast<vm::VMObject*>(vm::atomPointer(construct(Block::ClassId::Clipboard, {}))); }
    vm::Atom invoke(vm::VMObject* clipboard, const char* name, std::vector<vm::Atom> arguments)
    {
        arguments.insert(arguments.begin(), clipboard->toAtom());
        return toplevel->callValue(toplevel->getPublicProperty(clipboard->toAtom(), text(name)), int32_t(arguments.size() - 1),
                                   arguments.data());
    }
    vm::Atom str(const char* value) { return text(value)->toAtom(); }
    std::string formatsOf(vm::VMObject* clipboard)
    {
        auto* list = static_cast<vm::ArrayObject*>(vm::atomPointer(toplevel->getPublicProperty(clipboard->toAtom(), text("formats"))));
        std::string names;
        for (uint32_t i = 0; i < list->getLength(); ++i)
            names += (i ? "," : "") + textOf(list->getUintProperty(i));
        return names;
    }
    KeepingFactory factory;
};

TEST_F(ClipboardTest, TheGeneralClipboardIsReadByApplicationContentAndWrittenOnlyWhenAllowed)
{
    keepFormats();
    vm::VMObject* board = general();
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(general(), board);
    EXPECT_FALSE(factory.made.back()->isPrivate());
    EXPECT_EQ(invoke(board, "setData", {str("tarnyx:text"), str("hello")}), vm::kTrueAtom);
    EXPECT_EQ(textOf(invoke(board, "getData", {str("tarnyx:text")})), "hello");

    services.sandbox = player::PlayerSystemServices::kRemote;
    EXPECT_NE(errorOf([&] { invoke(board, "getData", {str("tarnyx:text")}); }).find("2179"), std::string::npos);
    // While script hears a paste, any content reads.
    factory.pasting = true;
    EXPECT_EQ(textOf(invoke(board, "getData", {str("tarnyx:text")})), "hello");
    factory.pasting = false;
    // Privileged content still writes; without the privilege a write needs user action.
    EXPECT_EQ(errorOf([&] { invoke(board, "setData", {str("tarnyx:text"), str("x")}); }), "");
    services.privileged = false;
    EXPECT_NE(errorOf([&] { invoke(board, "setData", {str("tarnyx:text"), str("y")}); }).find("2191"), std::string::npos);
    EXPECT_NE(errorOf([&] { invoke(board, "clear", {}); }).find("2191"), std::string::npos);
    EXPECT_EQ(invoke(board, "hasFormat", {str("tarnyx:text")}), vm::kTrueAtom);

    // Script's own clipboards pass both checks.
    vm::VMObject* mine = own();
    EXPECT_TRUE(factory.made.back()->isPrivate());
    EXPECT_EQ(invoke(mine, "setData", {str("tarnyx:text"), str("mine")}), vm::kTrueAtom);
    EXPECT_EQ(textOf(invoke(mine, "getData", {str("tarnyx:text")})), "mine");
}

TEST_F(ClipboardTest, AWorkerHasNoGeneralClipboardAndMakesNone)
{
    player::testing::TestPlayer root(manager, collector);
    player->rootPlayer = &root;
    EXPECT_TRUE(vm::atomIsNull(readStatic(Block::ClassId::Clipboard, "generalClipboard")));
    EXPECT_NE(errorOf([&] { own(); }).find("3731"), std::string::npos);
    player->rootPlayer = player.get();
}

TEST_F(ClipboardTest, StandardFormatsConvertAndOthersAreRefused)
{
    // Without a platform pasteboard nothing is kept: HTML reads back as null.
    vm::VMObject* bare = own();
    EXPECT_EQ(invoke(bare, "setData", {str("tarnyx:html"), str("<b>x</b>")}), vm::kTrueAtom);
    EXPECT_TRUE(vm::atomIsNull(invoke(bare, "getData", {str("tarnyx:html")})));

    keepFormats();
    vm::VMObject* board = own();
    EXPECT_EQ(formatsOf(board), "");
    EXPECT_EQ(invoke(board, "setData", {str("tarnyx:text"), core->intToAtom(12)}), vm::kTrueAtom);
    EXPECT_EQ(textOf(invoke(board, "getData", {str("tarnyx:text")})), "12");
    EXPECT_EQ(formatsOf(board), "tarnyx:text");
    for (const char* refused : {"tarnyx:foo", "skellan:text"}) {
        EXPECT_EQ(invoke(board, "setData", {str(refused), str("v")}), vm::kFalseAtom) << refused;
        EXPECT_EQ(invoke(board, "setDataHandler", {str(refused), scriptFunction([](int32_t, vm::Atom*) {})->toAtom()}), vm::kFalseAtom) << refused;
    }
    EXPECT_EQ(formatsOf(board), "tarnyx:text");
    EXPECT_NE(errorOf([&] { invoke(board, "setData", {str("tarnyx:rtf"), str("not bytes")}); }).find("1034"), std::string::npos);
    EXPECT_EQ(messageOf([&] { invoke(board, "getData", {str("custom"), str("x")}); }), "Illegal value for transferMode: x");
}

TEST_F(ClipboardTest, ACustomFormatKeepsTheObjectAndASerializedClone)
{
    keepFormats();
    vm::VMObject* board = own();
    KeepingClipboard& storage = *factory.made.back();
    vm::ClassClosure* objectClass = toplevel->getClass(vm::kClassObject);
    vm::Atom argv[1] = {objectClass->toAtom()};
    const vm::Atom plain = objectClass->construct(0, argv);
    toplevel->setPublicProperty(plain, text("n"), core->intToAtom(7));
    EXPECT_EQ(invoke(board, "setData", {str("F"), plain}), vm::kTrueAtom);
    EXPECT_EQ(storage.references.count("tarnyx:reference:F"), 1u);
    ASSERT_EQ(storage.items.count("tarnyx:serialization:F"), 1u);
    EXPECT_EQ(storage.items["tarnyx:serialization:F"].front(), 0x0a) << "an AMF3 object";

    EXPECT_EQ(invoke(board, "getData", {str("F"), str("originalOnly")}), plain);
    const vm::Atom clone = invoke(board, "getData", {str("F"), str("cloneOnly")});
    EXPECT_NE(clone, plain);
    EXPECT_EQ(textOf(toplevel->getPublicProperty(clone, text("n"))), "7");

    EXPECT_EQ(invoke(board, "setData", {str("G"), plain, vm::kFalseAtom}), vm::kTrueAtom);
    EXPECT_EQ(storage.references.count("tarnyx:reference:G"), 1u);
    EXPECT_EQ(storage.items.count("tarnyx:serialization:G"), 0u);
    EXPECT_TRUE(vm::atomIsNull(invoke(board, "getData", {str("G"), str("cloneOnly")})));
}

TEST_F(ClipboardTest, NullArgumentsNameTheParameter)
{
    keepFormats();
    vm::VMObject* board = own();
    EXPECT_NE(messageOf([&] { invoke(board, "setData", {vm::kNullStringAtom, str("x")}); }).find("format"), std::string::npos);
    EXPECT_NE(messageOf([&] { invoke(board, "setData", {str("tarnyx:text"), vm::kNullObjectAtom}); }).find("data"), std::string::npos);
    const std::string handler = messageOf([&] { invoke(board, "setDataHandler", {str("tarnyx:text"), vm::kNullObjectAtom}); });
    EXPECT_NE(handler.find("handler"), std::string::npos) << handler;
}

TEST_F(ClipboardTest, ATextHandlerRunsOnEveryReadAndAThrowingOneLeavesWritesChecked)
{
    keepFormats();
    vm::VMObject* board = general();
    int32_t calls = 0;
    vm::VMObject* handler = answeringFunction([&](int32_t, vm::Atom*) { return core->intToAtom(++calls); });
    EXPECT_EQ(invoke(board, "setDataHandler", {str("tarnyx:text"), handler->toAtom()}), vm::kTrueAtom);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(textOf(invoke(board, "getData", {str("tarnyx:text")})), "1");
    EXPECT_EQ(textOf(invoke(board, "getData", {str("tarnyx:text")})), "2");

    // A value whose text conversion throws makes the handler's store throw; later writes are
    // checked again all the same.
    vm::ClassClosure* objectClass = toplevel->getClass(vm::kClassObject);
    vm::Atom argv[1] = {objectClass->toAtom()};
    const vm::Atom unprintable = objectClass->construct(0, argv);
    toplevel->setPublicProperty(unprintable, text("toString"),
                                answeringFunction([&](int32_t, vm::Atom*) -> vm::Atom { toplevel->throwError(vm::kClassError, 1000); })->toAtom());
    vm::VMObject* failing = answeringFunction([&](int32_t, vm::Atom*) { return unprintable; });
    EXPECT_EQ(invoke(board, "setDataHandler", {str("tarnyx:text"), failing->toAtom()}), vm::kTrueAtom);
    EXPECT_EQ(errorOf([&] { invoke(board, "getData", {str("tarnyx:text")}); }), "");
    services.privileged = false;
    services.sandbox = player::PlayerSystemServices::kRemote;
    EXPECT_NE(errorOf([&] { invoke(board, "setData", {str("tarnyx:text"), str("late")}); }).find("2191"), std::string::npos);
}

} // namespace
} // namespace api::testing
