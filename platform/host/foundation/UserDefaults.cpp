#include "platform/host/foundation/UserDefaults.h"

#include "platform/host/core/Container.h"
#include "platform/host/core/DeviceProfile.h"
#include "platform/host/core/MutexLocker.h"
#include "platform/host/foundation/Bundle.h"

#include <cstdio>
#include <memory>

namespace platform::ns {

UserDefaults& UserDefaults::standard()
{
    static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    static std::unique_ptr<UserDefaults> defaults;
    const host::Container* container = host::Container::current();
    const Bundle* bundle = Bundle::main();
    std::string identifier = bundle ? bundle->bundleIdentifier() : std::string();
    if (identifier.empty())
        identifier = "app";
    std::string path = (container ? container->preferences() : std::string("/tmp")) + "/" + identifier + ".plist";
    host::MutexLocker locked(lock);
    if (!defaults || defaults->path() != path)
        defaults = std::make_unique<UserDefaults>(path);
    return *defaults;
}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path))
{
    pthread_mutex_init(&mutex_, nullptr);
    std::FILE* file = std::fopen(path_.c_str(), "rb");
    if (!file)
        return;
    std::string xml;
    char chunk[8192];
    while (size_t count = std::fread(chunk, 1, sizeof chunk, file))
        xml.append(chunk, count);
    std::fclose(file);
    PropertyList read;
    std::string error;
    if (PropertyList::fromXml(xml, read, error) && read.kind() == PropertyList::Kind::dictionary)
        values_ = std::move(read);
}

UserDefaults::~UserDefaults()
{
    pthread_mutex_destroy(&mutex_);
}

bool UserDefaults::object(const std::string& key, PropertyList& value) const
{
    {
        host::MutexLocker locked(mutex_);
        if (const PropertyList* found = values_.find(key)) {
            value = *found;
            return true;
        }
    }
    if (key != kLanguagesKey)
        return false;
    PropertyList::Array languages;
    for (const std::string& language : host::DeviceProfile::current().preferredLanguages)
        languages.push_back(PropertyList::string(language));
    value = PropertyList::array(std::move(languages));
    return true;
}

bool UserDefaults::boolForKey(const std::string& key) const
{
    PropertyList value;
    return object(key, value) && value.boolValue();
}

std::string UserDefaults::stringForKey(const std::string& key) const
{
    PropertyList value;
    return object(key, value) && value.isString() ? value.text() : std::string();
}

std::vector<std::string> UserDefaults::stringArrayForKey(const std::string& key) const
{
    PropertyList value;
    std::vector<std::string> texts;
    if (!object(key, value) || value.kind() != PropertyList::Kind::array)
        return texts;
    for (const PropertyList& item : value.items()) {
        if (!item.isString())
            return {};
        texts.push_back(item.text());
    }
    return texts;
}

void UserDefaults::set(const std::string& key, PropertyList value)
{
    host::MutexLocker locked(mutex_);
    values_.entries()[key] = std::move(value);
    dirty_ = true;
}

void UserDefaults::remove(const std::string& key)
{
    host::MutexLocker locked(mutex_);
    dirty_ |= values_.entries().erase(key) > 0;
}

bool UserDefaults::synchronize()
{
    host::MutexLocker locked(mutex_);
    if (!dirty_)
        return true;
    std::string xml = values_.toXml();
    std::string temporary = path_ + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return false;
    bool written = std::fwrite(xml.data(), 1, xml.size(), file) == xml.size();
    written = std::fclose(file) == 0 && written;
    if (!written || std::rename(temporary.c_str(), path_.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    dirty_ = false;
    return true;
}

} // namespace platform::ns
