#include "tests/api/natives/net/NetClassesFixture.h"
#include "tests/api/natives/net/CameraStreamPictures.h"
#include "tests/api/natives/net/RtmpCommandPeer.h"
#include "tests/net/stream/sources/FlvFixtures.h"
#include "tests/player/TestFileManager.h"

#include "PlayerApiFixtureBlock.h"

#include "api/natives/media/VideoObject.h"
#include "api/natives/system/PlatformFactory.h"
#include "api/natives/net/NetConnectionObject.h"
#include "api/natives/net/NetStreamObject.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/SObjectAuxiliaryData.h"
#include "display/VideoAttachment.h"
#include "display/bitmap/SBitmapCore.h"
#include "net/rtmp/NetConnectionIO.h"
#include "net/rtmp/RtmpConnection.h"
#include "legacy/CameraCore.h"
#include "legacy/natives/CaptureDeviceList.h"
#include "media/microphone/MicrophoneDevice.h"
#include "net/stream/NetStreamCore.h"
#include "platform/host/audio/AudioEngine.h"
#include "platform/host/audio/AudioSink.h"
#include "platform/ios/audio/IOSAudioPlatform.h"
#include "platform/host/core/Clock.h"
#include "platform/host/core/Container.h"
#include "platform/host/darwin/ProcessUsage.h"
#include "platform/host/testing/LoopbackHttpServer.h"
#include "platform/host/testing/LoopbackNginx.h"
#include "platform/ios/app/URLStreamTransport.h"
#include "player/LogFiles.h"
#include "player/core/CorePlayer.h"

#include "tests/platform/ios/devices/NamedMicrophones.h"
#include "tests/support/TemporaryFolder.h"
#include "vm/bytes/ByteArrayClass.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

// The threads of this process.
size_t threadCount()
{
    return size_t(std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator()));
}

// Output of a command run to its end.
std::string outputOf(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (size_t got = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, got);
        pclose(pipe);
    }
    return output;
}

using net::flvtest::bytesOf;
using net::flvtest::psnr;

// A fresh folder that goes when the test ends, passed or failed.
struct ScratchFolder {
    ScratchFolder()
    {
        std::string pattern = tests::temporaryPattern("netstream");
        if (mkdtemp(pattern.data()))
            path = pattern;
    }
    ~ScratchFolder()
    {
        if (!path.empty())
            std::filesystem::remove_all(path);
    }
    std::string path;
};

// A folder of its own with a 4-second FLV that ffmpeg made: Sorenson video 320x240 at 25 fps and
// MP3 audio, or the sound codec given.
class FlvFolder {
public:
    explicit FlvFolder(const std::string& sound = "-c:a libmp3lame -ar 44100")
    {
        std::string pattern = tests::temporaryPattern("ravelmoor-flv");
        if (mkdtemp(pattern.data()))
            path = pattern;
        file = path + "/clip.flv";
        const std::string make = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
                                 "sine=frequency=440:sample_rate=44100 -t 4 -c:v flv1 " + sound + " " +
                                 file + " 2>&1";
        made = !path.empty() && outputOf(make).empty() && std::filesystem::exists(file);
    }
    ~FlvFolder()
    {
        if (!path.empty())
            std::filesystem::remove_all(path);
    }
    // ffprobe's reading of the file: "duration=4.025000" and the like.
    std::string probe(const char* entries) const
    {
        return outputOf("ffprobe -v error -show_entries " + std::string(entries) + " -of default=nw=1 " + file);
    }
    std::string path;
    std::string file;
    bool made = false;
};

// What the host's output plays: 44.1 kHz stereo frames.
struct HeardSound final : platform::host::AudioSink {
    void write(const int16_t* samples, size_t frames) override
    {
        std::lock_guard<std::mutex> hold(lock);
        mix.insert(mix.end(), samples, samples + frames * 2);
    }
    // The left channel from the first loud frame on, up to `frames` of it.
    std::vector<int16_t> loudLeft(size_t frames)
    {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<int16_t> left;
        size_t at = 0;
        while (at + 1 < mix.size() && std::abs(mix[at]) < 2000)
            at += 2;
        for (; at < mix.size() && left.size() < frames; at += 2)
            left.push_back(mix[at]);
        return left;
    }
    std::mutex lock;
    std::vector<int16_t> mix;
};

// The player's video log, on in a folder of its own while it lives.
struct VideoLog : TestFileManager {
    VideoLog() { player::setProcessLog(this, 1u << player::kLogExtVideo); }
    ~VideoLog() override { player::setProcessLog(nullptr, 0); }
};

// One input that hears the audio engine's tone, 440 Hz.
class HostToneInputs final : public PlatformFactory {
public:
    platform::devicetest::NamedMicrophones inputs {{"Built-in"}};
    media::MicrophoneManager devices {inputs};

    media::MicrophoneManager& microphones() override { return devices; }
};

class NetStreamRtmpTest : public NetClassesTest {
protected:
    void SetUp() override
    {
        NetClassesTest::SetUp();
        // Media plays in real time: the fixture's manual clock waits until the test ends.
        manualClock_ = &platform::host::Clock::current();
        platform::host::Clock::setCurrent(nullptr);
        // The streams' sound plays to an output of the test's own, paced by the same clock.
        audio_ = std::make_unique<platform::host::AudioEngine>(nullptr);
        platform::host::AudioEngine::setCurrent(audio_.get());
        // The cameras' cores, and the settings they keep, last for the process: each test starts
        // from their defaults whatever ran before it.
        for (legacy::CameraCore* core : player->captureDevices().host().cameras())
            core->initDefaults();
    }
    void TearDown() override
    {
        // The capture runs on the engine's real clock: it ends before the engine does.
        if (media::MicrophoneDevice* device = toneInputs_ ? toneInputs_->devices.find(0) : nullptr)
            device->stopCapture();
        if (publisher_ > 0) {
            kill(publisher_, SIGTERM);
            waitpid(publisher_, nullptr, 0);
        }
        // The transports end on the clock they started on.
        for (net::rtmp::RtmpConnection* connection : net.rtmp.connections())
            connection->command(1, nullptr, 0);
        platform::host::AudioEngine::setCurrent(nullptr);
        audio_.reset();
        platform::host::Clock::setCurrent(manualClock_);
        NetClassesTest::TearDown();
    }
    bool serviceUntil(const std::function<bool()>& done, int32_t attempts = 1500)
    {
        return pollUntil([&] { net.rtmp.service(); }, done, attempts);
    }
    // Statuses are seen by their codes alone.
    size_t indexOf(const std::string& line) const
    {
        return size_t(std::find_if(seen.begin(), seen.end(), [&](const std::string& entry) { return entry == line || entry == "netStatus:" + line; }) -
                      seen.begin());
    }
    bool saw(const std::string& line) const { return indexOf(line) < seen.size(); }
    std::string facts(vm::VMObject* stream)
    {
        auto* info = static_cast<vm::VMObject*>(vm::atomPointer(get(stream, "info")));
        return ::testing::PrintToString(seen) + " bytes=" + getText(info, "byteCount") + " bufferLength=" + getText(stream, "bufferLength") +
               " bufferTime=" + getText(stream, "bufferTime") + " time=" + getText(stream, "time");
    }
    // A connection to the nginx application, connected.
    vm::VMObject* connectedTo(const platform::host::testing::LoopbackNginx& nginx, const char* application)
    {
        vm::VMObject* connection = make(Block::ClassId::NetConnection);
        bool connected = false;
        listen(connection, {"netStatus"}, [&](vm::VMObject* event) {
            const std::string code = getText(static_cast<vm::VMObject*>(vm::atomPointer(get(event, "info"))), "code");
            connected = connected || code == "NetConnection.Connect.Success";
            return code;
        });
        invoke(connection, "connect", {str(("rtmp://127.0.0.1:" + std::to_string(nginx.port()) + "/" + application).c_str())});
        EXPECT_TRUE(serviceUntil([&] { return connected; }));
        seen.clear();
        return connection;
    }
    // A stream of the connection whose statuses are recorded as "code" and whose client records
    // each data message as "name" (onMetaData keeps its width, height and duration).
    // A stream without a server playing appended bytes from a reset, given ffmpeg's six-second clip
    // in the folder up to the tag of its first packet of second `second`; null (the failure said)
    // without the clip. The whole file and the cut come back.
    vm::VMObject* appendingClipUpTo(const std::string& folder, int second, net::flvtest::Bytes& file, size_t& cut)
    {
        const std::string clip = folder + "/clip.flv";
        net::flvtest::run("ffmpeg " + net::flvtest::ffmpegSources(6) + "-c:v flv1 -c:a libmp3lame -f flv " + clip + " 2>&1");
        const long long at = net::flvtest::firstPacketFrom(clip, second) - 11;
        file = net::flvtest::fileBytes(clip);
        EXPECT_GT(at, 0);
        EXPECT_LT(size_t(at), file.size());
        if (at <= 0 || size_t(at) >= file.size())
            return nullptr;
        cut = size_t(at);
        vm::VMObject* connection = make(Block::ClassId::NetConnection);
        invoke(connection, "connect", {vm::kNullStringAtom});
        vm::VMObject* target = streamOf(connection);
        invoke(target, "play", {vm::kNullObjectAtom});
        invoke(target, "appendBytesAction", {str("resetBegin")});
        append(target, file.data(), cut, 4096);
        return target;
    }
    vm::VMObject* streamOf(vm::VMObject* connection)
    {
        vm::VMObject* stream = make(Block::ClassId::NetStream, {connection->toAtom(), str("connectToWQJ")});
        listen(stream, {"netStatus"}, [this](vm::VMObject* event) {
            return getText(static_cast<vm::VMObject*>(vm::atomPointer(get(event, "info"))), "code");
        });
        listen(stream, {"mediaTypeData"}, [this](vm::VMObject* event) {
            return getText(static_cast<vm::VMObject*>(vm::atomPointer(get(event, "info"))), "handler") + "@" + getText(event, "timestamp");
        });
        vm::VMObject* client = toplevel->objectClass()->newPlainInstance();
        set(client, "onMetaData", scriptFunction([this](int32_t, vm::Atom* argv) {
                                      auto* data = static_cast<vm::VMObject*>(vm::atomPointer(argv[1]));
                                      metaData = "width=" + getText(data, "width") + " height=" + getText(data, "height") +
                                                 " duration=" + getText(data, "duration");
                                      seen.push_back("onMetaData");
                                  })->toAtom());
        set(client, "onPlayStatus", scriptFunction([this](int32_t, vm::Atom* argv) {
                                        auto* info = static_cast<vm::VMObject*>(vm::atomPointer(argv[1]));
                                        seen.push_back("onPlayStatus:" + getText(info, "code"));
                                    })->toAtom());
        set(stream, "client", client->toAtom());
        return stream;
    }
    // Script's appendBytes of the bytes in pieces of the given size.
    void append(vm::VMObject* target, const uint8_t* bytes, size_t size, size_t piece)
    {
        auto* arrays = static_cast<vm::ByteArrayClass*>(toplevel->getClass(vm::kClassByteArray));
        for (size_t at = 0; at < size; at += piece) {
            vm::ByteArrayObject* array = arrays->newByteArray();
            array->bytes().write(bytes + at, uint32_t(std::min(piece, size - at)));
            invoke(target, "appendBytes", {array->toAtom()});
        }
    }
    void append(vm::VMObject* target, const net::flvtest::Bytes& file, size_t piece) { append(target, file.data(), file.size(), piece); }
    // ffmpeg pushing the file in real time, as a live publisher of the stream name.
    void publish(const platform::host::testing::LoopbackNginx& nginx, const std::string& file, const char* name)
    {
        publisher_ = platform::host::testing::spawnQuietly(
            {"ffmpeg", "-hide_banner", "-loglevel", "error", "-re", "-i", file, "-c", "copy", "-f", "flv",
             "rtmp://127.0.0.1:" + std::to_string(nginx.port()) + "/live/" + name});
    }
    // The streams' sound from here on plays to the sink.
    void hearInto(std::unique_ptr<platform::host::AudioSink> sink)
    {
        platform::host::AudioEngine::setCurrent(nullptr);
        audio_ = std::make_unique<platform::host::AudioEngine>(std::move(sink));
        platform::host::AudioEngine::setCurrent(audio_.get());
    }
    bool publisherEnded()
    {
        if (publisher_ <= 0)
            return true;
        if (waitpid(publisher_, nullptr, WNOHANG) != publisher_)
            return false;
        publisher_ = -1;
        return true;
    }

