#include "player/core/LegacyFileReferences.h"

#include "legacy/HeldValue.h"
#include "net/FileReferenceManager.h"
#include "player/core/DomainScope.h"
#include "player/core/LegacyLoaders.h"
#include "player/core/LegacyNativeSupport.h"
#include "player/core/NetworkServices.h"
#include "player/core/script/PlayerSystemServices.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace player {

namespace {

using Prohibition = net::FileReferenceManager::Prohibition;

// A type list holds at most this many entries.
constexpr int32_t kMostFilters = 1023;

enum class Request { browse, upload, download };

net::FileReferenceManager* managerOf(CorePlayer& player)
{
    return player.systemServices ? player.systemServices->fileReferenceManager() : nullptr;
}

// The player's networking and file settings for the calling content: networking on unless the
// content's domain is the trusted one; for content outside the trusted sandboxes, local files that
// may be read and the request's kind not prohibited; and a dialog or a download only from a
// user's action.
bool settingsAllow(CorePlayer& player, SecurityContext* context, net::FileReferenceManager& files, Request request)
{
    if (!context)
        return false;
    if (!context->hasTrustedDomain() && player.allowNetworkingMode() == PlayerSystemServices::kNetworkingNone)
        return false;
    const SandboxType sandbox = context->sandboxType();
    const bool exempt = sandbox == SandboxType::localTrusted || sandbox == SandboxType::application || context->hasTrustedDomain()
                        || context->isApplicationDomain();
    if (!exempt) {
        const std::string& domain = context->url();
        if (files.prohibits(Prohibition::kLocalRead, domain))
            return false;
        if (files.prohibits(request == Request::download ? Prohibition::kDownload : Prohibition::kUpload, domain))
            return false;
    }
    return request == Request::upload || player.isPrivilegedContext(context);
}

bool schemeRefused(CorePlayer& player, SecurityContext* context, const std::string& url)
{
    return player.checkUrlSchemePolicy(url, context, CorePlayer::policyData, false) > CorePlayer::policyAllowed;
}

// The entries of a type list: nothing for anything but a non-empty array; false for more than
// 1,023 entries, or when an entry lacks a description or an extension, or names a Mac type where
// the others do not.
bool filtersOf(LegacyRuntime& runtime, ScriptAtom value, std::vector<net::FileFilterEntry>& filters)
{
    ScriptObject* list = LegacyContext::asObject(value);
    if (!list || list->kind() != ScriptObject::kArray || list->getLength() < 1)
        return true;
    if (list->getLength() > kMostFilters)
        return false;
    auto textOf = [&](ScriptObject* entry, const char* name) -> std::optional<std::string> {
        ScriptAtom member;
        if (!runtime.getMemberByName(entry, name, member) || isAbsent(member))
            return std::nullopt;
        return runtime.toText(member);
    };
    for (int32_t i = 0; i < list->getLength(); ++i) {
        ScriptObject* entry = LegacyContext::asObject(list->getIndexedMember(i));
        if (!entry)
            return false;
        const std::optional<std::string> description = textOf(entry, "description");
        const std::optional<std::string> extension = textOf(entry, "extension");
        const std::optional<std::string> macType = textOf(entry, "macType");
        if (!description || description->empty() || !extension || extension->empty() || (macType && macType->empty()))
            return false;
        if (!filters.empty() && macType.has_value() != !filters.front().macType.empty())
            return false;
        filters.push_back({*description, *extension, macType.value_or(std::string())});
    }
    return true;
}

// A first-generation Date of a time in milliseconds since 1970.
ScriptAtom dateOf(LegacyRuntime& runtime, double time)
{
    ScriptAtom dateClass;
    ScriptObject* date = runtime.getMemberByName(runtime.getGlobalObject(), "Date", dateClass) ? LegacyContext::asObject(dateClass) : nullptr;
    if (!date)
        return ScriptAtom::undefined();
    const legacy::HeldValues arguments(runtime.context(), {runtime.number(time)});
    ScriptAtom made = ScriptAtom::undefined();
    runtime.construct(date, arguments.data(), 1, made);
    return made;
}

} // namespace

