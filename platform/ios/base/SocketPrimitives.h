#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <string>

struct addrinfo;
struct sockaddr;

namespace platform {

// The device's address families; Linux's numbers never leave the socket calls.
constexpr int32_t kFamilyInet = 2;
constexpr int32_t kFamilyInet6 = 30;
// The device's getaddrinfo code for a failed resolution, also given for a null list or a host
// with an opening bracket and no closing one.
constexpr int32_t kResolveFail = 4;

// One socket address of any family in the device's layout: byte 0 the length, byte 1 the
// family, bytes 2-3 the port in network order, then the address.
class SocketAddress
{
public:
    static constexpr int32_t kStorageSize = 128;

    SocketAddress() = default;
    SocketAddress(const SocketAddress&) = default;
    SocketAddress& operator=(const SocketAddress&) = default;
    virtual ~SocketAddress() = default;

    // Not implemented on this platform: a fixed marker.
    virtual std::string toString() const;
    virtual bool isValid() const { return valid_; }

    // A device-layout address; one longer than the storage leaves the holder invalid.
    void setFromSockaddr(const uint8_t* address, int32_t length);
    // A Linux address as a socket call returned it.
    void setFromLinux(const sockaddr* address, uint32_t length);
    void setAny(int32_t family);
    void setPort(int32_t port);
    SocketAddress withPort(int32_t port) const;
    static bool equals(const SocketAddress& a, const SocketAddress& b);
    static bool equalsIgnoringPort(const SocketAddress& a, const SocketAddress& b);

    int32_t family() const { return storage_[1]; }
    int32_t port() const;
    const uint8_t* storage() const { return storage_; }
    int32_t length() const { return length_; }

private:
    void clear();

    bool valid_ = false;
    uint8_t storage_[kStorageSize] = {};
    int32_t length_ = 0;
};

// getaddrinfo with device flags and codes; the caller frees the list with freeaddrinfo. The
// entries' addresses are Linux's.
int32_t resolveHostPort(const std::string& host, int32_t port, int32_t flags, bool stream, addrinfo** out);
// Family 0 tries IPv6 first, then IPv4; families are the device's (or 0). -1 on failure.
int32_t openSocketPreferIPv6(int32_t family, int32_t type, int32_t protocol);
// Linux has no per-socket SO_NOSIGPIPE: SIGPIPE is ignored process-wide.
void suppressSigPipe(int32_t descriptor);

// A blocking TCP connection; close may come from another thread while connect runs.
class TcpSocket
{
public:
    TcpSocket();
    virtual ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    virtual bool isOpen() const { return descriptor_.load(std::memory_order_acquire) != -1; }
    // Flags bit 0 leaves Nagle's algorithm on.
    virtual bool connectHost(const std::string& host, int32_t port, int32_t flags);
    virtual bool close();
    // Bytes received; an orderly close by the peer is -1 while blocking, 0 once non-blocking.
    virtual int32_t receive(uint8_t* buffer, int32_t size);
    virtual int32_t send(const uint8_t* buffer, int32_t length);
    virtual bool localAddressText(std::string* text, int32_t* family) const;
    virtual bool peerAddressText(std::string* text, int32_t* family) const;
    virtual int32_t localPort() const;
    virtual int32_t peerPort() const;

    bool connectAddress(const SocketAddress& address);
    void adopt(int32_t descriptor);
    bool setNonBlocking();
    // SO_ERROR, or -1 when it cannot be read.
    int32_t pendingError() const;
    // 1 readable, 0 not, -1 when the wait fails.
    int32_t readableNow() const;

    void cancel() { cancelled_.store(true, std::memory_order_release); }
    bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }
    int32_t descriptor() const { return descriptor_.load(std::memory_order_acquire); }
    const SocketAddress& peer() const { return peer_; }
    const SocketAddress& local() const { return local_; }

private:
    // Creates the socket under the close lock so a concurrent close can reach the connect.
    int32_t openForConnect(int32_t family);
    void closeDescriptor(int32_t descriptor);
    void recordLocal(int32_t descriptor);