    // The player's Microphone that hears the engine's tone, never silent.
    vm::VMObject* toneMicrophone()
    {
        if (!toneInputs_)
            toneInputs_ = std::make_unique<HostToneInputs>();
        player->platformFactory = toneInputs_.get();
        auto* microphone = static_cast<vm::VMObject*>(
            vm::atomPointer(invoke(toplevel->playerClass(int32_t(Block::ClassId::Microphone)), "getMicrophone", {integer(0)})));
        if (microphone)
            invoke(microphone, "setSilenceLevel", {integer(0)});
        return microphone;
    }

    std::string metaData;

private:
    // Outlives the player, whose microphones are its devices.
    std::unique_ptr<HostToneInputs> toneInputs_;
    pid_t publisher_ = -1;
    platform::host::Clock* manualClock_ = nullptr;
    std::unique_ptr<platform::host::AudioEngine> audio_;
};

TEST_F(NetStreamRtmpTest, PlaysWhatFfmpegPushesLiveThroughNginx)
{
    FlvFolder folder;
    ASSERT_TRUE(folder.made);
    VideoLog logs;
    platform::host::testing::LoopbackNginx::Options options;
    options.applications = "application live { live on; publish_notify on; }";
    platform::host::testing::LoopbackNginx nginx(options);
    ASSERT_TRUE(nginx.running());
    vm::VMObject* connection = connectedTo(nginx, "live");
    vm::VMObject* stream = streamOf(connection);
    set(stream, "bufferTime", core->doubleToAtom(1));
    // Played before the server's stream id came: the command waits for it.
    invoke(stream, "play", {str("room")});
    ASSERT_TRUE(serviceUntil([&] { return saw("NetStream.Play.Start"); })) << ::testing::PrintToString(seen);
    publish(nginx, folder.file, "room");
    ASSERT_TRUE(serviceUntil([&] { return saw("NetStream.Buffer.Full"); })) << facts(stream);
    EXPECT_TRUE(saw("NetStream.Play.PublishNotify"));
    ASSERT_TRUE(saw("onMetaData"));
    // nginx passes on the publisher's picture size; a live stream has no duration.
    EXPECT_EQ(folder.probe("stream=width,height"), "width=320\nheight=240\n");
    EXPECT_EQ(metaData, "width=320 height=240 duration=0");
    EXPECT_GT(indexOf("NetStream.Buffer.Full"), indexOf("NetStream.Play.Start"));
    // The stream's clock runs while it plays.
    const double started = core->atomToNumber(get(stream, "time"));
    ASSERT_TRUE(serviceUntil([&] { return core->atomToNumber(get(stream, "time")) > started + 1.5; }));
    // ffmpeg pushes in real time: what arrives a second and what plays a second of the stream's
    // own time are the file's rate, and the counts of the kinds add up to the whole.
    auto* info = static_cast<vm::VMObject*>(vm::atomPointer(get(stream, "info")));
    const auto figure = [&](const char* name) { return core->atomToNumber(get(info, name)); };
    const double fileRate = std::atof(folder.probe("format=bit_rate").c_str() + 9) / 8;
    ASSERT_GT(fileRate, 0);
    EXPECT_NEAR(figure("currentBytesPerSecond") / fileRate, 1, 0.35) << fileRate;
    EXPECT_NEAR(figure("playbackBytesPerSecond") / fileRate, 1, 0.35) << fileRate;
    EXPECT_GT(figure("videoBytesPerSecond"), figure("audioBytesPerSecond"));
    EXPECT_DOUBLE_EQ(figure("byteCount"), figure("audioByteCount") + figure("videoByteCount") + figure("dataByteCount"));
    EXPECT_GT(figure("maxBytesPerSecond"), 0);
    EXPECT_EQ(get(info, "isLive"), vm::kTrueAtom);
    ASSERT_TRUE(serviceUntil([&] { return publisherEnded() && saw("NetStream.Play.UnpublishNotify"); })) << ::testing::PrintToString(seen);
    // The video log is on: the close writes how the stream played, 25 frames a second at the
    // bit rate of the video's packets as ffprobe reads them.
    invoke(stream, "close");
    const std::string line = logs.readLogFile("extvideo.txt");
    EXPECT_EQ(line.rfind("videoStartTime=", 0), 0u) << line;
    const auto field = [&](const std::string& name) {
        const size_t at = line.find("," + name + "=");
        return at == std::string::npos ? -1.0 : std::atof(line.c_str() + at + name.size() + 2);
    };
    EXPECT_NEAR(field("encodedFPS"), 25, 2) << line;
    EXPECT_GT(field("renderingFPS"), 0) << line;
    // The bit rate of the video's packets over the file's four seconds, in the line's kilobits (128 bytes).
    std::istringstream sizes(outputOf("ffprobe -v error -select_streams v -show_entries packet=size -of csv=p=0 " + folder.file));
    double videoBytes = 0;
    for (double size = 0; sizes >> size;)
        videoBytes += size;
    EXPECT_NEAR(field("encodedVideoBitrate") / (videoBytes / 4 / 128), 1, 0.2) << line;
    // The frames shown carry the video's bytes over the time they were shown in: no faster than
    // the video's rate, slower by the time the stream waited while showing them.
    const double shownRate = field("renderingVideoBitrate") / (videoBytes / 4 / 128);
    EXPECT_GT(shownRate, 0.5) << line;
    EXPECT_LT(shownRate, 1.2) << line;
    EXPECT_GT(field("encodedAudioBitrate"), 0) << line;
    // While it decoded, the process used a share of the processors and held about the memory it
    // holds now, in kilobytes; both come before the size.
    EXPECT_GT(field("averageCPUUsage"), 0) << line;
    EXPECT_LT(field("averageCPUUsage"), 100.0 * std::max(1u, std::thread::hardware_concurrency())) << line;
    const double resident = double(platform::darwin::residentBytes()) / 1024;
    EXPECT_GT(field("averageMemoryUsage"), resident / 2) << line;
    EXPECT_LT(field("averageMemoryUsage"), resident * 2) << line;
    EXPECT_LT(line.find(",averageMemoryUsage="), line.find(",width=")) << line;
    const std::string end = ",width=320,height=240,encodedAudioBitrate=";
    EXPECT_NE(line.find(",codec=sorenson,"), std::string::npos) << line;
    EXPECT_NE(line.find(end), std::string::npos) << line;
    const std::string tail = ",hardwareDecode=no,render=Video,url=rtmp://127.0.0.1:" + std::to_string(nginx.port()) + "/live\r\n";
    ASSERT_GE(line.size(), tail.size());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
    invoke(connection, "close");
}

TEST_F(NetStreamRtmpTest, PlaysARecordedFileToItsEnd)
{
    FlvFolder folder;
    ASSERT_TRUE(folder.made);
    platform::host::testing::LoopbackNginx::Options options;
    options.applications = "application vod { play " + folder.path + "; }";
    platform::host::testing::LoopbackNginx nginx(options);
    ASSERT_TRUE(nginx.running());
    vm::VMObject* connection = connectedTo(nginx, "vod");
    vm::VMObject* stream = streamOf(connection);
    invoke(stream, "play", {str("clip.flv")});
    ASSERT_TRUE(serviceUntil([&] { return saw("onPlayStatus:NetStream.Play.Complete"); }, 3000)) << facts(stream);
    // The file's own metadata, as ffprobe reads the file.
    const std::string duration = folder.probe("format=duration");
    ASSERT_EQ(duration.rfind("duration=", 0), 0u);
    EXPECT_EQ(metaData.substr(0, 22), "width=320 height=240 d");
    EXPECT_NEAR(std::atof(metaData.substr(metaData.find("duration=") + 9).c_str()), std::atof(duration.c_str() + 9), 0.05) << metaData;
    // Recorded with no buffer time of its own: the stream buffers the recorded minimum.
    EXPECT_DOUBLE_EQ(core->atomToNumber(get(stream, "bufferTime")), 2);
    for (const char* code : {"NetStream.Play.Start", "NetStream.Buffer.Full", "NetStream.Play.Stop", "NetStream.Buffer.Flush"})
        EXPECT_TRUE(saw(code)) << code << " " << ::testing::PrintToString(seen);
    EXPECT_LT(indexOf("NetStream.Buffer.Full"), indexOf("onPlayStatus:NetStream.Play.Complete"));
    EXPECT_GE(core->atomToNumber(get(stream, "time")), 3.9);
    // Script of this version also hears each data message as an event, at its time.
    EXPECT_TRUE(saw("mediaTypeData:onMetaData@0")) << ::testing::PrintToString(seen);
    // The transport counted every message of the file nginx sent: ffprobe's packets, each with its
    // tag's codec byte; what went out were commands only.
    using Transport = net::rtmp::NetConnectionIO;
    const Transport* transport = static_cast<net::rtmp::RtmpConnection*>(static_cast<NetConnectionObject*>(connection)->peer())->transport();
    ASSERT_NE(transport, nullptr);
    for (const auto& [kind, select] : {std::pair {Transport::kVideo, "v"}, std::pair {Transport::kAudio, "a"}}) {
        std::istringstream sizes(outputOf("ffprobe -v error -select_streams " + std::string(select) + " -show_entries packet=size -of csv=p=0 " + folder.file));
        uint64_t packets = 0;
        uint64_t bytes = 0;
        for (uint64_t size = 0; sizes >> size; ++packets)
            bytes += size + 1;
        ASSERT_GT(packets, 0u) << select;
        EXPECT_EQ(transport->traffic(Transport::kIn, kind).messages, packets) << select;
        EXPECT_EQ(transport->traffic(Transport::kIn, kind).bytes, bytes) << select;
        EXPECT_EQ(transport->traffic(Transport::kOut, kind).messages, 0u) << select;
    }
    // Out: connect, createStream and play at least; in: their answers, the stream's statuses and data.
    EXPECT_GE(transport->traffic(Transport::kOut, Transport::kOther).messages, 3u);
    EXPECT_GE(transport->traffic(Transport::kIn, Transport::kOther).messages, 4u);
    EXPECT_GT(transport->traffic(Transport::kIn, Transport::kOther).bytes, transport->traffic(Transport::kIn, Transport::kOther).messages);
    invoke(connection, "close");
}

