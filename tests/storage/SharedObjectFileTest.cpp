#include "storage/SharedObjectFile.h"

#include "storage/SharedObjectPaths.h"
#include "tests/storage/SharedObjectFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace storage {
namespace {

std::string hexOf(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t byte : bytes) {
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

std::vector<uint8_t> bytesOf(const std::string& hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class SharedObjectFileTest : public testing::SharedObjectFixture
{
protected:
    // Where the web movie's object "state" is stored.
    std::string statePath()
    {
        SharedObjectRequest request;
        request.origin = &web;
        request.name = "state";
        request.persistent = true;
        SharedObjectPaths paths;
        EXPECT_TRUE(buildSharedObjectPaths(request, *list, paths));
        return paths.filePath;
    }

    // A fresh run reading "state".
    legacy::LegacySharedObject* reread()
    {
        objects.clear();
        list = std::make_unique<SharedObjectList>(*files, kVendorDomain);
        return getLocal(web, "state");
    }
};

TEST_F(SharedObjectFileTest, WritesTheObjectTagWithAmf0RecordsAndNoFunctions)
{
    legacy::LegacySharedObject* object = getLocal(web, "state");
    ASSERT_NE(object, nullptr);
    set(object, "a", 1);
    legacy::ScriptObject* function = context.newObject();
    function->makeAuxiliaryPrivate().nativeFunction = true;
    object->data()->setMemberByName("f", legacy::LegacyContext::objectAtom(function));
    ASSERT_TRUE(list->flush(*object, false, 0));

    // python3: struct.pack('>HI', 0xBF, 34) + b'TCSO' + struct.pack('>HIH', 4, 0, 5) + b'state'
    //          + struct.pack('>IH', 0, 1) + b'a' + b'\0' + struct.pack('>d', 1) + b'\0'
    EXPECT_EQ(hexOf(readFile(object->filePath)),
              "00bf00000022" "5443534f" "0004" "00000000" "0005" "7374617465"
              "00000000" "000161" "003ff0000000000000" "00");
    EXPECT_FALSE(std::filesystem::exists(temporarySharedObjectPath(object->filePath)));
    EXPECT_TRUE(temporarySharedObjectPath(object->filePath).ends_with("/state.sxx"));
    EXPECT_EQ(list->size(*object), 40);
}

TEST_F(SharedObjectFileTest, ReadsVersionsTwoToFourAndIgnoresAnythingElse)
{
    // python3: frames of {a: 2} built with struct.pack as in the writer test, varying the version,
    // the signature, the tag length and the case of the stored name.
    struct Case {
        const char* what;
        const char* hex;
        bool loads;
    } cases[] = {
        {"version 4, second flags 7, name in other case",
         "00bf000000225443534f000400000007000553544154450000000000016100400000000000000000", true},
        {"version 3 without second flags", "00bf0000001e5443534f0003000553544154450000000000016100400000000000000000", true},
        {"version 2", "00bf0000001e5443534f0002000573746174650000000000016100400000000000000000", true},
        {"version 1", "00bf0000001e5443534f0001000573746174650000000000016100400000000000000000", false},
        {"version 5", "00bf000000225443534f000500000000000573746174650000000000016100400000000000000000", false},
        {"other signature", "00bf0000002254435358000400000000000573746174650000000000016100400000000000000000", false},
        {"tag longer than the file", "00bf000000235443534f000400000007000553544154450000000000016100400000000000000000", false},
        {"nine bytes", "00bf000000225443534f", false},
        {"another name", "00bf0000001e5443534f0002000573746174780000000000016100400000000000000000", false},
    };
    std::string path = statePath();
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = bytesOf(c.hex);
        if (std::string(c.what) == "nine bytes")
            bytes.resize(9);
        writeFile(path, bytes);
        legacy::LegacySharedObject* object = reread();
        ASSERT_NE(object, nullptr) << c.what;
        EXPECT_EQ(get(object, "a"), c.loads ? std::optional<double>(2) : std::nullopt) << c.what;
        EXPECT_FALSE(object->dirty) << c.what;
        EXPECT_EQ(readFile(path), bytes) << c.what << ": a file the object could not read is left alone";
    }
    EXPECT_EQ(reread()->secondFlags, 0u);
    writeFile(path, bytesOf(cases[0].hex));
    EXPECT_EQ(reread()->secondFlags, 7u);
}

TEST_F(SharedObjectFileTest, AFileCutAtAnyByteLoadsEmptyOrPartial)
{
    legacy::LegacySharedObject* object = getLocal(web, "state");
    set(object, "a", 1);
    set(object, "b", 2);
    object->data()->setMemberByName("text", context.makeStringFromChars("hello"));
    ASSERT_TRUE(list->flush(*object, false, 0));
    std::vector<uint8_t> whole = readFile(object->filePath);
    std::string path = object->filePath;
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        writeFile(path, std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(cut)));
        legacy::LegacySharedObject* partial = reread();
        ASSERT_NE(partial, nullptr);
        EXPECT_EQ(get(partial, "a").value_or(1), 1) << cut;
        EXPECT_EQ(get(partial, "b").value_or(2), 2) << cut;
    }
}

TEST_F(SharedObjectFileTest, LongPathTagRecordsTheRelativePath)
{
    std::vector<uint8_t> body = bytesOf("00000000");
    std::vector<uint8_t> image = frameSharedObjectImage("n", 0, body, "example.com/x/n.sol");
    // python3: ... + struct.pack('>HIH', 0xFF, 2 + 19, 19) + b'example.com/x/n.sol'
    EXPECT_EQ(hexOf(std::vector<uint8_t>(image.begin() + 23, image.end())),
              "00ff00000015" "0013" + hexOf(std::vector<uint8_t>({'e', 'x', 'a', 'm', 'p', 'l', 'e', '.', 'c', 'o', 'm', '/',
                                                                     'x', '/', 'n', '.', 's', 'o', 'l'})));
    SharedObjectFileView view = parseSharedObjectFile(image.data(), image.size());
    ASSERT_TRUE(view.valid);
    EXPECT_EQ(view.longRelativePath, "example.com/x/n.sol");
    EXPECT_EQ(view.name, "n");
}

TEST_F(SharedObjectFileTest, AnObjectFoundOnlyAtTheOldLocationMovesToTheStore)
{
    legacy::LegacySharedObject* first = getLocal(web, "caf\xC3\xA9");
    ASSERT_NE(first, nullptr);
    set(first, "a", 3);
    ASSERT_TRUE(list->flush(*first, false, 0));
    std::string oldPath = documents() + "/example.com/games/movie.swf/caf\xC3\xA9.sol";
    writeFile(oldPath, readFile(first->filePath));
    std::string current = first->filePath;
    std::filesystem::remove(current);

    objects.clear();
    list = std::make_unique<SharedObjectList>(*files, kVendorDomain);
    legacy::LegacySharedObject* moved = getLocal(web, "caf\xC3\xA9");
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(get(moved, "a"), 3);
    EXPECT_TRUE(std::filesystem::exists(current));
    EXPECT_FALSE(std::filesystem::exists(oldPath));
    EXPECT_FALSE(moved->dirty);
}

} // namespace
} // namespace storage
