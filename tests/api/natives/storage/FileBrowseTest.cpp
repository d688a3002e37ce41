// File's browse dialogs through the device's file references and the document picker: refused
// by the application's player (one "ioError" event each), and, where a player allows them,
// choices that become the file's programmatic path, several files, and a cancel.
#include "tests/api/natives/net/NetClassesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "api/natives/storage/FileObject.h"
#include "platform/host/uikit/FileChooser.h"

#include "player/core/CorePlayer.h"
#include "vm/objects/ArrayObject.h"

#include <gtest/gtest.h>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

class FileBrowseTest : public NetClassesTest {
protected:
    vm::VMObject* newFile() { return make(Block::ClassId::File); }
    void heardOn(vm::VMObject* file)
    {
        listen(file, {"select", "cancel", "ioError", "selectMultiple"}, [this](vm::VMObject* event) {
            const std::string type = getText(event, "type");
            if (type == "ioError")
                return getText(event, "errorID");
            if (type != "selectMultiple")
                return std::string();
            std::string paths;
            auto* list = static_cast<vm::ArrayObject*>(vm::atomPointer(get(event, "files")));
            for (uint32_t i = 0; i < list->getLength(); ++i)
                paths += (i ? "," : "") + textOf(toplevel->getPublicProperty(list->getUintProperty(i), text("nativePath")));
            return paths;
        });
    }
    bool answered()
    {
        return serviceFilesUntil([&] { return !files.dialogOpen() && !seen.empty(); });
    }
    static void choose(const std::string& paths) { platform::ui::FileChooser::scriptNextChoice(paths); }
};

TEST_F(FileBrowseTest, TheApplicationsPlayerRefusesEveryDialogWithAnEvent)
{
    choose("/kept-for-later");
    vm::VMObject* file = newFile();
    heardOn(file);
    EXPECT_EQ(errorOf([&] { invoke(file, "browseForOpen", {str("Open")}); }), "");
    EXPECT_EQ(errorOf([&] { invoke(file, "browseForOpenMultiple", {str("Open")}); }), "");
    EXPECT_EQ(errorOf([&] { invoke(file, "browseForSave", {str("Save")}); }), "");
    // Refused before the title is looked at.
    EXPECT_EQ(errorOf([&] { invoke(file, "browseForDirectory", {vm::kNullStringAtom}); }), "");
    EXPECT_FALSE(files.dialogOpen());
    EXPECT_EQ(seen, (std::vector<std::string>{"ioError:3230", "ioError:3230", "ioError:3230", "ioError:3230"}));

    // No chooser was shown: the scripted choice still answers the next dialog.
    files.fileBrowsing = true;
    seen.clear();
    invoke(file, "browseForOpen", {str("Open")});
    ASSERT_TRUE(answered());
    EXPECT_EQ(getText(file, "nativePath"), "/kept-for-later");
}

TEST_F(FileBrowseTest, ChoicesBecomeProgrammaticFiles)
{
    files.fileBrowsing = true;
    vm::VMObject* file = newFile();
    heardOn(file);
    EXPECT_EQ(messageOf([&] { invoke(file, "browseForOpen", {vm::kNullStringAtom}); }), "Error #2007: Parameter title must be non-null.");

    choose("/x");
    invoke(file, "browseForOpen", {str("Open")});
    EXPECT_NE(errorOf([&] { invoke(newFile(), "browseForSave", {str("Again")}); }).find("2041"), std::string::npos);
    ASSERT_TRUE(answered());
    EXPECT_EQ(seen, (std::vector<std::string>{"select:"}));
    EXPECT_EQ(getText(file, "nativePath"), "/x");
    EXPECT_EQ(static_cast<FileObject*>(file)->flags(), FileObject::kProgrammatic);

    seen.clear();
    choose("/a/one.txt\n/b/two.txt");
    invoke(file, "browseForOpenMultiple", {str("Open")});
    ASSERT_TRUE(answered());
    EXPECT_EQ(seen, (std::vector<std::string>{"selectMultiple:/a/one.txt,/b/two.txt"}));

    seen.clear();
    choose("");
    invoke(file, "browseForDirectory", {str("Folder")});
    ASSERT_TRUE(answered());
    EXPECT_EQ(seen, (std::vector<std::string>{"cancel:"}));
    EXPECT_EQ(getText(file, "nativePath"), "/x");
}

TEST_F(FileBrowseTest, AWorkersPlayerBrowsesNothing)
{
    files.fileBrowsing = true;
    vm::VMObject* file = newFile();
    heardOn(file);
    player::CorePlayer* root = player->rootPlayer;
    player->rootPlayer = nullptr;
    EXPECT_EQ(errorOf([&] { invoke(file, "browseForOpen", {vm::kNullStringAtom}); }), "");
    player->rootPlayer = root;
    EXPECT_FALSE(files.dialogOpen());
    EXPECT_TRUE(seen.empty());
}

} // namespace
} // namespace api::testing