TEST_F(NetStreamRtmpTest, ARecordedSorensonAndAdpcmFileShowsFfmpegsPicturesInAVideoOnTime)
{
    FlvFolder folder("-c:a adpcm_swf -ar 22050");
    ASSERT_TRUE(folder.made);
    EXPECT_EQ(folder.probe("stream=codec_name"), "codec_name=flv1\ncodec_name=adpcm_swf\n");
    EXPECT_EQ(folder.probe("stream=r_frame_rate").substr(0, 20), "r_frame_rate=25/1\nr_");
    // ffmpeg's own decode of every frame, as 32-bit pixels in the byte order of the player's bitmaps.
    constexpr size_t kPixels = 320 * 240;
    const std::vector<uint8_t> decoded = bytesOf("ffmpeg -v error -i " + folder.file + " -f rawvideo -pix_fmt bgra -");
    const size_t frames = decoded.size() / (kPixels * 4);
    ASSERT_EQ(frames, 100u);
    platform::host::testing::LoopbackNginx::Options options;
    options.applications = "application vod { play " + folder.path + "; }";
    platform::host::testing::LoopbackNginx nginx(options);
    ASSERT_TRUE(nginx.running());
    vm::VMObject* connection = connectedTo(nginx, "vod");
    vm::VMObject* stream = streamOf(connection);
    auto* video = static_cast<VideoObject*>(make(Block::ClassId::Video));
    ASSERT_NE(video->node(), nullptr);
    invoke(video, "attachNetStream", {stream->toAtom()});
    const size_t idleThreads = threadCount();
    invoke(stream, "play", {str("clip.flv")});
    // At about 1, 2 and 3 s the picture the Video shows is the frame ffmpeg decodes for that time.
    // The pictures are kept while the stream plays and matched once it ended: a search through
    // ffmpeg's frames inside the loop would keep the loop from presenting the stream's frames for
    // as long as it takes, which on a busy machine drops frames and leaves the next sample behind.
    struct Sample {
        double time;
        std::vector<uint8_t> pixels;
        size_t frame = 0;
        double psnr = 0;
    };
    std::vector<Sample> samples;
    std::vector<double> rates;
    const auto shown = [&]() -> display::SBitmapCore* {
        display::VideoAttachment* attachment = video->node()->aux().attachedVideo.get();
        display::SCharacter* frame = attachment ? attachment->frameBitmap(*video->node()) : nullptr;
        return frame ? frame->bitmapCore.get() : nullptr;
    };
    ASSERT_TRUE(serviceUntil([&] {
        if (const double rate = core->atomToNumber(get(stream, "currentFPS")); rate > 0)
            rates.push_back(rate);
        const double time = core->atomToNumber(get(stream, "time"));
        display::SBitmapCore* bitmap = shown();
        if (bitmap && samples.size() < 3 && time >= double(samples.size() + 1)) {
            EXPECT_EQ(bitmap->width(), 320);
            EXPECT_EQ(bitmap->height(), 240);
            bitmap->lockBits(false);
            Sample sample {time, {}};
            if (bitmap->pixels() && bitmap->rowBytes() == 320 * 4)
                sample.pixels.assign(bitmap->pixels(), bitmap->pixels() + kPixels * 4);
            bitmap->unlockBits();
            samples.push_back(std::move(sample));
        }
        return saw("onPlayStatus:NetStream.Play.Complete");
    }, 3000)) << facts(stream);
    ASSERT_EQ(samples.size(), 3u) << facts(stream);
    for (Sample& sample : samples) {
        for (size_t i = 0; i < frames && !sample.pixels.empty(); ++i) {
            if (const double value = psnr(sample.pixels.data(), decoded.data() + i * kPixels * 4, kPixels); value > sample.psnr) {
                sample.frame = i;
                sample.psnr = value;
            }
        }
        EXPECT_GE(sample.psnr, 30) << sample.time;
        EXPECT_NEAR(double(sample.frame), sample.time * 25, 2) << sample.time << " " << sample.psnr;
    }
    EXPECT_EQ(textOf(get(video, "videoWidth")), "320");
    EXPECT_EQ(textOf(get(video, "videoHeight")), "240");
    // The frames shown follow the file's 25 a second, none dropped; the first gave the stream its size.
    ASSERT_FALSE(rates.empty());
    std::nth_element(rates.begin(), rates.begin() + rates.size() / 2, rates.end());
    EXPECT_NEAR(rates[rates.size() / 2], 25, 2) << facts(stream);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "netStatus:NetStream.Video.DimensionChange"), 1) << facts(stream);
    EXPECT_FALSE(saw("NetStream.Play.Failed")) << facts(stream);
    auto* info = static_cast<vm::VMObject*>(vm::atomPointer(get(stream, "info")));
    EXPECT_EQ(getText(info, "droppedFrames"), "0");
    // Nearly all of the 100 pictures were shown, none twice.
    EXPECT_GE(core->atomToNumber(get(stream, "decodedFrames")), 95) << facts(stream);
    EXPECT_LE(core->atomToNumber(get(stream, "decodedFrames")), 100) << facts(stream);
    EXPECT_GE(core->atomToNumber(get(stream, "time")), 3.9);
    // The last picture stays until cleared.
    EXPECT_NE(shown(), nullptr);
    invoke(video, "clear");
    EXPECT_EQ(shown(), nullptr);
    // Closing joins the feeder and the decoding threads before it returns.
    EXPECT_GT(threadCount(), idleThreads);
    invoke(stream, "close");
    EXPECT_EQ(threadCount(), idleThreads);
    invoke(connection, "close");
}

TEST_F(NetStreamRtmpTest, PublishersOfOneNameThroughNginx)
{
    platform::host::testing::LoopbackNginx nginx;
    ASSERT_TRUE(nginx.running());
    std::vector<std::string> codes[2];
    vm::VMObject* publishers[2];
    for (int32_t i = 0; i < 2; ++i) {
        vm::VMObject* connection = connectedTo(nginx, "live");
        publishers[i] = make(Block::ClassId::NetStream, {connection->toAtom(), str("connectToWQJ")});
        vm::VMObject* onStatus = scriptFunction([&codes, i, this](int32_t, vm::Atom* argv) {
            auto* event = static_cast<vm::VMObject*>(vm::atomPointer(argv[1]));
            codes[i].push_back(getText(static_cast<vm::VMObject*>(vm::atomPointer(get(event, "info"))), "code"));
        });
        invoke(publishers[i], "addEventListener", {str("netStatus"), onStatus->toAtom()});
    }
    invoke(publishers[0], "publish", {str("talk")});
    ASSERT_TRUE(serviceUntil([&] { return !codes[0].empty(); }));
    EXPECT_EQ(codes[0], (std::vector<std::string> {"NetStream.Publish.Start"}));
    // Data the publisher sends goes on its stream; the server takes it.
    invoke(publishers[0], "send", {str("@setDataFrame"), str("onMetaData"), toplevel->objectClass()->newPlainInstance()->toAtom()});
    // The name is taken: nginx refuses it, and the refused stream closes.
    invoke(publishers[1], "publish", {str("talk")});
    ASSERT_TRUE(serviceUntil([&] { return !codes[1].empty(); }));
    EXPECT_EQ(codes[1], (std::vector<std::string> {"NetStream.Publish.BadName"}));
    // Closed, it publishes again under another name.
    invoke(publishers[1], "publish", {str("other")});
    ASSERT_TRUE(serviceUntil([&] { return codes[1].size() == 2; }));
    EXPECT_EQ(codes[1][1], "NetStream.Publish.Start");
    invoke(publishers[0], "close");
    ASSERT_TRUE(serviceUntil([&] { return codes[0].size() == 2; })) << ::testing::PrintToString(codes[0]);
    EXPECT_EQ(codes[0][1], "NetStream.Unpublish.Success");
}

TEST_F(NetStreamRtmpTest, ASeekOfARecordedFileIsServedByNginx)
{
    FlvFolder folder;
    ASSERT_TRUE(folder.made);
    platform::host::testing::LoopbackNginx::Options options;
    options.applications = "application vod { play " + folder.path + "; }";
    platform::host::testing::LoopbackNginx nginx(options);
    ASSERT_TRUE(nginx.running());
    vm::VMObject* connection = connectedTo(nginx, "vod");
    vm::VMObject* stream = streamOf(connection);
    invoke(stream, "play", {str("clip.flv")});
    ASSERT_TRUE(serviceUntil([&] { return saw("NetStream.Buffer.Full"); })) << facts(stream);
    seen.clear();
    invoke(stream, "seek", {core->doubleToAtom(3)});
    ASSERT_TRUE(serviceUntil([&] { return saw("onPlayStatus:NetStream.Play.Complete"); }, 3000)) << facts(stream);
    EXPECT_EQ(seen.front(), "netStatus:NetStream.SeekStart.Notify");
    EXPECT_TRUE(saw("NetStream.Seek.Notify")) << facts(stream);
    EXPECT_GE(core->atomToNumber(get(stream, "time")), 3.9);
    invoke(connection, "close");
}

