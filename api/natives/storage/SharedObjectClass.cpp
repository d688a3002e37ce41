#include "api/natives/storage/SharedObjectClass.h"

#include "api/natives/storage/ScriptSharedObjectData.h"
#include "api/natives/storage/SharedObjectObject.h"

#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/SharedObjectOrigins.h"
#include "player/core/script/PlayerToplevel.h"
#include "storage/SharedObjectFileSystem.h"
#include "storage/SharedObjectHost.h"
#include "storage/SharedObjectList.h"
#include "storage/SharedObjectOrigin.h"

#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

#include <optional>
#include <string>

namespace api {

namespace {

// The backup switch reads the folders only for content made for version 29 and later.
constexpr int32_t kBackupExclusionVersion = 29;

std::string argumentUtf8(vm::String* text)
{
    vm::Utf8Buffer buffer(text);
    return std::string(buffer.c_str(), size_t(buffer.length()));
}

std::optional<std::string> optionalText(vm::String* text)
{
    if (!text)
        return std::nullopt;
    return argumentUtf8(text);
}

} // namespace

SharedObjectClass::SharedObjectClass(vm::VTable* classVTable)
    : vm::ClassClosure(classVTable, createInstance), storedObjects_(classVTable->core()->collector())
{
    createDefaultPrototype();
    // The backup switch starts as the folders are.
    auto* services = static_cast<player::PlayerToplevel*>(toplevel())->systemServices();
    if (storage::SharedObjectHost* host = services ? services->sharedObjectHost() : nullptr) {
        std::string applicationFolder;
        std::string documentsFolder;
        backupFolders(*host, applicationFolder, documentsFolder);
        bool excluded = true;
        bool anyFolder = false;
        for (const std::string* folder : {&applicationFolder, &documentsFolder}) {
            if (std::optional<bool> state = folder->empty() ? std::nullopt : host->excludedFromBackup(*folder)) {
                excluded = excluded && *state;
                anyFolder = true;
            }
        }
        preventBackupState_ = anyFolder && excluded;
    }
}

vm::ClassClosure* SharedObjectClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<SharedObjectClass>(classVTable);
}

vm::VMObject* SharedObjectClass::createInstance(vm::ClassClosure* classObject)
{
    vm::VTable* vtable = classObject->instanceVTable();
    void* memory = VMObject::allocate(vtable->core()->collector(), sizeof(SharedObjectObject), vtable->traits());
    auto* object = ::new (memory) SharedObjectObject(vtable, classObject->prototype());
    object->resetData();
    object->initializeEncoding(static_cast<SharedObjectClass*>(classObject)->defaultObjectEncoding());
    return object;
}

player::PlayerToplevel* SharedObjectClass::playerToplevel() const
{
    return static_cast<player::PlayerToplevel*>(toplevel());
}

storage::SharedObjectHost& SharedObjectClass::host()
{
    player::PlayerSystemServices* services = playerToplevel()->systemServices();
    storage::SharedObjectHost* host = services ? services->sharedObjectHost() : nullptr;
    if (!host)
        toplevel()->throwError(vm::kClassError, 2134);
    return *host;
}

storage::SharedObjectOrigin SharedObjectClass::callerOrigin(player::PlayerToplevel* toplevel, storage::SharedObjectHost& host)
{
    return player::sharedObjectOrigin(*toplevel->systemServices(), toplevel->currentSecurityContext(), host);
}

void SharedObjectClass::checkNetworking(const char* apiName)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    player::PlayerSystemServices* services = toplevel->systemServices();
    if (!services || services->allowNetworking() != player::PlayerSystemServices::kNetworkingNone)
        return;
    vm::VMCore* core = toplevel->core();
    const std::string url = services->contextUrl(toplevel->currentSecurityContext());
    toplevel->throwError(vm::kClassSecurityError, 2146,
                         core->newStringUTF8(reinterpret_cast<const uint8_t*>(url.data()), int32_t(url.size())),
                         core->internStringLatin1(apiName), core->internStringLatin1("none"));
}

SharedObjectObject* SharedObjectClass::newSharedObject()
{
    return static_cast<SharedObjectObject*>(newInstance());
}

vm::VMObject* SharedObjectClass::getLocal(vm::String* name, vm::String* localPath, bool secure)
{
    playerToplevel()->checkNullArgument(name, "name");
    checkNetworking("SharedObject.getLocal");
    storage::SharedObjectHost& host = this->host();
    storage::SharedObjectList& list = host.sharedObjects();
    const storage::SharedObjectOrigin origin = callerOrigin(playerToplevel(), host);
    const std::string nameText = argumentUtf8(name);
    const std::optional<std::string> path = optionalText(localPath);
    // One script object per stored object: the second getLocal of a name finds the first.
    storage::SharedObjectCore* found = list.findLocal(origin, nameText, path, secure);
    if (found && found->hasScriptPeer())
        return &static_cast<ScriptSharedObjectData*>(found)->peer();
    SharedObjectObject* object = newSharedObject();
    if (!list.createLocal(object->createSharedObjectData(), origin, nameText, path, secure)) {
        object->dropRecord();
        toplevel()->throwError(vm::kClassError, 2134);
    }
    storedObjects_.add(object);
    return object;
}

