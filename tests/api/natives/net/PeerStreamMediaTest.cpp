// Sound and pictures between two serverless connections that met in a group, on a direct stream
// (A publishes its camera and microphone to the peers it accepts, B plays A by its peer ID) and on
// a multicast stream of the group.

#include "tests/api/natives/net/NetClassesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "api/natives/media/MicrophoneObject.h"
#include "api/natives/media/VideoObject.h"
#include "api/natives/net/NetGroupObject.h"
#include "api/natives/net/NetStreamObject.h"
#include "api/natives/system/PlatformFactory.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/SObjectAuxiliaryData.h"
#include "display/VideoAttachment.h"
#include "display/bitmap/SBitmapCore.h"
#include "legacy/CameraCore.h"
#include "legacy/natives/CaptureDeviceList.h"
#include "media/microphone/MicrophoneDevice.h"
#include "net/p2p/RtmfpPeerStream.h"
#include "net/stream/MediaComponent.h"
#include "net/stream/NetStreamCore.h"
#include "platform/host/audio/AudioEngine.h"
#include "platform/host/core/Clock.h"
#include "tests/net/p2p/RtmfpMember.h"
#include "tests/platform/ios/devices/NamedMicrophones.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

constexpr const char* kGroup = "G:010001030102";

// One input that hears the audio engine's tone.
class ToneMicrophones final : public PlatformFactory {
public:
    platform::devicetest::NamedMicrophones inputs {{"Built-in"}};
    media::MicrophoneManager devices {inputs};

    media::MicrophoneManager& microphones() override { return devices; }
};

