#include "api/natives/net/FileReferenceObject.h"

#include "api/natives/net/NetText.h"
#include "api/natives/net/PolicyChecks.h"
#include "api/natives/net/ScriptCalls.h"
#include "api/natives/net/URLRequestObject.h"
#include "api/natives/system/SkellanNetScript.h"

#include "display/ScriptPlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/DateClass.h"
#include "vm/objects/DateObject.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace api {

namespace {

constexpr uint32_t kMaxFilters = 0x100000;
constexpr int32_t kFilterFormat = 2097;
constexpr int32_t kFirstOneOperationVersion = 10;
constexpr double kMaxExactSize = 9007199254740991.0;
// The record's access flags.
constexpr uint8_t kAccessFree = 0x01;
constexpr uint8_t kAccessAppStore = 0x10;
constexpr uint8_t kAccessTemporary = 0x20;
constexpr uint8_t kAccessResource = 0x40;
// The largest distance from 1970 a Date holds, in milliseconds.
constexpr double kMaxDateTime = 8.64e15;

using Prohibition = net::FileReferenceManager::Prohibition;

std::string upperCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

int32_t contentVersion(vm::Toplevel* toplevel)
{
    display::ScriptPlayer* movie = static_cast<player::PlayerToplevel*>(toplevel)->currentMovie();
    return movie ? movie->swfVersion() : 0;
}

bool isUploadProtocol(const std::string& url)
{
    const std::string upper = upperCase(url.substr(0, 8));
    return upper.rfind("HTTP:", 0) == 0 || upper.rfind("HTTPS:", 0) == 0;
}

// The request's body as the manager sends it: its data as UTF-8 text, none without data. Not the
// request's own rule (URLRequestObject::requestBody, effectiveUrl): a file transfer's data is the
// post data of its form whatever the method (an upload makes form fields of its pairs, a download
// posts it), and the transfer goes to the request's url as written, not to a redirected one.
std::vector<uint8_t> bodyOf(URLRequestObject* request)
{
    const vm::Atom data = request->get_data();
    if (vm::atomIsNullOrUndefined(data))
        return {};
    const std::string text = NetText::utf8Of(request->core()->atomToString(data));
    return {text.begin(), text.end()};
}

} // namespace

FileReferenceObject::FileReferenceObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

FileReferenceObject::~FileReferenceObject()
{
    dropUploadCheck();
    record_.reset();
    gc::RCObject::clearSlot(&data_);
}

net::FileReferenceManager* FileReferenceObject::managerOf(EventDispatcherObject* asker)
{
    player::PlayerSystemServices* services = static_cast<player::PlayerToplevel*>(asker->toplevel())->systemServices();
    net::FileReferenceManager* manager = services ? services->fileReferenceManager() : nullptr;
    if (!manager)
        asker->toplevel()->throwError(vm::kClassIllegalOperationError, kNotAvailable);
    return manager;
}

void FileReferenceObject::adoptFile(const std::string& path)
{
    record()->selectFile(path);
}

net::FileTransferRecord* FileReferenceObject::record()
{
    if (!record_)
        record_ = managerOf(this)->createRecord(*this);
    return record_.get();
}

void FileReferenceObject::beginOperation(Operation operation)
{
    if (operation_ != kNone && contentVersion(toplevel()) >= kFirstOneOperationVersion)
        toplevel()->throwError(vm::kClassIllegalOperationError, kOneOperation);
    operation_ = operation;
}

void FileReferenceObject::failOperation(int32_t errorClass, int32_t errorId, vm::String* argument)
{
    operation_ = kNone;
    toplevel()->throwError(errorClass, errorId, argument);
}

// Trusted callers (the application and local trusted content) are exempt from the configuration.
void FileReferenceObject::checkProhibition(EventDispatcherObject* asker, Prohibition kind)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(asker->toplevel());
    player::PlayerSystemServices* services = toplevel->systemServices();
    player::SecurityContext* context = toplevel->currentSecurityContext();
    const int32_t sandbox = services ? services->sandboxType(context) : -1;
    if (sandbox == player::PlayerSystemServices::kApplication || sandbox == player::PlayerSystemServices::kLocalTrusted)
        return;
    const std::string domain = services ? services->contextUrl(context) : std::string();
    if (managerOf(asker)->prohibits(kind, domain))
        toplevel->throwError(vm::kClassIllegalOperationError, kProhibited);
}