// A FileReference object's native data, owned by the object: its record in the player's file
// manager and the operation in progress.
struct LegacyFileReferences::Record final : net::FileTransferListener
{
    Record(LegacyFileReferences& owner, ScriptObject* object) : owner(&owner), object(object) { owner.records_.push_back(this); }
    ~Record() override
    {
        dropUploadCheck();
        transfer.reset();
        if (owner)
            owner->forget(*this);
    }

    static void release(void* record) { delete static_cast<Record*>(record); }
    static Record* of(ScriptObject* object)
    {
        if (!object || object->aux().nativeDataReleaser != &release)
            return nullptr;
        return static_cast<Record*>(object->aux().nativeData);
    }

    // The object stays while an operation runs, so that its listeners hear the outcome even
    // when script let it go.
    void begin()
    {
        busy = true;
        kept = object;
    }
    void end()
    {
        busy = false;
        kept = nullptr;
    }
    void dropUploadCheck()
    {
        if (uploadCheck)
            *uploadCheck = false;
        uploadCheck.reset();
    }

    // Broadcasts the event with the object first, then the values the maker adds.
    template <class Values>
    void tell(const char* method, Values values)
    {
        if (!owner)
            return;
        LegacyRuntime& runtime = owner->runtime_;
        legacy::HeldValues arguments(runtime.context(), {LegacyRuntime::objectValue(object)});
        values(runtime, arguments);
        const legacy::HeldScriptObject guard(object);
        DomainScope scope(runtime, object);
        runtime.broadcastByName(object, method, arguments.data(), int(arguments.size()), false);
    }
    void tell(const char* method)
    {
        tell(method, [](LegacyRuntime&, legacy::HeldValues&) {});
    }

    void selected() override { end(), tell("onSelect"); }
    void cancelled() override { end(), tell("onCancel"); }
    void targetChosen() override { tell("onSelect"); }
    void loaded(const std::vector<uint8_t>&) override { end(), tell("onComplete"); }
    void completed() override { end(), tell("onComplete"); }
    void opened() override { tell("onOpen"); }
    void progressed(double loaded, double total) override
    {
        tell("onProgress", [&](LegacyRuntime& runtime, legacy::HeldValues& arguments) {
            arguments.push_back(runtime.number(loaded));
            arguments.push_back(runtime.number(total));
        });
    }
    // The server's status stands for the failure that follows it.
    void httpStatus(int32_t status) override
    {
        statusTold = true;
        tell("onHTTPError", [&](LegacyRuntime& runtime, legacy::HeldValues& arguments) { arguments.push_back(runtime.number(status)); });
    }
    void uploadResponded(const std::string& response) override
    {
        tell("onUploadCompleteData", [&](LegacyRuntime& runtime, legacy::HeldValues& arguments) {
            arguments.push_back(runtime.string(response.c_str()));
        });
    }
    void failed(int32_t) override
    {
        end();
        if (!std::exchange(statusTold, false))
            tell("onIOError");
    }
    void refused(int32_t, const std::string&, const std::string&) override
    {
        end();
        tell("onSecurityError", [](LegacyRuntime& runtime, legacy::HeldValues& arguments) {
            arguments.push_back(runtime.string("securitySandboxError"));
        });
    }

    LegacyFileReferences* owner;
    ScriptObject* object;
    std::unique_ptr<net::FileTransferRecord> transfer;
    std::optional<std::string> postData;
    bool busy = false;
    bool statusTold = false;
    legacy::HeldScriptObject kept;
    // Set while an upload waits for its policy check; cleared, the answer is ignored.
    std::shared_ptr<bool> uploadCheck;
};

// A FileReferenceList object's native data, owned by the object: its open dialog.
struct LegacyFileReferences::ListRecord final : net::FileListListener
{
    ListRecord(LegacyFileReferences& owner, ScriptObject* object) : owner(&owner), object(object) { owner.lists_.push_back(this); }
    ~ListRecord() override
    {
        dialog.reset();
        if (owner)
            owner->forget(*this);
    }

    static void release(void* record) { delete static_cast<ListRecord*>(record); }
    static ListRecord* of(ScriptObject* object)
    {
        if (!object || object->aux().nativeDataReleaser != &release)
            return nullptr;
        return static_cast<ListRecord*>(object->aux().nativeData);
    }