class PeerStreamMediaTest : public RtmfpNetClassesTest {
protected:
    void SetUp() override
    {
        RtmfpNetClassesTest::SetUp();
        engine = std::make_unique<platform::host::AudioEngine>(nullptr);
        platform::host::AudioEngine::setCurrent(engine.get());
        player->platformFactory = &factory;
        for (legacy::CameraCore* camera : player->captureDevices().host().cameras())
            camera->initDefaults();
    }
    void TearDown() override
    {
        // The engine's pacer runs on the real clock, which the fixture's teardown takes away: the
        // capture and the engine end first.
        if (media::MicrophoneDevice* device = factory.devices.find(0))
            device->stopCapture();
        platform::host::AudioEngine::setCurrent(nullptr);
        engine.reset();
        RtmfpNetClassesTest::TearDown();
    }
    vm::VMObject* peerConnection()
    {
        vm::VMObject* connection = make(Block::ClassId::NetConnection);
        invoke(connection, "connect", {str("rtmfp:")});
        net.rtmp.service();
        return connection;
    }
    vm::VMObject* stream(vm::VMObject* connection, const std::string& peerID, const std::string& role)
    {
        vm::VMObject* made = make(Block::ClassId::NetStream, {connection->toAtom(), str(peerID.c_str())});
        listen(made, {"netStatus"}, [this, role](vm::VMObject* event) {
            return role + " " + textOf(get(static_cast<vm::VMObject*>(vm::atomPointer(get(event, "info"))), "code"));
        });
        return made;
    }
    bool heard(const std::string& entry) const { return std::find(seen.begin(), seen.end(), "netStatus:" + entry) != seen.end(); }
    // Services the connections and the capture devices, as frames do, until `done` holds or the
    // seconds pass.
    bool serviceUntil(const std::function<bool()>& done, uint64_t seconds = 20)
    {
        platform::host::Clock& clock = platform::host::Clock::current();
        const uint64_t deadline = clock.monotonicNanoseconds() + seconds * 1000000000ull;
        while (!done() && clock.monotonicNanoseconds() < deadline) {
            net.rtmp.service();
            player->captureDevices().tick();
            if (player->microphones)
                player->microphones->poll();
            clock.sleepFor(5000000);
        }
        return done();
    }
    static net::p2p::RtmfpPeerStream& engineOf(vm::VMObject* stream)
    {
        return *static_cast<net::p2p::RtmfpPeerStream*>(static_cast<NetStreamObject*>(stream)->peer());
    }
    static net::stream::NetStreamCore& playedBy(vm::VMObject* stream)
    {
        return *static_cast<net::p2p::RtmfpStreamPeer*>(static_cast<NetStreamObject*>(stream)->peer())->media();
    }
    // Two serverless connections whose groups of `specifier` met: B knows A at its loopback port.
    std::pair<vm::VMObject*, vm::VMObject*> twoPeers(const char* specifier)
    {
        vm::VMObject* a = peerConnection();
        vm::VMObject* b = peerConnection();
        vm::VMObject* groupA = make(Block::ClassId::NetGroup, {a->toAtom(), str(specifier)});
        vm::VMObject* groupB = make(Block::ClassId::NetGroup, {b->toAtom(), str(specifier)});
        net.rtmp.service();
        net::p2p::testing::learnMember(rtmfpOf(b), *static_cast<net::p2p::RtmfpNetGroup*>(static_cast<NetGroupObject*>(groupB)->peer()), rtmfpOf(a));
        if (!serviceUntil([&] { return getText(groupA, "neighborCount") == "1"; }))
            return {};
        return {a, b};
    }
    // The publisher takes the camera, at 160 x 120 and 15 frames a second, and the microphone.
    void attachDevices(vm::VMObject* publisher)
    {
        camera = static_cast<vm::VMObject*>(vm::atomPointer(invoke(classObject(Block::ClassId::Camera), "getCamera", {str("0")})));
        ASSERT_NE(camera, nullptr);
        invoke(camera, "setMode", {integer(160), integer(120), integer(15)});
        vm::VMObject* microphone = static_cast<vm::VMObject*>(vm::atomPointer(invoke(classObject(Block::ClassId::Microphone), "getMicrophone", {integer(0)})));
        ASSERT_NE(microphone, nullptr);
        invoke(microphone, "setSilenceLevel", {integer(0)});
        EXPECT_EQ(getText(microphone, "codec"), "nellymoser");
        invoke(publisher, "attachCamera", {camera->toAtom()});
        invoke(publisher, "attachAudio", {microphone->toAtom()});
    }
    // A Video showing the player's pictures.
    VideoObject* videoOf(vm::VMObject* player)
    {
        auto* video = static_cast<VideoObject*>(make(Block::ClassId::Video));
        invoke(video, "attachNetStream", {player->toAtom()});
        return video;
    }
    static display::SBitmapCore* shown(VideoObject* video)
    {
        display::VideoAttachment* attachment = video->node()->aux().attachedVideo.get();
        display::SCharacter* frame = attachment ? attachment->frameBitmap(*video->node()) : nullptr;
        return frame ? frame->bitmapCore.get() : nullptr;
    }
    // The player's Video shows the camera's pictures at its size, and its pipeline decodes the
    // microphone's tone (Nellymoser at 8 kHz), not silence.
    void expectPicturesAndSound(vm::VMObject* player, VideoObject* video)
    {
        net::stream::NetStreamCore& played = playedBy(player);
        ASSERT_TRUE(serviceUntil([&] { return played.framesPresented() >= 20 && shown(video); })) << played.framesPresented();
        EXPECT_EQ(shown(video)->width(), 160);
        EXPECT_EQ(shown(video)->height(), 120);
        EXPECT_EQ(getText(video, "videoWidth"), "160");
        EXPECT_EQ(getText(video, "videoHeight"), "120");
        EXPECT_EQ(getText(player, "videoCodec"), "2");
        int32_t loudest = 0;
        EXPECT_TRUE(serviceUntil([&] {
            net::stream::MediaComponent* pipeline = played.pipeline();
            uint8_t samples[256];
            net::stream::PcmRequest request {samples, sizeof samples};
            if (pipeline && pipeline->readAudio(request))
                for (int32_t i = 0; i + 1 < request.bytes; i += 2)
                    loudest = std::max(loudest, std::abs(int32_t(int16_t(samples[i] | samples[i + 1] << 8))));
            return loudest > 1000;
        })) << loudest;
        EXPECT_EQ(getText(player, "audioCodec"), "5");
    }

