#include "platform/ios/app/DeviceFileReferenceManager.h"

#include "platform/host/testing/HostTest.h"
#include "platform/host/testing/LoopbackServerTest.h"
#include "platform/host/uikit/AlertView.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace platform {
namespace {

using host::testing::runMainLoopUntil;

// Records what a file reference hears, in order.
class RecordingTransfers final : public net::FileTransferListener
{
public:
    void selected() override { calls.push_back("select"); }
    void cancelled() override { calls.push_back("cancel"); }
    void loaded(const std::vector<uint8_t>& data) override
    {
        bytes.assign(data.begin(), data.end());
        calls.push_back("loaded");
    }
    void completed() override { calls.push_back("complete"); }
    void failed(int32_t errorId) override { calls.push_back("ioError " + std::to_string(errorId)); }
    void refused(int32_t errorId, const std::string&, const std::string&) override
    {
        calls.push_back("securityError " + std::to_string(errorId));
    }
    void opened() override { calls.push_back("open"); }
    void progressed(double loaded, double total) override
    {
        EXPECT_LE(loaded, total);
        if (calls.empty() || calls.back() != "progress")
            calls.push_back("progress");
    }
    void httpStatus(int32_t status) override { calls.push_back("httpStatus " + std::to_string(status)); }

    bool ended() const
    {
        if (calls.empty())
            return false;
        const std::string& last = calls.back();
        return last == "complete" || last == "cancel" || last == "select" || last == "loaded" || last.rfind("ioError", 0) == 0;
    }

    std::vector<std::string> calls;
    std::string bytes;
};

std::string folderOfTest()
{
    static const std::string folder = [] {
        std::string pattern = tests::temporaryPattern("ravelmoor-files");
        return std::string(::mkdtemp(pattern.data()));
    }();
    return folder;
}

// The dialogs answer, in order: the upload's file, a save's target, then a cancel.
class DeviceFileReferenceManagerTest : public host::testing::WithLoopbackServer<host::testing::HostTest>
{
protected:
    host::HostConfig hostConfig() const override
    {
        host::HostConfig config = host::HostConfig::forTests();
        config.fileChoices = {folderOfTest() + "/note.txt", folderOfTest() + "/saved.bin", ""};
        return config;
    }
    static void TearDownTestSuite()
    {
        std::filesystem::remove_all(folderOfTest());
        WithLoopbackServer::TearDownTestSuite();
    }
    std::string read(const std::string& name)
    {
        std::ifstream in(folderOfTest() + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool runUntilEnded(RecordingTransfers& heard)
    {
        heard.calls.clear();
        return runMainLoopUntil([&] {
            files.service();
            return heard.ended();
        });
    }

    DeviceFileReferenceManager files {"Ravelmoor test"};
};

TEST_F(DeviceFileReferenceManagerTest, DownloadsOfNetworkResourcesGetAnAlertAndAreNeverRequested)
{
    // A server that keeps each request it hears as a file of its folder.
    const std::string served = folderOfTest() + "/served";
    std::filesystem::create_directories(served);
    host::testing::LoopbackHttpServer watched(served);
    ASSERT_TRUE(watched.running());
    const std::string origin = "127.0.0.1:" + std::to_string(watched.port());

    RecordingTransfers heard;
    std::unique_ptr<net::FileTransferRecord> record = files.createRecord(heard);
    ui::AlertView::clearShown();
    EXPECT_EQ(record->download({"https://" + origin + "/keep?name=secure", {}, {}, "", "app:/game.swf"}),
              net::FileTransferRecord::kFailedSilently);
    // Relative to a movie loaded over http, the URL is a network one too.
    EXPECT_EQ(record->download({"/keep?name=relative", {}, {}, "saved.txt", "http://" + origin + "/movies/game.swf"}),
              net::FileTransferRecord::kFailedSilently);
    EXPECT_EQ(record->download({"app:/x", {}, {}, "", "app:/game.swf"}), net::FileTransferRecord::kBadProtocol);
    EXPECT_EQ(record->download({"x.txt", {}, {}, "", "app:/game.swf"}), net::FileTransferRecord::kBadProtocol);
    EXPECT_EQ(record->download({"ftp://" + origin + "/a.txt", {}, {}, "", ""}), net::FileTransferRecord::kBadProtocol);

    const std::vector<ui::AlertView::Shown> alerts = ui::AlertView::shownAlerts();
    ASSERT_EQ(alerts.size(), 2u);
    for (const ui::AlertView::Shown& alert : alerts) {
        EXPECT_EQ(alert.title, "Download Error");
        EXPECT_EQ(alert.message, "File downloads not supported.");
    }
    EXPECT_FALSE(files.dialogOpen());
    runMainLoopUntil([&] {
        files.service();
        return false;
    }, 0.3);
    EXPECT_TRUE(heard.calls.empty());
    EXPECT_TRUE(std::filesystem::is_empty(served));
}

TEST_F(DeviceFileReferenceManagerTest, TheTypeIsTheNameFromItsLastDot)
{
    RecordingTransfers heard;
    std::unique_ptr<net::FileTransferRecord> record = files.createRecord(heard);
    EXPECT_EQ(record->type(), std::nullopt);
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"/d/archive.tar.gz", ".gz"}, {"/d/README", std::nullopt}, {"/d.x/README", std::nullopt}, {"/d/.profile", ".profile"}};
    for (const auto& [path, type] : cases) {
        record->selectFile(path);
        EXPECT_EQ(record->type(), type) << path;
    }
}

TEST_F(DeviceFileReferenceManagerTest, TransfersMoveWholeFilesOrNothing)
{
    RecordingTransfers heard;
    std::unique_ptr<net::FileTransferRecord> record = files.createRecord(heard);

    // An upload of the chosen file that the server refuses tells its status, then the failure.
    std::ofstream(folderOfTest() + "/note.txt") << "note";
    ASSERT_TRUE(record->browse({}));
    EXPECT_TRUE(files.dialogOpen());
    EXPECT_FALSE(record->browse({})) << "one dialog at a time";
    ASSERT_TRUE(runUntilEnded(heard));
    EXPECT_EQ(heard.calls, std::vector<std::string> {"select"});
    EXPECT_EQ(record->name(), "note.txt");
    record->upload({server->url("/status?code=404&body=no"), "Filedata", {}, {}, {}, false, false, true});
    ASSERT_TRUE(runUntilEnded(heard));
    EXPECT_EQ(heard.calls, (std::vector<std::string> {"open", "progress", "httpStatus 404", "ioError 2038"}));

    // 3 MB saved and loaded back.
    std::vector<uint8_t> data(3 * 1048576);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7 + (i >> 16));
    record->save(data, "saved.bin");
    ASSERT_TRUE(runUntilEnded(heard));
    EXPECT_EQ(heard.calls, (std::vector<std::string> {"open", "progress", "complete"}));
    ASSERT_TRUE(record->load());
    ASSERT_TRUE(runUntilEnded(heard));
    EXPECT_EQ(heard.calls.back(), "loaded");
    EXPECT_TRUE(heard.bytes == std::string(data.begin(), data.end()));
    int32_t error = 0;
    EXPECT_EQ(record->size(error), double(data.size()));
    EXPECT_EQ(error, 0);

