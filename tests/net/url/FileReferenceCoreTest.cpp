#include "net/url/FileReferenceCore.h"

#include "platform/host/foundation/RunLoop.h"
#include "platform/host/testing/HostTest.h"
#include "platform/host/testing/LoopbackServerTest.h"
#include "platform/host/uikit/FileChooser.h"
#include "platform/ios/base/CocoaURLStreamProvider.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace net {
namespace {

using platform::host::testing::runMainLoopUntil;

// The host's document picker, remembering the name each save dialog proposed.
class ChooserDialog final : public FileDialog
{
public:
    explicit ChooserDialog(std::string& proposed) : proposed_(proposed) {}
    void present(bool save, bool many, const std::string& name, Answer answer) override
    {
        proposed_ = name;
        chooser_.present(save, many, name, std::move(answer));
    }

private:
    std::string& proposed_;
    platform::ui::FileChooser chooser_;
};

// What one reference heard, in order; a script's handler may cancel the reference at one event.
class Heard final : public FileTransferListener
{
public:
    void selected() override { hear("select"); }
    void cancelled() override { hear("cancel"), ended = true; }
    void loaded(const std::vector<uint8_t>& bytes) override
    {
        data = bytes;
        hear("complete"), ended = true;
    }
    void completed() override { hear("complete"), ended = true; }
    void failed(int32_t errorId) override { hear("ioError " + std::to_string(errorId)), ended = true; }
    void refused(int32_t errorId, const std::string& requesterUrl, const std::string& targetUrl) override
    {
        refusal = {requesterUrl, targetUrl};
        hear("securityError " + std::to_string(errorId)), ended = true;
    }
    void opened() override { hear("open"); }
    void targetChosen() override { hear("select"); }
    void progressed(double loaded, double total) override
    {
        lastProgress = {loaded, total};
        if (events.empty() || events.back() != "progress")
            hear("progress");
    }

    std::vector<std::string> events;
    std::pair<double, double> lastProgress {-1, -1};
    std::pair<std::string, std::string> refusal;
    std::vector<uint8_t> data;
    bool ended = false;
    std::string cancelAt;
    FileTransferRecord* reference = nullptr;

private:
    void hear(const std::string& event)
    {
        events.push_back(event);
        if (event == cancelAt) {
            reference->cancel();
            ended = true;
        }
    }
};

class FileReferenceCoreTest : public platform::host::testing::WithLoopbackServer<platform::host::testing::HostTest>
{
protected:
    void SetUp() override
    {
        WithLoopbackServer::SetUp();
        std::string pattern = tests::temporaryPattern("ravelmoor-downloads");
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        std::filesystem::remove_all(folder);
        WithLoopbackServer::TearDown();
    }

