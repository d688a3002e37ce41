#pragma once

#include "platform/host/foundation/PropertyList.h"

#include <pthread.h>

#include <string>
#include <vector>

namespace platform::ns {

// NSUserDefaults: one XML property list per application under Library/Preferences, named after
// the bundle identifier. "AppleLanguages" falls back to the device profile's languages.
class UserDefaults
{
public:
    static constexpr const char* kLanguagesKey = "AppleLanguages";

    // The defaults of the main bundle in the running host's container (made on first use, made
    // again when the container or the bundle changed).
    static UserDefaults& standard();

    // Reads the file when it exists; an unreadable or malformed file counts as empty.
    explicit UserDefaults(std::string path);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::string& path() const { return path_; }
    // A copy of the value; false when the key is absent.
    bool object(const std::string& key, PropertyList& value) const;
    bool boolForKey(const std::string& key) const;
    std::string stringForKey(const std::string& key) const;
    std::vector<std::string> stringArrayForKey(const std::string& key) const;
    void set(const std::string& key, PropertyList value);
    void remove(const std::string& key);
    // Writes the file (a temporary file renamed over it); false when that failed.
    bool synchronize();

private:
    std::string path_;
    mutable pthread_mutex_t mutex_;
    PropertyList values_ = PropertyList::dictionary();
    bool dirty_ = false;
};

} // namespace platform::ns
