// rtmfp-group <specifier> [--port N] [--peer <peer ID> <address> <port>]... [--post TEXT]
//             [--route <key hex> TEXT] [--have FIRST LAST] [--want FIRST LAST]
//             [--publish NAME [--messages N] [--interval MS]] [--play NAME [--played N] [--last TEXT]]
//             [--neighbors N] [--postings N] [--objects N] [--routed N] [--timeout S] [--linger S]
//
// Joins the group the specifier names on one engine with the host's UDP and IP-multicast sockets,
// prints "peer <id>" and "port <ipv4>", then one line per delivery: "neighbor <group address>
// <peer id>", "posting <text>", "routed <from> <local> <text>", "object <index> <text>",
// "published <name>", "reset", "message <first fragment> <text>", "event <value>". Once it
// has N neighbors it posts, routes, asks for objects, publishes or plays; a publisher writes
// "<name> <n>" for n = 0..N-1 every MS ms. It holds objects FIRST..LAST ("object <index>") with
// --have. It exits 0 when the --neighbors, --postings, --objects, --routed and --played counts are
// all reached, the messages are written and the --last message is played (then stays --linger
// seconds more to serve the others), 1 at the timeout.
#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpCryptoProvider.h"
#include "net/rtmfp/RtmfpEngine.h"
#include "net/rtmfp/RtmfpFlowListener.h"
#include "net/rtmfp/RtmfpMetadataCodec.h"
#include "net/rtmfp/RtmfpVlu.h"
#include "net/rtmfp/groups/RtmfpGroupHandle.h"
#include "net/rtmfp/groups/RtmfpGroupManager.h"
#include "net/rtmfp/groups/RtmfpGroupMesh.h"
#include "net/rtmfp/groups/RtmfpMediaStream.h"
#include "net/rtmfp/host/RtmfpUdpHost.h"
#include "platform/host/core/Clock.h"
#include "platform/host/darwin/SocketAddress.h"


#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace net;

double secondsNow() { return double(platform::host::Clock::current().monotonicNanoseconds()) * 1e-9; }

std::string printable(const uint8_t* bytes, size_t length)
{
    std::string text(reinterpret_cast<const char*>(bytes), length);
    for (char& c : text)
        if (c < 0x20 || c > 0x7e)
            c = '.';
    return text;
}

struct Member : RtmfpFlowListener, RtmfpGroupHandleListener {
    void onNeighborConnected(RtmfpGroupHandle*, void*, const std::string& address, const std::string& peer) override
    {
        std::printf("neighbor %s %s\n", address.c_str(), peer.c_str());
        neighbors.insert(address);
    }
    void onNeighborDisconnected(RtmfpGroupHandle*, void*, const std::string& address, const std::string&) override
    {
        std::printf("gone %s\n", address.c_str());
        neighbors.erase(address);
    }
    void onPosting(RtmfpGroupHandle*, void*, const uint8_t* bytes, size_t length) override
    {
        std::printf("posting %s\n", printable(bytes, length).c_str());
        ++postings;
    }
    void onRoutedMessage(RtmfpGroupHandle* handle, void*, const std::string& from, bool local, const uint8_t* bytes,
                         size_t length) override
    {
        // The key travels first (64 digits and a space); a hop passes it on towards the nearest.
        std::string message(reinterpret_cast<const char*>(bytes), length);
        if (!local) {
            if (message.size() > 65)
                handle->sendToNearest(bytes, length, message.substr(0, 64).c_str(), nullptr, nullptr);
            return;
        }
        std::printf("routed %s %d %s\n", from.c_str(), local ? 1 : 0, printable(bytes, length).c_str());
        ++routed;
    }
    void onObjectRequested(RtmfpGroupHandle* handle, void*, uint64_t index, RtmfpObjectRequest* request) override
    {
        auto at = objects.find(index);
        if (at == objects.end()) {
            handle->denyRequestedObject(request);
            return;
        }
        handle->writeRequestedObject(request, reinterpret_cast<const uint8_t*>(at->second.data()), at->second.size());
    }
    void onFetchResult(RtmfpGroupHandle* handle, void*, uint64_t index, const uint8_t* bytes, size_t length) override
    {
        objects[index].assign(reinterpret_cast<const char*>(bytes), length);
        handle->setHaveRanges(index, index, true);
        std::printf("object %llu %s\n", static_cast<unsigned long long>(index), printable(bytes, length).c_str());
        ++received;
    }

