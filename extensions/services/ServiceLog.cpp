#include "extensions/services/ServiceLog.h"

#include <utility>

namespace extensions {

ServiceLog& ServiceLog::shared()
{
    static ServiceLog log;
    return log;
}

void ServiceLog::record(const std::string& line)
{
    std::lock_guard<std::mutex> guard(lock_);
    lines_.push_back(line);
    if (sink_)
        sink_(line);
}

void ServiceLog::setSink(std::function<void(const std::string&)> sink)
{
    std::lock_guard<std::mutex> guard(lock_);
    sink_ = std::move(sink);
}

std::vector<std::string> ServiceLog::lines() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
}

void ServiceLog::clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    lines_.clear();
}

} // namespace extensions
