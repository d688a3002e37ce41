#pragma once

#include "api/natives/events/EventDispatcherObject.h"
#include "net/StreamEngine.h"

#include <cstdint>
#include <memory>

namespace vm {
class ArrayObject;
}

namespace api {

class MicrophoneInstance;
class NetConnectionObject;
class NetStreamDownload;
class NetStreamMicrophone;

// The native half of a script NetStream: its peer in the stream engine, made by the connection's
// core for the peer ID given (missing when the core could make none or has dropped it: every
// member that needs it raises Error 2154), the client that stream messages reach, and the
// connection it was made on.
class NetStreamObject : public EventDispatcherObject, private net::StreamListener {
public:
    // The command numbers of the stream's native class that the natives use.

    NetStreamObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~NetStreamObject() override;

    // --- natives of NetStream ---
    void ctor(vm::VMObject* connection, vm::String* peerID);
    void onResult(int32_t streamID);
    void play(vm::Atom* rest, int32_t restCount);
    vm::Atom get_client();
    void set_client(vm::Atom client);
    uint32_t get_objectEncoding();
    void appendBytes(vm::VMObject* bytes);
    void appendBytesAction(vm::String* action);
    vm::VMObject* get_peerStreams();
    void dispose();
    void play2(vm::VMObject* options);
    void preloadEmbeddedData(vm::VMObject* options);
    vm::VMObject* get_info();
    vm::VMObject* get_multicastInfo();
    vm::VMObject* get_soundTransform();
    void set_soundTransform(vm::VMObject* transform);
    bool get_checkPolicyFile() { return flag(net::StreamPeer::Flag::kCheckPolicyFile); }
    void set_checkPolicyFile(bool value) { setFlag(net::StreamPeer::Flag::kCheckPolicyFile, value); }
    double get_multicastPushNeighborLimit() { return multicastSetting(0); }
    void set_multicastPushNeighborLimit(double value) { setMulticastSetting(0, value); }
    double get_multicastWindowDuration() { return multicastSetting(1); }
    void set_multicastWindowDuration(double value) { setMulticastSetting(1, value); }
    double get_multicastRelayMarginDuration() { return multicastSetting(2); }
    void set_multicastRelayMarginDuration(double value) { setMulticastSetting(2, value); }
    double get_multicastAvailabilityUpdatePeriod() { return multicastSetting(3); }
    void set_multicastAvailabilityUpdatePeriod(double value) { setMulticastSetting(3, value); }
    double get_multicastFetchPeriod() { return multicastSetting(4); }
    void set_multicastFetchPeriod(double value) { setMulticastSetting(4, value); }
    bool get_multicastAvailabilitySendToAll() { return multicastSetting(5) != 0; }
    void set_multicastAvailabilitySendToAll(bool value) { setMulticastSetting(5, value ? 1 : 0); }
    bool get_audioReliable() { return flag(net::StreamPeer::Flag::kAudioReliable); }
    void set_audioReliable(bool value) { setFlag(net::StreamPeer::Flag::kAudioReliable, value); }
    bool get_videoReliable() { return flag(net::StreamPeer::Flag::kVideoReliable); }
    void set_videoReliable(bool value) { setFlag(net::StreamPeer::Flag::kVideoReliable, value); }
    bool get_dataReliable() { return flag(net::StreamPeer::Flag::kDataReliable); }
    void set_dataReliable(bool value) { setFlag(net::StreamPeer::Flag::kDataReliable, value); }
    bool get_useHardwareDecoder() { return flag(net::StreamPeer::Flag::kHardwareDecoder); }
    void set_useHardwareDecoder(bool value);
    bool get_audioSampleAccess() { return sampleAccess(net::StreamPeer::Flag::kAudioSampleAccess); }
    void set_audioSampleAccess(bool value) { setSampleAccess(net::StreamPeer::Flag::kAudioSampleAccess, value); }
    bool get_videoSampleAccess() { return sampleAccess(net::StreamPeer::Flag::kVideoSampleAccess); }
    void set_videoSampleAccess(bool value) { setSampleAccess(net::StreamPeer::Flag::kVideoSampleAccess, value); }
    vm::String* get_farID() { return peerIdentifier(net::kGetFarId); }
    vm::String* get_nearNonce() { return peerIdentifier(net::kGetNearNonce); }
    vm::String* get_farNonce() { return peerIdentifier(net::kGetFarNonce); }
    // Video stream settings do not apply to played streams: nothing is kept.
    vm::VMObject* get_videoStreamSettings() { return nullptr; }
    void set_videoStreamSettings(vm::VMObject*) {}
    bool get_useJitterBuffer() { return flag(net::StreamPeer::Flag::kJitterBuffer); }
    void set_useJitterBuffer(bool value) { setFlag(net::StreamPeer::Flag::kJitterBuffer, value); }
    vm::Atom invoke(uint32_t index, vm::Atom* rest, int32_t restCount);
    // The stream engine's side; null once the engine dropped it.
    net::StreamPeer* peer() const { return peer_.get(); }
    // The microphone whose packets the stream hands its engine; null detaches the one it had.
    void attachMicrophone(MicrophoneInstance* instance);
    vm::Atom invokeWithArgsArray(uint32_t index, vm::VMObject* arguments);

private:
    void status(const std::string& code, const std::string& level, const std::string& description) override;
    void statusInfo(vm::Atom info) override;
    bool streamCall(const std::string& name, const vm::Atom* arguments, int32_t count, vm::Atom* result) override;
    void dataEvent(const std::string& name, const vm::Atom* arguments, int32_t count, double timestamp) override;
    void streamClosed() override;
    vm::Atom scriptObject() override { return toAtom(); }
    bool peerConnect(const std::string& farID) override;
    bool peerReconnect(net::StreamListener& subscriber) override;
    bool startDownload(const std::string& url, net::StreamDownloadSink& sink) override;
    void stopDownload() override;
    std::string resolvePlayUrl(const std::string& url) override;
    int32_t globalSoundVolume() override;
    void streamPlaying(bool active) override;