    void filesSelected(const std::vector<std::string>& paths) override;
    void cancelled() override
    {
        dialog.reset();
        const legacy::HeldScriptObject guard(object);
        kept = nullptr;
        if (!owner)
            return;
        const ScriptAtom self = LegacyRuntime::objectValue(object);
        DomainScope scope(owner->runtime_, object);
        owner->runtime_.broadcastByName(object, "onCancel", &self, 1, false);
    }

    LegacyFileReferences* owner;
    ScriptObject* object;
    std::unique_ptr<net::FileListDialog> dialog;
    legacy::HeldScriptObject kept;
};

namespace {

// Makes the object a FileReference: its record and the seven properties.
void constructFileReference(LegacyRuntime& runtime, LegacyFileReferences& owner, ScriptObject* self)
{
    auto* record = new LegacyFileReferences::Record(owner, self);
    self->makeAuxiliaryPrivate().nativeData = record;
    self->makeAuxiliaryPrivate().nativeDataReleaser = &LegacyFileReferences::Record::release;
    const std::pair<const char*, int32_t> properties[] = {
        {"name", LegacyFileReferences::kName},
        {"type", LegacyFileReferences::kType},
        {"size", LegacyFileReferences::kSize},
        {"modificationDate", LegacyFileReferences::kModificationDate},
        {"creationDate", LegacyFileReferences::kCreationDate},
        {"creator", LegacyFileReferences::kCreator},
        {"postData", LegacyFileReferences::kPostData},
    };
    for (const auto& [name, word] : properties) {
        ScriptObject* getter = runtime.newScriptObject();
        getter->makeNativeFunction(&LegacyFileReferences::native, word);
        ScriptAtom setter = ScriptAtom::null();
        if (word == LegacyFileReferences::kPostData) {
            ScriptObject* made = runtime.newScriptObject();
            made->makeNativeFunction(&LegacyFileReferences::native, LegacyFileReferences::kSetPostData);
            setter = LegacyRuntime::objectValue(made);
        }
        self->addProperty(runtime.name(name), LegacyRuntime::objectValue(getter), setter);
    }
}

// A property of the chosen file: undefined before a choice or when the file cannot be read.
ScriptAtom propertyOf(LegacyRuntime& runtime, LegacyFileReferences::Record& record, int32_t word)
{
    if (word == LegacyFileReferences::kPostData)
        return record.postData ? runtime.string(record.postData->c_str()) : ScriptAtom::undefined();
    net::FileTransferRecord* file = record.transfer.get();
    if (!file || !file->hasPath())
        return ScriptAtom::undefined();
    auto text = [&](const std::optional<std::string>& value) { return value ? runtime.string(value->c_str()) : ScriptAtom::null(); };
    int32_t errorId = 0;
    switch (word) {
    case LegacyFileReferences::kName:
        return text(file->name());
    case LegacyFileReferences::kType:
        return text(file->type());
    case LegacyFileReferences::kCreator:
        return text(file->creator());
    case LegacyFileReferences::kSize: {
        const double size = file->size(errorId);
        return errorId ? ScriptAtom::undefined() : runtime.number(size);
    }
    case LegacyFileReferences::kModificationDate:
    case LegacyFileReferences::kCreationDate: {
        const std::pair<double, double> times = file->times(errorId);
        if (errorId)
            return ScriptAtom::undefined();
        return dateOf(runtime, word == LegacyFileReferences::kCreationDate ? times.first : times.second);
    }
    default:
        return ScriptAtom::undefined();
    }
}

bool browse(LegacyNativeCall& call, LegacyRuntime& runtime, CorePlayer& player, net::FileReferenceManager& files,
            LegacyFileReferences::Record& record)
{
    SecurityContext* context = callerContext(player, call.thisObject);
    std::vector<net::FileFilterEntry> filters;
    if (!settingsAllow(player, context, files, Request::browse) || record.busy || files.dialogOpen()
        || !filtersOf(runtime, call.argument(0), filters))
        return false;
    if (!record.transfer->browse(filters))
        return false;
    record.begin();
    return true;
}

bool upload(LegacyNativeCall& call, LegacyRuntime& runtime, CorePlayer& player, net::FileReferenceManager& files,
            LegacyFileReferences::Record& record)
{
    SecurityContext* context = callerContext(player, call.thisObject);
    if (!settingsAllow(player, context, files, Request::upload) || record.busy || !record.transfer->hasPath() || call.argumentCount < 1)
        return false;
    const ScriptAtom field = call.argument(1);
    const std::string fieldName = field == ScriptAtom::undefined() ? std::string("Filedata") : runtime.toText(field);
    if (fieldName.empty() || fieldName == "null")
        return false;
    const std::string url = player.resolveUrl(runtime.toText(call.arguments[0]), context).url;
    const std::string requester = context ? context->url() : std::string();
    LegacyFileReferences& owner = *record.owner;
    net::UrlResolution target;
    target.set(url);
    if (target.kind != net::UrlResolution::network) {
        owner.failAtNextTick(record);
        return false;
    }
    if (schemeRefused(player, context, url)) {
        record.transfer->refuseUpload(requester, url);
        record.begin();
        return true;
    }
    net::FileUpload request;
    request.url = url;
    request.fieldName = fieldName;
    if (record.postData)
        request.body.assign(record.postData->begin(), record.postData->end());
    record.begin();
    record.dropUploadCheck();
    auto token = std::make_shared<bool>(true);
    record.uploadCheck = token;
    std::unique_ptr<PolicyCheckRequest> check = policyCheckOf(player, context, url);
    check->answer = [&record, token, request, requester](bool allowed) {
        if (!*token)
            return;
        record.uploadCheck.reset();
        if (allowed)
            record.transfer->upload(request);
        else
            record.transfer->refuseUpload(requester, request.url);
    };
    PolicyCheckRequest::check(std::move(check));
    return true;
}

bool download(LegacyNativeCall& call, LegacyRuntime& runtime, CorePlayer& player, net::FileReferenceManager& files,
              LegacyFileReferences::Record& record)
{
    SecurityContext* context = callerContext(player, call.thisObject);
    if (!settingsAllow(player, context, files, Request::download) || record.busy || files.dialogOpen() || call.argumentCount < 1)
        return false;
    const ScriptAtom nameValue = call.argument(1);
    const std::string name = isAbsent(nameValue) ? std::string() : runtime.toText(nameValue);
    if (!name.empty() && !files.acceptsFileName(name))
        return false;
    const std::string url = runtime.toText(call.arguments[0]);
    if (schemeRefused(player, context, player.resolveUrl(url, context).url))
        return false;
    net::FileDownload request {url, {}, std::string(), name, context ? context->url() : std::string()};
    if (record.postData)
        request.body.assign(record.postData->begin(), record.postData->end());
    if (record.transfer->download(request) != net::FileTransferRecord::kStarted)
        return false;
    record.begin();
    return true;
}

} // namespace

