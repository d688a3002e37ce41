#include "platform/ios/net/HttpFileUpload.h"

#include "platform/host/testing/HostTest.h"
#include "platform/host/testing/LoopbackServerTest.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace platform {
namespace {

using host::testing::runMainLoopUntil;

// Records what the upload tells, in order.
class RecordingListener final : public HttpFileUpload::Listener
{
public:
    void opened() override { calls.push_back("open"); }
    void progressed(uint64_t sent, uint64_t total) override
    {
        EXPECT_LE(sent, total);
        lastSent = sent;
        if (calls.back() != "progress")
            calls.push_back("progress");
    }
    void completed(int32_t status, const std::string& response) override
    {
        calls.push_back("complete " + std::to_string(status));
        this->response = response;
    }
    void failed(int32_t status, const std::string&) override { calls.push_back("fail " + std::to_string(status)); }

    bool ended() const { return !calls.empty() && (calls.back().rfind("complete", 0) == 0 || calls.back().rfind("fail", 0) == 0); }

    std::vector<std::string> calls {""};
    uint64_t lastSent = 0;
    std::string response;
};

class HttpFileUploadTest : public host::testing::HostTest
{
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        std::string pattern = tests::temporaryPattern("ravelmoor-upload");
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        server = std::make_unique<host::testing::LoopbackHttpServer>(folder);
        ASSERT_TRUE(server->running());
    }
    void TearDown() override
    {
        server.reset();
        std::filesystem::remove_all(folder);
        HostTest::TearDown();
    }
    std::string write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
        return folder + "/" + name;
    }
    std::string read(const std::string& name)
    {
        std::ifstream in(folder + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Uploads and polls, as the player's steps do, until the outcome is told.
    RecordingListener upload(HttpFileUpload::Request request,
                             net::MultipartUploadBody::RandomSource random = net::MultipartUploadBody::systemRandom)
    {
        RecordingListener listener;
        HttpFileUpload sending(listener, random);
        sending.start(request);
        EXPECT_TRUE(runMainLoopUntil([&] {
            sending.poll();
            return listener.ended();
        }));
        EXPECT_FALSE(sending.active());
        listener.calls.erase(listener.calls.begin());
        return listener;
    }
    HttpFileUpload::Request request(const std::string& path, const std::string& file)
    {
        HttpFileUpload::Request made;
        made.url = server->url(path);
        made.path = file;
        made.fileName = "note.bin";
        made.fieldName = "photo";
        return made;
    }

    std::string folder;
    std::unique_ptr<host::testing::LoopbackHttpServer> server;
};

// Reads the kept request with python3's own MIME parser: each part's name and its bytes in hex.
std::string partsOf(const std::string& keptFile)
{
    const std::string program =
        "import sys, email, email.policy\n"
        "raw = open(sys.argv[1], \"rb\").read()\n"
        "head, body = raw.split(b\"\\n\\n\", 1)\n"
        "kind = [l for l in head.decode().split(\"\\n\") if l.lower().startswith(\"content-type:\")][0]\n"
        "message = email.message_from_bytes(kind.encode() + b\"\\r\\n\\r\\n\" + body, policy=email.policy.HTTP)\n"
        "print(\"defects\", len(message.defects), body.endswith(b\"--\"))\n"
        "for part in message.iter_parts():\n"
        "    print(part.get_param(\"name\", header=\"content-disposition\"), part.get_filename(), part.get_payload(decode=True).hex())\n";
    const std::string command = "python3 -c '" + program + "' " + keptFile;
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    size_t count;
    while (pipe && (count = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, count);
    if (pipe)
        pclose(pipe);
    return out;
}

std::string hexOf(const std::string& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

TEST_F(HttpFileUploadTest, TheFileGoesAsAFormThatAMimeParserReads)
{
    // Bytes that look like the body's own framing must not end the file part.
    std::string bytes("line\r\n--\r\n\0binary\0", 18);
    bytes += std::string(70000, 'z');
    HttpFileUpload::Request sent = request("/keep?name=kept", write("note.bin", bytes));
    sent.postData = "a=1&b=&c=3";
    RecordingListener told = upload(sent);
    EXPECT_EQ(told.calls, (std::vector<std::string> {"open", "progress", "complete 200"}));
    EXPECT_EQ(told.lastSent, bytes.size()) << "progress stops at the file's size";
    EXPECT_EQ(partsOf(folder + "/kept"), "defects 0 True\n"
                                         "Filename None " + hexOf("note.bin") + "\n"
                                         "a None " + hexOf("1") + "\n"
                                         "c None " + hexOf("3") + "\n"
                                         "photo note.bin " + hexOf(bytes) + "\n"
                                         "Upload None " + hexOf("Submit Query") + "\n");
    EXPECT_EQ(read("kept").rfind("POST\n", 0), 0u);
}

// A script's handler may let the upload go from its open or its progress report: the poll that
// told it touches nothing of the upload after that, and nothing more is heard.
TEST_F(HttpFileUploadTest, AHandlerMayEndTheUploadFromItsReports)
{
    class Ending final : public HttpFileUpload::Listener
    {
    public:
        explicit Ending(const char* at) : at_(at) {}
        void opened() override { hear("open"); }
        void progressed(uint64_t, uint64_t) override { hear("progress"); }
        void completed(int32_t, const std::string&) override { hear("complete"); }
        void failed(int32_t, const std::string&) override { hear("fail"); }

        std::unique_ptr<HttpFileUpload> upload;
        std::vector<std::string> calls;

    private:
        void hear(const char* event)
        {
            calls.push_back(event);
            if (calls.back() == at_)
                upload.reset();
        }
        std::string at_;
    };
    const std::string file = write("ended.bin", std::string(50000, 'e'));
    for (const char* at : {"open", "progress"}) {
        Ending listener(at);
        listener.upload = std::make_unique<HttpFileUpload>(listener);
        listener.upload->start(request("/keep?name=ended", file));
        runMainLoopUntil([&] {
            if (listener.upload)
                listener.upload->poll();
            return !listener.upload;
        });
        EXPECT_EQ(listener.calls.back(), at);
        EXPECT_EQ(listener.calls.size(), std::string(at) == "open" ? 1u : 2u);
    }
}

// A quote or line break in a file's or a field's name cannot end its parameter or header.
TEST_F(HttpFileUploadTest, NamesWithQuotesAndLineBreaksStayInsideTheirParameter)
{
    HttpFileUpload::Request sent = request("/keep?name=kept", write("plain.bin", "abc"));
    sent.fileName = "say \"hi\"\r\nX-Injected: 1.bin";
    sent.fieldName = "pho\"to";
    sent.postData = "a%22b=1";
    EXPECT_EQ(upload(sent).calls, (std::vector<std::string> {"open", "progress", "complete 200"}));
    EXPECT_EQ(partsOf(folder + "/kept"), "defects 0 True\n"
                                         "Filename None " + hexOf(sent.fileName) + "\n"
                                         "a%22b None " + hexOf("1") + "\n"
                                         "pho%22to say %22hi%22%0D%0AX-Injected: 1.bin " + hexOf("abc") + "\n"
                                         "Upload None " + hexOf("Submit Query") + "\n");
}

// The first boundary drawn is "----------" and 30 'a's, every later one 30 'b's; or always the first.
int boundaryDraws = 0;
bool firstDrawOnce(uint8_t* bytes, size_t count)
{
    std::memset(bytes, boundaryDraws++ == 0 ? 0 : 1, count);
    return true;
}
bool firstDrawAlways(uint8_t* bytes, size_t count)
{
    std::memset(bytes, 0, count);
    return true;
}

// A file that holds the form's boundary would end the form inside it: the upload goes again under
// a new one, and the listener hears of one upload.
TEST_F(HttpFileUploadTest, AFileHoldingTheBoundaryGoesAgainUnderANewOne)
{
    std::string bytes(200000, 'x');
    bytes.replace(98304 - 20, 40, std::string(10, '-') + std::string(30, 'a'));
    const std::string file = write("held.bin", bytes);
    const RecordingListener listener = upload(request("/keep?name=kept", file), firstDrawOnce);
    EXPECT_EQ(boundaryDraws, 2);
    EXPECT_EQ(listener.calls, (std::vector<std::string> {"open", "progress", "complete 200"}));
    EXPECT_EQ(listener.lastSent, bytes.size());
    EXPECT_NE(read("kept").find("boundary=----------" + std::string(30, 'b')), std::string::npos);
    EXPECT_NE(partsOf(folder + "/kept").find("photo note.bin " + hexOf(bytes) + "\n"), std::string::npos);

    // A boundary drawn the same every time is not chance: the upload fails.
    EXPECT_EQ(upload(request("/keep?name=never", file), firstDrawAlways).calls.back(), "fail 0");
}

TEST_F(HttpFileUploadTest, TheStatusDecidesTheOutcome)
{
    const std::string file = write("small.txt", "hello");
    struct Case
    {
        const char* path;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"/status?code=201&body=made", {"open", "progress", "complete 201"}},
        {"/continue?then=201", {"open", "progress", "complete 201"}},
        {"/status?code=404&body=gone", {"open", "progress", "fail 404"}},
    };
    for (const Case& item : cases)
        EXPECT_EQ(upload(request(item.path, file)).calls, item.calls) << item.path;
    EXPECT_EQ(upload(request("/status?code=201&body=made", file)).response, "made");
    // A missing file fails before any request is made.
    EXPECT_EQ(upload(request("/keep?name=never", folder + "/missing.txt")).calls, std::vector<std::string> {"fail 0"});
    EXPECT_FALSE(std::filesystem::exists(folder + "/never"));
}

TEST_F(HttpFileUploadTest, ARawUploadSendsTheFileAloneWithItsOwnType)
{
    HttpFileUpload::Request sent = request("/keep?name=raw", write("data.bin", "raw bytes"));
    sent.unencoded = true;
    sent.method = "PUT";
    sent.extraHeaders = "application/x-thing\r\nX-Trace: 7";
    EXPECT_EQ(upload(sent).calls.back(), "complete 200");
    const std::string kept = read("raw");
    EXPECT_EQ(kept.rfind("PUT\n", 0), 0u);
    EXPECT_NE(kept.find("Content-Type: application/x-thing\n"), std::string::npos);
    EXPECT_NE(kept.find("X-Trace: 7\n"), std::string::npos);
    EXPECT_EQ(kept.substr(kept.find("\n\n") + 2), "raw bytes");
}

} // namespace
} // namespace platform
