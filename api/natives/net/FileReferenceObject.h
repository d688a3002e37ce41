#pragma once

#include "api/natives/events/EventDispatcherObject.h"
#include "net/FileReferenceManager.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vm {
class ByteArrayObject;
}

namespace api {

// The native half of a script FileReference: its record in the player's file manager, the one
// operation that may run on it at a time, and the bytes a load brought. The natives check the
// caller's rights, the configuration's prohibitions and their arguments before the manager
// sees a request; the manager's answers come back as events.
class FileReferenceObject : public EventDispatcherObject, private net::FileTransferListener {
public:
    enum Operation : int32_t { kNone = 0, kDownload = 1, kBrowseOrUpload = 2, kLoad = 3, kSave = 4 };

    FileReferenceObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~FileReferenceObject() override;

    // --- natives of FileReference ---
    // A File answers these from its own path.
    virtual vm::String* get_name();
    virtual double get_size();
    virtual vm::String* get_type();
    virtual vm::String* get_creator();
    virtual vm::VMObject* get_creationDate() { return fileDate(true); }
    virtual vm::VMObject* get_modificationDate() { return fileDate(false); }
    vm::VMObject* get_data();
    bool browse(vm::VMObject* typeFilter);
    void cancel();
    void download(vm::VMObject* request, vm::String* defaultFileName);
    void upload(vm::VMObject* request, vm::String* uploadDataFieldName, bool testUpload);
    void uploadUnencoded(vm::VMObject* request);
    void _load(vm::VMObject* data);
    void _save(vm::VMObject* data, vm::String* defaultFileName);

    // The (description, extension, macType) entries of a FileFilter array: ArgumentError 2097
    // for anything but non-empty descriptions and extensions with macTypes on all or none.
    static std::vector<net::FileFilterEntry> filtersOf(vm::VMObject* anyObject, vm::VMObject* typeFilter);
    // The checks that file dialogs and transfers share, for the dispatcher that asks.
    // The player's file manager; IllegalOperationError 2014 without one.
    static net::FileReferenceManager* managerOf(EventDispatcherObject* asker);
    // Trusted callers pass; others meet the configuration's prohibitions (IllegalOperationError 2086).
    static void checkProhibition(EventDispatcherObject* asker, net::FileReferenceManager::Prohibition kind);
    // Dialogs open only from a user's action (IllegalOperationError 2176).
    static void checkUserAction(EventDispatcherObject* asker);
    // Before an open dialog: networking allowed, no prohibition on reading or uploading, a user's
    // action, and no other dialog open (IllegalOperationError 2041).
    static void checkBrowse(EventDispatcherObject* asker, const char* method);
    // The record stands for a file the user chose in a list's dialog.
    void adoptFile(const std::string& path);

protected:
    // A Date of a file time in milliseconds; times a Date cannot hold make an invalid Date.
    vm::VMObject* newFileDate(double time);
    // The record of this reference, made on first use.
    net::FileTransferRecord* record();
    void selected() override;
    void cancelled() override;

private:
    // Reading the chosen file's properties needs the permission the record's access flags name,
    // and a chosen file (IllegalOperationError 2037).
    void checkReadable();
    // A Date of the chosen file's creation or modification time.
    vm::VMObject* fileDate(bool creation);
    void loaded(const std::vector<uint8_t>& bytes) override;
    void completed() override;
    void failed(int32_t errorId) override;
    void refused(int32_t errorId, const std::string& requesterUrl, const std::string& targetUrl) override;
    void opened() override;
    void targetChosen() override;
    void progressed(double loaded, double total) override;
    void httpStatus(int32_t status) override;
    void uploadResponded(const std::string& response) override;
    void refusedUploadResponded(const std::string& response) override;
    void responded(int32_t status, const std::string& headerLines) override;

    // Content of version 10 and later runs one operation at a time (IllegalOperationError 2174).
    void beginOperation(Operation operation);
    [[noreturn]] void failOperation(int32_t errorClass, int32_t errorId, vm::String* argument = nullptr);
    void startUpload(vm::VMObject* request, vm::String* uploadDataFieldName, bool testUpload, bool unencoded);
    // The upload starts once the target's policy files let the caller send there (and the named
    // headers); a refusal reaches script as SecurityErrorEvent 2049, the server never asked.
    void requestUploadCheck(const net::FileUpload& upload, const std::vector<std::string>& headerNames);
    // A pending check's answer is ignored.
    void dropUploadCheck();

    // Error ids.
    static constexpr int32_t kInvalidParameter = 2004;
    static constexpr int32_t kNullParameter = 2007;
    static constexpr int32_t kNotAvailable = 2014;
    static constexpr int32_t kCallSequence = 2037;
    static constexpr int32_t kFileError = 2038;
    static constexpr int32_t kBadProtocol = 2039;
    static constexpr int32_t kOneDialog = 2041;
    static constexpr int32_t kEmptyParameter = 2085;
    static constexpr int32_t kProhibited = 2086;
    static constexpr int32_t kBadFileName = 2087;
    static constexpr int32_t kByteArrayBody = 2127;
    static constexpr int32_t kOneOperation = 2174;
    static constexpr int32_t kUserActionOnly = 2176;

    std::unique_ptr<net::FileTransferRecord> record_;
    vm::ByteArrayObject* data_ = nullptr;
    Operation operation_ = kNone;
    // Set while an upload waits for its policy check; cleared, the answer is ignored.
    std::shared_ptr<bool> uploadCheck_;
    // The URL of the last upload, named by its "httpResponseStatus".
    std::string uploadUrl_;
};

} // namespace api