    void onStreamPublished(RtmfpGroupHandle*, void*, const std::string& name) override
    {
        std::printf("published %s\n", printable(reinterpret_cast<const uint8_t*>(name.data()), name.size()).c_str());
    }
    void onStreamReset(RtmfpGroupHandle*, void*) override { std::printf("reset\n"); }
    void onStreamEvent(RtmfpGroupHandle*, void*, int64_t value) override
    {
        std::printf("event %lld\n", static_cast<long long>(value));
    }
    void onStreamMessage(RtmfpGroupHandle*, void*, const uint8_t* bytes, size_t length, uint64_t first,
                         uint64_t) override
    {
        std::printf("message %llu %s\n", static_cast<unsigned long long>(first), printable(bytes, length).c_str());
        ++played;
        if (std::string(reinterpret_cast<const char*>(bytes), length) == last)
            lastPlayed = true;
    }

    std::set<std::string> neighbors;
    int played = 0;
    std::string last;
    bool lastPlayed = false;
    int postings = 0;
    int received = 0;
    int routed = 0;
    std::map<uint64_t, std::string> objects;
};

int usage()
{
    std::fprintf(stderr, "usage: rtmfp-group <specifier> [--port N] [--peer <peer ID> <address> <port>]... "
                         "[--post TEXT] [--route <key hex> TEXT] [--have FIRST LAST] [--want FIRST LAST] "
                         "[--publish NAME [--messages N] [--interval MS]] [--play NAME [--played N] [--last TEXT]] "
                         "[--neighbors N] [--postings N] [--objects N] [--routed N] [--timeout S] [--linger S]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    std::string specifier = argv[1];
    uint16_t port = 0;
    struct Peer {
        std::string id;
        uint8_t address[28];
    };
    std::vector<Peer> peers;
    std::string post, routeKey, routeText, publishName, playName, lastWanted;
    int messages = 0, playedWanted = 0;
    double interval = 0.02;
    uint64_t haveFirst = 0, haveLast = 0, wantFirst = 0, wantLast = 0;
    size_t neighborsWanted = 0;
    int postingsWanted = 0, objectsWanted = 0, routedWanted = 0;
    double timeout = 60, linger = 0;
    for (int i = 2; i < argc; ++i) {
        std::string option = argv[i];
        auto next = [&](int count) { return i + count < argc; };
        if (option == "--port" && next(1)) {
            port = static_cast<uint16_t>(std::atoi(argv[++i]));
        } else if (option == "--peer" && next(3)) {
            Peer peer;
            peer.id = argv[i + 1];
            if (!platform::darwin::fromNumericHost(argv[i + 2], static_cast<uint16_t>(std::atoi(argv[i + 3])), peer.address))
                return usage();
            peers.push_back(peer);
            i += 3;
        } else if (option == "--post" && next(1)) {
            post = argv[++i];
        } else if (option == "--route" && next(2)) {
            routeKey = argv[i + 1];
            routeText = argv[i + 2];
            i += 2;
        } else if (option == "--have" && next(2)) {
            haveFirst = std::strtoull(argv[i + 1], nullptr, 10);
            haveLast = std::strtoull(argv[i + 2], nullptr, 10);
            i += 2;
        } else if (option == "--want" && next(2)) {
            wantFirst = std::strtoull(argv[i + 1], nullptr, 10);
            wantLast = std::strtoull(argv[i + 2], nullptr, 10);
            i += 2;
        } else if (option == "--publish" && next(1)) {
            publishName = argv[++i];
        } else if (option == "--messages" && next(1)) {
            messages = std::atoi(argv[++i]);
        } else if (option == "--interval" && next(1)) {
            interval = std::atof(argv[++i]) / 1000;
        } else if (option == "--play" && next(1)) {
            playName = argv[++i];
        } else if (option == "--played" && next(1)) {
            playedWanted = std::atoi(argv[++i]);
        } else if (option == "--last" && next(1)) {
            lastWanted = argv[++i];
        } else if (option == "--neighbors" && next(1)) {
            neighborsWanted = static_cast<size_t>(std::atoi(argv[++i]));
        } else if (option == "--postings" && next(1)) {
            postingsWanted = std::atoi(argv[++i]);
        } else if (option == "--objects" && next(1)) {
            objectsWanted = std::atoi(argv[++i]);
        } else if (option == "--routed" && next(1)) {
            routedWanted = std::atoi(argv[++i]);
        } else if (option == "--timeout" && next(1)) {
            timeout = std::atof(argv[++i]);
        } else if (option == "--linger" && next(1)) {
            linger = std::atof(argv[++i]);
        } else {
            return usage();
        }
    }

    RtmfpUdpHost host;
    if (!host.open(port, 0)) {
        std::fprintf(stderr, "no socket\n");
        return 1;
    }
    Member member;
    member.last = lastWanted;
    RtmfpSignatureCodec codec;
    RtmfpCryptoProvider* provider = RtmfpCryptoProvider::create(nullptr, nullptr);
    RtmfpEngine* engine = provider ? RtmfpEngine::create(&host, &member, provider, &codec) : nullptr;
    if (!engine) {
        std::fprintf(stderr, "no engine\n");
        return 1;
    }
    host.attach(engine);
    auto* manager = new RtmfpGroupManager(engine, &host, nullptr);
    host.setGroupManager(manager);
    RtmfpGroupHandle* handle = manager->joinGroup(specifier, nullptr, &member);
    int status = 1;
    if (!handle) {
        std::fprintf(stderr, "not a group specifier\n");
    } else {
        // Routed messages go to the member nearest their key, not only to an exact one.
        handle->mesh()->setReceiveMode(1);
        std::printf("peer %s\nport %u\n", provider->ownPeerIdHex(), host.localPort(RtmfpUdpHost::IPv4Interface));
        std::fflush(stdout);
        // Peers given by address are learned as announced members would be.
        for (const Peer& peer : peers) {
            std::vector<uint8_t> id;
            for (size_t i = 0; i + 1 < peer.id.size(); i += 2)
                id.push_back(static_cast<uint8_t>(std::strtoul(peer.id.substr(i, 2).c_str(), nullptr, 16)));
            RtmfpBuffer epd;
            appendOption(15, id.data(), static_cast<uint32_t>(id.size()), &epd);
            const uint8_t* where[] = {peer.address};
            handle->mesh()->learnPeer(epd.data(), epd.length(), where, 1, 0);
        }
        if (haveLast >= haveFirst && haveLast) {
            for (uint64_t i = haveFirst; i <= haveLast; ++i)
                member.objects[i] = "object " + std::to_string(i);
            handle->setHaveRanges(haveFirst, haveLast, true);
        }
        double deadline = secondsNow() + timeout;
        bool acted = false;
        double doneAt = 0;
        int written = 0;
        double nextWrite = 0;
        while (secondsNow() < deadline) {
            host.runOnce(publishName.empty() ? 20 : 2);
            if (!acted && member.neighbors.size() >= neighborsWanted) {
                acted = true;
                if (!post.empty())
                    handle->post(reinterpret_cast<const uint8_t*>(post.data()), post.size(), false);
                if (!routeKey.empty()) {
                    std::string message = routeKey + " " + routeText;
                    handle->sendToNearest(reinterpret_cast<const uint8_t*>(message.data()), message.size(),
                                          routeKey.c_str(), nullptr, nullptr);
                }
                if (wantLast >= wantFirst && wantLast)
                    handle->setWantRanges(wantFirst, wantLast, true);
                if (!publishName.empty() && !handle->publish(publishName))
                    std::printf("publishing refused\n");
                if (!playName.empty() && !handle->play(playName.c_str()))
                    std::printf("playing refused\n");
            }
            if (acted && handle->publishedStream() && written < messages && secondsNow() >= nextWrite) {
                std::string text = publishName + " " + std::to_string(written++);
                handle->writePublished(reinterpret_cast<const uint8_t*>(text.data()), text.size());
                nextWrite = secondsNow() + interval;
            }
            std::fflush(stdout);
            if (acted && !doneAt && member.postings >= postingsWanted && member.received >= objectsWanted
                && member.routed >= routedWanted && member.played >= playedWanted && written >= messages
                && (lastWanted.empty() || member.lastPlayed))
                doneAt = secondsNow();
            if (doneAt && secondsNow() >= doneAt + linger) {
                status = 0;
                break;
            }
        }
        if (status)
            std::printf("timeout with %zu neighbors, %d postings, %d objects\n", member.neighbors.size(),
                        member.postings, member.received);
        handle->close();
        handle->release();
    }
    host.setGroupManager(nullptr);
    manager->shutdown();
    manager->release();
    engine->shutdown();
    for (int i = 0; i < 100 && !host.shutdownComplete(); ++i)
        host.runOnce(10);
    engine->release();
    provider->release();
    std::fflush(stdout);
    return status;
}
