// One service pass over 64 idle connected stream sockets against 64 bare poll + recv checks of
// the same kind of descriptors: the goal is at most twice the bare cost.
#include "platform/ios/base/StreamSocket.h"
#include "player/core/ASyncManager.h"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSockets = 64;

class IdleStream final : public platform::StreamSocket
{
public:
    using StreamSocket::StreamSocket;

protected:
    void onData(int32_t, const uint8_t*, size_t) override {}
};

void BM_ServiceStreamSockets(benchmark::State& state)
{
    player::ASyncManager manager;
    std::vector<int> peers;
    for (int at = 0; at < kSockets; ++at) {
        int pair[2];
        socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
        new IdleStream(manager, nullptr, 10, pair[0]);
        peers.push_back(pair[1]);
    }
    for (auto _ : state)
        platform::serviceStreamSockets(manager, nullptr);
    for (int peer : peers)
        close(peer);
}
BENCHMARK(BM_ServiceStreamSockets);

void BM_BarePollAndRecv(benchmark::State& state)
{
    std::vector<int> descriptors;
    for (int at = 0; at < kSockets; ++at) {
        int pair[2];
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair);
        descriptors.push_back(pair[0]);
        descriptors.push_back(pair[1]);
    }
    uint8_t buffer[1024];
    for (auto _ : state) {
        for (int at = 0; at < kSockets; ++at) {
            pollfd entry {descriptors[size_t(at) * 2], POLLIN, 0};
            if (poll(&entry, 1, 0) > 0)
                benchmark::DoNotOptimize(recv(entry.fd, buffer, sizeof buffer, 0));
        }
    }
    for (int descriptor : descriptors)
        close(descriptor);
}
BENCHMARK(BM_BarePollAndRecv);

} // namespace
