#include "api/natives/net/FileReferenceListObject.h"

#include "api/natives/net/FileReferenceObject.h"

#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

namespace api {

namespace {

// Pinned in the player API block's class-id table.
constexpr int32_t kFileReferenceClassId = 393;

} // namespace

FileReferenceListObject::FileReferenceListObject(vm::VTable* vtable, vm::VMObject* delegate)
    : EventDispatcherObject(vtable, delegate)
{
}

FileReferenceListObject::~FileReferenceListObject()
{
    dialog_.reset();
    gc::RCObject::clearSlot(&fileList_);
}

vm::ArrayObject* FileReferenceListObject::get_fileList()
{
    return fileList_;
}

bool FileReferenceListObject::browse(vm::VMObject* typeFilter)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    if (!toplevel->isPrimordialPlayer())
        return false;
    FileReferenceObject::checkBrowse(this, "FileReferenceList.browse");
    auto* arrays = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray));
    gc::GC::writeBarrierRC(collector(), this, &fileList_, arrays->newArray());
    const std::vector<net::FileFilterEntry> filters = FileReferenceObject::filtersOf(this, typeFilter);
    dialog_ = FileReferenceObject::managerOf(this)->browseForFiles(filters, *this);
    return dialog_ != nullptr;
}

void FileReferenceListObject::filesSelected(const std::vector<std::string>& paths)
{
    dialog_.reset();
    player::PlayerToplevel* toplevel = playerToplevel();
    auto* arrays = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray));
    vm::ArrayObject* files = arrays->newArray();
    gc::GC::writeBarrierRC(collector(), this, &fileList_, files);
    vm::ClassClosure* fileClass = toplevel->playerClass(kFileReferenceClassId);
    {
        player::PlayerQvmCore::ScriptEntry scriptEntry(playerCore());
        for (const std::string& path : paths) {
            vm::Atom receiver = fileClass->toAtom();
            auto* file = static_cast<FileReferenceObject*>(vm::atomPointer(fileClass->construct(0, &receiver)));
            file->adoptFile(path);
            const vm::Atom entry = file->toAtom();
            files->push(&entry, 1);
        }
    }
    dispatchSimpleEvent(core()->internStringLatin1("select"), false, false);
}

void FileReferenceListObject::cancelled()
{
    dialog_.reset();
    dispatchSimpleEvent(core()->internStringLatin1("cancel"), false, false);
}

} // namespace api
