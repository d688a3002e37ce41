#include "net/rtmfp/RtmfpRandomSource.h"

#include "platform/host/security/RandomCopyBytes.h"

#include <fcntl.h>
#include <unistd.h>

namespace net {

RtmfpDeviceRandom::RtmfpDeviceRandom()
{
    fd_ = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        fd_ = ::open("/dev/random", O_RDONLY | O_CLOEXEC);
}

RtmfpDeviceRandom::~RtmfpDeviceRandom()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool RtmfpDeviceRandom::randomBytes(void* buffer, size_t count)
{
    if (fd_ < 0 || (!buffer && count))
        return false;
    return !count || ::read(fd_, buffer, count) == static_cast<ssize_t>(count);
}

bool RtmfpFallbackRandom::randomBytes(void* buffer, size_t count)
{
    return platform::sec::SecRandomCopyBytes(platform::sec::kSecRandomDefault, count, buffer) == 0;
}

RtmfpRandomSource::RtmfpRandomSource()
{
    auto* device = new RtmfpDeviceRandom();
    if (device->isOpen()) {
        inner_ = device;
        return;
    }
    device->release();
    inner_ = new RtmfpFallbackRandom();
}

RtmfpRandomSource::RtmfpRandomSource(RtmfpRandomInterface* inner) : inner_(inner)
{
    if (!inner_)
        inner_ = new RtmfpFallbackRandom();
    else
        inner_->retain();
}

RtmfpRandomSource::~RtmfpRandomSource() { inner_->release(); }

int SystemRandomSource::fill(void* buffer, size_t count)
{
    if (!buffer)
        return NullBuffer;
    return platform::sec::SecRandomCopyBytes(platform::sec::kSecRandomDefault, count, buffer) == 0 ? Filled
                                                                                                    : SystemFailure;
}

SystemRandomSource* createSystemRandomSource() { return new SystemRandomSource(); }

} // namespace net
