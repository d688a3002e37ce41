// What File does beyond naming paths: the well-known folders, the path rules of the class,
// relative paths, copying, moving, deleting and listing at once or on a worker with one event
// each, the backup mark, the file's properties, and the sandbox no path may leave.
#include "tests/api/natives/storage/FileStreamFixture.h"

#include "display/ScriptPlayer.h"
#include "player/core/script/PlayerCodeContext.h"

#include "tests/support/TemporaryFolder.h"
#include "vm/core/MethodFrame.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"

#include <algorithm>
#include <filesystem>

namespace api::testing {
namespace {

class FileOperationsTest : public FileStreamTest {
protected:
    vm::Atom fileClass() { return toplevel->playerClass(int32_t(Block::ClassId::File))->toAtom(); }
    // Each string goes into the array as soon as it is made: one held only by a C++ container is
    // freed by a reap that making the next one may start.
    vm::Atom array(std::initializer_list<const char*> texts)
    {
        vm::ArrayObject* list = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray))->newArray();
        uint32_t index = 0;
        for (const char* value : texts)
            list->setUintProperty(index++, str(value));
        return list->toAtom();
    }
    std::string pathOf(vm::Atom f) { return textOf(get(f, "nativePath")); }
    // Every "complete", "ioError" and "directoryListing" of a File, the listing as its names.
    void recordFile(vm::Atom f)
    {
        for (const char* type : {"complete", "ioError", "directoryListing"}) {
            vm::VMObject* listener = scriptFunction([this](int32_t, vm::Atom* argv) {
                const vm::Atom event = argv[1];
                std::string line = textOf(get(event, "type"));
                if (line == "ioError")
                    line += " " + textOf(get(event, "errorID"));
                if (line == "directoryListing")
                    line += " " + names(get(event, "files"));
                heard.push_back(line);
            });
            invoke(f, "addEventListener", {str(type), listener->toAtom()});
        }
    }
    // The names of an Array of Files, sorted, joined by ",".
    std::string names(vm::Atom files)
    {
        auto* list = static_cast<vm::ArrayObject*>(vm::atomPointer(files));
        std::vector<std::string> found;
        for (uint32_t i = 0; i < list->getLength(); ++i)
            found.push_back(textOf(get(list->getUintProperty(i), "name")));
        std::sort(found.begin(), found.end());
        std::string joined;
        for (const std::string& name : found)
            joined += (joined.empty() ? "" : ",") + name;
        return joined;
    }
};

