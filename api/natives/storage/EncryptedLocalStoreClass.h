#pragma once

#include "vm/objects/ClassClosure.h"

#include <memory>
#include <string>

namespace api {

class EncryptedLocalStoreBackend;
struct EncryptedLocalStoreOwner;

// The class object of EncryptedLocalStore: its static natives check the store permission and
// the player's API level, then reach the platform's backend and answer its result code.
class EncryptedLocalStoreClass : public vm::ClassClosure {
public:
    enum Code : int32_t {
        kSuccess = 0,
        kDatabaseAccessError = 1,
        kOutOfMemory = 3,
        kPassedInPublisherId = 5,
        kAppHashComputation = 6,
        kAppHashCheck = 7,
        kNotSupported = 8,
    };
    // Content of API level 14 or lower has no store.
    static constexpr int32_t kFirstSupportedApiLevel = 15;

    explicit EncryptedLocalStoreClass(vm::VTable* classVTable);
    ~EncryptedLocalStoreClass();
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);

    bool get_isSupported();
    int32_t setItemNative(vm::String* name, vm::VMObject* data, bool stronglyBound);
    int32_t getItemNative(vm::String* name, vm::VMObject* data);
    int32_t removeItemNative(vm::String* name);
    int32_t resetNative();

private:
    static constexpr int32_t kNullReference = 1009;
    // Content below this default API version keeps its store in the runtime's own support folder.
    static constexpr int32_t kFirstApplicationStorageApiVersion = 21;

    // The permission check and the support and backend steps every native starts with; a code
    // other than kSuccess ends the native with it, kNothingToDo with success.
    static constexpr int32_t kNothingToDo = -1;
    int32_t prepare(bool forSet);
    // kPassedInPublisherId, or kSuccess with the owner filled in.
    int32_t owner(EncryptedLocalStoreOwner& out);
    const std::string& storePath(const std::string& applicationId, const std::string& publisherId);

    std::unique_ptr<EncryptedLocalStoreBackend> backend_;
    bool backendMade_ = false;
    std::string storePath_;
};

} // namespace api