    // The last choice is a cancel.
    ASSERT_TRUE(record->browse({}));
    ASSERT_TRUE(runUntilEnded(heard));
    EXPECT_EQ(heard.calls, std::vector<std::string> {"cancel"});
    EXPECT_FALSE(files.dialogOpen());
}

// The services that own the manager go before the player whose script objects hold its records:
// a record or a list's dialog left over asks nothing of the manager, and hears nothing more.
TEST_F(DeviceFileReferenceManagerTest, RecordsAndDialogsMayOutliveTheirManager)
{
    class Lists final : public net::FileListListener
    {
    public:
        void filesSelected(const std::vector<std::string>&) override { ++heard; }
        void cancelled() override { ++heard; }
        int heard = 0;
    } lists;
    RecordingTransfers heard;
    auto manager = std::make_unique<DeviceFileReferenceManager>("Ravelmoor test");
    std::unique_ptr<net::FileTransferRecord> record = manager->createRecord(heard);
    std::unique_ptr<net::FileTransferRecord> waiting = manager->createRecord(heard);
    ASSERT_TRUE(waiting->browse({}));
    auto owned = std::make_unique<DeviceFileReferenceManager>("owner");
    std::unique_ptr<net::FileListDialog> listDialog = owned->browseForFiles({}, lists);
    ASSERT_NE(listDialog, nullptr);
    manager.reset();
    owned.reset();

    EXPECT_FALSE(record->browse({}));
    record->selectFile(folderOfTest() + "/note.txt");
    record->upload({server->url("/keep?name=orphan"), "Filedata", {}, "", "", false, false, true});
    runMainLoopUntil([&] { return false; }, 0.3);
    EXPECT_EQ(heard.calls, std::vector<std::string> {"ioError 2038"});
    EXPECT_EQ(lists.heard, 0);
    record.reset();
    waiting.reset();
    listDialog.reset();
}

} // namespace
} // namespace platform