    std::atomic<bool> cancelled_ {false};
    std::atomic<int32_t> descriptor_ {-1};
    bool blocking_ = true;
    SocketAddress peer_;
    SocketAddress local_;
    pthread_mutex_t closeLock_;
};

// A UDP socket of a device family (0 prefers IPv6), non-blocking once open. Its users may derive
// from it to keep fields of their own beside it.
class UdpSocket
{
public:
    UdpSocket() = default;
    virtual ~UdpSocket() { close(); }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    virtual bool isOpen() const { return descriptor_ != -1; }
    virtual bool close();
    // Bytes received and the sender; an empty datagram is -1 while blocking, 0 once open.
    virtual int32_t receiveFrom(uint8_t* buffer, int32_t size, SocketAddress* from);
    // Bytes sent, -1 on failure, 0 when broadcasting cannot be switched off.
    virtual int32_t sendTo(const uint8_t* buffer, int32_t length, const SocketAddress& to);
    // Only on a socket without a descriptor, which then keeps the one it sent from: family 30
    // to ff02::1, any other to 255.255.255.255. Bytes sent, else 0.
    virtual int32_t broadcast(const uint8_t* buffer, int32_t length, int32_t port, int32_t family);
    virtual bool open(int32_t family);
    virtual bool bind(const SocketAddress& address);
    virtual bool setReuse(bool value);
    // The group's family must be the socket's (30 for IPv6, IPv4 otherwise); interface 0.
    virtual bool setGroupMembership(bool join, const SocketAddress& group);
    // Always joins: the device's call has no leaving form.
    virtual bool joinSourceGroup(bool join, const SocketAddress& group, const SocketAddress& source);
    // 0 unless bound to an IPv4 or IPv6 address.
    virtual int32_t localPort() const;

    int32_t descriptor() const { return descriptor_; }
    int32_t family() const { return family_; }
    bool blocking() const { return blocking_; }

private:
    int32_t family_ = 0;
    int32_t descriptor_ = -1;
    bool blocking_ = true;
};

// An entry of a SelectSet: a wake pipe or a socket's descriptor.
class SelectEntry
{
public:
    virtual ~SelectEntry() = default;
    virtual bool isPipe() const { return false; }
    // Called when the entry's descriptor is ready; false makes the wait fail.
    virtual bool onReady() { return true; }
    virtual int32_t waitDescriptor() const { return descriptor; }

    SelectEntry* next = nullptr;
    int32_t number = 0;
    int32_t descriptor = -1;
};

// Wakes a SelectSet wait from another thread, one byte a wake.
class WakePipe : public SelectEntry
{
public:
    WakePipe();
    ~WakePipe() override;
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    bool isPipe() const override { return true; }
    bool onReady() override { return drain(); }
    int32_t waitDescriptor() const override { return readEnd_; }
    bool drain();
    bool wake();

private:
    int32_t readEnd_ = -1;
    int32_t writeEnd_ = -1;
};

class SelectSet
{
public:
    virtual ~SelectSet() = default;
    // The number of the first ready entry; 0 with failed clear on time-out, 0 with failed set
    // on an error. Entries are numbered from 1 over those with a descriptor.
    virtual int32_t wait(int32_t ms, bool* failed);

    SelectEntry* head = nullptr;
};

// Server helpers on a bare descriptor variable (-1 when closed) and an addrinfo holder.
bool serverSocketBind(int32_t* descriptor, const addrinfo* address);
bool serverSocketListen(int32_t* descriptor, int32_t backlog);
int32_t serverSocketAccept(int32_t* descriptor);
bool serverSocketClose(int32_t* descriptor);
// Frees what the holder has; the first entry of the new list or null.
addrinfo* resolvePassive(addrinfo** holder, const std::string& host, int32_t port, int32_t flags, int32_t family,
                         int32_t socktype, int32_t protocol);
bool socketLocalAddress(int32_t descriptor, std::string* text, int32_t* port, int32_t* family);
bool socketPeerAddress(int32_t descriptor, std::string* text, int32_t* port, int32_t* family);
// A device-layout address as text, port (host order) and family; other families stay empty.
bool formatSockaddr(const uint8_t* address, std::string* text, int32_t* port, int32_t* family);

} // namespace platform