void LegacyFileReferences::ListRecord::filesSelected(const std::vector<std::string>& paths)
{
    dialog.reset();
    const legacy::HeldScriptObject guard(object);
    kept = nullptr;
    if (!owner)
        return;
    LegacyRuntime& runtime = owner->runtime_;
    DomainScope scope(runtime, object);
    // The class content registered under the path, else a bare FileReference.
    ScriptObject* fileClass = runtime.getGlobalObject();
    for (const char* name : {"skellan", "net", "FileReference"}) {
        ScriptAtom member;
        fileClass = fileClass && runtime.getMemberByName(fileClass, name, member) ? LegacyContext::asObject(member) : nullptr;
    }
    legacy::HeldValues files(runtime.context());
    for (const std::string& path : paths) {
        ScriptAtom made = ScriptAtom::undefined();
        if (fileClass && fileClass->isFunction())
            runtime.construct(fileClass, made);
        ScriptObject* file = LegacyContext::asObject(made);
        if (!file) {
            file = runtime.newPlainObject();
            made = LegacyRuntime::objectValue(file);
        }
        files.push_back(made);
        if (!Record::of(file) && !file->aux().nativeData)
            constructFileReference(runtime, *owner, file);
        if (Record* record = Record::of(file)) {
            if (!record->transfer)
                if (CorePlayer* player = playerOf(runtime); player && managerOf(*player))
                    record->transfer = managerOf(*player)->createRecord(*record);
            if (record->transfer)
                record->transfer->selectFile(path);
        }
    }
    ScriptObject* list = runtime.newArray(0);
    for (ScriptAtom file : files)
        list->push(file);
    object->setMemberByName("fileList", LegacyRuntime::objectValue(list));
    const ScriptAtom self = LegacyRuntime::objectValue(object);
    runtime.broadcastByName(object, "onSelect", &self, 1, false);
}