// A server that lets its clients seek in their own buffers (capability 0x40, here the python3
// peer, which sends ffmpeg's whole file at once): with inBufferSeek set, a seek back into what
// already played is served from the back buffer, told to script as such and to the server as
// "seekRaw" instead of a "seek", and lands on the keyframe; a step then goes one picture on.
TEST_F(NetStreamRtmpTest, ASeekAndAStepInsideTheBufferAreServedByTheClient)
{
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::string clip = scratch.path + "/clip.flv";
    net::flvtest::run("ffmpeg " + net::flvtest::ffmpegSources(5) + "-c:v flv1 -c:a libmp3lame -f flv " + clip + " 2>&1");
    ASSERT_TRUE(std::filesystem::exists(clip));
    CommandPeer peer("media");
    ASSERT_GT(peer.port, 0);
    vm::VMObject* connection = make(Block::ClassId::NetConnection);
    invoke(connection, "connect", {str(("rtmp://127.0.0.1:" + std::to_string(peer.port) + "/app").c_str())});
    ASSERT_TRUE(serviceUntil([&] { return getText(connection, "connected") == "true"; }));
    vm::VMObject* target = streamOf(connection);
    std::vector<std::string> described;
    invoke(target, "addEventListener", {str("netStatus"), scriptFunction([&](int32_t, vm::Atom* argv) {
                                                             auto* info = static_cast<vm::VMObject*>(vm::atomPointer(get(static_cast<vm::VMObject*>(vm::atomPointer(argv[1])), "info")));
                                                             described.push_back(getText(info, "code") + " " + getText(info, "description"));
                                                         })->toAtom()});
    const auto streamTime = [&] { return core->atomToNumber(get(target, "time")); };
    const auto heard = [&](const std::string& line) { return std::find(described.begin(), described.end(), line) != described.end(); };
    set(target, "bufferTime", core->doubleToAtom(1));
    set(target, "inBufferSeek", vm::kTrueAtom);
    EXPECT_EQ(get(target, "inBufferSeek"), vm::kTrueAtom);
    invoke(target, "play", {str(clip.c_str())});
    ASSERT_TRUE(serviceUntil([&] { return streamTime() >= 2.5; })) << facts(target);
    EXPECT_GT(core->atomToNumber(get(target, "backBufferLength")), 1.0) << facts(target);

    invoke(target, "seek", {core->doubleToAtom(1)});
    ASSERT_TRUE(serviceUntil([&] { return heard("NetStream.Seek.Complete Seek Complete 1000"); })) << ::testing::PrintToString(described);
    EXPECT_TRUE(heard("NetStream.Seek.Notify Seeking 1000;client-inBufferSeek")) << ::testing::PrintToString(described);
    EXPECT_GE(streamTime(), 1.0);
    EXPECT_LT(streamTime(), 1.5) << facts(target);
    ASSERT_TRUE(serviceUntil([&] { return holds(peer.log(), R"("name": "seekRaw", "transaction": 0.0, "values": [null, 1000.0])"); })) << peer.log();
    EXPECT_FALSE(holds(peer.log(), R"("name": "seek")")) << peer.log();

    // One picture on from the one shown: ffmpeg's pictures come every 100 ms from 50.
    described.clear();
    invoke(target, "step", {core->intToAtom(1)});
    const auto isStepComplete = [](const std::string& line) { return line.rfind("NetStream.Step.Complete", 0) == 0; };
    ASSERT_TRUE(serviceUntil([&] { return heard("NetStream.Step.Notify undefined") && std::any_of(described.begin(), described.end(), isStepComplete); }))
        << ::testing::PrintToString(described);
    const auto complete = std::find_if(described.begin(), described.end(), isStepComplete);
    const std::string stepPrefix = "NetStream.Step.Complete Step Complete";
    // The target follows the words without a blank.
    ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(complete->at(stepPrefix.size())))) << *complete;
    const int32_t stepped = std::atoi(complete->c_str() + stepPrefix.size());
    EXPECT_EQ(stepped % 100, 50) << *complete;
    EXPECT_GT(stepped, 1000) << *complete;
    // The server hears where the step landed, and no step of its own.
    ASSERT_TRUE(serviceUntil([&] { return holds(peer.log(), R"("name": "seekRaw", "transaction": 0.0, "values": [null, )" + std::to_string(stepped) + ".0]"); }))
        << peer.log();
    EXPECT_FALSE(holds(peer.log(), R"("name": "step")")) << peer.log();
    invoke(connection, "close");
}

// Script feeds a stream without a server the FLV files ffmpeg wrote. Its client hears a seek point
// at each keyframe ffprobe lists (with video) or at every tag (audio alone), at the tag's time and
// byte position, whether the file comes whole or byte by byte; bytes that are no FLV after
// "resetBegin" stop the reading until the next reset, as a seek does; the appended media plays on the
// stream's clock.
TEST_F(NetStreamRtmpTest, AppendedFlvBytesPlayAndAnnounceTheirSeekPoints)
{
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::string& folder = scratch.path;
    const std::string sources = net::flvtest::ffmpegSources(2);
    net::flvtest::run("ffmpeg " + sources + "-c:v flv1 -c:a libmp3lame -f flv " + folder + "/video.flv 2>&1");
    net::flvtest::run("ffmpeg " + sources + "-vn -c:a libmp3lame -f flv " + folder + "/audio.flv 2>&1");
    // The seek points ffprobe's packets give: "seconds@position" of the keyframes (all packets
    // without video), the audio-only file's data tag at byte 13 first.
    const auto expectedPoints = [&](const std::string& name) {
        std::vector<std::string> points;
        if (name == "audio.flv")
            points.push_back("0@13");
        std::istringstream lines(net::flvtest::run("ffprobe -v error -show_entries packet=codec_type,pts,pos,flags -of csv=p=0 " + folder + "/" + name));
        for (std::string line; std::getline(lines, line);) {
            char type[16] = {}, flags[8] = {};
            long long time = 0, position = 0;
            const bool read = std::sscanf(line.c_str(), "%15[a-z],%lld,%lld,%7s", type, &time, &position, flags) == 4;
            if (read && flags[0] == 'K' && (name == "audio.flv" || std::string(type) == "video"))
                points.push_back(textOf(core->doubleToAtom(time / 1000.0)) + "@" + std::to_string(position));
        }
        return points;
    };
    vm::VMObject* connection = make(Block::ClassId::NetConnection);
    invoke(connection, "connect", {vm::kNullStringAtom});
    std::vector<std::string> points;
    int32_t metadata = 0;
    vm::VMObject* client = toplevel->objectClass()->newPlainInstance();
    set(client, "onSeekPoint", scriptFunction([&](int32_t, vm::Atom* argv) { points.push_back(textOf(argv[1]) + "@" + textOf(argv[2])); })->toAtom());
    set(client, "onMetaData", scriptFunction([&](int32_t, vm::Atom*) { ++metadata; })->toAtom());
    const auto playing = [&] {
        vm::VMObject* target = make(Block::ClassId::NetStream, {connection->toAtom(), str("connectToWQJ")});
        set(target, "client", client->toAtom());
        invoke(target, "play", {vm::kNullObjectAtom});
        invoke(target, "appendBytesAction", {str("resetBegin")});
        return target;
    };

    const net::flvtest::Bytes video = net::flvtest::fileBytes(folder + "/video.flv");
    ASSERT_GT(video.size(), 1000u) << "fixture not made";
    vm::VMObject* target = playing();
    append(target, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'F', 'L', 'V'}, 10);
    append(target, video, video.size());
    EXPECT_TRUE(points.empty());
    invoke(target, "appendBytesAction", {str("resetBegin")});
    append(target, video, 1);
    EXPECT_EQ(points, expectedPoints("video.flv"));
    invoke(target, "appendBytesAction", {str("endSequence")});
    // The media plays: the data message on time, the clock to the last frame.
    EXPECT_TRUE(serviceUntil([&] { return core->atomToNumber(get(target, "time")) >= 1.8; })) << textOf(get(target, "time"));
    EXPECT_EQ(metadata, 1);
    invoke(target, "close");

    points.clear();
    const net::flvtest::Bytes audio = net::flvtest::fileBytes(folder + "/audio.flv");
    vm::VMObject* audible = playing();
    append(audible, audio, audio.size());
    EXPECT_EQ(points, expectedPoints("audio.flv"));

    // A seek is told at the next service with its seek point; the bytes wait for a reset.
    std::vector<std::string> notices;
    invoke(audible, "addEventListener", {str("netStatus"), scriptFunction([&](int32_t, vm::Atom* argv) {
                                             auto* info = static_cast<vm::VMObject*>(vm::atomPointer(get(static_cast<vm::VMObject*>(vm::atomPointer(argv[1])), "info")));
                                             notices.push_back(getText(info, "code") + " " + getText(info, "seekPoint"));
                                         })->toAtom()});
    invoke(audible, "seek", {core->doubleToAtom(1.5)});
    EXPECT_TRUE(serviceUntil([&] { return std::find(notices.begin(), notices.end(), "NetStream.Seek.Notify 1.5") != notices.end(); }))
        << ::testing::PrintToString(notices);
    points.clear();
    append(audible, audio, audio.size());
    EXPECT_TRUE(points.empty());
    invoke(audible, "appendBytesAction", {str("resetBegin")});
    append(audible, audio, audio.size());
    EXPECT_EQ(points, expectedPoints("audio.flv"));
    invoke(connection, "close");
}

// Bytes script appends while the stream is paused are kept and play after the resume: the first
// four seconds of ffmpeg's file come before the pause, the rest while paused.
TEST_F(NetStreamRtmpTest, BytesAppendedWhilePausedPlayAfterTheResume)
{
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    net::flvtest::Bytes file;
    size_t cut = 0;
    vm::VMObject* target = appendingClipUpTo(scratch.path, 4, file, cut);
    ASSERT_TRUE(target);
    const auto streamTime = [&] { return core->atomToNumber(get(target, "time")); };
    ASSERT_TRUE(serviceUntil([&] { return streamTime() > 0.5; })) << facts(target);
    invoke(target, "pause");
    const double paused = streamTime();
    append(target, file.data() + cut, file.size() - cut, 4096);
    invoke(target, "appendBytesAction", {str("endSequence")});
    serviceUntil([] { return false; }, 30);
    EXPECT_EQ(streamTime(), paused) << facts(target);
    invoke(target, "resume");
    EXPECT_TRUE(serviceUntil([&] { return streamTime() > 5.5; })) << facts(target);
    invoke(target, "close");
}

// Script appends a little more than the stream buffers (three seconds of ffmpeg's six) and no
// more: all of it plays, since what the feeder already handed to the decoders still counts as
// buffered, and the stream does not report itself empty while seconds of it are still to play.
TEST_F(NetStreamRtmpTest, AppendedBytesJustBeyondTheBufferTimePlayToTheirEnd)
{
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    net::flvtest::Bytes file;
    size_t cut = 0;
    vm::VMObject* target = appendingClipUpTo(scratch.path, 3, file, cut);
    ASSERT_TRUE(target);
    EXPECT_TRUE(serviceUntil([&] { return core->atomToNumber(get(target, "time")) > 2.6; })) << facts(target);
    EXPECT_FALSE(saw("NetStream.Buffer.Empty")) << facts(target);
    invoke(target, "close");
}

