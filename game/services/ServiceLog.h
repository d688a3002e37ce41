#pragma once

#include <string>
#include <vector>

namespace game {

// The game services' calls to the outside (ads, manifest, sharing, rating, social, keyboard,
// analytics, opened links), one line each in call order: "AdIosUtil.showInterstitialAd()". Nothing
// reaches a real service; the lines are kept for tests and, once a file is open, written to it.
// Main thread only.
class ServiceLog
{
public:
    // Appends the lines to come to the file; false with the reason when it cannot be written.
    static bool open(const std::string& path, std::string& error);
    static void close();
    static void record(const std::string& line);
    static std::vector<std::string> lines();
    static void clear();
};

} // namespace game
