#include "api/natives/net/DatagramSocketBackend.h"

#include "api/natives/net/DatagramSocketObject.h"
#include "api/natives/net/NetText.h"
#include "api/natives/net/PlatformUDPSocket.h"

#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayClass.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <memory>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace api {

namespace {

constexpr int32_t kInvalidSocket = 2002;
constexpr int32_t kInvalidPort = 2003;
constexpr int32_t kInvalidParameter = 2004;
constexpr int32_t kOutOfBounds = 2006;
constexpr int32_t kNullBytesArgument = 2007;
constexpr int32_t kSocketError = 2031;
constexpr int32_t kMessageTooLong = 3224;
constexpr int32_t kSendWhileConnected = 3225;
// Datagram sockets came with this API level.
constexpr int32_t kHighestApiLevelWithout = 30;

struct AddressList {
    addrinfo* first = nullptr;
    ~AddressList()
    {
        if (first)
            freeaddrinfo(first);
    }
};

// Numeric addresses only: host names are refused, so no lookup ever leaves the machine.
bool resolve(const std::string& host, int32_t port, AddressList& out)
{
    addrinfo hints {};
    hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    return getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &out.first) == 0 && out.first;
}

bool validPeerPort(int32_t port)
{
    return port >= 1 && port <= 65535;
}

// "0.0.0.0", "::" and the like: only dots, zeros and colons up to the first character at or
// below '-'.
bool isAllZeroAddress(const std::string& address)
{
    for (char c : address) {
        if (c == '.' || c == '0' || c == ':')
            continue;
        return static_cast<unsigned char>(c) <= '-';
    }
    return true;
}

} // namespace

DatagramSocketBackend::~DatagramSocketBackend()
{
    shutDown();
}

void DatagramSocketBackend::raise(int32_t classId, int32_t errorId)
{
    owner_->toplevel()->throwError(classId, errorId);
}

void DatagramSocketBackend::bind(int32_t localPort, vm::String* localAddress)
{
    std::string address = localAddress ? NetText::utf8Of(localAddress) : std::string();
    bindText(localPort, address.empty() ? "0.0.0.0" : address);
}

void DatagramSocketBackend::bindText(int32_t localPort, const std::string& address)
{
    if (bound_ || closed_ || socket_)
        raise(vm::kClassIOError, kInvalidSocket);
    if (uint32_t(localPort) > 65535)
        raise(vm::kClassRangeError, kInvalidPort);
    AddressList addresses;
    if (!resolve(address, localPort, addresses))
        raise(vm::kClassArgumentError, kInvalidParameter);
    auto* toplevel = static_cast<player::PlayerToplevel*>(owner_->toplevel());
    socket_ = new PlatformUDPSocket(toplevel->playerCore()->player(), this);
    socket_->setMovie(toplevel->playerCore()->runningMovie());
    closeEventPending_ = true;
    if (!socket_->bind(addresses.first))
        raise(vm::kClassIOError, kInvalidSocket);
    bound_ = true;
}

void DatagramSocketBackend::bindWildcard(int family)
{
    bindText(0, family == AF_INET6 ? "::" : "0.0.0.0");
}

void DatagramSocketBackend::connect(vm::String* remoteAddress, int32_t remotePort)
{
    connected_ = false;
    if (!validPeerPort(remotePort))
        raise(vm::kClassRangeError, kInvalidPort);
    const std::string address = remoteAddress ? NetText::utf8Of(remoteAddress) : std::string();
    if (address.empty() || isAllZeroAddress(address))
        raise(vm::kClassArgumentError, kInvalidParameter);
    AddressList addresses;
    if (!resolve(address, remotePort, addresses))
        raise(vm::kClassArgumentError, kInvalidParameter);
    if (bound_) {
        if (!socket_ || socket_->family() != addresses.first->ai_family)
            raise(vm::kClassIOError, kInvalidSocket);
    } else {
        bindWildcard(addresses.first->ai_family);
    }
    if (!socket_->connect(addresses.first))
        raise(vm::kClassIOError, kInvalidSocket);
    connected_ = true;
}

void DatagramSocketBackend::receive()
{
    if (!bound_)
        bindText(0, "0.0.0.0");
    if (!socket_ || !bound_)
        raise(vm::kClassIOError, kInvalidSocket);
    socket_->startReceiving();
}

