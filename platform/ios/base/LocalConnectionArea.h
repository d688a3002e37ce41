#pragma once

#include "net/LocalConnectionRegistry.h"

#include <semaphore.h>

#include <cstdint>
#include <string>

namespace platform {

// The platform half of a local-connection segment: the emulated segment of 64528 bytes, the named
// semaphore that every player of the process takes around each access, and a per-thread depth
// that makes the lock recursive. A global area and a per-user one exist side by side.
class LocalConnectionArea final : public net::LocalConnectionRegistry
{
public:
    static constexpr int32_t kGlobalKey = 0x53414E44;
    static constexpr const char* kGlobalSemaphore = "OrvandelSemaphoreDig";

    // The per-user area of the user id, or the global area.
    LocalConnectionArea(bool perUser, uint32_t userId);
    ~LocalConnectionArea() override;
    LocalConnectionArea(const LocalConnectionArea&) = delete;
    LocalConnectionArea& operator=(const LocalConnectionArea&) = delete;

    // The per-user semaphore name and segment key of a user id.
    static uint32_t perUserKey(uint32_t userId);
    // The system name of the semaphore: scoped by the running container, so separate
    // installations (and parallel tests) never share one.
    static std::string systemSemaphoreName(const std::string& name);

    int32_t lock() override;
    int32_t unlock() override;
    // Sixtieths of a second: messages go stale after five seconds.
    int32_t clock() override;
    uint32_t lockTicks() const { return lockTicks_; }
    bool available() const { return memory_ != nullptr; }
    const std::string& semaphoreName() const { return semaphoreName_; }

private:
    int32_t& depth();

    uint8_t* memory_ = nullptr;
    uint32_t lockTicks_ = 0;
    sem_t* semaphore_ = nullptr;
    int32_t segmentId_ = 0;
    bool hasSegment_ = false;
    bool perUser_;
    std::string semaphoreName_;
};

} // namespace platform
