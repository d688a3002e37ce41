// File promises on a clipboard: every promise's relativePath is checked before any is kept, and
// the wrapper the clipboard makes opens a promise's data source and forwards its events only for
// asynchronous promises.

#include "tests/api/natives/system/SystemNativesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "api/natives/media/MediaPromiseClass.h"
#include "api/natives/net/ScriptCalls.h"
#include "api/natives/system/PlatformClipboard.h"
#include "api/natives/system/PlatformFactory.h"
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

class PromiseClipboard final : public PlatformClipboard {
public:
    explicit PromiseClipboard(bool isPrivate) : PlatformClipboard(isPrivate) {}
    bool supportsFilePromise() override { return true; }
};

class PromiseFactory final : public PlatformFactory {
public:
    std::unique_ptr<PlatformClipboard> makeClipboard(bool isPrivate) override { return std::make_unique<PromiseClipboard>(isPrivate); }
};

class FilePromiseWrapperTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        enterMovieCode();
        player->platformFactory = &factory;
    }
    void TearDown() override
    {
        player->platformFactory = nullptr;
        SystemNativesTest::TearDown();
    }
    vm::Atom get(vm::Atom object, const char* name) { return toplevel->getPublicProperty(object, text(name)); }
    vm::Atom invoke(vm::Atom object, const char* name, std::initializer_list<vm::Atom> arguments = {})
    {
        std::vector<vm::Atom> argv {object};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(get(object, name), int32_t(arguments.size()), argv.data());
    }
    vm::Atom str(const char* value) { return text(value)->toAtom(); }
    vm::Atom mediaPromise(const std::string& relativePath)
    {
        auto* made = static_cast<MediaPromiseObject*>(vm::atomPointer(construct(Block::ClassId::MediaPromise, {})));
        made->setFields("", "image", relativePath);
        return made->toAtom();
    }
    vm::Atom arrayOf(std::initializer_list<vm::Atom> items)
    {
        vm::ClassClosure* arrays = toplevel->getClass(vm::kClassArray);
        vm::ArrayObject* array = vm::ArrayObject::fromAtom(arrays->construct(0, std::vector<vm::Atom> {arrays->toAtom()}.data()));
        for (vm::Atom item : items)
            array->pushElement(item);
        return array->toAtom();
    }
    uint32_t lengthOf(vm::Atom array) { return vm::ArrayObject::fromAtom(array)->getLength(); }
    // A plain object with the promise's members; open answers the source given.
    vm::Atom plainPromise(bool isAsync, vm::Atom source)
    {
        const vm::Atom promise = toplevel->objectClass()->newInstance()->toAtom();
        toplevel->setPublicProperty(promise, text("source"), source);
        toplevel->setPublicProperty(promise, text("isAsync"), isAsync ? vm::kTrueAtom : vm::kFalseAtom);
        toplevel->setPublicProperty(promise, text("relativePath"), str("a.txt"));
        toplevel->setPublicProperty(promise, text("open"), answeringFunction([source](int32_t, vm::Atom*) { return source; })->toAtom());
        toplevel->setPublicProperty(promise, text("close"), scriptFunction([this](int32_t, vm::Atom*) { ++closed; })->toAtom());
        return promise;
    }
    vm::Atom wrapperOf(vm::Atom promise)
    {
        const vm::Atom wrapper = construct(Block::ClassId::FilePromiseWrapper, {vm::kNullObjectAtom});
        ScriptCalls::setSlot(static_cast<vm::VMObject*>(vm::atomPointer(wrapper)), "_filePromise", promise);
        return wrapper;
    }
    bool listens(vm::Atom dispatcher, const char* type) { return invoke(dispatcher, "hasEventListener", {str(type)}) == vm::kTrueAtom; }

    PromiseFactory factory;
    int closed = 0;
};