// A stream without a server plays ffmpeg's file from a web server and seeks and pauses in it
// itself: a seek inside what was read lands on the next keyframe ffprobe lists, one past the end
// is an invalid time that names the last keyframe's, the eleventh seek before the next service
// fails, and a pause stops the clock until the stream is resumed. A play from a handler of the
// source's report ends that source's tick.
TEST_F(NetStreamRtmpTest, AProgressiveFileSeeksAndPausesInWhatItRead)
{
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::string& folder = scratch.path;
    net::flvtest::run("ffmpeg " + net::flvtest::ffmpegSources(10) + "-c:v flv1 -c:a libmp3lame -f flv " + folder + "/clip.flv 2>&1");
    std::vector<double> keyframes;
    std::istringstream lines(net::flvtest::run("ffprobe -v error -select_streams v -show_entries packet=pts,flags -of csv=p=0 " + folder + "/clip.flv"));
    for (std::string line; std::getline(lines, line);) {
        long long time = 0;
        char flags[8] = {};
        if (std::sscanf(line.c_str(), "%lld,%7s", &time, flags) == 2 && flags[0] == 'K')
            keyframes.push_back(time / 1000.0);
    }
    ASSERT_EQ(keyframes.size(), 10u);
    platform::host::testing::LoopbackHttpServer server(folder);
    ASSERT_TRUE(server.running());
    platform::URLStreamTransport transport {vm::VMCore::kApiVersionCount - 1, nullptr};
    net.transport = &transport;

    vm::VMObject* connection = make(Block::ClassId::NetConnection);
    invoke(connection, "connect", {vm::kNullStringAtom});
    vm::VMObject* target = streamOf(connection);
    std::vector<std::string> described;
    invoke(target, "addEventListener", {str("netStatus"), scriptFunction([&](int32_t, vm::Atom* argv) {
                                                             auto* info = static_cast<vm::VMObject*>(vm::atomPointer(get(static_cast<vm::VMObject*>(vm::atomPointer(argv[1])), "info")));
                                                             described.push_back(getText(info, "code") + " " + getText(info, "description"));
                                                         })->toAtom()});
    const auto streamTime = [&] { return core->atomToNumber(get(target, "time")); };
    const auto playUntil = [&](const std::function<bool()>& done, double seconds = 10) {
        return platform::host::testing::runMainLoopUntil(
            [&] {
                net.rtmp.service();
                return done();
            },
            seconds);
    };
    invoke(target, "play", {str(server.url("/files/clip.flv").c_str())});
    ASSERT_TRUE(playUntil([&] { return streamTime() > 0.5; })) << facts(target);
    EXPECT_TRUE(saw("NetStream.Play.Start")) << facts(target);

    invoke(target, "seek", {core->doubleToAtom(1.5)});
    ASSERT_TRUE(playUntil([&] { return saw("NetStream.Seek.Notify") && streamTime() >= keyframes[2]; })) << facts(target);
    EXPECT_LT(streamTime(), keyframes[2] + 0.3) << facts(target);

    seen.clear();
    for (int i = 0; i < 11; ++i)
        invoke(target, "seek", {core->doubleToAtom(0.5)});
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "netStatus:NetStream.Seek.Failed"), 1) << facts(target);
    ASSERT_TRUE(playUntil([&] { return saw("NetStream.Seek.Notify") && streamTime() >= keyframes[1]; })) << facts(target);

    invoke(target, "pause");
    const double paused = streamTime();
    playUntil([&] { return false; }, 0.5);
    EXPECT_EQ(streamTime(), paused) << facts(target);
    invoke(target, "resume");
    EXPECT_TRUE(playUntil([&] { return streamTime() > paused + 0.2; })) << facts(target);

    invoke(target, "seek", {core->doubleToAtom(100)});
    ASSERT_TRUE(playUntil([&] { return saw("NetStream.Seek.InvalidTime"); })) << facts(target);
    char last[32];
    std::snprintf(last, sizeof last, "%g", keyframes.back());
    EXPECT_NE(std::find(described.begin(), described.end(), std::string("NetStream.Seek.InvalidTime ") + last), described.end())
        << ::testing::PrintToString(described);

    // A handler of the start that plays again lets go of the source telling it: that source
    // says no more, the new one plays.
    vm::VMObject* again = make(Block::ClassId::NetStream, {connection->toAtom(), str("connectToWQJ")});
    std::vector<std::string> heard;
    invoke(again, "addEventListener", {str("netStatus"), scriptFunction([&](int32_t, vm::Atom* argv) {
                                           auto* info = static_cast<vm::VMObject*>(vm::atomPointer(get(static_cast<vm::VMObject*>(vm::atomPointer(argv[1])), "info")));
                                           heard.push_back(getText(info, "code"));
                                           if (heard.size() == 1)
                                               invoke(again, "play", {str(server.url("/files/clip.flv").c_str())});
                                       })->toAtom()});
    invoke(again, "play", {str(server.url("/files/clip.flv").c_str())});
    EXPECT_TRUE(playUntil([&] { return core->atomToNumber(get(again, "time")) > 0.5; })) << ::testing::PrintToString(heard);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "NetStream.Play.Start"), 2) << ::testing::PrintToString(heard);
    invoke(connection, "close");
}

// A download played without a server is cached in a file of the application's tmp folder, which
// nothing else sees (it has no name from the start) and which goes with the stream.
TEST_F(NetStreamRtmpTest, AProgressiveDownloadIsCachedInTheContainersTmpFolder)
{
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    net::flvtest::run("ffmpeg " + net::flvtest::ffmpegSources(3) + "-c:v flv1 -c:a libmp3lame -f flv " + scratch.path + "/clip.flv 2>&1");
    platform::host::testing::LoopbackHttpServer server(scratch.path);
    ASSERT_TRUE(server.running());
    platform::URLStreamTransport transport {vm::VMCore::kApiVersionCount - 1, nullptr};
    net.transport = &transport;
    const platform::host::Container* previous = platform::host::Container::current();
    platform::host::Container container = platform::host::Container::makeTemporary();
    ASSERT_TRUE(container.ready());
    platform::host::Container::setCurrent(&container);
    // The open files of the process that lie in the container's tmp folder.
    const auto cacheFiles = [&] {
        int32_t found = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
            found += !error && target.rfind(container.tmp(), 0) == 0 ? 1 : 0;
        }
        return found;
    };

    vm::VMObject* connection = make(Block::ClassId::NetConnection);
    invoke(connection, "connect", {vm::kNullStringAtom});
    vm::VMObject* target = streamOf(connection);
    invoke(target, "play", {str(server.url("/files/clip.flv").c_str())});
    const bool started = platform::host::testing::runMainLoopUntil(
        [&] {
            net.rtmp.service();
            return saw("NetStream.Play.Start");
        },
        10);
    EXPECT_TRUE(started) << facts(target);
    EXPECT_EQ(cacheFiles(), 1);
    EXPECT_TRUE(std::filesystem::is_empty(container.tmp()));
    invoke(target, "close");
    EXPECT_EQ(cacheFiles(), 0);
    invoke(connection, "close");
    platform::host::Container::setCurrent(previous);
}

// A QuickTime file of MP3 sound from a web server, its movie box after the media as ffmpeg writes
// it, plays to its end without a server: the script hears the start, the movie's onMetaData and
// the stop, and the clock has run through the file.
TEST_F(NetStreamRtmpTest, AProgressiveMovieFilePlaysToItsEnd)
{
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::string file = scratch.path + "/clip.mov";
    net::flvtest::run("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=44100 -t 4 -ac 2 -c:a libmp3lame -f mov " + file + " 2>&1");
    ASSERT_TRUE(std::filesystem::exists(file));
    platform::host::testing::LoopbackHttpServer server(scratch.path);
    ASSERT_TRUE(server.running());
    platform::URLStreamTransport transport {vm::VMCore::kApiVersionCount - 1, nullptr};
    net.transport = &transport;

    vm::VMObject* connection = make(Block::ClassId::NetConnection);
    invoke(connection, "connect", {vm::kNullStringAtom});
    vm::VMObject* target = streamOf(connection);
    invoke(target, "play", {str(server.url("/files/clip.mov").c_str())});
    ASSERT_TRUE(platform::host::testing::runMainLoopUntil(
        [&] {
            net.rtmp.service();
            return saw("NetStream.Play.Stop");
        },
        15))
        << facts(target);
    EXPECT_LT(indexOf("NetStream.Play.Start"), indexOf("onMetaData")) << facts(target);
    EXPECT_NE(metaData.find("duration=4"), std::string::npos) << metaData;
    EXPECT_GT(core->atomToNumber(get(target, "time")), 3.5) << facts(target);
    invoke(connection, "close");
}

// A recorded stream of nginx pauses into its buffer ("pauseRaw"): the clock stands, script hears
// one Pause.Notify (nginx's own is not told twice), and the resume plays on from the pause through
// what was buffered. nginx starts such a stream again from its first tag on a resume: none of what
// the stream already holds is taken twice, so its time never goes back and it plays to its end.
TEST_F(NetStreamRtmpTest, APausedRecordedStreamResumesWhereItStood)
{
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    net::flvtest::run("ffmpeg " + net::flvtest::ffmpegSources(8) + "-c:v flv1 -c:a libmp3lame -f flv " + scratch.path + "/clip.flv 2>&1");
    platform::host::testing::LoopbackNginx::Options options;
    options.applications = "application vod { play " + scratch.path + "; }";
    platform::host::testing::LoopbackNginx nginx(options);
    ASSERT_TRUE(nginx.running());
    vm::VMObject* connection = connectedTo(nginx, "vod");
    vm::VMObject* stream = streamOf(connection);
    const auto streamTime = [&] { return core->atomToNumber(get(stream, "time")); };
    set(stream, "bufferTime", core->doubleToAtom(1));
    invoke(stream, "play", {str("clip.flv")});
    ASSERT_TRUE(serviceUntil([&] { return streamTime() >= 2; })) << facts(stream);
    invoke(stream, "pause");
    const double paused = streamTime();
    serviceUntil([] { return false; }, 100);
    EXPECT_EQ(streamTime(), paused) << facts(stream);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "netStatus:NetStream.Pause.Notify"), 1) << facts(stream);
    invoke(stream, "resume");
    double earliest = paused;
    ASSERT_TRUE(serviceUntil([&] {
        earliest = std::min(earliest, streamTime());
        return saw("onPlayStatus:NetStream.Play.Complete");
    }, 3000)) << facts(stream);
    EXPECT_GE(earliest, paused - 0.01) << facts(stream);
    EXPECT_GE(streamTime(), 7.8) << facts(stream);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "netStatus:NetStream.Unpause.Notify"), 1) << facts(stream);
    EXPECT_FALSE(saw("NetStream.Play.Failed")) << facts(stream);
    invoke(connection, "close");
}

