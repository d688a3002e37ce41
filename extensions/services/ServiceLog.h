#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace extensions {

// The process's log of game-service requests (ads, ratings, sharing, analytics, keyboard) that
// reach the ravelmoor.services extension: one line per call, "Class.function(argument, argument)".
class ServiceLog
{
public:
    static ServiceLog& shared();

    void record(const std::string& line);
    // Where the program's log goes besides the kept lines (the runner's service-log file).
    void setSink(std::function<void(const std::string&)> sink);
    std::vector<std::string> lines() const;
    void clear();

private:
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
    std::function<void(const std::string&)> sink_;
};

} // namespace extensions
