#pragma once

#include "vm/core/RCList.h"
#include "vm/objects/ClassClosure.h"

#include <cstdint>
#include <string>

namespace player {
class PlayerToplevel;
}

namespace storage {
class SharedObjectHost;
struct SharedObjectOrigin;
}

namespace api {

class SharedObjectObject;

// The class object of SharedObject: finds or makes the script object of a stored object, and
// answers the store's maintenance questions.
class SharedObjectClass : public vm::ClassClosure {
public:
    explicit SharedObjectClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    vm::VMObject* getLocal(vm::String* name, vm::String* localPath, bool secure);
    vm::VMObject* getRemote(vm::String* name, vm::String* remotePath, vm::Atom persistence, bool secure);
    int32_t deleteAll(vm::String* url);
    int32_t getDiskUsage(vm::String* url);

    uint32_t defaultObjectEncoding() const { return defaultObjectEncoding_; }
    void setDefaultObjectEncoding(uint32_t encoding) { defaultObjectEncoding_ = encoding; }
    bool preventBackupImpl();
    void setPreventBackupImpl(bool prevent);

    // The security context of the running code as the store sees it.
    static storage::SharedObjectOrigin callerOrigin(player::PlayerToplevel* toplevel, storage::SharedObjectHost& host);

private:
    player::PlayerToplevel* playerToplevel() const;
    // The player's store; Error 2134 when the player keeps none.
    storage::SharedObjectHost& host();
    // SecurityError 2146 when the player forbids all networking.
    void checkNetworking(const char* apiName);
    SharedObjectObject* newSharedObject();
    // The "#SharedObjects" folders under the application's storage and under the documents.
    void backupFolders(storage::SharedObjectHost& host, std::string& applicationFolder, std::string& documentsFolder);

    bool preventBackupState_ = false;
    uint32_t defaultObjectEncoding_ = 3;
    // The store keeps its objects, and with them their script objects, as long as the toplevel.
    vm::RCList<vm::VMObject> storedObjects_;
};

} // namespace api