    net::StreamPeer* requirePeer();
    // NetStream.attach: the engine moves the stream onto the connection when both connections are
    // connected to servers; the stream then belongs to that connection.
    void attachConnection(vm::VMObject* connection);
    void dropDepartedPeers();
    // The client's onPeerConnect decides on the peer's stream; accepted, it is listed.
    bool acceptPeer(vm::Atom subscriber);
    // The SWF version of the running content.
    int32_t contentVersion();
    bool flag(net::StreamPeer::Flag which) { return requirePeer()->flag(which); }
    void setFlag(net::StreamPeer::Flag which, bool value) { requirePeer()->setFlag(which, value); }
    // The connection must be connected (ArgumentError 2126) and both peers there (Error 2154).
    net::StreamPeer* requireConnectedPeer();
    double multicastSetting(int32_t index);
    void setMulticastSetting(int32_t index, double value);
    net::StreamPeer* requirePeerToPeerPublisher();
    bool sampleAccess(net::StreamPeer::Flag which) { return requirePeerToPeerPublisher()->flag(which); }
    void setSampleAccess(net::StreamPeer::Flag which, bool value) { requirePeerToPeerPublisher()->setFlag(which, value); }
    vm::String* peerIdentifier(int32_t command);
    // The script form of the engine's last message of that kind, decoded again once stale.
    vm::Atom cachedMessage(vm::Atom& cache, net::StreamPeer::Message kind);
    vm::Atom decodeMessage(const std::vector<uint8_t>& bytes);
    // "netStreamCreate" to every monitor whose content may access this stream's content.
    void notifyNetMonitors();

    // Error ids.
    static constexpr int32_t kTooFewArguments = 2001;
    static constexpr int32_t kInvalidParameter = 2004;
    static constexpr int32_t kNullParameter = 2007;
    static constexpr int32_t kNotConnected = 2126;
    static constexpr int32_t kConnectFailed = 2129;
    static constexpr int32_t kInvalidStream = 2154;
    static constexpr int32_t kFunctionUrl = 2157;
    static constexpr int32_t kNotAllowedNow = 2037;
    // From this version on only a String names a file to play on a connection without a server.
    static constexpr int32_t kFirstNamedStreamVersion = 10;
    // From this version on a stream's data messages are also "mediaTypeData" events.
    static constexpr int32_t kFirstDataEventVersion = 12;

    // Before the peer: the download feeds the peer's source, the microphone the peer.
    std::unique_ptr<NetStreamDownload> download_;
    std::unique_ptr<NetStreamMicrophone> microphone_;
    std::unique_ptr<net::StreamPeer> peer_;
    NetConnectionObject* connection_ = nullptr;
    vm::VMObject* client_ = nullptr;
    vm::ArrayObject* peerStreams_ = nullptr;
    // Undefined while stale.
    vm::Atom metaData_ = vm::kUndefinedAtom;
    // The version of the content that made the stream: the engine's callbacks run outside any script.
    int32_t creatorVersion_ = 0;
    vm::Atom xmpData_ = vm::kUndefinedAtom;
};

} // namespace api