TEST_F(FileOperationsTest, TheClassPathRulesAndTheWellKnownFolders)
{
    struct Normalized {
        const char* path;
        std::initializer_list<const char*> components;
        bool confined;
        const char* expected;
    } normalized[] = {
        {"/a/./b/../c//d/", {}, false, "/a/c/d"},
        {"", {}, false, "/"},
        {"/a/b", {"..", "..", "x"}, true, "/a/b/x"},
        {"/a/b", {"..", "..", "x"}, false, "/x"},
    };
    for (const Normalized& c : normalized)
        EXPECT_EQ(textOf(invoke(fileClass(), "normalizePath", {str(c.path), array(c.components), c.confined ? vm::kTrueAtom : vm::kFalseAtom})),
                  c.expected)
            << c.path;

    struct Prefix {
        const char* path;
        const char* prefix;
        bool expected;
    } prefixes[] = {{"/a/b", "/a/b", true}, {"/a/bc", "/a/b", false}, {"/a", "/a/b", false}, {"/a/b/c", "/a/b/", true}};
    for (const Prefix& c : prefixes)
        EXPECT_EQ(invoke(fileClass(), "pathHasPrefix", {str(c.path), str(c.prefix)}), c.expected ? vm::kTrueAtom : vm::kFalseAtom)
            << c.path << " " << c.prefix;
    EXPECT_EQ(invoke(fileClass(), "pathIsRelative", {str("a/b")}), vm::kTrueAtom);
    EXPECT_EQ(invoke(fileClass(), "pathIsRelative", {str("/a")}), vm::kFalseAtom);
    EXPECT_EQ(failure([&] { invoke(fileClass(), "pathHasPrefix", {str("/a"), vm::kNullObjectAtom}); }), "TypeError 1009");

    EXPECT_EQ(textOf(readStatic(Block::ClassId::File, "lineEnding")), "\n");
    EXPECT_EQ(textOf(readStatic(Block::ClassId::File, "systemCharset")), "macintosh");
    EXPECT_EQ(pathOf(readStatic(Block::ClassId::File, "userDirectory")), root);
    EXPECT_EQ(pathOf(readStatic(Block::ClassId::File, "documentsDirectory")), root + "/Documents");
    EXPECT_EQ(pathOf(readStatic(Block::ClassId::File, "cacheDirectory")), root + "/Library/Caches");
    EXPECT_EQ(textOf(readStatic(Block::ClassId::File, "appStorageDirectoryPath")), root + "/Support/org.example.game/Local Store");
    EXPECT_EQ(textOf(get(readStatic(Block::ClassId::File, "documentsDirectory"), "url")), "file://" + root + "/Documents");

    // Temporary items exist at once and carry no root of their own.
    const vm::Atom temporary = invoke(fileClass(), "createTempFile");
    EXPECT_TRUE(std::filesystem::is_regular_file(pathOf(temporary)));
    EXPECT_EQ(pathOf(temporary).rfind(root + "/tmp/", 0), 0u);
    EXPECT_EQ(pathOf(invoke(temporary, "resolvePath", {str("../../..")})), std::filesystem::path(root).parent_path().string());
    EXPECT_TRUE(std::filesystem::is_directory(pathOf(invoke(fileClass(), "createTempDirectory"))));
}

TEST_F(FileOperationsTest, RelativePathsBetweenFilesAndWithinARoot)
{
    const vm::Atom ab = file("/a/b");
    EXPECT_EQ(textOf(invoke(ab, "getRelativePath", {file("/a/b")})), "");
    EXPECT_EQ(textOf(invoke(ab, "getRelativePath", {file("/a/b/c d/e")})), "c d/e");
    EXPECT_TRUE(vm::atomIsNull(invoke(ab, "getRelativePath", {file("/a/c/d")})));
    EXPECT_EQ(textOf(invoke(ab, "getRelativePath", {file("/a/c/d"), vm::kTrueAtom})), "../c/d");
    EXPECT_TRUE(vm::atomIsNull(invoke(file("/mnt/x"), "getRelativePath", {file("/mnt/y"), vm::kTrueAtom})));
    EXPECT_EQ(failure([&] { invoke(ab, "getRelativePath", {vm::kNullObjectAtom}); }), "ArgumentError 2007");

    const vm::Atom storage = readStatic(Block::ClassId::File, "applicationStorageDirectory");
    const vm::Atom save = invoke(storage, "resolvePath", {str("saves/slot.dat")});
    EXPECT_EQ(textOf(invoke(storage, "getRelativePath", {save})), "saves/slot.dat");
    // A storage file and a plain one share no relative path, even when one holds the other.
    EXPECT_TRUE(vm::atomIsNull(invoke(file(pathOf(storage)), "getRelativePath", {save})));

    // Components resolved from a root stay under it when confined; getFile makes a root of the path.
    EXPECT_EQ(textOf(get(invoke(save, "resolveComponents", {array({"..", "..", "..", "x"}), vm::kNullObjectAtom, vm::kTrueAtom}), "url")),
              "app-storage:/saves/slot.dat/x");
    const vm::Atom rooted = invoke(fileClass(), "getFile", {str((root + "/jail").c_str()), number(16), number(0)});
    EXPECT_EQ(pathOf(invoke(rooted, "resolvePath", {str("../../x")})), root + "/jail");
    EXPECT_EQ(pathOf(invoke(file("/a/b"), "resolvePath", {str("../x")})), "/a/x");
    EXPECT_EQ(failure([&] { invoke(fileClass(), "getFile", {str("relative"), number(0), number(0)}); }), "ArgumentError 2004");
}

