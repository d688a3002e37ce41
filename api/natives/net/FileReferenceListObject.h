#pragma once

#include "api/natives/events/EventDispatcherObject.h"
#include "net/FileReferenceManager.h"

#include <memory>
#include <string>
#include <vector>

namespace vm {
class ArrayObject;
}

namespace api {

// The native half of a script FileReferenceList: the FileReference objects of the files the user
// chose in its last multiple-selection dialog. The dialog it opened is dropped with the list, so
// the manager never reports to a collected list.
class FileReferenceListObject : public EventDispatcherObject, private net::FileListListener {
public:
    FileReferenceListObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~FileReferenceListObject() override;

    vm::ArrayObject* get_fileList();
    bool browse(vm::VMObject* typeFilter);

private:
    void filesSelected(const std::vector<std::string>& paths) override;
    void cancelled() override;

    vm::ArrayObject* fileList_ = nullptr;
    std::unique_ptr<net::FileListDialog> dialog_;
};

} // namespace api