// A stream moved to a second connection of the same server plays through it from then on; the
// first connection's close leaves it playing.
TEST_F(NetStreamRtmpTest, AStreamAttachedToAnotherConnectionPlaysThroughItAfterTheFirstCloses)
{
    FlvFolder folder;
    ASSERT_TRUE(folder.made);
    platform::host::testing::LoopbackNginx::Options options;
    options.applications = "application vod { play " + folder.path + "; }";
    platform::host::testing::LoopbackNginx nginx(options);
    ASSERT_TRUE(nginx.running());
    vm::VMObject* first = connectedTo(nginx, "vod");
    vm::VMObject* second = connectedTo(nginx, "vod");
    vm::VMObject* stream = streamOf(first);
    const auto streamTime = [&] { return core->atomToNumber(get(stream, "time")); };
    invoke(stream, "play", {str("clip.flv")});
    ASSERT_TRUE(serviceUntil([&] { return streamTime() >= 1; })) << facts(stream);
    using Transport = net::rtmp::NetConnectionIO;
    const auto transportOf = [](vm::VMObject* connection) {
        return static_cast<net::rtmp::RtmpConnection*>(static_cast<NetConnectionObject*>(connection)->peer())->transport();
    };
    ASSERT_NE(transportOf(second), nullptr);
    EXPECT_EQ(transportOf(second)->traffic(Transport::kIn, Transport::kVideo).messages, 0u);
    invoke(stream, "attach", {second->toAtom()});
    // Played before the second server named the stream: the command waits for the name.
    seen.clear();
    invoke(stream, "play", {str("clip.flv")});
    invoke(first, "close");
    net::StreamPeer* peer = static_cast<NetStreamObject*>(stream)->peer();
    ASSERT_NE(peer, nullptr);
    EXPECT_TRUE(peer->hasConnection());
    ASSERT_TRUE(serviceUntil([&] { return saw("onPlayStatus:NetStream.Play.Complete"); }, 3000)) << facts(stream);
    EXPECT_TRUE(saw("NetStream.Play.Start")) << ::testing::PrintToString(seen);
    EXPECT_FALSE(saw("NetStream.Play.Failed")) << ::testing::PrintToString(seen);
    EXPECT_GE(streamTime(), 3.9) << facts(stream);
    EXPECT_EQ(static_cast<NetStreamObject*>(stream)->peer(), peer);
    EXPECT_TRUE(peer->hasConnection());
    // The whole file came again, on the second connection.
    std::istringstream sizes(outputOf("ffprobe -v error -select_streams v -show_entries packet=size -of csv=p=0 " + folder.file));
    uint64_t packets = 0;
    for (uint64_t size = 0; sizes >> size;)
        ++packets;
    ASSERT_GT(packets, 0u);
    EXPECT_EQ(transportOf(second)->traffic(Transport::kIn, Transport::kVideo).messages, packets);
    // It is the second connection's now: its close takes the stream.
    invoke(second, "close");
    serviceUntil([&] { return !static_cast<NetStreamObject*>(stream)->peer(); }, 200);
    EXPECT_EQ(static_cast<NetStreamObject*>(stream)->peer(), nullptr);
}

// A stream moves only between connections connected to servers: otherwise it stays where it was,
// and its own connection's close still takes it.
TEST_F(NetStreamRtmpTest, AStreamStaysOnItsConnectionWhenEitherIsNotAConnectedServerConnection)
{
    platform::host::testing::LoopbackNginx nginx;
    ASSERT_TRUE(nginx.running());
    const auto streamGone = [&](vm::VMObject* stream) {
        serviceUntil([&] { return !static_cast<NetStreamObject*>(stream)->peer(); }, 200);
        return static_cast<NetStreamObject*>(stream)->peer() == nullptr;
    };
    {
        // A connection without a server, and one that never connected.
        vm::VMObject* serverless = make(Block::ClassId::NetConnection);
        invoke(serverless, "connect", {vm::kNullStringAtom});
        vm::VMObject* unconnected = make(Block::ClassId::NetConnection);
        for (vm::VMObject* target : {serverless, unconnected}) {
            vm::VMObject* connection = connectedTo(nginx, "live");
            vm::VMObject* stream = streamOf(connection);
            errorOf([&] { invoke(stream, "attach", {target->toAtom()}); });
            ASSERT_NE(static_cast<NetStreamObject*>(stream)->peer(), nullptr);
            invoke(connection, "close");
            EXPECT_TRUE(streamGone(stream)) << (target == serverless ? "serverless" : "unconnected");
        }
    }
    // A stream of a connection without a server stays there.
    vm::VMObject* serverless = make(Block::ClassId::NetConnection);
    invoke(serverless, "connect", {vm::kNullStringAtom});
    vm::VMObject* local = make(Block::ClassId::NetStream, {serverless->toAtom()});
    vm::VMObject* connection = connectedTo(nginx, "live");
    invoke(local, "attach", {connection->toAtom()});
    serviceUntil([] { return false; }, 20);
    invoke(connection, "close");
    serviceUntil([] { return false; }, 20);
    net::StreamPeer* peer = static_cast<NetStreamObject*>(local)->peer();
    ASSERT_NE(peer, nullptr);
    EXPECT_TRUE(peer->hasConnection());
    invoke(serverless, "close");
    EXPECT_TRUE(streamGone(local));
}

// What a paused progressive stream's download brings meanwhile is kept: ffmpeg's file comes up
// to its fifth second at once, the rest only while the stream is paused early on, and after the
// resume the stream plays on through it.
TEST_F(NetStreamRtmpTest, APausedProgressiveStreamKeepsWhatArrivesMeanwhile)
{
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::string clip = scratch.path + "/clip.flv";
    net::flvtest::run("ffmpeg " + net::flvtest::ffmpegSources(8) + "-c:v flv1 -c:a libmp3lame -f flv " + clip + " 2>&1");
    const long long held = net::flvtest::firstPacketFrom(clip, 5);
    ASSERT_GT(held, 0);
    platform::host::testing::LoopbackHttpServer server(scratch.path);
    ASSERT_TRUE(server.running());
    platform::URLStreamTransport transport {vm::VMCore::kApiVersionCount - 1, nullptr};
    net.transport = &transport;

    vm::VMObject* connection = make(Block::ClassId::NetConnection);
    invoke(connection, "connect", {vm::kNullStringAtom});
    vm::VMObject* target = streamOf(connection);
    const auto streamTime = [&] { return core->atomToNumber(get(target, "time")); };
    const auto playUntil = [&](const std::function<bool()>& done, double seconds = 10) {
        return platform::host::testing::runMainLoopUntil(
            [&] {
                net.rtmp.service();
                return done();
            },
            seconds);
    };
    invoke(target, "play", {str(server.url("/held/clip.flv?bytes=" + std::to_string(held)).c_str())});
    ASSERT_TRUE(playUntil([&] { return streamTime() > 1.5; })) << facts(target);
    invoke(target, "pause");
    const double paused = streamTime();
    std::ofstream(clip + ".go").put('1');
    ASSERT_TRUE(playUntil([&] { return !std::filesystem::exists(clip + ".go"); })) << facts(target);
    playUntil([&] { return false; }, 0.5);
    EXPECT_EQ(streamTime(), paused) << facts(target);
    invoke(target, "resume");
    EXPECT_TRUE(playUntil([&] { return streamTime() > 6.5; })) << facts(target);
    invoke(connection, "close");
}

