#pragma once

#include <utility>

namespace vm {

// A counted holder of one ThreadSafeRefCounted object: the new target is
// counted before it is stored and the previous one released after, so a
// self-assignment never frees the target.
template <class T>
class FixedHeapRef {
public:
    FixedHeapRef() = default;
    explicit FixedHeapRef(T* target) : target_(target)
    {
        if (target_)
            target_->incRef();
    }
    FixedHeapRef(const FixedHeapRef& other) : FixedHeapRef(other.target_) {}
    FixedHeapRef(FixedHeapRef&& other) noexcept : target_(std::exchange(other.target_, nullptr)) {}
    FixedHeapRef& operator=(const FixedHeapRef& other)
    {
        set(other.target_);
        return *this;
    }
    FixedHeapRef& operator=(FixedHeapRef&& other) noexcept
    {
        if (this != &other) {
            T* previous = std::exchange(target_, std::exchange(other.target_, nullptr));
            if (previous)
                previous->decRef();
        }
        return *this;
    }
    virtual ~FixedHeapRef()
    {
        if (target_)
            target_->decRef();
    }

    void set(T* target)
    {
        if (target)
            target->incRef();
        T* previous = std::exchange(target_, target);
        if (previous)
            previous->decRef();
    }
    void clear() { set(nullptr); }
    T* get() const { return target_; }
    T* operator->() const { return target_; }
    explicit operator bool() const { return target_ != nullptr; }

private:
    T* target_ = nullptr;
};

} // namespace vm
