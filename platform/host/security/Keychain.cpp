#include "platform/host/security/Keychain.h"

#include "platform/host/core/Container.h"
#include "platform/host/core/Host.h"
#include "platform/host/security/FileKeychain.h"
#include "platform/host/security/SecretServiceKey.h"

#include <memory>
#include <mutex>

namespace platform::sec {

namespace {

std::mutex keychainMutex;
Keychain* installedKeychain = nullptr;

// The host's keychain, made again when the container or the key settings change (tests run
// many hosts in one process).
struct HostKeychain
{
    std::string container;
    std::string kind;
    std::string keyFile;
    std::unique_ptr<Keychain> keychain;
};

HostKeychain& hostKeychain()
{
    static HostKeychain value;
    return value;
}

} // namespace

Keychain* Keychain::current()
{
    std::lock_guard<std::mutex> guard(keychainMutex);
    if (installedKeychain)
        return installedKeychain;
    const host::Container* container = host::Container::current();
    if (!container)
        return nullptr;
    const host::Host* running = host::Host::current();
    std::string kind = running ? running->config().keychain : "file";
    std::string keyFile = running ? running->config().keychainKeyFile : "";
    HostKeychain& made = hostKeychain();
    if (!made.keychain || made.container != container->root() || made.kind != kind || made.keyFile != keyFile) {
        std::string folder = container->library() + "/Keychain";
        std::unique_ptr<KeychainKeySource> keys;
        if (kind == "secret-service")
            keys = std::make_unique<SecretServiceKeySource>(container->root());
        else
            keys = std::make_unique<KeyFileSource>(keyFile.empty() ? folder + "/key" : keyFile);
        made.keychain = std::make_unique<FileKeychain>(folder + "/items", std::move(keys));
        made.container = container->root();
        made.kind = kind;
        made.keyFile = keyFile;
    }
    return made.keychain.get();
}

void Keychain::install(Keychain* keychain)
{
    std::lock_guard<std::mutex> guard(keychainMutex);
    installedKeychain = keychain;
}

bool keychainQueryMatches(const SecItemAttributes& query, const SecItemAttributes& item)
{
    return query.itemClass == item.itemClass && (!query.accessGroup || query.accessGroup == item.accessGroup)
           && (!query.label || query.label == item.label) && (!query.account || query.account == item.account);
}

OSStatus SecItemAdd(const SecItemAttributes& attributes)
{
    Keychain* keychain = Keychain::current();
    return keychain ? keychain->add(attributes) : errSecNotAvailable;
}

OSStatus SecItemCopyMatching(const SecItemAttributes& query, std::vector<uint8_t>* result)
{
    Keychain* keychain = Keychain::current();
    return keychain ? keychain->copyMatching(query, result) : errSecNotAvailable;
}

OSStatus SecItemUpdate(const SecItemAttributes& query, const SecItemAttributes& changes)
{
    Keychain* keychain = Keychain::current();
    return keychain ? keychain->update(query, changes) : errSecNotAvailable;
}

OSStatus SecItemDelete(const SecItemAttributes& query)
{
    Keychain* keychain = Keychain::current();
    return keychain ? keychain->remove(query) : errSecNotAvailable;
}

} // namespace platform::sec