    PlayerFileReferenceManager::Platform platform()
    {
        PlayerFileReferenceManager::Platform made;
        made.makeDialog = [this] { return std::make_unique<ChooserDialog>(proposed); };
        made.makeProvider = [] { return std::make_unique<platform::CocoaURLStreamProvider>(nullptr, 10); };
        // Each answer comes on a later turn, so that bytes wait while the final URL is checked.
        made.checkAccess = [this](const std::string&, const std::string& target, std::function<void(bool)> answer) {
            checked.push_back(target);
            const bool allowed = refuseFrom < 0 || int(checked.size()) < refuseFrom;
            platform::ns::RunLoop::main().perform([answer = std::move(answer), allowed] { answer(allowed); });
        };
        return made;
    }
    bool serviceUntilEnded(PlayerFileReferenceManager& manager, const Heard& heard)
    {
        return runMainLoopUntil([&] {
            manager.service();
            return heard.ended;
        });
    }
    std::string path(const std::string& name) const { return folder + "/" + name; }
    std::string read(const std::string& name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The folder's files, so that a left-over partial file shows.
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string folder;
    std::string proposed;
    std::vector<std::string> checked;
    // The check with this number (from 1) and every later one refuse; -1 none.
    int refuseFrom = -1;
};

TEST_F(FileReferenceCoreTest, ADownloadLandsWholeInTheChosenFileOrLeavesItAsItWas)
{
    const struct {
        const char* path;
        int refuseFrom;
        std::vector<std::string> events;
    } kCases[] = {
        {"/size?n=1048576", -1, {"select", "open", "progress", "complete"}},
        {"/status?code=404&body=gone", -1, {"select", "open", "ioError 2038"}},
        {"/size?n=4096", 1, {"select", "securityError 2048"}},
        // The final URL is checked once the answer comes; its refusal drops what waited.
        {"/size?n=4096", 2, {"select", "open", "securityError 2048"}},
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.path + std::string(" refused from check ") + std::to_string(test.refuseFrom));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        std::ofstream(path("target.bin")) << "as it was";
        checked.clear();
        refuseFrom = test.refuseFrom;
        PlayerFileReferenceManager manager(platform());
        Heard heard;
        std::unique_ptr<FileTransferRecord> reference = manager.createRecord(heard);
        platform::ui::FileChooser::scriptNextChoice(path("target.bin"));
        FileDownload download;
        download.url = server->url(test.path);
        download.baseUrl = server->url("/movies/game.swf");
        ASSERT_EQ(reference->download(download), FileTransferRecord::kStarted);
        ASSERT_TRUE(serviceUntilEnded(manager, heard));
        EXPECT_EQ(heard.events, test.events);
        if (test.refuseFrom > 0) {
            EXPECT_EQ(heard.refusal, std::make_pair(download.baseUrl, download.url));
        }
        EXPECT_EQ(files(), std::vector<std::string>{"target.bin"});
        if (test.events.back() != "complete") {
            EXPECT_TRUE(read("target.bin") == "as it was");
            continue;
        }
        std::string expected(1048576, '\0');
        for (size_t i = 0; i < expected.size(); ++i)
            expected[i] = char(i % 251);
        EXPECT_TRUE(read("target.bin") == expected);
        EXPECT_EQ(heard.lastProgress, std::make_pair(1048576.0, 1048576.0));
        EXPECT_EQ(checked, (std::vector<std::string>{download.url, download.url}));
        EXPECT_EQ(reference->name(), "target.bin");
    }
}

TEST_F(FileReferenceCoreTest, TheProposedNameComesFromTheUrlAndBadOnesAreRefusedAtTheCall)
{
    PlayerFileReferenceManager manager(platform());
    Heard heard;
    std::unique_ptr<FileTransferRecord> reference = manager.createRecord(heard);
    const struct {
        std::string url;
        std::string name;
        int32_t result;
    } kCases[] = {
        {"http://example.com/dir/", "", FileTransferRecord::kDisallowedProtocol},
        {"ftp://example.com/file.txt", "", FileTransferRecord::kBadProtocol},
        {"http://example.com/file.txt", "a%20b.txt", FileTransferRecord::kBadName},
        {"http://example.com/file.txt", "tab\there", FileTransferRecord::kBadName},
        {server->url("/files/file.txt?x=1"), "", FileTransferRecord::kStarted},
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(test.url);
        FileDownload download;
        download.url = test.url;
        download.defaultName = test.name;
        EXPECT_EQ(reference->download(download), test.result);
    }
    EXPECT_EQ(proposed, "file.txt");
    // The first download's dialog is still open; the cancel it ends with comes at a later step.
    FileDownload another;
    another.url = server->url("/files/other.txt");
    EXPECT_EQ(reference->download(another), FileTransferRecord::kDialogOpen);
    ASSERT_TRUE(serviceUntilEnded(manager, heard));
    EXPECT_EQ(heard.events, std::vector<std::string>{"cancel"});
    EXPECT_TRUE(checked.empty());

    EXPECT_EQ(defaultDownloadName("http://h/a/b/report.pdf#page=2"), "report.pdf");
    EXPECT_EQ(defaultDownloadName("mailto:name"), "name");
}

TEST_F(FileReferenceCoreTest, ThreeMegabytesSavedAreLoadedBackWhole)
{
    PlayerFileReferenceManager manager(platform());
    std::vector<uint8_t> data(3 * 1048576);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7 + (i >> 12));

    Heard saving;
    std::unique_ptr<FileTransferRecord> saved = manager.createRecord(saving);
    platform::ui::FileChooser::scriptNextChoice(path("saved.bin"));
    saved->save(data, "proposed.bin");
    ASSERT_TRUE(serviceUntilEnded(manager, saving));
    EXPECT_EQ(proposed, "proposed.bin");
    EXPECT_EQ(saving.events, (std::vector<std::string>{"select", "open", "progress", "complete"}));
    EXPECT_EQ(saving.lastProgress, std::make_pair(double(data.size()), double(data.size())));
    EXPECT_EQ(files(), std::vector<std::string>{"saved.bin"});

    Heard loading;
    std::unique_ptr<FileTransferRecord> loaded = manager.createRecord(loading);
    platform::ui::FileChooser::scriptNextChoice(path("saved.bin"));
    ASSERT_TRUE(loaded->browse({}));
    ASSERT_TRUE(runMainLoopUntil([&] {
        manager.service();
        return !loading.events.empty();
    }));
    ASSERT_EQ(loading.events, std::vector<std::string>{"select"});
    int32_t error = 0;
    EXPECT_EQ(loaded->size(error), double(data.size()));
    ASSERT_TRUE(loaded->load());
    ASSERT_TRUE(serviceUntilEnded(manager, loading));
    EXPECT_EQ(loading.events, (std::vector<std::string>{"select", "open", "progress", "complete"}));
    EXPECT_TRUE(loading.data == data);

