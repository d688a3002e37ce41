#include "tests/api/natives/net/NetClassesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "vm/bytes/ByteArrayClass.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

class FileReferenceTest : public NetClassesTest {
protected:
    vm::VMObject* reference() { return make(Block::ClassId::FileReference); }
    // A reference whose user chose the named file.
    vm::VMObject* chosen(const char* name)
    {
        vm::VMObject* file = reference();
        invoke(file, "browse");
        files.choose(name);
        return file;
    }
    vm::VMObject* request(const char* url, const char* method = "POST")
    {
        vm::VMObject* made = make(Block::ClassId::URLRequest, {str(url)});
        set(made, "method", str(method));
        return made;
    }
    vm::VMObject* filter(const char* description, const char* extension, vm::Atom macType = vm::kNullStringAtom)
    {
        return make(Block::ClassId::FileFilter, {str(description), str(extension), macType});
    }
    vm::Atom array(std::vector<vm::Atom> values)
    {
        auto* arrays = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray));
        return arrays->newArrayFromValues(values.data(), uint32_t(values.size()))->toAtom();
    }
    vm::ByteArrayObject* bytes(const char* text)
    {
        vm::ByteArrayObject* made = static_cast<vm::ByteArrayClass*>(toplevel->getClass(vm::kClassByteArray))->newByteArray();
        made->writeUTFBytes(this->text(text));
        return made;
    }
    std::string errorId(const std::function<void()>& work)
    {
        const std::string error = errorOf(work);
        const size_t mark = error.find('#');
        return mark == std::string::npos ? error : error.substr(mark + 1, 4);
    }
};

TEST_F(FileReferenceTest, TheExtensionFollowsTheLastDot)
{
    EXPECT_EQ(errorId([&] { get(reference(), "extension"); }), "2037");
    const struct {
        const char* name;
        vm::Atom extension;
    } kCases[] = {{"photo.big.png", text("png")->toAtom()}, {"README", vm::kNullStringAtom}, {"trailing.", text("")->toAtom()},
                  {"", vm::kNullStringAtom}};
    for (const auto& c : kCases) {
        vm::VMObject* file = chosen(c.name);
        EXPECT_EQ(textOf(get(file, "extension")), textOf(c.extension)) << c.name;
        EXPECT_EQ(get(file, "extension") == vm::kNullStringAtom, c.extension == vm::kNullStringAtom) << c.name;
    }
}

TEST_F(FileReferenceTest, FiltersNeedDescriptionsExtensionsAndAgreeingMacTypes)
{
    vm::VMObject* file = reference();
    EXPECT_EQ(errorId([&] { invoke(file, "browse", {array({filter("Images", "*.png")->toAtom(), filter("Text", "*.txt", str("TEXT"))->toAtom()})}); }),
              "2097");
    EXPECT_TRUE(lastThrownIs(vm::kClassArgumentError));
    EXPECT_EQ(errorId([&] { invoke(file, "browse", {array({filter("", "*.png")->toAtom()})}); }), "2097");
    EXPECT_EQ(errorId([&] { invoke(file, "browse", {array({str("*.png")})}); }), "2097");
    // A refused list leaves no operation running; an empty one browses without filters.
    EXPECT_EQ(invoke(file, "browse", {array({})}), vm::kTrueAtom);
    files.choose("a.txt");
    EXPECT_EQ(invoke(file, "browse", {array({filter("Images", "*.png;*.jpg", str("PNGf"))->toAtom(),
                                             filter("Text", "*.txt", str("TEXT"))->toAtom()})}),
              vm::kTrueAtom);
    ASSERT_EQ(files.filters.size(), 2u);
    EXPECT_EQ(files.filters[1].macType, "TEXT");
    EXPECT_EQ(files.log, (std::vector<std::string> {"browse 0", "browse 2"}));
}

