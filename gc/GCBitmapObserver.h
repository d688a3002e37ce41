#pragma once

namespace gc {

// Told about bitmaps whose pixels live outside the heap on behalf of script objects, so that a memory
// profiler can charge them to their owners. The heap knows neither bitmaps nor owners: both are opaque.
class GCBitmapObserver
{
public:
    // The bitmap's accounted pixel memory changed.
    virtual void bitmapMemoryChanged(const void* bitmap) = 0;
    virtual void bitmapDestroyed(const void* bitmap) = 0;
    // A script object took the bitmap as its own.
    virtual void bitmapOwned(const void* owner, const void* bitmap) = 0;

protected:
    ~GCBitmapObserver() = default;
};

} // namespace gc
