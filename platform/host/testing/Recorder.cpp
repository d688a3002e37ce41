#include "platform/host/testing/Recorder.h"

namespace platform::host::testing {

Recorder::Recorder()
{
    pthread_mutex_init(&mutex_, nullptr);
}

Recorder::~Recorder()
{
    pthread_mutex_destroy(&mutex_);
}

void Recorder::record(std::string name, std::vector<std::string> arguments)
{
    pthread_mutex_lock(&mutex_);
    calls_.push_back(RecordedCall{std::move(name), std::move(arguments)});
    pthread_mutex_unlock(&mutex_);
}

std::vector<RecordedCall> Recorder::calls() const
{
    pthread_mutex_lock(&mutex_);
    std::vector<RecordedCall> copy = calls_;
    pthread_mutex_unlock(&mutex_);
    return copy;
}

std::vector<std::string> Recorder::names() const
{
    std::vector<std::string> names;
    for (const RecordedCall& call : calls())
        names.push_back(call.name);
    return names;
}

void Recorder::clear()
{
    pthread_mutex_lock(&mutex_);
    calls_.clear();
    pthread_mutex_unlock(&mutex_);
}

} // namespace platform::host::testing