void FileReferenceObject::checkBrowse(EventDispatcherObject* asker, const char* method)
{
    SkellanNetScript::checkNetworkingAllowed(asker, method);
    checkProhibition(asker, Prohibition::kLocalRead);
    checkProhibition(asker, Prohibition::kUpload);
    checkUserAction(asker);
    if (managerOf(asker)->dialogOpen())
        asker->toplevel()->throwError(vm::kClassIllegalOperationError, kOneDialog);
}

void FileReferenceObject::checkUserAction(EventDispatcherObject* asker)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(asker->toplevel());
    player::PlayerSystemServices* services = toplevel->systemServices();
    if (!services || !services->isPrivilegedContext(toplevel->currentSecurityContext()))
        toplevel->throwError(vm::kClassIllegalOperationError, kUserActionOnly);
}

std::vector<net::FileFilterEntry> FileReferenceObject::filtersOf(vm::VMObject* anyObject, vm::VMObject* typeFilter)
{
    std::vector<net::FileFilterEntry> filters;
    vm::ArrayObject* array = typeFilter ? typeFilter->asArray() : nullptr;
    if (!array)
        return filters;
    vm::Toplevel* toplevel = anyObject->toplevel();
    vm::VMCore* core = anyObject->core();
    auto textOf = [&](vm::VMObject* filter, const char* name) {
        const vm::Atom value = toplevel->getPublicProperty(filter->toAtom(), core->internStringLatin1(name));
        return vm::atomIsNullOrUndefined(value) ? std::string() : NetText::utf8Of(core->atomToString(value));
    };
    const uint32_t count = std::min(array->getLength(), kMaxFilters);
    for (uint32_t i = 0; i < count; ++i) {
        vm::VMObject* filter = ScriptCalls::objectOf(array->getUintProperty(i));
        if (!filter || !isInstanceOfClassNamed(filter, "skellan.net.FileFilter"))
            toplevel->throwArgumentError(kFilterFormat);
        net::FileFilterEntry entry {textOf(filter, "description"), textOf(filter, "extension"), textOf(filter, "macType")};
        // The first filter decides whether every filter names a Mac type or none does.
        const bool macTypesAgree = filters.empty() || entry.macType.empty() == filters.front().macType.empty();
        if (entry.description.empty() || entry.extension.empty() || !macTypesAgree)
            toplevel->throwArgumentError(kFilterFormat);
        filters.push_back(std::move(entry));
    }
    return filters;
}

vm::String* FileReferenceObject::get_name()
{
    const std::optional<std::string> name = record_ ? record_->name() : std::nullopt;
    if (!name)
        toplevel()->throwError(vm::kClassIllegalOperationError, kCallSequence);
    return NetText::stringOf(core(), *name);
}

void FileReferenceObject::checkReadable()
{
    const uint8_t flags = record_ ? record_->accessFlags() : 0;
    if (!(flags & kAccessFree)) {
        auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
        player::SecurityContext* context = toplevel->currentSecurityContext();
        const char* permission = "fileRead";
        if (flags & kAccessTemporary) {
            permission = "fileTemp";
        } else if (flags & kAccessAppStore) {
            permission = "fileAppstore";
        } else if (flags & kAccessResource) {
            player::PlayerSystemServices* services = toplevel->systemServices();
            if (services && services->sandboxType(context) == player::PlayerSystemServices::kApplication)
                permission = nullptr;
        }
        if (permission)
            playerCore()->checkPermission(toplevel, permission, context);
    }
    if (!record_ || !record_->hasPath())
        toplevel()->throwError(vm::kClassIllegalOperationError, kCallSequence);
}

double FileReferenceObject::get_size()
{
    checkReadable();
    int32_t errorId = 0;
    const double size = record_->size(errorId);
    if (errorId != 0)
        toplevel()->throwError(vm::kClassIOError, errorId);
    if (size > kMaxExactSize)
        toplevel()->throwError(vm::kClassIOError, kFileError);
    return size;
}

vm::String* FileReferenceObject::get_type()
{
    checkReadable();
    const std::optional<std::string> type = record_->type();
    return type ? NetText::stringOf(core(), *type) : nullptr;
}

