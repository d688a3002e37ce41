#include "platform/host/darwin/SocketAddress.h"

#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>

namespace platform::darwin {

bool toLinuxSockaddr(const uint8_t* darwin, sockaddr_storage* linuxAddress, socklen_t* length)
{
    if (!darwin || !linuxAddress)
        return false;
    socklen_t size;
    sa_family_t family;
    if (darwin[1] == kDarwinInet) {
        size = sizeof(sockaddr_in);
        family = AF_INET;
    } else if (darwin[1] == kDarwinInet6) {
        size = sizeof(sockaddr_in6);
        family = AF_INET6;
    } else {
        return false;
    }
    std::memset(linuxAddress, 0, sizeof *linuxAddress);
    auto* bytes = reinterpret_cast<uint8_t*>(linuxAddress);
    std::memcpy(bytes + 2, darwin + 2, size - 2);
    std::memcpy(bytes, &family, sizeof family);
    if (length)
        *length = size;
    return true;
}

bool fromLinuxSockaddr(const sockaddr* linuxAddress, socklen_t length, uint8_t darwin[28])
{
    if (!linuxAddress || !darwin)
        return false;
    uint8_t family;
    socklen_t size;
    if (linuxAddress->sa_family == AF_INET) {
        family = kDarwinInet;
        size = sizeof(sockaddr_in);
    } else if (linuxAddress->sa_family == AF_INET6) {
        family = kDarwinInet6;
        size = sizeof(sockaddr_in6);
    } else {
        return false;
    }
    if (length < size)
        return false;
    std::memset(darwin, 0, 28);
    std::memcpy(darwin + 2, reinterpret_cast<const uint8_t*>(linuxAddress) + 2, size - 2);
    darwin[0] = static_cast<uint8_t>(size);
    darwin[1] = family;
    return true;
}

bool fromNumericHost(const char* text, uint16_t port, uint8_t darwin[28])
{
    sockaddr_storage address = {};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (inet_pton(AF_INET, text, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
    } else if (inet_pton(AF_INET6, text, &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
    } else {
        return false;
    }
    return fromLinuxSockaddr(reinterpret_cast<const sockaddr*>(&address), sizeof address, darwin);
}

int toLinuxFamily(int darwinFamily)
{
    return darwinFamily == kDarwinInet6 ? AF_INET6 : darwinFamily == kDarwinInet ? AF_INET : darwinFamily;
}

int toDarwinFamily(int linuxFamily)
{
    return linuxFamily == AF_INET6 ? kDarwinInet6 : linuxFamily == AF_INET ? kDarwinInet : linuxFamily;
}

int toLinuxAddrinfoFlags(int darwinFlags)
{
    constexpr int kDarwinAddrConfig = 0x400;
    constexpr int kDarwinV4Mapped = 0x800;
    int flags = darwinFlags & ~(kDarwinAddrConfig | kDarwinV4Mapped);
    if (darwinFlags & kDarwinAddrConfig)
        flags |= AI_ADDRCONFIG;
    if (darwinFlags & kDarwinV4Mapped)
        flags |= AI_V4MAPPED;
    return flags;
}

int toDarwinAddrinfoCode(int linuxCode)
{
    switch (linuxCode) {
    case 0: return 0;
    case EAI_AGAIN: return 2;
    case EAI_BADFLAGS: return 3;
    case EAI_FAIL: return 4;
    case EAI_FAMILY: return 5;
    case EAI_MEMORY: return 6;
    case EAI_NONAME: return 8;
    case EAI_SERVICE: return 9;
    case EAI_SOCKTYPE: return 10;
    case EAI_SYSTEM: return 11;
    case EAI_OVERFLOW: return 14;
    default: return 4;
    }
}

int toLinuxMembershipOption(int level, int darwinOption)
{
    if (level == IPPROTO_IP)
        return darwinOption == kDarwinJoinGroup ? IP_ADD_MEMBERSHIP : darwinOption == kDarwinLeaveGroup ? IP_DROP_MEMBERSHIP : -1;
    if (level == IPPROTO_IPV6)
        return darwinOption == kDarwinJoinGroup ? IPV6_ADD_MEMBERSHIP : darwinOption == kDarwinLeaveGroup ? IPV6_DROP_MEMBERSHIP : -1;
    return -1;
}

bool toLinuxSourceGroupRequest(const uint8_t* darwin, group_source_req* request)
{
    constexpr size_t kStorage = 128;
    if (!darwin || !request)
        return false;
    std::memset(request, 0, sizeof *request);
    uint32_t interfaceIndex;
    std::memcpy(&interfaceIndex, darwin, sizeof interfaceIndex);
    request->gsr_interface = interfaceIndex;
    return toLinuxSockaddr(darwin + 4, &request->gsr_group, nullptr)
        && toLinuxSockaddr(darwin + 4 + kStorage, &request->gsr_source, nullptr);
}

} // namespace platform::darwin