LegacyFileReferences::LegacyFileReferences(LegacyRuntime& runtime) : runtime_(runtime) {}

LegacyFileReferences::~LegacyFileReferences()
{
    for (Record* record : records_)
        record->owner = nullptr;
    for (ListRecord* list : lists_)
        list->owner = nullptr;
}

void LegacyFileReferences::forget(Record& record)
{
    std::erase(records_, &record);
    std::erase(failedAtCall_, &record);
}

void LegacyFileReferences::forget(ListRecord& record)
{
    std::erase(lists_, &record);
}

void LegacyFileReferences::failAtNextTick(Record& record)
{
    record.begin();
    failedAtCall_.push_back(&record);
}

void LegacyFileReferences::poll()
{
    // A listener may fail another upload at the call; that one waits for the next tick.
    const std::vector<Record*> failed = std::exchange(failedAtCall_, {});
    for (Record* record : failed)
        if (std::find(records_.begin(), records_.end(), record) != records_.end())
            record->failed(0);
}

void LegacyFileReferences::native(LegacyNativeCall& call)
{
    LegacyRuntime& runtime = nativeRuntime(call);
    ScriptObject* self = call.thisObject;
    if (call.word == kConstruct) {
        if (self && self->isPlainObject() && !self->aux().nativeData)
            constructFileReference(runtime, runtime.fileReferences(), self);
        return;
    }
    Record* record = Record::of(self);
    if (!record || !record->owner)
        return;
    if (call.word == kSetPostData) {
        const ScriptAtom value = call.argument(0);
        record->postData = value == ScriptAtom::undefined() ? std::nullopt : std::optional<std::string>(runtime.toText(value));
        return;
    }
    if (call.word >= kName) {
        call.result = propertyOf(runtime, *record, call.word);
        return;
    }
    CorePlayer* player = playerOf(runtime);
    net::FileReferenceManager* files = player ? managerOf(*player) : nullptr;
    if (!files)
        return;
    if (!record->transfer)
        record->transfer = files->createRecord(*record);
    switch (call.word) {
    case kBrowse:
        call.result = ScriptAtom::makeBool(browse(call, runtime, *player, *files, *record));
        break;
    case kUpload:
        call.result = ScriptAtom::makeBool(upload(call, runtime, *player, *files, *record));
        break;
    case kDownload:
        call.result = ScriptAtom::makeBool(download(call, runtime, *player, *files, *record));
        break;
    case kCancel:
        record->dropUploadCheck();
        std::erase(runtime.fileReferences().failedAtCall_, record);
        record->transfer->cancel();
        record->end();
        break;
    default:
        break;
    }
}

void LegacyFileReferences::listNative(LegacyNativeCall& call)
{
    LegacyRuntime& runtime = nativeRuntime(call);
    ScriptObject* self = call.thisObject;
    if (call.word == kConstruct) {
        if (self && self->isPlainObject() && !self->aux().nativeData) {
            self->makeAuxiliaryPrivate().nativeData = new ListRecord(runtime.fileReferences(), self);
            self->makeAuxiliaryPrivate().nativeDataReleaser = &ListRecord::release;
        }
        return;
    }
    ListRecord* record = ListRecord::of(self);
    CorePlayer* player = playerOf(runtime);
    net::FileReferenceManager* files = player ? managerOf(*player) : nullptr;
    if (call.word != kBrowse || !record || !record->owner || !files)
        return;
    std::vector<net::FileFilterEntry> filters;
    call.result = ScriptAtom::makeBool(false);
    if (!settingsAllow(*player, callerContext(*player, self), *files, Request::browse) || record->dialog || files->dialogOpen()
        || !filtersOf(runtime, call.argument(0), filters))
        return;
    record->dialog = files->browseForFiles(filters, *record);
    if (!record->dialog)
        return;
    record->kept = self;
    call.result = ScriptAtom::makeBool(true);
}

} // namespace player
