#include "api/natives/storage/EncryptedLocalStoreClass.h"

#include "api/natives/net/NetText.h"
#include "api/natives/storage/EncryptedLocalStoreBackend.h"
#include "api/natives/storage/FileAccess.h"
#include "api/natives/system/PlatformFactory.h"

#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"

namespace api {

EncryptedLocalStoreClass::EncryptedLocalStoreClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable)
{
    createDefaultPrototype();
}

EncryptedLocalStoreClass::~EncryptedLocalStoreClass() = default;

vm::ClassClosure* EncryptedLocalStoreClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<EncryptedLocalStoreClass>(classVTable);
}

bool EncryptedLocalStoreClass::get_isSupported()
{
    return static_cast<player::PlayerQvmCore*>(core())->player().apiVersion >= kFirstSupportedApiLevel;
}

int32_t EncryptedLocalStoreClass::prepare(bool forSet)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    auto* playerCore = static_cast<player::PlayerQvmCore*>(core());
    playerCore->checkPermission(toplevel, "fileAppstore", toplevel->currentSecurityContext());
    if (!get_isSupported())
        return forSet ? kNotSupported : kNothingToDo;
    if (!backendMade_) {
        backend_ = PlatformFactory::of(playerCore->player()).makeEncryptedLocalStore();
        backendMade_ = true;
    }
    return backend_ ? kSuccess : kOutOfMemory;
}

int32_t EncryptedLocalStoreClass::owner(EncryptedLocalStoreOwner& out)
{
    player::PlayerSystemServices* services = static_cast<player::PlayerToplevel*>(toplevel())->systemServices();
    if (services) {
        out.applicationId = services->applicationId();
        const std::string verified = services->verifiedPublisherId();
        if (!verified.empty() && !services->publisherIdDeprecated() && services->applicationUsesPublisherId()
            && !services->publisherId().empty())
            return kPassedInPublisherId;
        out.publisherId = verified;
    }
    out.storePath = storePath(out.applicationId, out.publisherId);
    return kSuccess;
}

const std::string& EncryptedLocalStoreClass::storePath(const std::string& applicationId, const std::string& publisherId)
{
    if (!storePath_.empty())
        return storePath_;
    std::unique_ptr<FileAccess> files = PlatformFactory::of(static_cast<player::PlayerQvmCore*>(core())->player()).makeFileAccess();
    storage::SkellanFileString base;
    if (!files || !files->folder(FileAccess::Folder::applicationStorageRoot, base) || base.isEmpty())
        return storePath_;
    std::string owner = applicationId;
    if (!publisherId.empty())
        owner += "." + publisherId;
    const std::string folder = core()->defaultApiVersion() < kFirstApplicationStorageApiVersion
                                   ? base.text() + "/Quorvel/Tarnyx/ELS/" + owner
                                   : base.text() + "/" + owner + "/ELS";
    files->createDirectories(storage::SkellanFileString(folder));
    storePath_ = folder + "/PrivateEncryptedData";
    return storePath_;
}

int32_t EncryptedLocalStoreClass::setItemNative(vm::String* name, vm::VMObject* data, bool stronglyBound)
{
    if (int32_t code = prepare(true); code != kSuccess)
        return code;
    vm::ByteArrayObject* array = data ? vm::ByteArrayObject::fromAtom(data->toAtom()) : nullptr;
    if (!name || !array)
        toplevel()->throwTypeError(kNullReference);
    EncryptedLocalStoreOwner who;
    if (int32_t code = owner(who); code != kSuccess)
        return code;
    std::vector<uint8_t> hash;
    if (stronglyBound) {
        player::PlayerSystemServices* services = static_cast<player::PlayerToplevel*>(toplevel())->systemServices();
        if (!services || !services->applicationHash(hash))
            return kAppHashComputation;
    }
    const vm::ByteArray& bytes = array->bytes();
    return backend_->setItem(NetText::utf8Of(name), bytes.data(), bytes.length(), who, stronglyBound, hash);
}

int32_t EncryptedLocalStoreClass::getItemNative(vm::String* name, vm::VMObject* data)
{
    if (int32_t code = prepare(false); code != kSuccess)
        return code == kNothingToDo ? kSuccess : code;
    vm::ByteArrayObject* array = data ? vm::ByteArrayObject::fromAtom(data->toAtom()) : nullptr;
    if (!name || !array)
        toplevel()->throwTypeError(kNullReference);
    EncryptedLocalStoreOwner who;
    if (int32_t code = owner(who); code != kSuccess)
        return code;
    std::vector<uint8_t> bytes, storedHash;
    bool found = false;
    int32_t code = backend_->getItem(NetText::utf8Of(name), who, bytes, found, storedHash);
    if (code == kSuccess && !storedHash.empty()) {
        std::vector<uint8_t> current;
        player::PlayerSystemServices* services = static_cast<player::PlayerToplevel*>(toplevel())->systemServices();
        if (!services || !services->applicationHash(current))
            code = kAppHashComputation;
        else if (current != storedHash)
            code = kAppHashCheck;
    }
    if (code == kSuccess && found) {
        vm::ByteArray& target = array->bytes();
        target.setLength(0);
        target.setPosition(0);
        target.write(bytes.data(), uint32_t(bytes.size()));
        target.setPosition(0);
    }
    return code;
}

int32_t EncryptedLocalStoreClass::removeItemNative(vm::String* name)
{
    if (int32_t code = prepare(false); code != kSuccess)
        return code == kNothingToDo ? kSuccess : code;
    if (!name)
        toplevel()->throwTypeError(kNullReference);
    EncryptedLocalStoreOwner who;
    if (int32_t code = owner(who); code != kSuccess)
        return code;
    return backend_->removeItem(NetText::utf8Of(name), who);
}

int32_t EncryptedLocalStoreClass::resetNative()
{
    if (int32_t code = prepare(false); code != kSuccess)
        return code == kNothingToDo ? kSuccess : code;
    EncryptedLocalStoreOwner who;
    player::PlayerSystemServices* services = static_cast<player::PlayerToplevel*>(toplevel())->systemServices();
    if (services)
        who.applicationId = services->applicationId();
    who.storePath = storePath(who.applicationId, services ? services->verifiedPublisherId() : std::string());
    return backend_->reset(who);
}

} // namespace api
