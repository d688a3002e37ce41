#include "display/StackHeadroom.h"

#include <pthread.h>

#include <algorithm>

namespace display {

namespace {

// Left below the last level a walk enters, for the drawing, filtering and rasterizing it does there.
constexpr uintptr_t leafReserve = 256 * 1024;

uintptr_t threadStackFloor()
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return 0;
    void* lowest = nullptr;
    size_t size = 0;
    const int result = pthread_attr_getstack(&attributes, &lowest, &size);
    pthread_attr_destroy(&attributes);
    if (result != 0)
        return 0;
    // A small stack keeps most of itself for the levels.
    return uintptr_t(lowest) + std::min<uintptr_t>(leafReserve, size / 4);
}

} // namespace

bool StackHeadroom::allowsDescentBelowFloor()
{
    if (floor_ == UINTPTR_MAX) {
        floor_ = threadStackFloor();
        if (uintptr_t(__builtin_frame_address(0)) >= floor_)
            return true;
    }
    ++refusals_;
    return false;
}

} // namespace display
