#include "platform/ios/app/DeviceFileReferenceManager.h"

#include "platform/host/testing/HostTest.h"
#include "platform/host/testing/LoopbackServerTest.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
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
        char pattern[] = "/tmp/ravelmoor-files-XXXXXX";
        return std::string(::mkdtemp(pattern));
    }();
    return folder;
}

// The dialogs answer, in order: the upload's file, a download's target twice, a save's target,
// then a cancel.
class DeviceFileReferenceManagerTest : public host::testing::WithLoopbackServer<host::testing::HostTest>
{
protected:
    host::HostConfig hostConfig() const override
    {
        host::HostConfig config = host::HostConfig::forTests();
        config.fileChoices = {folderOfTest() + "/note.txt", folderOfTest() + "/big.bin", folderOfTest() + "/kept.txt",
                              folderOfTest() + "/saved.bin", ""};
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

    DeviceFileReferenceManager files {10, "Ravelmoor test"};
};

TEST_F(DeviceFileReferenceManagerTest, DownloadsProposeTheUrlsNameAndRefuseWhatNamesNoFile)
{
    const std::pair<const char*, const char*> names[] = {
        {"http://h.test/dir/file.txt?x=1", "file.txt"},
        {"http://h.test/dir/", ""},
        {"http://h.test/a:b.txt#part", "b.txt"},
    };
    for (const auto& [url, name] : names)
        EXPECT_EQ(proposedDownloadName(url), name) << url;

    RecordingTransfers heard;
    std::unique_ptr<net::FileTransferRecord> record = files.createRecord(heard);
    EXPECT_EQ(record->download({server->url("/files/"), {}, {}, ""}), net::FileTransferRecord::kBadProtocol);
    EXPECT_EQ(record->download({"ftp://h.test/a.txt", {}, {}, ""}), net::FileTransferRecord::kBadProtocol);
    EXPECT_EQ(record->download({server->url("/size?n=1"), {}, {}, "a|b.txt"}), net::FileTransferRecord::kBadName);
    EXPECT_FALSE(files.dialogOpen());
    EXPECT_TRUE(heard.calls.empty());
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

    // 1 MB lands byte for byte.
    ASSERT_EQ(record->download({server->url("/size?n=1048576"), {}, {}, ""}), net::FileTransferRecord::kStarted);
    ASSERT_TRUE(runUntilEnded(heard));
    EXPECT_EQ(heard.calls, (std::vector<std::string> {"open", "progress", "complete"}));
    const std::string big = read("big.bin");
    ASSERT_EQ(big.size(), 1048576u);
    bool equal = true;
    for (size_t i = 0; i < big.size() && equal; ++i)
        equal = uint8_t(big[i]) == i % 251;
    EXPECT_TRUE(equal);
    EXPECT_EQ(record->name(), "big.bin");

    // A refused download leaves the chosen file as it was, and no part of the answer beside it.
    std::ofstream(folderOfTest() + "/kept.txt") << "old";
    ASSERT_EQ(record->download({server->url("/status?code=404&body=gone"), {}, {}, "kept.txt"}), net::FileTransferRecord::kStarted);
    ASSERT_TRUE(runUntilEnded(heard));
    EXPECT_EQ(heard.calls.back(), "ioError 2038");
    EXPECT_EQ(read("kept.txt"), "old");
    EXPECT_FALSE(std::filesystem::exists(folderOfTest() + "/kept.txt.part"));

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

} // namespace
} // namespace platform