TEST_F(FileOperationsTest, CopyMoveDeleteAndListAtOnce)
{
    std::filesystem::create_directories(at("work/a/b/c"));
    writeFile(at("work/a/b/c/f.txt"), "twelve bytes");
    writeFile(at("work/top.txt"), "x");
    const vm::Atom c = file(at("work/a/b/c"));

    for (const char* onto : {"work/a/b", "work/a/b/c"}) {
        EXPECT_EQ(failure([&] { invoke(c, "copyTo", {file(at(onto))}); }), "IOError 3014") << onto;
        EXPECT_EQ(failure([&] { invoke(c, "moveTo", {file(at(onto))}); }), "IOError 3014") << onto;
    }
    invoke(c, "copyTo", {file(at("work/a/b2"))});
    EXPECT_EQ(readFile(at("work/a/b2/f.txt")), "twelve bytes");
    // Not the containment refusal, but a directory is never copied into itself.
    EXPECT_EQ(failure([&] { invoke(file(at("work/a")), "copyTo", {file(at("work/a/sub"))}); }), "IOError 3000");
    EXPECT_FALSE(std::filesystem::exists(at("work/a/sub/b")));
    EXPECT_EQ(failure([&] { invoke(file(at("work/top.txt")), "copyTo", {vm::kNullObjectAtom}); }), "ArgumentError 2007");
    EXPECT_FALSE(failure([&] { invoke(file(at("work/top.txt")), "copyTo", {file(at("work/a/b2/f.txt"))}); }).empty());
    invoke(file(at("work/top.txt")), "copyTo", {file(at("work/a/b2/f.txt")), vm::kTrueAtom});
    EXPECT_EQ(readFile(at("work/a/b2/f.txt")), "x");
    invoke(file(at("work/top.txt")), "moveTo", {file(at("work/moved.txt"))});
    EXPECT_FALSE(std::filesystem::exists(at("work/top.txt")));

    EXPECT_EQ(names(invoke(file(at("work")), "getDirectoryListing")), "a,moved.txt");
    EXPECT_EQ(failure([&] { invoke(file(at("work/moved.txt")), "getDirectoryListing"); }), "IOError 3007");
    EXPECT_EQ(failure([&] { invoke(file(at("missing")), "getDirectoryListing"); }), "IOError 3003");

    EXPECT_EQ(failure([&] { invoke(file(at("work/a")), "deleteDirectory"); }), "IOError 3010");
    invoke(file(at("work/a")), "deleteDirectory", {vm::kTrueAtom});
    EXPECT_EQ(failure([&] { invoke(file(at("work")), "deleteFile"); }), "IOError 3006");
    invoke(file(at("work/moved.txt")), "moveToTrash");
    invoke(file(at("work")), "deleteDirectory");
    EXPECT_FALSE(std::filesystem::exists(at("work")));
    EXPECT_EQ(failure([&] { invoke(file(at("work")), "deleteFile"); }), "IOError 3003");
}

TEST_F(FileOperationsTest, StoppingTheMovieThatStartedFileWorkSilencesItAndFreesItsObjects)
{
    writeFile(at("one.txt"), "1");
    writeFile(at("big.bin"), std::string(20000, 'z'));
    const vm::Atom one = file(at("one.txt"));
    const vm::Atom stream = newStream();
    recordFile(one);
    record(stream);
    display::ScriptPlayer stopped(nullptr);
    {
        vm::MethodFrame frame;
        frame.enter(core, player::PlayerCodeContext::create(collector, core->newCompatibilityFlags(25),
                                                            vm::VMCore::kApiVersionCount - 1, &stopped));
        invoke(one, "deleteFileAsync");
        invoke(stream, "openAsync", {file(at("big.bin")), str("read")});
        frame.exit(core);
    }
    core->forgetMovie(&stopped);
    settle();
    manager.sweep(player.get());
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(failure([&] { get(stream, "bytesAvailable"); }), "IOError 2029") << "the stream let go of its worker";
    // The File is free for new work, whose event arrives.
    EXPECT_EQ(failure([&] { invoke(one, "deleteFileAsync"); }), "");
    ASSERT_TRUE(drainUntil([&] { return !heard.empty(); }));
    settle();
    EXPECT_EQ(heard.size(), 1u);
}

