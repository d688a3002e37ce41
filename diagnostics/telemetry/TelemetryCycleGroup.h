#pragma once

#include <cstdint>
#include <vector>

namespace diag {

class TelemetryObject;

// Objects of one message that refer to each other. While the message is being read the group is
// open and its members count references as usual; once closed, the group counts the references
// from outside it, and when they are gone every member goes at once.
class TelemetryCycleGroup
{
public:
    void join(TelemetryObject* object);
    // Counts the references from outside: every reference minus those members hold on members.
    void close();
    bool isOpen() const { return open_; }
    bool contains(const TelemetryObject* object) const;

private:
    friend class TelemetryObject;

    void referenceAdded() { ++count_; }
    void referenceReleased();

    std::vector<TelemetryObject*> members_;
    int64_t count_ = 0;
    bool open_ = true;
    bool dying_ = false;
};

} // namespace diag