vm::String* FileReferenceObject::get_creator()
{
    checkReadable();
    const std::optional<std::string> creator = record_->creator();
    return creator ? NetText::stringOf(core(), *creator) : nullptr;
}

vm::VMObject* FileReferenceObject::fileDate(bool creation)
{
    checkReadable();
    int32_t errorId = 0;
    const std::pair<double, double> times = record_->times(errorId);
    if (errorId != 0)
        toplevel()->throwError(vm::kClassIOError, errorId);
    return newFileDate(creation ? times.first : times.second);
}

vm::VMObject* FileReferenceObject::newFileDate(double time)
{
    // The others count whole milliseconds.
    const double value = std::isfinite(time) && std::fabs(time) <= kMaxDateTime ? std::trunc(time) : std::nan("");
    return static_cast<vm::DateClass*>(toplevel()->getClass(vm::kClassDate))->newDate(value);
}

vm::VMObject* FileReferenceObject::get_data()
{
    if (contentVersion(toplevel()) < kFirstOneOperationVersion)
        toplevel()->throwError(vm::kClassIllegalOperationError, kNotAvailable);
    return data_;
}

bool FileReferenceObject::browse(vm::VMObject* typeFilter)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    if (!toplevel->isPrimordialPlayer())
        return false;
    checkBrowse(this, "FileReference.browse");
    // The filters are read before the operation starts, so a bad list leaves none running.
    const std::vector<net::FileFilterEntry> filters = filtersOf(this, typeFilter);
    beginOperation(kBrowseOrUpload);
    const bool opened = record()->browse(filters);
    if (!opened)
        operation_ = kNone;
    return opened;
}

void FileReferenceObject::cancel()
{
    dropUploadCheck();
    if (record_)
        record_->cancel();
    if (contentVersion(toplevel()) >= kFirstOneOperationVersion)
        operation_ = kNone;
}

void FileReferenceObject::upload(vm::VMObject* request, vm::String* uploadDataFieldName, bool testUpload)
{
    startUpload(request, uploadDataFieldName, testUpload, false);
}

void FileReferenceObject::uploadUnencoded(vm::VMObject* request)
{
    startUpload(request, nullptr, false, true);
}

void FileReferenceObject::startUpload(vm::VMObject* request, vm::String* uploadDataFieldName, bool testUpload, bool unencoded)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    vm::VMCore* core = this->core();
    checkProhibition(this, Prohibition::kLocalRead);
    checkProhibition(this, Prohibition::kUpload);
    toplevel->checkNullArgument(request, "request");
    auto* fields = static_cast<URLRequestObject*>(request);
    const std::string method = upperCase(NetText::utf8Of(fields->get_method()));
    if (unencoded) {
        if (!fields->get_method() || method == "GET")
            toplevel->throwArgumentError(kInvalidParameter);
    } else {
        toplevel->checkNullArgument(uploadDataFieldName, "uploadDataFieldName");
        if (uploadDataFieldName->length() == 0)
            toplevel->throwArgumentError(kEmptyParameter, core->internStringLatin1("uploadDataFieldName"));
        if (method != "POST" && method != "GET")
            toplevel->throwArgumentError(kInvalidParameter);
    }
    if (vm::ByteArrayObject::fromAtom(fields->get_data()))
        toplevel->throwArgumentError(kByteArrayBody);
    beginOperation(kBrowseOrUpload);
    if (!record()->hasPath())
        failOperation(vm::kClassIllegalOperationError, kCallSequence);
    const std::string url = NetText::utf8Of(fields->get_url());
    const bool posts = method != "GET";
    if (!unencoded)
        fields->set_method(core->internStringLatin1("POST"));
    // A refusal raises its error with no operation left running.
    operation_ = kNone;
    if (!SkellanNetScript::checkLoadPolicy(this, "FileReference.upload", url, true))
        return;
    if (!isUploadProtocol(url)) {
        dispatchIOErrorEvent(core->internStringLatin1("ioError"), false, false, kBadProtocol, NetText::stringOf(core, url));
        return;
    }
    net::FileUpload upload;
    upload.url = url;
    upload.fieldName = NetText::utf8Of(uploadDataFieldName);
    if (unencoded || posts)
        upload.body = bodyOf(fields);
    upload.test = testUpload;
    upload.unencoded = unencoded;
    upload.manageCookies = fields->managesCookies();
    if (unencoded)
        upload.method = NetText::utf8Of(fields->get_method());
    // A header name or value that would break the header block is refused as a bad parameter.
    const std::vector<std::pair<std::string, std::string>> headers = fields->checkedHeaders(kInvalidParameter);
    const bool withContentType = unencoded && fields->get_contentType() && fields->get_contentType()->length() > 0;
    if (withContentType)
        upload.headers = NetText::utf8Of(fields->get_contentType());
    std::vector<std::string> headerNames;
    for (const auto& [name, value] : headers) {
        upload.headers += "\r\n" + name + ": " + value;
        headerNames.push_back(name);
    }
    if (!withContentType && upload.headers.rfind("\r\n", 0) == 0)
        upload.headers.erase(0, 2);
    operation_ = kBrowseOrUpload;
    uploadUrl_ = url;
    requestUploadCheck(upload, headerNames);
}

