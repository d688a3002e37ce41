#include "game/services/ServiceLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace game {

namespace {

struct LogState
{
    std::vector<std::string> lines;
    std::FILE* file = nullptr;
};

LogState& state()
{
    static LogState log;
    return log;
}

} // namespace

bool ServiceLog::open(const std::string& path, std::string& error)
{
    close();
    std::FILE* file = std::fopen(path.c_str(), "a");
    if (!file) {
        error = "cannot write the service log " + path + ": " + std::strerror(errno);
        return false;
    }
    state().file = file;
    return true;
}

void ServiceLog::close()
{
    if (state().file)
        std::fclose(state().file);
    state().file = nullptr;
}

void ServiceLog::record(const std::string& line)
{
    state().lines.push_back(line);
    if (std::FILE* file = state().file) {
        std::fprintf(file, "%s\n", line.c_str());
        // A test reads the file while the game runs on.
        std::fflush(file);
    }
}

std::vector<std::string> ServiceLog::lines()
{
    return state().lines;
}

void ServiceLog::clear()
{
    state().lines.clear();
}

} // namespace game
