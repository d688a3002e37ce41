#include "player/core/SocketStream.h"
#include "platform/host/core/Host.h"
#include "platform/host/testing/HostTest.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace player {
namespace {

// One loopback connection that echoes what it reads, in the clear or over TLS with a
// certificate for "localhost" only.
class EchoServer
{
public:
    EchoServer(const std::string& certificate, const std::string& key)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 1);
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
        if (!certificate.empty()) {
            context_ = SSL_CTX_new(TLS_server_method());
            SSL_CTX_use_certificate_file(context_, certificate.c_str(), SSL_FILETYPE_PEM);
            SSL_CTX_use_PrivateKey_file(context_, key.c_str(), SSL_FILETYPE_PEM);
        }
        thread_ = std::thread([this] { serve(); });
    }
    ~EchoServer()
    {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
        if (context_)
            SSL_CTX_free(context_);
    }

    int port = 0;

private:
    void serve()
    {
        int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0)
            return;
        char buffer[256];
        if (context_) {
            SSL* ssl = SSL_new(context_);
            SSL_set_fd(ssl, connection);
            if (SSL_accept(ssl) == 1) {
                int got = SSL_read(ssl, buffer, sizeof buffer);
                if (got > 0)
                    SSL_write(ssl, buffer, got);
                SSL_shutdown(ssl);
            }
            SSL_free(ssl);
        } else {
            ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got > 0)
                ::send(connection, buffer, size_t(got), MSG_NOSIGNAL);
        }
        ::close(connection);
    }

    int listener_ = -1;
    SSL_CTX* context_ = nullptr;
    std::thread thread_;
};

class SocketStreamTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = std::filesystem::temp_directory_path() / ("socket-stream-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost"
                              " -addext subjectAltName=DNS:localhost -keyout " + (folder / "key.pem").string() +
                              " -out " + (folder / "cert.pem").string() + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder); }

    void startHost(bool trustTestCertificate)
    {
        platform::host::HostConfig config = platform::host::HostConfig::forTests();
        if (trustTestCertificate)
            config.caFile = (folder / "cert.pem").string();
        host = std::make_unique<platform::host::Host>(config);
    }

    // Writes a line and reads until it comes back or the stream fails.
    static std::string echo(SocketStream& stream)
    {
        const std::string sent = "ping";
        int32_t written = 0;
        // Writes are refused without waiting while the connection opens.
        for (int tries = 0; tries < 500 && written == 0; ++tries) {
            written = stream.write(reinterpret_cast<const uint8_t*>(sent.data()), int32_t(sent.size()));
            if (written == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (written != int32_t(sent.size()))
            return "write " + std::to_string(written);
        std::string received;
        uint8_t buffer[64];
        for (int tries = 0; tries < 500 && received.size() < sent.size(); ++tries) {
            int32_t got = stream.read(buffer, sizeof buffer);
            if (got < 0)
                return "read -1";
            received.append(reinterpret_cast<char*>(buffer), size_t(got));
        }
        return received;
    }

    static std::filesystem::path folder;
    std::unique_ptr<platform::host::Host> host;
};

std::filesystem::path SocketStreamTest::folder;

TEST_F(SocketStreamTest, PlainConnectionEchoes)
{
    startHost(false);
    EchoServer server("", "");
    SocketStream stream;
    ASSERT_TRUE(stream.connect("127.0.0.1", server.port));
    EXPECT_EQ(echo(stream), "ping");
    EXPECT_EQ(stream.close(), 1);
    uint8_t byte;
    EXPECT_EQ(stream.read(&byte, 1), -1) << "no stream after close";
    EXPECT_EQ(stream.write(&byte, 1), -1);
    EXPECT_FALSE(stream.connect("127.0.0.1", 0));
}

TEST_F(SocketStreamTest, SecureConnectionVerifiesChainAndHostName)
{
    struct Case
    {
        bool trusted;
        const char* host;
        const char* outcome;
    } cases[] = {
        {true, "localhost", "ping"},
        {false, "localhost", "write -1"},
        {true, "127.0.0.1", "write -1"},
    };
    for (const Case& c : cases) {
        startHost(c.trusted);
        EchoServer server((folder / "cert.pem").string(), (folder / "key.pem").string());
        SocketStream stream;
        ASSERT_EQ(stream.connectSecure(c.host, server.port, true), SocketStream::kSecureConnected);
        EXPECT_EQ(echo(stream), c.outcome) << c.host << (c.trusted ? " trusted" : " untrusted");
        stream.close();
        host.reset();
    }
}

} // namespace
} // namespace player
