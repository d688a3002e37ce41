#include "player/core/SocketStream.h"
#include "platform/host/core/Host.h"
#include "platform/host/testing/HostTest.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <filesystem>
#include <netdb.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace player {
namespace {

// One loopback connection that echoes what it reads, in the clear or over TLS with a
// certificate for "localhost" only. It listens on the last address the host name resolves to
// that it can bind, so where the name has several (localhost as ::1 and 127.0.0.1) a client
// connects only by trying past the first.
class EchoServer
{
public:
    EchoServer(const char* host, const std::string& certificate, const std::string& key)
    {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(host, "0", &hints, &found) != 0)
            return;
        std::vector<addrinfo*> addresses;
        for (addrinfo* address = found; address; address = address->ai_next)
            addresses.insert(addresses.begin(), address);
        for (addrinfo* address : addresses) {
            listener_ = ::socket(address->ai_family, SOCK_STREAM, 0);
            if (::bind(listener_, address->ai_addr, address->ai_addrlen) == 0 && ::listen(listener_, 1) == 0)
                break;
            ::close(listener_);
            listener_ = -1;
        }
        ::freeaddrinfo(found);
        if (listener_ < 0)
            return;
        sockaddr_storage bound{};
        socklen_t size = sizeof bound;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &size);
        port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                 : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        if (!certificate.empty()) {
            context_ = SSL_CTX_new(TLS_server_method());
            SSL_CTX_use_certificate_file(context_, certificate.c_str(), SSL_FILETYPE_PEM);
            SSL_CTX_use_PrivateKey_file(context_, key.c_str(), SSL_FILETYPE_PEM);
        }
        thread_ = std::thread([this] { serve(); });
    }
    ~EchoServer()
    {
        if (listener_ < 0)
            return;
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
    EchoServer server("127.0.0.1", "", "");
    ASSERT_NE(server.port, 0);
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
        EchoServer server(c.host, (folder / "cert.pem").string(), (folder / "key.pem").string());
        ASSERT_NE(server.port, 0) << c.host;
        SocketStream stream;
        ASSERT_EQ(stream.connectSecure(c.host, server.port, true), SocketStream::kSecureConnected);
        EXPECT_EQ(echo(stream), c.outcome) << c.host << (c.trusted ? " trusted" : " untrusted");
        stream.close();
        host.reset();
    }
}

} // namespace
} // namespace player
