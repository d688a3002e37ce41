#include "text/natives/TextEngineLock.h"

namespace text {

void TextEngineLock::acquire(TextEngineGuard& guard, uint32_t mode)
{
    std::unique_lock<std::mutex> lock(mutex_);
    guard.holds_ = 0;
    while (busy_) {
        if (mode & kTry)
            return;
        freed_.wait(lock);
    }
    busy_ = true;
    guard.holds_ = 1;
}

void TextEngineLock::release(TextEngineGuard& guard)
{
    if (guard.holds_ != 1)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        busy_ = false;
        guard.holds_ = 0;
    }
    freed_.notify_one();
}

TextEngineGuard::TextEngineGuard(TextEngineLock& lock, uint32_t mode) : lock_(lock)
{
    lock_.acquire(*this, mode);
}

TextEngineGuard::~TextEngineGuard()
{
    lock_.release(*this);
}

} // namespace text