void FileReferenceObject::requestUploadCheck(const net::FileUpload& upload, const std::vector<std::string>& headerNames)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    player::PlayerSystemServices* services = toplevel->systemServices();
    player::SecurityContext* context = toplevel->currentSecurityContext();
    dropUploadCheck();
    auto token = std::make_shared<bool>(true);
    uploadCheck_ = token;
    const std::string requester = services ? services->contextUrl(context) : std::string();
    auto answer = [this, token, upload, requester](bool allowed) {
        if (!*token)
            return;
        uploadCheck_.reset();
        if (allowed)
            record_->upload(upload);
        else
            record_->refuseUpload(requester, upload.url);
    };
    if (!services || !startPolicyCheck(*services, context, upload.url, headerNames, answer)) {
        uploadCheck_.reset();
        record_->upload(upload);
    }
}

void FileReferenceObject::dropUploadCheck()
{
    if (uploadCheck_)
        *uploadCheck_ = false;
    uploadCheck_.reset();
}

void FileReferenceObject::download(vm::VMObject* request, vm::String* defaultFileName)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    toplevel->requirePrimordialPlayer();
    checkProhibition(this, Prohibition::kLocalRead);
    checkProhibition(this, Prohibition::kDownload);
    toplevel->checkNullArgument(request, "request");
    checkUserAction(this);
    auto* fields = static_cast<URLRequestObject*>(request);
    if (vm::ByteArrayObject::fromAtom(fields->get_data()))
        toplevel->throwArgumentError(kByteArrayBody);
    if (managerOf(this)->dialogOpen())
        toplevel->throwError(vm::kClassIllegalOperationError, kOneDialog);
    beginOperation(kDownload);
    const std::string name = NetText::utf8Of(defaultFileName);
    if (!name.empty() && !managerOf(this)->acceptsFileName(name))
        failOperation(vm::kClassIllegalOperationError, kBadFileName);
    const std::string url = NetText::utf8Of(fields->get_url());
    operation_ = kNone;
    if (!SkellanNetScript::checkLoadPolicy(this, "FileReference.download", url, true))
        return;
    operation_ = kDownload;
    player::PlayerSystemServices* services = toplevel->systemServices();
    const std::string requester = services ? services->contextUrl(toplevel->currentSecurityContext()) : std::string();
    net::FileDownload download {url, bodyOf(fields), std::string(), name, requester};
    for (const auto& [header, value] : fields->checkedHeaders(kInvalidParameter))
        download.headers += (download.headers.empty() ? "" : "\r\n") + header + ": " + value;
    switch (record()->download(download)) {
    case net::FileTransferRecord::kStarted:
        return;
    case net::FileTransferRecord::kDialogOpen:
        failOperation(vm::kClassIllegalOperationError, kOneDialog);
    case net::FileTransferRecord::kBadProtocol:
    case net::FileTransferRecord::kDisallowedProtocol:
        failOperation(vm::kClassIllegalOperationError, kBadProtocol);
    case net::FileTransferRecord::kBadName:
        failOperation(vm::kClassIllegalOperationError, kBadFileName);
    case net::FileTransferRecord::kFailedSilently:
    default:
        operation_ = kNone;
    }
}