    std::unique_ptr<platform::host::AudioEngine> engine;
    ToneMicrophones factory;
    vm::VMObject* camera = nullptr;
};

// A's camera (Sorenson) and microphone (Nellymoser) reach B, which plays A's direct stream: B
// hears NetStream.Play.Start, its Video shows each picture A sent it at the camera's size, and its
// stream's pipeline decodes A's sound. B's receiveAudio(false) and receiveVideo(false) hold them back.
TEST_F(PeerStreamMediaTest, APeerPlayingADirectPublisherShowsItsPicturesAndDecodesItsSound)
{
    auto [a, b] = twoPeers(kGroup);
    ASSERT_TRUE(a);
    vm::VMObject* publisher = stream(a, "directConnections", "A");
    attachDevices(publisher);
    invoke(publisher, "publish", {str("live")});
    vm::VMObject* player = stream(b, getText(a, "nearID"), "B");
    VideoObject* video = videoOf(player);
    // Buffered, the sound too goes through the pipeline.
    set(player, "bufferTime", core->doubleToAtom(0.5));
    invoke(player, "play", {str("live")});
    ASSERT_TRUE(serviceUntil([&] { return heard("B NetStream.Play.Start"); })) << ::testing::PrintToString(seen);
    expectPicturesAndSound(player, video);

    // B's receiveAudio(false) or receiveVideo(false) stops A's sound or pictures to it, and true
    // brings them back.
    for (const auto& [command, kind] : {std::pair {"receiveAudio", 0}, {"receiveVideo", 1}}) {
        invoke(player, command, {vm::kFalseAtom});
        serviceUntil([] { return false; }, 1);
        const int32_t heldAt = engineOf(publisher).mediaSent(size_t(kind));
        serviceUntil([] { return false; }, 1);
        EXPECT_EQ(engineOf(publisher).mediaSent(size_t(kind)), heldAt) << command;
        invoke(player, command, {vm::kTrueAtom});
        EXPECT_TRUE(serviceUntil([&] { return engineOf(publisher).mediaSent(size_t(kind)) > heldAt; })) << command;
    }

    // Every picture A sent B shows, give or take the one on its way when the camera went.
    invoke(publisher, "attachCamera", {vm::kNullObjectAtom});
    invoke(publisher, "attachAudio", {vm::kNullObjectAtom});
    const int32_t sent = engineOf(publisher).mediaSent(1);
    int32_t presented = -1;
    serviceUntil([&] {
        const bool still = presented == playedBy(player).framesPresented();
        presented = playedBy(player).framesPresented();
        return still && presented >= sent - 1;
    }, 5);
    EXPECT_NEAR(presented, sent, 1);
    invoke(player, "close");
    invoke(publisher, "close");
    invoke(a, "close");
    invoke(b, "close");
}

// A multicast stream carries them too: B plays what A publishes in their group, and its Video and
// pipeline show and decode A's camera and microphone. A keeps its microphone to the end: the
// player lets its microphones go before the stream that publishes one.
TEST_F(PeerStreamMediaTest, AGroupStreamCarriesItsPublishersPicturesAndSound)
{
    constexpr const char* kMulticastGroup = "G:0100010101030102";
    auto [a, b] = twoPeers(kMulticastGroup);
    ASSERT_TRUE(a);
    vm::VMObject* publisher = stream(a, kMulticastGroup, "A");
    attachDevices(publisher);
    invoke(publisher, "publish", {str("live")});
    vm::VMObject* player = stream(b, kMulticastGroup, "B");
    VideoObject* video = videoOf(player);
    set(player, "bufferTime", core->doubleToAtom(0.5));
    invoke(player, "play", {str("live")});
    ASSERT_TRUE(serviceUntil([&] { return heard("B NetStream.Play.Start"); })) << ::testing::PrintToString(seen);
    expectPicturesAndSound(player, video);
    invoke(publisher, "attachCamera", {vm::kNullObjectAtom});
    invoke(player, "close");
    invoke(publisher, "close");
    invoke(a, "close");
    invoke(b, "close");
}

} // namespace
} // namespace api::testing
