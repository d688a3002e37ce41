#pragma once

#include <cstdint>

namespace gc {
class GC;
class GCEnterScope;
class HeapEntryFrame;
struct CollectorSettings;
}

namespace vmtest {

// The page heap (made once for the run), a collector and this thread entered into it, for as long
// as the session lives. Whatever lives on the collector must be gone before the session ends.
class HeapSession {
public:
    static constexpr uint32_t kCookie = 0x5A5A1234;

    explicit HeapSession(const gc::CollectorSettings& settings);
    ~HeapSession();
    HeapSession(const HeapSession&) = delete;
    HeapSession& operator=(const HeapSession&) = delete;

    gc::GC* collector() const { return collector_; }

private:
    gc::GC* collector_ = nullptr;
    gc::HeapEntryFrame* frame_ = nullptr;
    gc::GCEnterScope* scope_ = nullptr;
};

} // namespace vmtest
