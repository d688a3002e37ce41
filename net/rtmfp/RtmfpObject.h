#pragma once

#include <cstdint>

namespace net {

// Base of every transport object: a plain count (one thread at a time uses the library), set to
// 1 for the creator; the object deletes itself when the count reaches exactly zero.
class RtmfpObject {
public:
    RtmfpObject() = default;
    RtmfpObject(const RtmfpObject&) = delete;
    RtmfpObject& operator=(const RtmfpObject&) = delete;
    virtual ~RtmfpObject() = default;

    RtmfpObject* retain()
    {
        ++count_;
        return this;
    }
    // Drops one reference; answers the object while it lives on, null once it is gone (or when
    // the count went below zero, which deletes nothing).
    RtmfpObject* release();
    int32_t referenceCount() const { return count_; }

    template<typename T> static T* retain(T* object)
    {
        if (object)
            object->retain();
        return object;
    }
    static void release(RtmfpObject* object)
    {
        if (object)
            object->release();
    }

private:
    int32_t count_ = 1;
};

} // namespace net