TEST_F(FilePromiseWrapperTest, APromiseListIsKeptOnlyWhenEveryRelativePathStaysInItsFolder)
{
    const vm::Atom board = construct(Block::ClassId::Clipboard, {});
    const vm::Atom format = str("tarnyx:file promise list");
    const vm::Atom good = mediaPromise("DCIM/picked.jpg");
    const char* const refused[] = {"../up.jpg", "a/../b", "a..b", "/etc/passwd", "dir\\name", "nul"};
    for (const char* path : refused) {
        const std::string relative = std::string(path) == "nul" ? std::string("a\0b", 3) : path;
        const std::string message = messageOf([&] { invoke(board, "setData", {format, arrayOf({good, mediaPromise(relative)})}); });
        EXPECT_TRUE(lastThrownIs(vm::kClassArgumentError)) << path;
        EXPECT_EQ(message, "Invalid relativePath") << path;
        EXPECT_EQ(lengthOf(invoke(board, "getData", {format})), 0u) << "nothing stored for " << path;
    }
    EXPECT_EQ(messageOf([&] { invoke(board, "setData", {format, arrayOf({str("not a promise")})}); }),
              "Data for file promise list format must be an array of IFilePromises");

    EXPECT_EQ(invoke(board, "setData", {format, arrayOf({good})}), vm::kTrueAtom);
    const vm::Atom kept = invoke(board, "getData", {format});
    ASSERT_EQ(lengthOf(kept), 1u);
    EXPECT_EQ(vm::ArrayObject::fromAtom(kept)->getUintProperty(0), good);

    // The general clipboard takes no promises.
    player->platformFactory = nullptr;
    const vm::Atom general = readStatic(Block::ClassId::Clipboard, "generalClipboard");
    EXPECT_EQ(get(general, "supportsFilePromise"), vm::kFalseAtom);
    EXPECT_EQ(invoke(general, "setData", {format, arrayOf({good})}), vm::kFalseAtom);
}

TEST_F(FilePromiseWrapperTest, OnlyAnAsynchronousPromisesSourceIsListenedTo)
{
    const vm::Atom syncSource = construct(Block::ClassId::InputMediaStream, {});
    const vm::Atom sync = wrapperOf(plainPromise(false, syncSource));
    vm::Atom opened = vm::kUndefinedAtom;
    ASSERT_EQ(errorOf([&] { opened = invoke(sync, "open"); }), "");
    EXPECT_EQ(opened, syncSource);
    EXPECT_FALSE(listens(syncSource, "progress"));
    ASSERT_EQ(errorOf([&] { invoke(sync, "close"); }), "");
    EXPECT_EQ(closed, 1);

    const vm::Atom asyncSource = construct(Block::ClassId::InputMediaStream, {});
    const vm::Atom async = wrapperOf(plainPromise(true, asyncSource));
    ASSERT_EQ(errorOf([&] { invoke(async, "open"); }), "");
    for (const char* type : {"open", "close", "complete", "progress", "socketData", "ioError", "securityError", "httpStatus", "httpResponseStatus"})
        EXPECT_TRUE(listens(asyncSource, type)) << type;
    ASSERT_EQ(errorOf([&] { invoke(async, "close"); }), "");
    EXPECT_FALSE(listens(asyncSource, "progress"));
    EXPECT_FALSE(listens(asyncSource, "httpStatus"));
    EXPECT_EQ(closed, 2);

    // A source that dispatches nothing fails the asynchronous open; close still reaches the promise.
    vm::ClassClosure* byteArrays = toplevel->getClass(vm::kClassByteArray);
    vm::Atom none[1] = {byteArrays->toAtom()};
    const vm::Atom bytes = byteArrays->construct(0, none);
    const vm::Atom silent = wrapperOf(plainPromise(true, bytes));
    EXPECT_NE(errorOf([&] { invoke(silent, "open"); }).find("1034"), std::string::npos);
    EXPECT_EQ(errorOf([&] { invoke(silent, "close"); }), "");
    EXPECT_EQ(closed, 3);
    EXPECT_NE(errorOf([&] { invoke(wrapperOf(vm::kNullObjectAtom), "close"); }).find("1009"), std::string::npos);
}

} // namespace
} // namespace api::testing
