#pragma once

#include <cstddef>

namespace media {

// The allocation entry points of the codecs: the process heap's manual allocator, its locked
// pools up to 2016 bytes and whole pages above, callable from any thread (the audio callback's
// too). Blocks go to the memory profiler when one is installed. A block the heap cannot give (a
// pool that cannot grow, the heap at its limit, no heap at all) is null: the codec drops the
// packet that needed it, as a packet is never worth ending the process for.
void* codecAllocate(size_t size);
void* codecAllocateZeroed(size_t count, size_t size);
// The first min(old, new) bytes move to a block of the new size; null keeps the old block.
void* codecReallocate(void* block, size_t size);
void codecFree(void* block);

// Codec objects live in codec memory: their new answers null when it cannot be had.
struct CodecAllocated
{
    static void* operator new(size_t size) noexcept { return codecAllocate(size); }
    static void operator delete(void* block) noexcept { codecFree(block); }
};

struct CodecFree
{
    void operator()(void* block) const noexcept { codecFree(block); }
};

// The codecs' power function, with the script language's rules (pow(1, NaN) is NaN).
double codecPow(double x, double y);

} // namespace media