TEST_F(FileOperationsTest, AsynchronousOperationsEndInOneEventEach)
{
    std::filesystem::create_directories(at("empty"));
    writeFile(at("one.txt"), "1");
    const vm::Atom one = file(at("one.txt"));
    recordFile(one);
    invoke(one, "deleteFileAsync");
    EXPECT_EQ(failure([&] { invoke(one, "deleteFileAsync"); }), "IllegalOperationError 2037");
    ASSERT_TRUE(drainUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, std::vector<std::string>{"complete"});
    EXPECT_FALSE(std::filesystem::exists(at("one.txt")));
    invoke(one, "deleteFileAsync");
    ASSERT_TRUE(drainUntil([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard.back(), "ioError 3003");

    heard.clear();
    const vm::Atom missing = file(at("missing"));
    recordFile(missing);
    invoke(missing, "getDirectoryListingAsync");
    const vm::Atom empty = file(at("empty"));
    recordFile(empty);
    invoke(empty, "getDirectoryListingAsync");
    ASSERT_TRUE(drainUntil([&] { return heard.size() == 2; }));
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (std::vector<std::string>{"directoryListing ", "ioError 3003"}));

    // Files listed on the worker keep the listed directory's root, as a listing made at once.
    const vm::Atom storage = readStatic(Block::ClassId::File, "applicationStorageDirectory");
    writeFile(pathOf(storage) + "/save.dat", "s");
    vm::Atom listed = vm::kUndefinedAtom;
    vm::VMObject* listener = scriptFunction([&](int32_t, vm::Atom* argv) { listed = get(argv[1], "files"); });
    invoke(storage, "addEventListener", {str("directoryListing"), listener->toAtom()});
    invoke(storage, "getDirectoryListingAsync");
    ASSERT_TRUE(drainUntil([&] { return listed != vm::kUndefinedAtom; }));
    const vm::Atom first = static_cast<vm::ArrayObject*>(vm::atomPointer(listed))->getUintProperty(0);
    EXPECT_EQ(textOf(get(first, "url")), "app-storage:/save.dat");

    // A cancelled job is heard no more, whether or not its work was done.
    heard.clear();
    writeFile(at("two.txt"), "2");
    const vm::Atom two = file(at("two.txt"));
    recordFile(two);
    invoke(two, "copyToAsync", {file(at("copy.txt"))});
    invoke(two, "cancel");
    settle();
    EXPECT_TRUE(heard.empty());
    invoke(two, "copyToAsync", {file(at("copy2.txt"))});
    ASSERT_TRUE(drainUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(readFile(at("copy2.txt")), "2");
}

TEST_F(FileOperationsTest, NothingReachesOutsideTheSandbox)
{
    const tests::TemporaryFolder temporary("ravelmoor-outside");
    ASSERT_FALSE(temporary.path().empty());
    const std::string& outside = temporary.path();
    writeFile(outside + "/secret.txt", "secret");
    std::filesystem::create_directory_symlink(outside, at("door"));
    writeFile(at("inside.txt"), "in");

    struct Case {
        std::string path;
        const char* method;
    } cases[] = {
        {outside + "/secret.txt", "deleteFile"},
        {at("door/secret.txt"), "deleteFile"},
        {at("door"), "getDirectoryListing"},
        {"/", "getDirectoryListing"},
        {outside + "/secret.txt", "moveToTrash"},
        {outside + "/new", "createDirectory"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failure([&] { invoke(file(c.path), c.method); }), "IOError 3001") << c.path << " " << c.method;
    const vm::Atom roots = invoke(fileClass(), "getRootDirectories");
    const vm::Atom systemRoot = static_cast<vm::ArrayObject*>(vm::atomPointer(roots))->getUintProperty(0);
    EXPECT_EQ(pathOf(systemRoot), "/");
    EXPECT_EQ(failure([&] { invoke(systemRoot, "getDirectoryListing"); }), "IOError 3001");
    EXPECT_EQ(failure([&] { invoke(file(at("inside.txt")), "copyTo", {file(at("door/copied.txt"))}); }), "IOError 3001");
    EXPECT_EQ(failure([&] { invoke(file(at("door/secret.txt")), "copyTo", {file(at("stolen.txt"))}); }), "IOError 3001");
    EXPECT_EQ(failure([&] { opened(at("door/secret.txt"), "read"); }), "IOError 3001");
    EXPECT_EQ(failure([&] { opened(outside + "/written.txt", "write"); }), "IOError 3001");
    EXPECT_EQ(get(file(outside + "/secret.txt"), "exists"), vm::kFalseAtom);

    // Canonicalizing follows no link out of the sandbox.
    const vm::Atom door = file(at("door/secret.txt"));
    invoke(door, "canonicalize");
    EXPECT_EQ(pathOf(door), at("door/secret.txt"));

    EXPECT_EQ(readFile(outside + "/secret.txt"), "secret");
    EXPECT_FALSE(std::filesystem::exists(outside + "/new"));
    EXPECT_FALSE(std::filesystem::exists(outside + "/copied.txt"));
}

TEST_F(FileOperationsTest, TheBackupMarkWaitsForTheFileAndSurvivesAWriteOpen)
{
    const vm::Atom save = file(at("save.dat"));
    set(save, "preventBackup", vm::kTrueAtom);
    EXPECT_EQ(get(save, "preventBackup"), vm::kTrueAtom);
    for (int round = 0; round < 2; ++round) {
        const vm::Atom stream = newStream();
        invoke(stream, "open", {save, str("write")});
        invoke(stream, "writeUTF", {str("room 3")});
        invoke(stream, "close");
        EXPECT_EQ(get(file(at("save.dat")), "preventBackup"), vm::kTrueAtom) << round;
    }

    const vm::Atom folder = file(at("kept/inner"));
    set(folder, "preventBackup", vm::kTrueAtom);
    invoke(folder, "createDirectory");
    EXPECT_EQ(get(file(at("kept/inner")), "preventBackup"), vm::kTrueAtom);
    EXPECT_EQ(get(file(at("kept")), "preventBackup"), vm::kFalseAtom);
}

TEST_F(FileOperationsTest, AFileAnswersTheFileReferenceProperties)
{
    writeFile(at("room.png"), "12345");
    const vm::Atom room = file(at("room.png"));
    EXPECT_EQ(textOf(get(room, "name")), "room.png");
    EXPECT_EQ(numberOf(get(room, "size")), 5);
    EXPECT_EQ(textOf(get(room, "type")), ".png");
    EXPECT_TRUE(vm::atomIsNull(get(room, "creator")));
    EXPECT_GT(numberOf(invoke(get(room, "modificationDate"), "getTime")), 0);
    EXPECT_EQ(get(room, "isHidden"), vm::kFalseAtom);
    EXPECT_EQ(failure([&] { get(file(at("gone")), "size"); }), "IOError 3003");
    EXPECT_EQ(failure([&] { get(construct(Block::ClassId::File, {}), "name"); }), "IllegalOperationError 2037");
    writeFile(at(".hidden"), "");
    EXPECT_EQ(get(file(at(".hidden")), "isHidden"), vm::kTrueAtom);
}

} // namespace
} // namespace api::testing