TEST_F(FileReferenceTest, AListHoldsAReferenceForEachFileTheUserChose)
{
    vm::VMObject* list = make(Block::ClassId::FileReferenceList);
    EXPECT_EQ(get(list, "fileList"), vm::kNullObjectAtom);
    listen(list, {"select", "cancel"});
    auto fileList = [&] { return static_cast<vm::VMObject*>(vm::atomPointer(get(list, "fileList"))); };
    EXPECT_EQ(invoke(list, "browse", {array({filter("Text", "*.txt")->toAtom()})}), vm::kTrueAtom);
    EXPECT_EQ(files.log, (std::vector<std::string> {"browse many 1"}));
    EXPECT_EQ(getText(fileList(), "length"), "0");
    files.chooseMany({"a.txt", "b.txt"});
    EXPECT_EQ(seen, (std::vector<std::string> {"select"}));
    ASSERT_EQ(getText(fileList(), "length"), "2");
    for (uint32_t i = 0; i < 2; ++i) {
        auto* file = static_cast<vm::VMObject*>(vm::atomPointer(fileList()->getUintProperty(i)));
        EXPECT_EQ(getText(file, "name"), i == 0 ? "a.txt" : "b.txt");
        EXPECT_EQ(getText(file, "extension"), "txt");
    }

    // A dialog closed without a choice is a cancel and leaves the new, empty list.
    invoke(list, "browse");
    files.chooseMany({});
    EXPECT_EQ(seen, (std::vector<std::string> {"select", "cancel"}));
    EXPECT_EQ(getText(fileList(), "length"), "0");
    EXPECT_EQ(errorId([&] { invoke(list, "browse", {array({filter("", "*.png")->toAtom()})}); }), "2097");
    files.dialogIsOpen = true;
    EXPECT_EQ(errorId([&] { invoke(list, "browse"); }), "2041");
}

TEST_F(FileReferenceTest, UploadChecksItsArgumentsAndRunsOneOperationAtATime)
{
    vm::VMObject* notChosen = reference();
    EXPECT_EQ(errorId([&] { invoke(notChosen, "upload", {request("http://example.com/up")->toAtom()}); }), "2037");
    vm::VMObject* file = chosen("a.txt");
    EXPECT_EQ(errorId([&] { invoke(file, "upload", {request("http://example.com/up")->toAtom(), str("")}); }), "2085");
    EXPECT_EQ(errorId([&] { invoke(file, "upload", {request("http://example.com/up", "put")->toAtom()}); }), "2004");
    EXPECT_EQ(errorId([&] { invoke(file, "uploadUnencoded", {request("http://example.com/up", "get")->toAtom()}); }), "2004");
    vm::VMObject* withBytes = request("http://example.com/up");
    set(withBytes, "data", bytes("x")->toAtom());
    EXPECT_EQ(errorId([&] { invoke(file, "upload", {withBytes->toAtom()}); }), "2127");
    EXPECT_TRUE(files.uploads.empty());

    vm::VMObject* first = request("http://example.com/up?id=1");
    set(first, "data", str("note=hi"));
    invoke(file, "upload", {first->toAtom(), str("photo")});
    ASSERT_EQ(files.uploads.size(), 1u);
    EXPECT_EQ(files.uploads[0].fieldName, "photo");
    EXPECT_EQ(std::string(files.uploads[0].body.begin(), files.uploads[0].body.end()), "note=hi");
    EXPECT_EQ(errorId([&] { invoke(file, "upload", {request("http://example.com/up")->toAtom()}); }), "2174");
    EXPECT_TRUE(lastThrownIs(vm::kClassIllegalOperationError));
    files.record()->listener().completed();
    invoke(file, "upload", {request("http://example.com/up")->toAtom()});
    EXPECT_EQ(files.uploads.size(), 2u);
}

TEST_F(FileReferenceTest, HeadersThatWouldBreakTheBlockAreRefused)
{
    vm::VMObject* file = chosen("a.txt");
    for (const char* name : {"X-Bad\r\nInjected", "X:Colon"}) {
        vm::VMObject* target = request("http://example.com/up");
        set(target, "requestHeaders", array({make(Block::ClassId::URLRequestHeader, {str(name), str("v")})->toAtom()}));
        EXPECT_EQ(errorId([&] { invoke(file, "upload", {target->toAtom()}); }), "2004") << name;
    }
    vm::VMObject* target = request("http://example.com/up");
    set(target, "requestHeaders", array({make(Block::ClassId::URLRequestHeader, {str("X-Value"), str("a\nb")})->toAtom()}));
    EXPECT_EQ(errorId([&] { invoke(file, "upload", {target->toAtom()}); }), "2004");
    set(target, "requestHeaders", array({make(Block::ClassId::URLRequestHeader, {str("X-Trace"), str("7")})->toAtom()}));
    invoke(file, "upload", {target->toAtom()});
    ASSERT_EQ(files.uploads.size(), 1u);
    EXPECT_EQ(files.uploads[0].headers, "X-Trace: 7");
}