// Without a buffer time the sound of a live stream goes to the stream's sound channel as it comes,
// held only as long as the channel's latency estimate asks, and its pictures are decoded and shown
// as they come.
TEST_F(NetStreamRtmpTest, WithoutABufferTimeALiveStreamPlaysAsItComes)
{
    FlvFolder folder("-c:a nellymoser -ar 22050");
    ASSERT_TRUE(folder.made);
    constexpr size_t kPixels = 320 * 240;
    const std::vector<uint8_t> decoded = bytesOf("ffmpeg -v error -i " + folder.file + " -f rawvideo -pix_fmt bgra -");
    const size_t frames = decoded.size() / (kPixels * 4);
    ASSERT_EQ(frames, 100u);
    // The sound channel plays through the platform's stream outputs, as the player's sound host installs them.
    platform::IOSAudioPlatform::install();
    struct Uninstall {
        ~Uninstall() { media::AudioPlatform::install(nullptr); }
    } uninstall;
    auto sink = std::make_unique<HeardSound>();
    HeardSound& heard = *sink;
    hearInto(std::move(sink));
    platform::host::testing::LoopbackNginx::Options options;
    options.applications = "application live { live on; publish_notify on; }";
    platform::host::testing::LoopbackNginx nginx(options);
    ASSERT_TRUE(nginx.running());
    vm::VMObject* connection = connectedTo(nginx, "live");
    vm::VMObject* stream = streamOf(connection);
    auto* video = static_cast<VideoObject*>(make(Block::ClassId::Video));
    ASSERT_NE(video->node(), nullptr);
    invoke(video, "attachNetStream", {stream->toAtom()});
    invoke(stream, "play", {str("room")});
    ASSERT_TRUE(serviceUntil([&] { return saw("NetStream.Play.Start"); })) << facts(stream);
    publish(nginx, folder.file, "room");
    ASSERT_TRUE(serviceUntil([&] { return saw("onMetaData") && core->atomToNumber(get(stream, "time")) > 1; })) << facts(stream);
    EXPECT_EQ(metaData, "width=320 height=240 duration=0");
    // The picture shown at about 2 and 3 s, kept and matched with ffmpeg's frames once the stream ended.
    struct Sample {
        double time;
        std::vector<uint8_t> pixels;
    };
    std::vector<Sample> samples;
    std::vector<double> rates;
    ASSERT_TRUE(serviceUntil([&] {
        if (const double rate = core->atomToNumber(get(stream, "currentFPS")); rate > 0)
            rates.push_back(rate);
        const double time = core->atomToNumber(get(stream, "time"));
        display::VideoAttachment* attachment = video->node()->aux().attachedVideo.get();
        display::SCharacter* frame = attachment ? attachment->frameBitmap(*video->node()) : nullptr;
        display::SBitmapCore* bitmap = frame ? frame->bitmapCore.get() : nullptr;
        if (bitmap && samples.size() < 2 && time >= double(samples.size() + 2)) {
            bitmap->lockBits(false);
            if (bitmap->pixels() && bitmap->width() == 320 && bitmap->height() == 240 && bitmap->rowBytes() == 320 * 4)
                samples.push_back({time, std::vector<uint8_t>(bitmap->pixels(), bitmap->pixels() + kPixels * 4)});
            bitmap->unlockBits();
        }
        return publisherEnded() && saw("NetStream.Play.UnpublishNotify");
    })) << facts(stream);
    ASSERT_EQ(samples.size(), 2u) << facts(stream);
    for (const Sample& sample : samples) {
        size_t best = 0;
        double bestPsnr = 0;
        for (size_t i = 0; i < frames; ++i) {
            if (const double value = psnr(sample.pixels.data(), decoded.data() + i * kPixels * 4, kPixels); value > bestPsnr) {
                best = i;
                bestPsnr = value;
            }
        }
        EXPECT_GE(bestPsnr, 30) << sample.time;
        // The newest picture that came, not one behind a buffer.
        EXPECT_NEAR(double(best), sample.time * 25, 3) << sample.time << " " << bestPsnr;
    }
    ASSERT_FALSE(rates.empty());
    std::nth_element(rates.begin(), rates.begin() + rates.size() / 2, rates.end());
    EXPECT_NEAR(rates[rates.size() / 2], 25, 3) << facts(stream);
    EXPECT_EQ(textOf(get(video, "videoWidth")), "320");
    // Nothing waits in a buffer, so the buffer says nothing.
    EXPECT_FALSE(saw("NetStream.Buffer.Full"));
    EXPECT_LT(core->atomToNumber(get(stream, "bufferLength")), 0.5);
    // The output played the file's 440 Hz tone: from its second second on most 10 ms blocks sound,
    // each at the tone's pitch.
    constexpr size_t kSecond = platform::host::AudioEngine::kRate, kBlock = kSecond / 100;
    ASSERT_TRUE(serviceUntil([&] { return heard.loudLeft(kSecond * 3).size() == kSecond * 3; })) << facts(stream);
    const std::vector<int16_t> left = heard.loudLeft(kSecond * 3);
    size_t crossings = 0, loud = 0;
    for (size_t block = kSecond; block + kBlock <= left.size(); block += kBlock) {
        int16_t peak = 0;
        size_t changes = 0;
        for (size_t i = block; i < block + kBlock; ++i) {
            peak = std::max<int16_t>(peak, int16_t(std::abs(left[i])));
            changes += (left[i - 1] < 0) != (left[i] < 0) ? 1 : 0;
        }
        if (peak < 2000)
            continue;
        ++loud;
        crossings += changes;
    }
    EXPECT_GT(loud, 150u);
    EXPECT_NEAR(double(crossings) / (double(loud) / 100), 880, 44) << loud;
    invoke(connection, "close");
}

TEST_F(NetStreamRtmpTest, ACameraPublishedThroughNginxIsRecordedAsSorensonVideoThatFfmpegDecodes)
{
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::string& folder = scratch.path;
    platform::host::testing::LoopbackNginx::Options options;
    options.applications = "application live { live on; record video; record_path " + folder + "; }";
    platform::host::testing::LoopbackNginx nginx(options);
    ASSERT_TRUE(nginx.running());
    auto* camera = static_cast<vm::VMObject*>(vm::atomPointer(invoke(toplevel->playerClass(int32_t(Block::ClassId::Camera)), "getCamera", {str("0")})));
    ASSERT_NE(camera, nullptr);
    invoke(camera, "setMode", {core->intToAtom(160), core->intToAtom(120), core->intToAtom(15)});
    invoke(camera, "setMotionLevel", {core->intToAtom(100)});
    // With a buffer time the pictures go through the stream's outgoing queue, else straight out.
    struct Case {
        const char* name;
        int32_t bufferSeconds;
    };
    for (const Case& each : {Case {"desk", 0}, Case {"desk-buffered", 2}}) {
        SCOPED_TRACE(each.name);
        seen.clear();
        vm::VMObject* connection = connectedTo(nginx, "live");
        vm::VMObject* stream = streamOf(connection);
        invoke(stream, "attachCamera", {camera->toAtom()});
        set(stream, "bufferTime", integer(each.bufferSeconds));
        auto* engine = static_cast<net::stream::NetStreamCore*>(static_cast<NetStreamObject*>(stream)->peer());
        // The camera's frames reach the stream once a player frame takes them; what waits to be
        // sent is what the stream's bufferLength reads.
        uint32_t longest = 0;
        int32_t waited = 0;
        const auto run = [&](const std::function<bool()>& done) {
            return pollUntil([&] {
                net.rtmp.service();
                player->captureDevices().tick();
                const uint32_t length = engine->bufferLength();
                longest = std::max(longest, length);
                waited += length > 0;
            }, done);
        };
        invoke(stream, "publish", {str(each.name)});
        ASSERT_TRUE(run([&] { return saw("NetStream.Publish.Start"); })) << ::testing::PrintToString(seen);
        const auto seconds = [] { return double(platform::host::Clock::current().monotonicNanoseconds()) / 1e9; };
        const double started = seconds();
        ASSERT_TRUE(run([&] { return seconds() > started + 2; }));
        EXPECT_EQ(engine->skippedVideoFrames(), 0) << "every frame was sent";
        // Each picture waits in the queue until the connection's sending thread takes it, which
        // the player's frame right after it mostly sees; loopback keeps the backlog within the
        // buffer time. Without a buffer time the queue is not used.
        if (each.bufferSeconds == 0) {
            EXPECT_EQ(longest, 0u);
        } else {
            EXPECT_GE(waited, 5) << "pictures seen waiting in the queue";
            EXPECT_LE(longest, uint32_t(each.bufferSeconds) * 1000);
        }
        // Detached, the camera stops: it starts the next stream's pictures with a key frame.
        invoke(stream, "attachCamera", {vm::kNullObjectAtom});
        invoke(stream, "close");
        ASSERT_TRUE(run([&] { return saw("NetStream.Unpublish.Success"); })) << ::testing::PrintToString(seen);
        invoke(connection, "close");
    }
    nginx.stop();

    for (const char* name : {"desk", "desk-buffered"}) {
        SCOPED_TRACE(name);
        const std::string file = folder + "/" + name + ".flv";
        const auto probe = [&](const std::string& what) { return outputOf("ffprobe -v error " + what + " -of default=nw=1 " + file + " 2>&1"); };
        EXPECT_EQ(probe("-select_streams v -show_entries stream=codec_name,width,height"), "codec_name=flv1\nwidth=160\nheight=120\n");
        EXPECT_EQ(outputOf("ffmpeg -v error -i " + file + " -f null - 2>&1"), "") << "every frame decodes";
        // About 15 frames a second for two seconds, in time order.
        std::istringstream times(outputOf("ffprobe -v error -select_streams v -show_entries packet=pts_time,size -of csv=p=0 " + file));
        std::vector<double> stamps;
        for (std::string line; std::getline(times, line);) {
            if (std::stoi(line.substr(line.find(',') + 1)) > 1)
                stamps.push_back(std::stod(line));
        }
        ASSERT_GE(stamps.size(), 20u) << outputOf("ffprobe -v error -show_packets -of csv=p=0 " + file + " 2>&1");
        EXPECT_TRUE(std::is_sorted(stamps.begin(), stamps.end()));
        EXPECT_GT(stamps.back() - stamps.front(), 1.5);
        EXPECT_LT(stamps.back() - stamps.front(), 3.5);
        // Upright: the frame number, white digits on black, stands at the top left, above the bars.
        // Which frame comes first depends on the machine's pace, and the bars move with each frame,
        // so the bottom row is held against a row of the bars, not against a bar's place.
        const std::vector<uint8_t> grey = bytesOf("ffmpeg -v error -i " + file + " -frames:v 1 -f rawvideo -pix_fmt gray -");
        ASSERT_EQ(grey.size(), 160u * 120u);
        const auto row = [&](int32_t y) { return grey.begin() + y * 160; };
        EXPECT_GT(*std::max_element(row(3), row(3) + 48) - *std::min_element(row(3), row(3) + 48), 128) << "digits";
        int32_t farthest = 0;
        for (int32_t x = 0; x < 48; ++x)
            farthest = std::max(farthest, std::abs(int32_t(row(116)[x]) - int32_t(row(60)[x])));
        EXPECT_LT(farthest, 64) << "the bars run down to the bottom row";
    }
}

// The data messages of each onMetaData tag of an FLV, as python3's struct reads them: one line
// "width=W height=H" each.
const char* const kMetaDataTags = R"(import struct, sys
data = open(sys.argv[1], "rb").read()
def value(at):
    kind = data[at]; at += 1
    if kind == 0:
        return struct.unpack_from(">d", data, at)[0], at + 8
    if kind == 1:
        return data[at] != 0, at + 1
    if kind == 2:
        (n,) = struct.unpack_from(">H", data, at)
        return data[at + 2:at + 2 + n].decode(), at + 2 + n
    if kind in (3, 8):
        at += 4 if kind == 8 else 0
        members = {}
        while data[at:at + 3] != b"\x00\x00\x09":
            (n,) = struct.unpack_from(">H", data, at)
            name = data[at + 2:at + 2 + n].decode()
            members[name], at = value(at + 2 + n)
        return members, at + 3
    raise ValueError(kind)
at = 13
while at + 11 <= len(data):
    kind = data[at]
    size = struct.unpack(">I", b"\x00" + data[at + 1:at + 4])[0]
    if kind == 18 and at + 11 + size <= len(data):
        name, body = value(at + 11)
        if name == "onMetaData":
            members, _ = value(body)
            print("width=%d height=%d" % (members.get("width", -1), members.get("height", -1)))
    at += 11 + size + 4
)";

