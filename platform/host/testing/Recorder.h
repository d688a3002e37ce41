#pragma once

#include <pthread.h>

#include <string>
#include <vector>

namespace platform::host::testing {

struct RecordedCall
{
    std::string name;
    std::vector<std::string> arguments;

    bool operator==(const RecordedCall&) const = default;
};

// The structured calls a recording fake received, in order, from any thread.
class Recorder
{
public:
    Recorder();
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void record(std::string name, std::vector<std::string> arguments = {});
    std::vector<RecordedCall> calls() const;
    // The names only, for sequence checks.
    std::vector<std::string> names() const;
    void clear();

private:
    mutable pthread_mutex_t mutex_;
    std::vector<RecordedCall> calls_;
};

} // namespace platform::host::testing
