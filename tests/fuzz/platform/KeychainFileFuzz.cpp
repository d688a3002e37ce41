// The keychain's items file as outside input: an even first byte makes the rest the file itself
// (a store that does not authenticate must fail every call and yield no bytes); an odd one makes
// it a run of adds, updates and deletes on a sealed store, checked against a plain map, with one
// byte of the file flipped at the end.

#include "platform/host/security/FileKeychain.h"
#include "tests/support/TemporaryFolder.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>

namespace {

using namespace platform::sec;

const std::string& folder()
{
    static const std::string path = [] {
        std::string pattern = tests::temporaryPattern("ravelmoor-keychain-fuzz");
        std::string made = mkdtemp(pattern.data());
        std::ofstream(made + "/key", std::ios::binary) << std::string(32, 'k');
        return made;
    }();
    return path;
}

SecItemAttributes itemNamed(const std::string& account)
{
    SecItemAttributes item;
    item.accessGroup = "app";
    item.label = std::vector<uint8_t>{'L'};
    item.account = account;
    return item;
}

OSStatus valueOf(FileKeychain& keychain, const std::string& account, std::vector<uint8_t>& value)
{
    SecItemAttributes query = itemNamed(account);
    query.returnData = true;
    value.clear();
    return keychain.copyMatching(query, &value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string items = folder() + "/items";
    unlink(items.c_str());
    FileKeychain keychain(items, std::make_unique<KeyFileSource>(folder() + "/key"));

    if (data[0] % 2 == 0) {
        std::ofstream(items, std::ios::binary).write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
        std::vector<uint8_t> value;
        const OSStatus read = valueOf(keychain, "a", value);
        if (read != 0 && !value.empty())
            std::abort();
        SecItemAttributes added = itemNamed("b");
        added.valueData.emplace();
        const OSStatus add = keychain.add(added);
        // A store that fails to open accepts nothing.
        if ((read == errSecDecode) != (add == errSecDecode))
            std::abort();
        return 0;
    }

    std::map<std::string, std::vector<uint8_t>> model;
    for (size_t i = 1; i + 2 < size; i += 3) {
        const std::string account(1, char('a' + data[i + 1] % 4));
        const std::vector<uint8_t> value(data[i + 2] % 8, data[i + 2]);
        SecItemAttributes item = itemNamed(account);
        OSStatus status = 0;
        switch (data[i] % 3) {
        case 0:
            item.valueData = value;
            status = keychain.add(item);
            if (status != (model.count(account) ? errSecDuplicateItem : 0))
                std::abort();
            model.emplace(account, value);
            break;
        case 1: {
            SecItemAttributes change;
            change.valueData = value;
            status = keychain.update(item, change);
            if (status != (model.count(account) ? 0 : errSecItemNotFound))
                std::abort();
            if (model.count(account))
                model[account] = value;
            break;
        }
        default:
            status = keychain.remove(item);
            if (status != (model.erase(account) ? 0 : errSecItemNotFound))
                std::abort();
        }
    }
    for (char name = 'a'; name < 'e'; ++name) {
        std::vector<uint8_t> value;
        const OSStatus status = valueOf(keychain, std::string(1, name), value);
        auto found = model.find(std::string(1, name));
        if (found == model.end() ? status != errSecItemNotFound : status != 0 || value != found->second)
            std::abort();
    }

    std::ifstream in(items, std::ios::binary);
    std::string sealed((std::istreambuf_iterator<char>(in)), {});
    if (sealed.empty())
        return 0;
    sealed[data[size - 1] % sealed.size()] ^= char(1 + data[size - 1] % 255);
    std::ofstream(items, std::ios::binary | std::ios::trunc) << sealed;
    std::vector<uint8_t> value;
    if (valueOf(keychain, "a", value) != errSecDecode || !value.empty())
        std::abort();
    return 0;
}