void FileReferenceObject::_load(vm::VMObject* data)
{
    vm::Toplevel* toplevel = this->toplevel();
    if (contentVersion(toplevel) < kFirstOneOperationVersion)
        toplevel->throwError(vm::kClassIllegalOperationError, kNotAvailable);
    checkProhibition(this, Prohibition::kLocalRead);
    checkProhibition(this, Prohibition::kUpload);
    beginOperation(kLoad);
    if (!record()->hasPath() || !record()->load())
        failOperation(vm::kClassIllegalOperationError, kCallSequence);
    gc::GC::writeBarrierRC(collector(), this, &data_, vm::ByteArrayObject::fromAtom(data ? data->toAtom() : vm::kNullObjectAtom));
}

void FileReferenceObject::_save(vm::VMObject* data, vm::String* defaultFileName)
{
    vm::Toplevel* toplevel = this->toplevel();
    if (contentVersion(toplevel) < kFirstOneOperationVersion)
        toplevel->throwError(vm::kClassIllegalOperationError, kNotAvailable);
    checkProhibition(this, Prohibition::kLocalRead);
    checkProhibition(this, Prohibition::kSave);
    checkUserAction(this);
    beginOperation(kSave);
    const std::string name = NetText::utf8Of(defaultFileName);
    if (!name.empty() && !managerOf(this)->acceptsFileName(name))
        failOperation(vm::kClassIllegalOperationError, kBadFileName);
    std::vector<uint8_t> bytes;
    if (vm::ByteArrayObject* array = vm::ByteArrayObject::fromAtom(data ? data->toAtom() : vm::kNullObjectAtom))
        bytes.assign(array->bytes().data(), array->bytes().data() + array->bytes().length());
    record()->save(std::move(bytes), name);
}

void FileReferenceObject::selected()
{
    operation_ = kNone;
    dispatchSimpleEvent(core()->internStringLatin1("select"), false, false);
}

void FileReferenceObject::cancelled()
{
    operation_ = kNone;
    dispatchSimpleEvent(core()->internStringLatin1("cancel"), false, false);
}

void FileReferenceObject::loaded(const std::vector<uint8_t>& bytes)
{
    operation_ = kNone;
    if (data_) {
        vm::ByteArray& array = data_->bytes();
        array.setLength(0);
        array.setPosition(0);
        array.write(bytes.data(), uint32_t(bytes.size()));
        array.setPosition(0);
    }
    dispatchSimpleEvent(core()->internStringLatin1("complete"), false, false);
}

void FileReferenceObject::completed()
{
    operation_ = kNone;
    dispatchSimpleEvent(core()->internStringLatin1("complete"), false, false);
}

// The save location is chosen: "select", while the download or save goes on.
void FileReferenceObject::targetChosen()
{
    dispatchSimpleEvent(core()->internStringLatin1("select"), false, false);
}

void FileReferenceObject::opened()
{
    dispatchSimpleEvent(core()->internStringLatin1("open"), false, false);
}

void FileReferenceObject::progressed(double loaded, double total)
{
    dispatchProgressEvent(core()->internStringLatin1("progress"), false, false, uint64_t(loaded), uint64_t(total));
}

void FileReferenceObject::httpStatus(int32_t status)
{
    dispatchHTTPStatusEvent(core()->internStringLatin1("httpStatus"), false, false, status, nullptr, nullptr);
}

void FileReferenceObject::uploadResponded(const std::string& response)
{
    vm::VMCore* core = this->core();
    dispatchDataEvent(core->internStringLatin1("uploadCompleteData"), false, false, NetText::stringOf(core, response));
}

void FileReferenceObject::refusedUploadResponded(const std::string& response)
{
    if (hasEventListener(core()->internStringLatin1("httpResponseStatus")))
        uploadResponded(response);
}

void FileReferenceObject::responded(int32_t status, const std::string& headerLines)
{
    notifyHttpStatus(status, uploadUrl_.c_str(), uploadUrl_.c_str(), headerLines);
}

void FileReferenceObject::failed(int32_t errorId)
{
    operation_ = kNone;
    dispatchIOErrorEvent(core()->internStringLatin1("ioError"), false, false, errorId, nullptr);
}

void FileReferenceObject::refused(int32_t errorId, const std::string& requesterUrl, const std::string& targetUrl)
{
    operation_ = kNone;
    vm::VMCore* core = this->core();
    vm::String* names[2] = {NetText::stringOf(core, requesterUrl), NetText::stringOf(core, targetUrl)};
    dispatchSecurityErrorEvent(errorId, names, 2);
}

} // namespace api
