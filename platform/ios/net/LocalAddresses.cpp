#include "platform/ios/net/LocalAddresses.h"

#include "platform/host/darwin/SocketAddress.h"

#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace platform {

bool listLocalAddresses(const UdpSocket* socket, int32_t family, std::vector<SocketAddress>* addresses)
{
    addresses->clear();
    const int32_t port = socket && socket->isOpen() ? socket->localPort() : 0;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr)
            continue;
        // AF_PACKET and other link-level entries have no device family.
        const int32_t entryFamily = darwin::toDarwinFamily(entry->ifa_addr->sa_family);
        if (entryFamily != kFamilyInet && entryFamily != kFamilyInet6)
            continue;
        if (family != 0 && family != entryFamily)
            continue;
        SocketAddress address;
        address.setFromLinux(entry->ifa_addr, entryFamily == kFamilyInet ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
        addresses->push_back(address.withPort(port));
    }
    freeifaddrs(list);
    return !addresses->empty();
}

} // namespace platform
