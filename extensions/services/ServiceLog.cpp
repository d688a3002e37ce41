#include "extensions/services/ServiceLog.h"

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