    // A file gone before its load is an I/O error.
    Heard missing;
    std::unique_ptr<FileTransferRecord> gone = manager.createRecord(missing);
    gone->selectFile(path("never-written.bin"));
    ASSERT_TRUE(gone->load());
    ASSERT_TRUE(serviceUntilEnded(manager, missing));
    EXPECT_EQ(missing.events, std::vector<std::string>{"ioError 2038"});
}

// A handler that cancels at any point of a load or a save hears nothing more, and a save leaves
// the chosen file as it was.
TEST_F(FileReferenceCoreTest, ACancelFromAHandlerEndsTheLoadOrSaveThere)
{
    const struct {
        bool save;
        const char* cancelAt;
        std::vector<std::string> events;
    } kCases[] = {
        {false, "open", {"open"}},
        {false, "progress", {"open", "progress"}},
        {true, "select", {"select"}},
        {true, "open", {"select", "open"}},
        {true, "progress", {"select", "open", "progress"}},
    };
    for (const auto& test : kCases) {
        SCOPED_TRACE(std::string(test.save ? "save" : "load") + " cancelled at " + test.cancelAt);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        std::ofstream(path("target.bin")) << "as it was";
        PlayerFileReferenceManager manager(platform());
        Heard heard;
        std::unique_ptr<FileTransferRecord> reference = manager.createRecord(heard);
        heard.reference = reference.get();
        heard.cancelAt = test.cancelAt;
        if (test.save) {
            platform::ui::FileChooser::scriptNextChoice(path("target.bin"));
            reference->save(std::vector<uint8_t>(100, 'n'), "target.bin");
        } else {
            reference->selectFile(path("target.bin"));
            ASSERT_TRUE(reference->load());
        }
        ASSERT_TRUE(serviceUntilEnded(manager, heard));
        // Later steps, long enough for the worker to have finished its file, tell nothing.
        runMainLoopUntil(
            [&] {
                manager.service();
                return false;
            },
            0.1);
        EXPECT_EQ(heard.events, test.events);
        EXPECT_TRUE(read("target.bin") == "as it was");
        EXPECT_EQ(files(), std::vector<std::string>{"target.bin"});
    }
}

// A saved or downloaded file keeps the mode of the file it replaces; a new one gets the mode any
// new file of the process gets.
TEST_F(FileReferenceCoreTest, ASavedOrDownloadedFileKeepsTheModeOfTheFileItReplaces)
{
    auto modeOf = [&](const std::string& name) {
        struct stat info {};
        return ::stat(path(name).c_str(), &info) == 0 ? info.st_mode & 07777 : 0u;
    };
    ::close(::open(path("fresh.bin").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666));
    const mode_t newFileMode = modeOf("fresh.bin");
    const struct {
        bool download;
        mode_t existing;
    } kCases[] = {{false, 0640}, {false, 0}, {true, 0604}, {true, 0}};
    for (const auto& test : kCases) {
        SCOPED_TRACE(std::string(test.download ? "download" : "save") + " over mode " + std::to_string(test.existing));
        std::filesystem::remove(path("target.bin"));
        if (test.existing) {
            std::ofstream(path("target.bin")) << "as it was";
            ::chmod(path("target.bin").c_str(), test.existing);
        }
        PlayerFileReferenceManager manager(platform());
        Heard heard;
        std::unique_ptr<FileTransferRecord> reference = manager.createRecord(heard);
        platform::ui::FileChooser::scriptNextChoice(path("target.bin"));
        if (test.download) {
            FileDownload download;
            download.url = server->url("/size?n=100");
            ASSERT_EQ(reference->download(download), FileTransferRecord::kStarted);
        } else {
            reference->save(std::vector<uint8_t>(100, 's'), "target.bin");
        }
        ASSERT_TRUE(serviceUntilEnded(manager, heard));
        ASSERT_EQ(heard.events.back(), "complete");
        EXPECT_EQ(modeOf("target.bin"), test.existing ? test.existing : newFileMode);
    }
}

// A chosen file larger than a byte array holds fails its load before any of it is read in.
TEST_F(FileReferenceCoreTest, AFileTooLargeForAByteArrayFailsItsLoad)
{
    {
        std::ofstream(path("huge.bin"));
    }
    // Sparse: it takes no room on the disk.
    std::filesystem::resize_file(path("huge.bin"), uint64_t(1) << 32);
    PlayerFileReferenceManager manager(platform());
    Heard heard;
    std::unique_ptr<FileTransferRecord> reference = manager.createRecord(heard);
    heard.reference = reference.get();
    // Should a load go ahead, it stops at its first piece.
    heard.cancelAt = "open";
    reference->selectFile(path("huge.bin"));
    ASSERT_TRUE(reference->load());
    ASSERT_TRUE(serviceUntilEnded(manager, heard));
    EXPECT_EQ(heard.events, std::vector<std::string>{"ioError 2038"});
}

} // namespace
} // namespace net