// nginx's live application takes a publisher's data only as its metadata ("@setDataFrame"), and
// only in AMF0: what our publish sends so reaches a second player of ours through nginx as
// onMetaData with our picture size, and rtmpdump records the same size in its onMetaData tag.
// ffmpeg, playing the stream from nginx, decodes our camera's pictures, and both ffmpeg and our
// decoder decode the pictures rtmpdump recorded.
TEST_F(NetStreamRtmpTest, WhatWePublishReachesAPlayerRtmpdumpAndFfmpegThroughNginx)
{
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    platform::host::testing::LoopbackNginx nginx;
    ASSERT_TRUE(nginx.running());
    const std::string url = "rtmp://127.0.0.1:" + std::to_string(nginx.port()) + "/live";
    vm::VMObject* connection = make(Block::ClassId::NetConnection);
    set(connection, "objectEncoding", integer(0));
    invoke(connection, "connect", {str(url.c_str())});
    ASSERT_TRUE(serviceUntil([&] { return getText(connection, "connected") == "true"; }));
    vm::VMObject* stream = streamOf(connection);
    auto* camera = static_cast<vm::VMObject*>(vm::atomPointer(invoke(toplevel->playerClass(int32_t(Block::ClassId::Camera)), "getCamera", {str("0")})));
    ASSERT_NE(camera, nullptr);
    invoke(camera, "setMode", {core->intToAtom(160), core->intToAtom(120), core->intToAtom(15)});
    invoke(stream, "attachCamera", {camera->toAtom()});
    const auto run = [&](const std::function<bool()>& done) {
        return pollUntil([&] {
            net.rtmp.service();
            player->captureDevices().tick();
        }, done);
    };
    invoke(stream, "publish", {str("desk")});
    ASSERT_TRUE(run([&] { return saw("NetStream.Publish.Start"); })) << ::testing::PrintToString(seen);

    const std::string dump = scratch.path + "/dump.flv";
    const pid_t recorder = platform::host::testing::spawnQuietly({"rtmpdump", "-q", "--live", "-r", url + "/desk", "-o", dump});
    ASSERT_GT(recorder, 0);
    vm::VMObject* second = streamOf(connectedTo(nginx, "live"));
    invoke(second, "play", {str("desk")});
    const auto dumped = [&] {
        std::error_code error;
        return std::filesystem::file_size(dump, error) > 13;
    };
    EXPECT_TRUE(run([&] { return saw("NetStream.Play.Start") && dumped(); })) << facts(second);

    vm::VMObject* metaData = toplevel->objectClass()->newPlainInstance();
    set(metaData, "width", integer(160));
    set(metaData, "height", integer(120));
    invoke(stream, "send", {str("@setDataFrame"), str("onMetaData"), metaData->toAtom()});
    EXPECT_TRUE(run([&] { return this->metaData == "width=160 height=120 duration=0"; })) << this->metaData << " " << facts(second);
    // rtmpdump has had the same messages once a few more pictures went by.
    const auto seconds = [] { return double(platform::host::Clock::current().monotonicNanoseconds()) / 1e9; };
    const double sent = seconds();
    run([&] { return seconds() > sent + 1; });
    kill(recorder, SIGINT);
    waitpid(recorder, nullptr, 0);
    const std::string script = scratch.path + "/tags.py";
    std::ofstream(script) << kMetaDataTags;
    const std::string tags = outputOf("python3 " + script + " " + dump + " 2>&1");
    EXPECT_NE(tags.find("width=160 height=120"), std::string::npos) << tags;
    // Every picture nginx played to rtmpdump, from the first key frame on, decodes.
    const std::vector<StreamPicture> played = picturesFromFirstKeyFrame(net::flvtest::fileBytes(dump));
    const std::string replay = scratch.path + "/played.flv";
    writeFlv(replay, played);
    EXPECT_TRUE(everyPictureDecodes(played, replay));

    const std::string pictures = scratch.path + "/pictures.gray";
    const pid_t decoder = platform::host::testing::spawnQuietly({"ffmpeg", "-v", "error", "-rw_timeout", "10000000", "-i", url + "/desk", "-frames:v",
                                                                 "10", "-f", "rawvideo", "-pix_fmt", "gray", "-y", pictures});
    ASSERT_GT(decoder, 0);
    int status = -1;
    EXPECT_TRUE(run([&] { return waitpid(decoder, &status, WNOHANG) == decoder; })) << "ffmpeg decoded ten pictures";
    if (status == -1) {
        kill(decoder, SIGTERM);
        waitpid(decoder, nullptr, 0);
    }
    EXPECT_EQ(status, 0);
    const std::vector<uint8_t> grey = bytesOf("cat " + pictures);
    ASSERT_EQ(grey.size(), 10u * 160u * 120u);
    // The last picture is the camera's: its frame number, white digits on black, at the top left.
    const auto first = grey.end() - 160 * 120 + 3 * 160;
    EXPECT_GT(*std::max_element(first, first + 48) - *std::min_element(first, first + 48), 128);
}

// The sound tags of an FLV as python3's struct reads them: "codec time size" a line, codec -1 for
// an empty one.
const char* const kSoundTags = R"(import struct, sys
data = open(sys.argv[1], "rb").read()
at = 13
while at + 11 <= len(data):
    kind = data[at]
    size = struct.unpack(">I", b"\x00" + data[at + 1:at + 4])[0]
    time = struct.unpack(">I", data[at + 7:at + 8] + data[at + 4:at + 7])[0]
    if kind == 8 and at + 11 + size <= len(data):
        print(data[at + 11] >> 4 if size else -1, time, size)
    at += 11 + size + 4
)";

// Our stream publishes the microphone into nginx, in the codec the microphone is set to: rtmpdump
// records sound tags of that codec with rising times, ffmpeg decodes them to the tone, and the
// microphone's detach ends the sound with an empty sound tag.
TEST_F(NetStreamRtmpTest, AMicrophonePublishedThroughNginxIsRecordedAsSoundThatFfmpegDecodesToItsTone)
{
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    platform::host::testing::LoopbackNginx::Options options;
    options.applications = "application live { live on; record audio; record_path " + scratch.path + "/recorded; }";
    std::filesystem::create_directory(scratch.path + "/recorded");
    platform::host::testing::LoopbackNginx nginx(options);
    ASSERT_TRUE(nginx.running());
    const std::string url = "rtmp://127.0.0.1:" + std::to_string(nginx.port()) + "/live";
    vm::VMObject* microphone = toneMicrophone();
    ASSERT_NE(microphone, nullptr);
    const auto run = [&](const std::function<bool()>& done) {
        return pollUntil([&] {
            net.rtmp.service();
            if (player->microphones)
                player->microphones->poll();
        }, done);
    };
    const auto seconds = [] { return double(platform::host::Clock::current().monotonicNanoseconds()) / 1e9; };
    // With a buffer time the sound goes through the stream's outgoing queue, else straight out.
    // ffmpeg's own Speex decoder reads one frame of a packet, the microphone sends two: libspeex
    // decodes them.
    struct Case {
        const char* codec;
        int32_t codecId;
        int32_t bufferSeconds;
        const char* decoder;
    };
    for (const Case& each : {Case {"nellymoser", 5, 0, ""}, Case {"speex", 11, 2, "-c:a libspeex "}}) {
        SCOPED_TRACE(each.codec);
        seen.clear();
        set(microphone, "codec", str(each.codec));
        // Speex's noise suppression takes a steady tone for background noise and takes it away.
        set(microphone, "noiseSuppressionLevel", integer(0));
        vm::VMObject* connection = connectedTo(nginx, "live");
        vm::VMObject* stream = streamOf(connection);
        invoke(stream, "attachAudio", {microphone->toAtom()});
        set(stream, "bufferTime", integer(each.bufferSeconds));
        const std::string name = std::string("voice-") + each.codec;
        invoke(stream, "publish", {str(name.c_str())});
        ASSERT_TRUE(run([&] { return saw("NetStream.Publish.Start"); })) << ::testing::PrintToString(seen);

        const std::string dump = scratch.path + "/" + name + ".flv";
        const pid_t recorder = platform::host::testing::spawnQuietly({"rtmpdump", "-q", "--live", "-r", url + "/" + name, "-o", dump});
        ASSERT_GT(recorder, 0);
        EXPECT_TRUE(run([&] {
            std::error_code error;
            return std::filesystem::file_size(dump, error) > 13;
        }));
        const double recording = seconds();
        run([&] { return seconds() > recording + 2.5; });
        invoke(stream, "attachAudio", {vm::kNullObjectAtom});
        const double detached = seconds();
        run([&] { return seconds() > detached + 0.5; });
        kill(recorder, SIGINT);
        waitpid(recorder, nullptr, 0);
        invoke(stream, "close");
        invoke(connection, "close");

        // Each sound tag's codec id (-1: empty) and time.
        const std::string script = scratch.path + "/sound.py";
        std::ofstream(script) << kSoundTags;
        const auto soundTags = [&](const std::string& file) {
            std::vector<std::pair<int32_t, uint32_t>> found;
            std::istringstream lines(outputOf("python3 " + script + " " + file + " 2>&1"));
            for (std::string line; std::getline(lines, line);) {
                std::pair<int32_t, uint32_t> tag {0, 0};
                std::istringstream(line) >> tag.first >> tag.second;
                found.push_back(tag);
            }
            return found;
        };
        // rtmpdump writes a live stream's times from a base of its own: they count from the first.
        const std::vector<std::pair<int32_t, uint32_t>> relayed = soundTags(dump);
        ASSERT_GE(relayed.size(), 25u);
        std::vector<uint32_t> times;
        for (const auto& [codec, time] : relayed) {
            EXPECT_EQ(codec, each.codecId) << time;
            times.push_back(time - relayed.front().second);
        }
        EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
        EXPECT_GT(times.back(), 1500u);
        EXPECT_LT(times.back(), 4500u);
        // nginx relays no empty message to its players, but it records what it was sent: the
        // sound, then the empty message of the detach.
        const std::vector<std::pair<int32_t, uint32_t>> recorded = soundTags(scratch.path + "/recorded/" + name + ".flv");
        ASSERT_GE(recorded.size(), relayed.size());
        EXPECT_EQ(recorded.back().first, -1);
        EXPECT_EQ(std::count_if(recorded.begin(), recorded.end(), [](const auto& tag) { return tag.first == -1; }), 1);
        EXPECT_GE(recorded.back().second, recorded[recorded.size() - 2].second);

        const std::string decode = std::string("ffmpeg -v error ") + each.decoder + "-i " + dump;
        EXPECT_EQ(outputOf(decode + " -f null - 2>&1"), "") << "all the sound decodes";
        const std::vector<uint8_t> pcm = bytesOf(decode + " -vn -ac 1 -ar 8000 -f s16le -");
        ASSERT_GE(pcm.size(), 2u * 12000u);
        // A second from half a second in: the tone's level and its 880 zero crossings a second.
        const auto* samples = reinterpret_cast<const int16_t*>(pcm.data()) + 4000;
        double power = 0;
        int32_t crossings = 0;
        for (int32_t i = 0; i < 8000; ++i) {
            power += double(samples[i]) * samples[i];
            crossings += i > 0 && (samples[i - 1] < 0) != (samples[i] < 0);
        }
        EXPECT_GT(std::sqrt(power / 8000), 2000) << "the tone, not silence";
        EXPECT_NEAR(crossings, 880, 88);
    }
}

} // namespace
} // namespace api::testing
