// File paths: normalised native paths, the "file:", "app:" and "app-storage:" URL forms, and the
// application's roots, which no URL and no resolved path may climb above.
#include "tests/api/natives/storage/FileStreamFixture.h"

#include <filesystem>
#include <functional>

namespace api::testing {
namespace {

using FilePathTest = FileStreamTest;

TEST_F(FilePathTest, NativePathsAndUrlsNameTheSameFiles)
{
    const std::string storage = root + "/Support/org.example.game/Local Store";
    struct Case {
        const char* given;
        std::string nativePath;
        const char* url;
    } cases[] = {
        {"/a/./b/../c//d/", "/a/c/d", "file:///a/c/d"},
        {"/..", "/", "file:///"},
        {"/tmp/a b", "/tmp/a b", "file:///tmp/a%20b"},
        {"file:///tmp/a%20b", "/tmp/a b", "file:///tmp/a%20b"},
        {"file://localhost/x", "/x", "file:///x"},
        {"app-storage:/saves/slot%201.dat", storage + "/saves/slot 1.dat", "app-storage:/saves/slot%201.dat"},
        {"APP-STORAGE:/", storage, "app-storage:/"},
        {"app:/levels/../art/room.png", root + "/App.app/art/room.png", "app:/art/room.png"},
        // Confined to their directory: climbing stops at it.
        {"APP-STORAGE:/../../x", storage + "/x", "app-storage:/x"},
        {"app:/a/../../b", root + "/App.app/b", "app:/b"},
    };
    for (const Case& c : cases) {
        const vm::Atom f = file(c.given);
        EXPECT_EQ(textOf(get(f, "nativePath")), c.nativePath) << c.given;
        EXPECT_EQ(textOf(get(f, "url")), c.url) << c.given;
    }
}

TEST_F(FilePathTest, PathsThatClimbAboveARootOrHoldANulAreRefused)
{
    struct Case {
        const char* given;
        const char* error;
    } cases[] = {
        {"app:/a%00b", "ArgumentError 2004"},
        {"app:/a%zz", "ArgumentError 2004"},
        {"app:relative", "ArgumentError 2004"},
        {"file://elsewhere/x", "ArgumentError 2004"},
        {"http://example.com/x", "ArgumentError 2004"},
        {"relative/path", "ArgumentError 2004"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failure([&] { file(c.given); }), c.error) << c.given;

    const vm::Atom storage = readStatic(Block::ClassId::File, "applicationStorageDirectory");
    EXPECT_TRUE(std::filesystem::is_directory(textOf(get(storage, "nativePath"))));
    // Resolving from a root stays inside it; ".." at the root is the root itself.
    const vm::Atom escaped = invoke(storage, "resolvePath", {str("../../../etc")});
    EXPECT_EQ(textOf(get(escaped, "url")), "app-storage:/");
    // Only a leading "/" is absolute: a URL's text is one more relative name, inside the directory.
    const vm::Atom named = invoke(storage, "resolvePath", {str("app:/x")});
    EXPECT_EQ(textOf(get(named, "nativePath")), textOf(get(storage, "nativePath")) + "/app:/x");
    EXPECT_EQ(textOf(get(named, "url")), "app-storage:/app%3A/x");
    EXPECT_EQ(invoke(toplevel->playerClass(int32_t(Block::ClassId::File))->toAtom(), "pathIsRelative", {str("app:/x")}), vm::kTrueAtom);

    // The path getters and setters ask for the file permission before they look at anything.
    const vm::Atom plain = file("/tmp/a");
    const std::function<void()> uses[] = {
        [&] { set(plain, "nativePath", vm::kNullObjectAtom); },
        [&] { set(plain, "url", str("not a url")); },
        [&] { get(plain, "nativePath"); },
        [&] { get(storage, "url"); },
    };
    permissions.refused = "file";
    for (const auto& use : uses)
        EXPECT_EQ(failure(use).rfind("SecurityError", 0), 0u);
    permissions.refused.clear();
    EXPECT_EQ(failure([&] { set(plain, "url", str("not a url")); }), "ArgumentError 2004");
    EXPECT_EQ(failure([&] { set(plain, "nativePath", vm::kNullObjectAtom); }), "ArgumentError 2007");
    EXPECT_TRUE(vm::atomIsNull(get(file("/"), "parent")));
    EXPECT_EQ(textOf(get(get(file("/a/b"), "parent"), "nativePath")), "/a");
    EXPECT_EQ(failure([&] { invoke(storage, "resolvePath", {vm::kNullObjectAtom}); }), "ArgumentError 2007");
    EXPECT_EQ(failure([&] { invoke(construct(Block::ClassId::File, {}), "resolvePath", {str("x")}); }),
              "IllegalOperationError 2037");
}

TEST_F(FilePathTest, AGameSaveGoesThroughTheStorageDirectory)
{
    const vm::Atom storage = readStatic(Block::ClassId::File, "applicationStorageDirectory");
    const vm::Atom save = invoke(storage, "resolvePath", {str("saves/progress.dat")});
    EXPECT_EQ(get(storage, "isDirectory"), vm::kTrueAtom);
    EXPECT_EQ(get(save, "exists"), vm::kFalseAtom);
    const vm::Atom out = newStream();
    invoke(out, "open", {save, str("write")});
    invoke(out, "writeUTF", {str("room 3")});
    invoke(out, "close");
    EXPECT_EQ(get(save, "exists"), vm::kTrueAtom);
    const vm::Atom again = file("app-storage:/saves/progress.dat");
    const vm::Atom in = newStream();
    invoke(in, "open", {again, str("read")});
    EXPECT_EQ(textOf(invoke(in, "readUTF")), "room 3");
    invoke(in, "close");
}

} // namespace
} // namespace api::testing