vm::VMObject* SharedObjectClass::getRemote(vm::String* name, vm::String* remotePath, vm::Atom persistence, bool secure)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    vm::VMCore* core = toplevel->core();
    toplevel->checkNullArgument(name, "name");
    storage::SharedObjectList::Persistence kept;
    if (vm::atomKind(persistence) == vm::kBooleanTag)
        kept.persistent = persistence == vm::kTrueAtom;
    else if (vm::atomKind(persistence) == vm::kStringTag && !vm::atomIsNull(persistence))
        kept.localPath = argumentUtf8(core->atomToString(persistence));
    else
        toplevel->throwArgumentError(2005, core->internStringLatin1("2"), core->internStringLatin1("String or Boolean"));
    checkNetworking("SharedObject.getRemote");
    storage::SharedObjectHost& host = this->host();
    storage::SharedObjectList& list = host.sharedObjects();
    const storage::SharedObjectOrigin origin = callerOrigin(playerToplevel(), host);
    const std::string nameText = argumentUtf8(name);
    const std::string uri = remotePath ? argumentUtf8(remotePath) : std::string();
    storage::SharedObjectCore* found = list.findRemote(origin, nameText, uri, kept, secure);
    if (found && found->hasScriptPeer())
        return &static_cast<ScriptSharedObjectData*>(found)->peer();
    SharedObjectObject* object = newSharedObject();
    if (!list.createRemote(object->createSharedObjectData(), origin, nameText, uri, kept, secure)) {
        object->dropRecord();
        toplevel->throwError(vm::kClassError, 2134);
    }
    storedObjects_.add(object);
    return object;
}

int32_t SharedObjectClass::deleteAll(vm::String* url)
{
    playerToplevel()->checkNullArgument(url, "url");
    storage::SharedObjectHost& host = this->host();
    const storage::SharedObjectOrigin origin = callerOrigin(playerToplevel(), host);
    std::optional<int32_t> remaining = host.sharedObjects().deleteAll(&origin, argumentUtf8(url));
    if (!remaining)
        toplevel()->throwError(vm::kClassIllegalOperationError, 2014);
    return *remaining;
}

int32_t SharedObjectClass::getDiskUsage(vm::String* url)
{
    playerToplevel()->checkNullArgument(url, "url");
    storage::SharedObjectHost& host = this->host();
    const storage::SharedObjectOrigin origin = callerOrigin(playerToplevel(), host);
    std::optional<int32_t> usage = host.sharedObjects().diskUsage(&origin, argumentUtf8(url));
    if (!usage)
        toplevel()->throwError(vm::kClassIllegalOperationError, 2014);
    return *usage;
}

void SharedObjectClass::backupFolders(storage::SharedObjectHost& host, std::string& applicationFolder,
                                      std::string& documentsFolder)
{
    storage::SharedObjectList& list = host.sharedObjects();
    if (const storage::SharedObjectSandbox* sandbox = host.applicationSandbox()) {
        std::string root = list.sandboxRoot(*sandbox);
        if (!root.empty())
            applicationFolder = root + "/#SharedObjects";
    }
    std::string documents;
    if (list.fileSystem().documentsDirectory(documents))
        documentsFolder = documents + "/#SharedObjects";
}

bool SharedObjectClass::preventBackupImpl()
{
    player::PlayerSystemServices* services = playerToplevel()->systemServices();
    storage::SharedObjectHost* host = services ? services->sharedObjectHost() : nullptr;
    if (!host || host->rootContentVersion() < kBackupExclusionVersion)
        return false;
    std::string applicationFolder;
    std::string documentsFolder;
    backupFolders(*host, applicationFolder, documentsFolder);
    bool excluded = true;
    for (const std::string* folder : {&applicationFolder, &documentsFolder}) {
        std::optional<bool> state = folder->empty() ? std::nullopt : host->excludedFromBackup(*folder);
        excluded = excluded && state.value_or(preventBackupState_);
    }
    return excluded;
}

void SharedObjectClass::setPreventBackupImpl(bool prevent)
{
    preventBackupState_ = prevent;
    player::PlayerSystemServices* services = playerToplevel()->systemServices();
    storage::SharedObjectHost* host = services ? services->sharedObjectHost() : nullptr;
    if (!host || host->rootContentVersion() < kBackupExclusionVersion)
        return;
    std::string applicationFolder;
    std::string documentsFolder;
    backupFolders(*host, applicationFolder, documentsFolder);
    for (const std::string* folder : {&applicationFolder, &documentsFolder}) {
        if (!folder->empty() && host->excludedFromBackup(*folder))
            host->setExcludedFromBackup(*folder, prevent);
    }
}

} // namespace api