TEST_F(FileReferenceTest, SaveTurnsAnyValueIntoBytes)
{
    vm::VMObject* file = reference();
    invoke(file, "save", {integer(12)});
    EXPECT_EQ(files.saved, "12");
    files.record()->listener().completed();
    vm::ByteArrayObject* source = bytes("abc");
    invoke(file, "save", {source->toAtom(), str("copy.bin")});
    EXPECT_EQ(files.saved, "abc");
    files.record()->listener().completed();
    EXPECT_EQ(files.log, (std::vector<std::string> {"save ", "save copy.bin"}));

    EXPECT_NE(errorOf([&] { invoke(file, "save", {vm::kUndefinedAtom}); }).find("data"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassArgumentError));
    vm::VMObject* throwsError = toplevel->objectClass()->newPlainInstance();
    set(throwsError, "toString", scriptFunction([&](int32_t, vm::Atom*) { toplevel->throwError(vm::kClassRangeError, 2006); })->toAtom());
    EXPECT_NE(errorOf([&] { invoke(file, "save", {throwsError->toAtom()}); }).find("data"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassArgumentError));
    vm::VMObject* throwsText = toplevel->objectClass()->newPlainInstance();
    set(throwsText, "toString", scriptFunction([&](int32_t, vm::Atom*) { core->throwAtom(str("plain")); })->toAtom());
    EXPECT_EQ(errorOf([&] { invoke(file, "save", {throwsText->toAtom()}); }), "plain");
    EXPECT_EQ(files.log.size(), 2u);
    EXPECT_EQ(errorId([&] { invoke(file, "save", {str("x"), str("bad/name")}); }), "2087");
}

TEST_F(FileReferenceTest, LoadFillsTheDataAndSizesStayExact)
{
    vm::VMObject* file = chosen("a.txt");
    listen(file, {"complete"});
    EXPECT_EQ(get(file, "data"), vm::kNullObjectAtom);
    invoke(file, "load");
    EXPECT_EQ(errorId([&] { invoke(file, "load"); }), "2174");
    files.record()->listener().loaded({'h', 'i'});
    EXPECT_EQ(seen, (std::vector<std::string> {"complete"}));
    EXPECT_EQ(invokeText(static_cast<vm::VMObject*>(vm::atomPointer(get(file, "data"))), "toString"), "hi");

    files.fileSize = 9007199254740991.0;
    EXPECT_EQ(getText(file, "size"), "9007199254740991");
    files.fileSize = 9007199254740992.0;
    EXPECT_EQ(errorId([&] { get(file, "size"); }), "2038");
    EXPECT_TRUE(lastThrownIs(vm::kClassIOError));
    EXPECT_EQ(errorOf([&] { invoke(reference(), "cancel"); }), "");
}

TEST_F(FileReferenceTest, DatesAreWholeMillisecondsOrInvalidBeyondWhatADateHolds)
{
    EXPECT_EQ(errorId([&] { get(reference(), "creationDate"); }), "2037");
    vm::VMObject* file = chosen("a.txt");
    auto timeOf = [&](const char* name) {
        return invokeText(static_cast<vm::VMObject*>(vm::atomPointer(get(file, name))), "getTime");
    };
    files.fileTimes = {1500000000123.9, -86400000.5};
    EXPECT_EQ(timeOf("creationDate"), "1500000000123");
    EXPECT_EQ(timeOf("modificationDate"), "-86400000");
    files.fileTimes = {8.64e15, 8.64e15 + 1};
    EXPECT_EQ(timeOf("creationDate"), "8640000000000000");
    EXPECT_EQ(timeOf("modificationDate"), "NaN");
    files.sizeError = 2038;
    EXPECT_EQ(errorId([&] { get(file, "modificationDate"); }), "2038");
    EXPECT_TRUE(lastThrownIs(vm::kClassIOError));
}

TEST_F(FileReferenceTest, ReadingAFilesPropertiesNeedsThePermissionItsRecordNames)
{
    vm::VMObject* file = chosen("a.txt");
    const struct {
        uint8_t flags;
        const char* permission;
    } cases[] = {{0x00, "fileRead"}, {0x01, nullptr}, {0x20, "fileTemp"}, {0x10, "fileAppstore"}, {0x30, "fileTemp"},
                 {0x21, nullptr}};
    for (const auto& entry : cases) {
        files.accessFlags = entry.flags;
        net.permissions.asked.clear();
        get(file, "size");
        EXPECT_EQ(net.permissions.asked, entry.permission ? std::vector<std::string> {entry.permission} : std::vector<std::string> {})
            << int(entry.flags);
    }
    // Application content reads its own resources freely; the fixture's content runs as the application.
    files.accessFlags = 0x40;
    net.permissions.asked.clear();
    get(file, "type");
    EXPECT_TRUE(net.permissions.asked.empty());

    // A refusal is a SecurityError named after the permission, before the file is looked at.
    files.accessFlags = 0;
    net.permissions.refused = {"fileRead"};
    EXPECT_EQ(messageOf([&] { get(file, "creationDate"); }), "fileRead");
    EXPECT_TRUE(lastThrownIs(vm::kClassSecurityError));
    EXPECT_EQ(messageOf([&] { get(reference(), "size"); }), "fileRead");
}

} // namespace
} // namespace api::testing