void DatagramSocketBackend::close()
{
    if (!socket_)
        raise(vm::kClassIOError, kInvalidSocket);
    closeEventPending_ = false;
    shutDown();
}

void DatagramSocketBackend::shutDown()
{
    if (PlatformUDPSocket* socket = socket_) {
        socket_ = nullptr;
        socket->shutDown();
        closed_ = true;
    }
    connected_ = false;
    bound_ = false;
}

void DatagramSocketBackend::send(vm::ByteArrayObject* bytes, uint32_t offset, uint32_t length, vm::String* address,
                                 int32_t port)
{
    vm::Toplevel* toplevel = owner_->toplevel();
    if (!bytes)
        toplevel->throwTypeError(kNullBytesArgument, toplevel->core()->internStringLatin1("bytes"));
    const vm::ByteArray& data = bytes->bytes();
    offset = std::min(offset, data.length());
    const uint32_t rest = data.length() - offset;
    if (length == 0)
        length = rest;
    if (length > rest)
        toplevel->throwRangeError(kOutOfBounds);
    if (length == 0)
        return;
    PlatformUDPSocket::SendResult result;
    if (connected_) {
        if (address || port != 0)
            raise(vm::kClassIllegalOperationError, kSendWhileConnected);
        result = socket_->send(data.data() + offset, length, nullptr);
        if (result == PlatformUDPSocket::SendResult::failed)
            raise(vm::kClassIOError, kSocketError);
    } else {
        const std::string target = address ? NetText::utf8Of(address) : std::string();
        if (target.empty())
            raise(vm::kClassArgumentError, kInvalidParameter);
        if (!validPeerPort(port))
            raise(vm::kClassRangeError, kInvalidPort);
        AddressList addresses;
        if (!resolve(target, port, addresses))
            raise(vm::kClassArgumentError, kInvalidParameter);
        if (!bound_)
            bindWildcard(addresses.first->ai_family);
        result = socket_->send(data.data() + offset, length, addresses.first);
        if (result == PlatformUDPSocket::SendResult::failed)
            raise(vm::kClassIOError, kInvalidSocket);
    }
    // Too long for the system: reported as an event, not thrown.
    if (result == PlatformUDPSocket::SendResult::tooLong)
        socket_->postError(kMessageTooLong);
}

std::string DatagramSocketBackend::localAddress() const
{
    return socket_ ? socket_->localAddress() : std::string();
}

std::string DatagramSocketBackend::remoteAddress() const
{
    return socket_ ? socket_->remoteAddress() : std::string();
}

int32_t DatagramSocketBackend::localPort() const
{
    return socket_ ? socket_->localPort() : 0;
}

int32_t DatagramSocketBackend::remotePort() const
{
    return socket_ ? socket_->remotePort() : 0;
}

bool DatagramSocketBackend::isSupported(player::CorePlayer& player) const
{
    return player.rootPlayer->apiVersion > kHighestApiLevelWithout;
}

void DatagramSocketBackend::socketWentAway()
{
    socket_ = nullptr;
    connected_ = false;
    closed_ = true;
    if (closeEventPending_ && owner_) {
        closeEventPending_ = false;
        owner_->dispatchSimpleEvent(owner_->core()->internStringLatin1("close"), false, false);
    }
}

void DatagramSocketBackend::deliverDatagram(const uint8_t* bytes, size_t length, const std::string& source,
                                            int32_t sourcePort, const std::string& destination, int32_t destinationPort)
{
    if (!owner_)
        return;
    vm::VMCore* core = owner_->core();
    auto* arrays = static_cast<vm::ByteArrayClass*>(owner_->toplevel()->getClass(vm::kClassByteArray));
    vm::ByteArrayObject* data = arrays->newByteArray();
    data->bytes().write(bytes, uint32_t(length));
    data->bytes().setPosition(0);
    owner_->dispatchDatagramSocketDataEvent(NetText::stringOf(core, source), sourcePort, NetText::stringOf(core, destination),
                                            destinationPort, data);
}

void DatagramSocketBackend::deliverError(int32_t errorId)
{
    if (owner_)
        owner_->dispatchIOErrorEvent(owner_->core()->internStringLatin1("ioError"), false, false, errorId, nullptr);
}

} // namespace api
