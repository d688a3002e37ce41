#include "api/natives/storage/FileObject.h"

#include "api/natives/storage/FileErrors.h"
#include "api/natives/net/NetText.h"
#include "api/natives/storage/FileAccess.h"
#include "api/natives/storage/FileSandbox.h"
#include "api/natives/system/PlatformFactory.h"

#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <cctype>

namespace api {

namespace {

std::vector<std::string> splitPath(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1)
        parts.push_back(path.substr(start, slash - start));
    parts.push_back(path.substr(start));
    return parts;
}

bool startsWithNoCase(const std::string& text, const char* prefix)
{
    size_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

bool isUnreserved(unsigned char c)
{
    return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '!' || c == '~' || c == '*' || c == '\'' || c == '('
           || c == ')';
}

std::string encodeComponent(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (isUnreserved(c)) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string encodePath(const std::string& relative)
{
    std::string out;
    if (!relative.empty()) {
        for (const std::string& piece : splitPath(relative)) {
            out += '/';
            out += encodeComponent(piece);
        }
    }
    return out.empty() ? "/" : out;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = char(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// False for a broken escape.
bool decodePercent(const std::string& text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const int high = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
        if (low < 0)
            return false;
        out += char(high * 16 + low);
        i += 2;
    }
    return true;
}

} // namespace

FileObject::FileObject(vm::VTable* vtable, vm::VMObject* delegate) : FileReferenceObject(vtable, delegate) {}

FileObject::~FileObject()
{
    if (FileJob* job = pendingJob_) {
        pendingJob_ = nullptr;
        job->detach();
    }
}

player::PlayerToplevel* FileObject::fileToplevel() const
{
    return static_cast<player::PlayerToplevel*>(toplevel());
}

FileObject* FileObject::create(player::PlayerToplevel* toplevel, const std::string& path, uint32_t flags, uint32_t redline)
{
    vm::VMCore* core = toplevel->core();
    const vm::Atom fileClass = toplevel->resolveDefinition(toplevel->movieDomainEnv(), core->internConstantString("skellan.filesystem.File"));
    vm::Atom receiver = fileClass;
    auto* file = static_cast<FileObject*>(
        vm::atomPointer(static_cast<vm::ClassClosure*>(vm::atomPointer(fileClass))->construct(0, &receiver)));
    if (!path.empty())
        file->setPathInfo(path, flags, redline);
    return file;
}

std::string FileObject::normalizePath(const std::string& path, const std::vector<std::string>& components, bool confined)
{
    std::vector<std::string> result;
    auto apply = [&result](const std::string& part, size_t floor) {
        if (part.empty() || part == ".")
            return;
        if (part == "..") {
            if (result.size() > floor)
                result.pop_back();
            return;
        }
        result.push_back(part);
    };
    for (const std::string& part : splitPath(path))
        apply(part, 0);
    const size_t floor = confined ? result.size() : 0;
    for (const std::string& part : components)
        apply(part, floor);
    std::string joined;
    for (const std::string& part : result)
        joined += "/" + part;
    return joined.empty() ? "/" : joined;
}

bool FileObject::hasPathPrefix(const std::string& path, const std::string& prefix)
{
    if (prefix.size() > path.size())
        return false;
    if (prefix.size() == path.size())
        return path == prefix;
    if (path.compare(0, prefix.size(), prefix) != 0)
        return false;
    return (!prefix.empty() && prefix.back() == '/') || path[prefix.size()] == '/';
}

void FileObject::setPathInfo(const std::string& path, uint32_t flags, uint32_t redline)
{
    if ((flags & (kAppResource | kLocalStore | kTemporary)) && redline == 0)
        redline = uint32_t(path.size());
    path_.setUtf8(path.c_str());
    flags_ = flags | kProgrammatic;
    redline_ = redline;
}

std::string FileObject::argumentText(vm::String* value)
{
    if (!value)
        toplevel()->throwArgumentError(fileerror::kNullParameter);
    std::string text = NetText::utf8Of(value);
    if (text.find('\0') != std::string::npos)
        toplevel()->throwArgumentError(fileerror::kInvalidParameter);
    return text;
}

void FileObject::init(vm::String* path)
{
    if (!path)
        return;
    const std::string text = NetText::utf8Of(path);
    if (startsWithNoCase(text, "file:") || startsWithNoCase(text, "app:") || startsWithNoCase(text, "app-storage:"))
        set_url(path);
    else
        set_nativePath(path);
}

vm::String* FileObject::get_nativePath()
{
    checkFilePermission();
    return NetText::stringOf(core(), path_.text());
}

void FileObject::set_nativePath(vm::String* value)
{
    checkFilePermission();
    const std::string text = argumentText(value);
    if (text.empty() || text[0] != '/')
        toplevel()->throwArgumentError(fileerror::kInvalidParameter);
    setPathInfo(normalizePath(text), kProgrammatic, 0);
}

vm::String* FileObject::get_url()
{
    checkFilePermission();
    const bool storage = flags_ & kLocalStore;
    if (storage || (flags_ & kAppResource)) {
        player::PlayerSystemServices* services = fileToplevel()->systemServices();
        const std::string root = !services ? std::string()
                                 : storage ? services->applicationStorageDirectory()
                                           : services->applicationDirectory();
        const std::string base = normalizePath(root);
        if (root.empty() || !hasPathPrefix(path_.text(), base))
            toplevel()->throwError(vm::kClassIllegalOperationError, fileerror::kCallSequence);
        std::string relative = path_.text().substr(base.size());
        while (!relative.empty() && relative[0] == '/')
            relative.erase(0, 1);
        return NetText::stringOf(core(), std::string(storage ? "app-storage:" : "app:") + encodePath(relative));
    }
    return NetText::stringOf(core(), "file://" + (path_.isEmpty() ? std::string("/") : encodePath(path_.text().substr(1))));
}

void FileObject::set_url(vm::String* value)
{
    checkFilePermission();
    const std::string text = argumentText(value);
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0)
        toplevel()->throwArgumentError(fileerror::kInvalidParameter);
    std::string scheme = text.substr(0, colon);
    for (char& c : scheme)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    std::string rest = text.substr(colon + 1, text.find_first_of("?#", colon + 1) - colon - 1);
    if (rest.compare(0, 2, "//") == 0) {
        const size_t pathStart = rest.find('/', 2);
        const std::string authority = rest.substr(2, pathStart == std::string::npos ? std::string::npos : pathStart - 2);
        if (!authority.empty() && authority != "localhost")
            toplevel()->throwArgumentError(fileerror::kInvalidParameter);
        rest = pathStart == std::string::npos ? std::string() : rest.substr(pathStart);
    }
    std::string path;
    if (rest.empty() || rest[0] != '/' || !decodePercent(rest, path) || path.find('\0') != std::string::npos)
        toplevel()->throwArgumentError(fileerror::kInvalidParameter);
    if (scheme == "file") {
        setPathInfo(normalizePath(path), kProgrammatic, 0);
        return;
    }
    const bool storage = scheme == "app-storage";
    if (!storage && scheme != "app")
        toplevel()->throwArgumentError(fileerror::kInvalidParameter);
    player::PlayerSystemServices* services = fileToplevel()->systemServices();
    const std::string root = !services ? std::string()
                             : storage ? services->applicationStorageDirectory()
                                       : services->applicationDirectory();
    if (root.empty())
        toplevel()->throwError(vm::kClassIllegalOperationError, fileerror::kNotAvailable);
    // Confined: ".." never climbs above the directory, so app-storage:/../../x is <storage>/x.
    const std::string base = normalizePath(root);
    setPathInfo(normalizePath(base, splitPath(path), true), storage ? kLocalStore : kAppResource, uint32_t(base.size()));
}

std::unique_ptr<FileAccess> FileObject::fileAccess()
{
    std::unique_ptr<FileAccess> files = PlatformFactory::of(playerCore()->player()).makeFileAccess();
    if (!files)
        toplevel()->throwError(vm::kClassIOError, fileerror::kFileIOError);
    return files;
}

void FileObject::checkAccess(const char* permission)
{
    if (!hasPath())
        toplevel()->throwError(vm::kClassIllegalOperationError, fileerror::kCallSequence);
    auto* toplevel = fileToplevel();
    playerCore()->checkPermission(toplevel, permission, toplevel->currentSecurityContext());
}

void FileObject::checkFilePermission()
{
    auto* toplevel = fileToplevel();
    playerCore()->checkPermission(toplevel, "file", toplevel->currentSecurityContext());
}

void FileObject::checkReadAccess()
{
    checkAccess("fileRead");
    if (!FileSandbox(*fileAccess(), fileToplevel()->systemServices()).contains(path_))
        toplevel()->throwError(vm::kClassIOError, fileerror::kAccessDenied);
}

void FileObject::checkWriteAccess()
{
    checkAccess("fileWrite");
    if (!FileSandbox(*fileAccess(), fileToplevel()->systemServices()).contains(path_))
        toplevel()->throwError(vm::kClassIOError, fileerror::kAccessDenied);
}

// The sandbox hides what lies outside it: queries there answer false.
bool FileObject::queryInSandbox(bool (FileAccess::*query)(const storage::SkellanFileString&))
{
    checkAccess("fileRead");
    std::unique_ptr<FileAccess> files = fileAccess();
    return FileSandbox(*files, fileToplevel()->systemServices()).contains(path_) && ((*files).*query)(path_);
}

bool FileObject::get_exists() { return queryInSandbox(&FileAccess::exists); }
bool FileObject::get_isDirectory() { return queryInSandbox(&FileAccess::isDirectory); }
bool FileObject::get_isHidden() { return queryInSandbox(&FileAccess::isHidden); }
bool FileObject::get_isSymbolicLink() { return queryInSandbox(&FileAccess::isSymbolicLink); }

FileObject* FileObject::resolveFrom(const std::vector<std::string>& components, FileObject* target, bool confined)
{
    if (!hasPath())
        toplevel()->throwError(vm::kClassIllegalOperationError, fileerror::kCallSequence);
    if (!target)
        target = create(fileToplevel(), std::string());
    const std::string& base = path_.text();
    const std::string newPath = normalizePath(base, components, confined);
    const std::string limit = base.substr(0, redline_);
    if (redline_ == 0)
        target->setPathInfo(newPath, flags_, 0);
    else if (hasPathPrefix(newPath, limit))
        target->setPathInfo(newPath, flags_, redline_);
    else if (flags_ & (kAppResource | kLocalStore))
        target->setPathInfo(limit, flags_, redline_);
    else
        target->setPathInfo(newPath, kProgrammatic, 0);
    return target;
}

vm::VMObject* FileObject::get_parent()
{
    FileObject* parent = resolveFrom({".."}, nullptr, false);
    return parent->path_ == path_ ? nullptr : parent;
}

vm::VMObject* FileObject::resolvePath(vm::String* path)
{
    const std::string text = argumentText(path);
    if (!text.empty() && text[0] == '/') {
        FileObject* file = create(fileToplevel(), std::string());
        file->set_nativePath(path);
        return file;
    }
    // Only a leading "/" makes a path absolute: "app:/x" names a file "x" in a folder "app:" here.
    return resolveFrom(splitPath(text), nullptr, false);
}

vm::VMObject* FileObject::clone()
{
    return create(fileToplevel(), path_.text(), flags_, redline_);
}

std::vector<std::string> FileObject::componentTexts(vm::Toplevel* toplevel, vm::VMObject* components)
{
    std::vector<std::string> parts;
    if (!components)
        return parts;
    auto* array = static_cast<vm::ArrayObject*>(components);
    const uint32_t count = array->getLength();
    for (uint32_t i = 0; i < count; ++i) {
        parts.push_back(NetText::utf8Of(toplevel->core()->atomToString(array->getUintProperty(i))));
        if (parts.back().find('\0') != std::string::npos)
            toplevel->throwArgumentError(fileerror::kInvalidParameter);
    }
    return parts;
}

vm::VMObject* FileObject::resolveComponents(vm::VMObject* components, vm::VMObject* target, bool confined)
{
    const std::vector<std::string> parts = componentTexts(toplevel(), components);
    return resolveFrom(parts, static_cast<FileObject*>(target), confined);
}

vm::String* FileObject::getRelativePath(vm::VMObject* ref, bool useDotDot)
{
    if (!ref)
        toplevel()->throwArgumentError(fileerror::kNullParameter);
    auto* other = static_cast<FileObject*>(ref);
    checkAccess("fileRead");
    other->checkAccess("fileRead");
    if ((flags_ ^ other->flags_) & (kLocalStore | kAppResource))
        return nullptr;
    std::vector<std::string> a = splitPath(path_.text());
    std::vector<std::string> b = splitPath(other->path_.text());
    for (std::vector<std::string>* parts : {&a, &b}) {
        if (parts->size() == 1 && parts->front().empty())
            parts->clear();
    }
    if (!useDotDot && b.size() < a.size())
        return nullptr;
    size_t common = 0;
    while (common < a.size() && common < b.size() && a[common] == b[common])
        ++common;
    if (!useDotDot && common != a.size())
        return nullptr;
    // Different mounted volumes share no relative path.
    if (useDotDot && (common == 0 || (common < 3 && a.size() > 1 && a[0].empty() && (a[1] == "mnt" || a[1] == "Volumes"))))
        return nullptr;
    std::string relative;
    for (size_t i = common; i < a.size(); ++i)
        relative += relative.empty() ? ".." : "/..";
    for (size_t i = common; i < b.size(); ++i)
        relative += (relative.empty() ? "" : "/") + b[i];
    return NetText::stringOf(core(), relative);
}

void FileObject::canonicalize()
{
    checkAccess("fileRead");
    // Links are followed only as far as they stay inside the sandbox.
    std::unique_ptr<FileAccess> files = fileAccess();
    const FileSandbox sandbox(*files, fileToplevel()->systemServices());
    storage::SkellanFileString canonical = path_;
    if (sandbox.contains(path_)) {
        for (int32_t round = 0; round < 30; ++round) {
            storage::SkellanFileString next = canonical;
            if (!files->canonicalStep(next) || next == canonical)
                break;
            canonical = next;
        }
        if (!sandbox.contains(canonical))
            canonical = path_;
    }
    const std::string normalized = normalizePath(canonical.text());
    const std::string limit = canonical.text().substr(0, redline_);
    if (redline_ != 0 && !hasPathPrefix(normalized, limit)) {
        path_.setUtf8(normalized.c_str());
        flags_ = kProgrammatic;
        redline_ = 0;
        return;
    }
    path_.setUtf8(normalized.c_str());
}

void FileObject::setFileInfo(vm::String* path, uint32_t flags, uint32_t redline)
{
    const std::string text = argumentText(path);
    if (pathIsRelative(text))
        toplevel()->throwArgumentError(fileerror::kInvalidParameter);
    setPathInfo(normalizePath(text), flags, redline);
}

void FileObject::cancel()
{
    FileReferenceObject::cancel();
    if (FileJob* job = pendingJob_) {
        pendingJob_ = nullptr;
        job->detach();
    }
}

// Nothing here records where a file was downloaded from.
bool FileObject::get_downloaded()
{
    checkAccess("fileRead");
    return false;
}

void FileObject::set_downloaded(bool)
{
    checkAccess("fileRead");
}

void FileObject::openWithDefaultApplication()
{
    const std::string& resources = fileToplevel()->systemServices() ? fileToplevel()->systemServices()->applicationDirectory() : std::string();
    if (!resources.empty() && hasPathPrefix(path_.text(), normalizePath(resources)))
        toplevel()->throwError(vm::kClassIllegalOperationError, fileerror::kIllegalPath);
    checkReadAccess();
    std::unique_ptr<FileAccess> files = fileAccess();
    if (!files->exists(path_))
        toplevel()->throwError(vm::kClassIOError, fileerror::kDoesNotExist);
    // No other application opens files on this device.
    toplevel()->throwError(vm::kClassIOError, fileerror::kAccessDenied);
}

void FileObject::createDirectory()
{
    checkWriteAccess();
    std::unique_ptr<FileAccess> files = fileAccess();
    if (!files->createDirectories(path_))
        toplevel()->throwError(vm::kClassIOError, files->lastError() ? files->lastError() : fileerror::kFileIOError);
    if (preventBackup_ != files->isExcludedFromBackup(path_))
        files->setExcludedFromBackup(path_, preventBackup_);
}

void FileObject::runNow(FileJob::Kind kind, const storage::SkellanFileString& destination, bool flag, std::vector<FileEntry>* entries)
{
    std::unique_ptr<FileAccess> files = fileAccess();
    if (const int32_t error = FileJob::perform(*files, kind, path_, destination, flag, entries))
        toplevel()->throwError(vm::kClassIOError, error);
}

void FileObject::startJob(FileJob::Kind kind, const storage::SkellanFileString& destination, bool flag)
{
    if (pendingJob_)
        toplevel()->throwError(vm::kClassIllegalOperationError, fileerror::kCallSequence);
    auto* job = new FileJob(*this, playerCore()->player(), fileAccess(), kind, path_, destination, flag);
    pendingJob_ = job;
    job->start();
}

void FileObject::jobCancelled(FileJob* job)
{
    if (job == pendingJob_)
        pendingJob_ = nullptr;
}

void FileObject::jobFinished(FileJob* job, int32_t error, const std::vector<FileEntry>& entries)
{
    if (job != pendingJob_)
        return;
    pendingJob_ = nullptr;
    vm::VMCore* core = this->core();
    if (error) {
        dispatchIOErrorEvent(core->internStringLatin1("ioError"), false, false, error, nullptr);
        return;
    }
    if (job->kind() != FileJob::Kind::listing) {
        dispatchSimpleEvent(core->internStringLatin1("complete"), false, false);
        return;
    }
    player::PlayerToplevel* toplevel = fileToplevel();
    const vm::Atom eventClass
        = toplevel->resolveDefinition(toplevel->movieDomainEnv(), core->internConstantString("skellan.events.FileListEvent"));
    vm::Atom arguments[] = {eventClass, core->internStringLatin1("directoryListing")->toAtom(), vm::kFalseAtom, vm::kFalseAtom,
                            listingArray(entries)->toAtom()};
    vm::VMObject* event = static_cast<vm::VMObject*>(vm::atomPointer(static_cast<vm::ClassClosure*>(vm::atomPointer(eventClass))->construct(4, arguments)));
    dispatchEventFunction(event);
}

FileObject* FileObject::destinationOf(vm::VMObject* newLocation)
{
    if (!newLocation)
        toplevel()->throwArgumentError(fileerror::kNullParameter, core()->newConstantString("destination"));
    auto* destination = static_cast<FileObject*>(newLocation);
    destination->checkWriteAccess();
    return destination;
}

void FileObject::deleteFile()
{
    checkWriteAccess();
    runNow(FileJob::Kind::deleteFile, {}, false);
}

void FileObject::deleteFileAsync()
{
    checkWriteAccess();
    startJob(FileJob::Kind::deleteFile);
}

void FileObject::deleteDirectory(bool deleteDirectoryContents)
{
    checkWriteAccess();
    runNow(FileJob::Kind::deleteDirectory, {}, deleteDirectoryContents);
}

void FileObject::deleteDirectoryAsync(bool deleteDirectoryContents)
{
    checkWriteAccess();
    startJob(FileJob::Kind::deleteDirectory, {}, deleteDirectoryContents);
}

void FileObject::copyTo(vm::VMObject* newLocation, bool overwrite)
{
    checkReadAccess();
    runNow(FileJob::Kind::copy, destinationOf(newLocation)->path_, overwrite);
}

void FileObject::copyToAsync(vm::VMObject* newLocation, bool overwrite)
{
    checkReadAccess();
    startJob(FileJob::Kind::copy, destinationOf(newLocation)->path_, overwrite);
}

void FileObject::moveTo(vm::VMObject* newLocation, bool overwrite)
{
    checkWriteAccess();
    runNow(FileJob::Kind::move, destinationOf(newLocation)->path_, overwrite);
}

void FileObject::moveToAsync(vm::VMObject* newLocation, bool overwrite)
{
    checkWriteAccess();
    startJob(FileJob::Kind::move, destinationOf(newLocation)->path_, overwrite);
}

void FileObject::moveToTrash()
{
    checkWriteAccess();
    runNow(FileJob::Kind::trash, {}, false);
}

void FileObject::moveToTrashAsync()
{
    checkWriteAccess();
    startJob(FileJob::Kind::trash);
}

vm::ArrayObject* FileObject::getDirectoryListing()
{
    checkReadAccess();
    std::vector<FileEntry> entries;
    runNow(FileJob::Kind::listing, {}, false, &entries);
    return listingArray(entries);
}

void FileObject::getDirectoryListingAsync()
{
    checkReadAccess();
    startJob(FileJob::Kind::listing);
}

vm::ArrayObject* FileObject::listingArray(const std::vector<FileEntry>& entries)
{
    vm::ArrayObject* files = static_cast<vm::ArrayClass*>(toplevel()->getClass(vm::kClassArray))->newArray(uint32_t(entries.size()));
    for (const FileEntry& entry : entries) {
        storage::SkellanFileString path = path_;
        path.appendComponent(storage::SkellanFileString(entry.name));
        FileObject* file = create(fileToplevel(), std::string());
        file->path_ = path;
        file->flags_ = flags_;
        file->redline_ = redline_;
        const vm::Atom atom = file->toAtom();
        files->push(&atom, 1);
    }
    return files;
}

double FileObject::get_spaceAvailable()
{
    checkReadAccess();
    double bytes = 0;
    std::unique_ptr<FileAccess> files = fileAccess();
    if (!files->freeSpace(path_, &bytes))
        toplevel()->throwError(vm::kClassIOError, files->lastError() ? files->lastError() : fileerror::kFileIOError);
    return bytes;
}

// Backup marks live on existing files; until the file exists the mark waits here.
bool FileObject::get_preventBackup()
{
    std::unique_ptr<FileAccess> files = PlatformFactory::of(playerCore()->player()).makeFileAccess();
    if (!files || !hasPath() || !FileSandbox(*files, fileToplevel()->systemServices()).contains(path_) || !files->exists(path_))
        return preventBackup_;
    return files->isExcludedFromBackup(path_);
}

void FileObject::set_preventBackup(bool value)
{
    preventBackup_ = value;
    std::unique_ptr<FileAccess> files = PlatformFactory::of(playerCore()->player()).makeFileAccess();
    if (files && hasPath() && FileSandbox(*files, fileToplevel()->systemServices()).contains(path_) && files->exists(path_))
        files->setExcludedFromBackup(path_, value);
}

vm::String* FileObject::get_name()
{
    if (!hasPath())
        toplevel()->throwError(vm::kClassIllegalOperationError, fileerror::kCallSequence);
    const std::string& text = path_.text();
    return NetText::stringOf(core(), text.substr(text.rfind('/') + 1));
}

double FileObject::get_size()
{
    checkReadAccess();
    int64_t size = 0;
    std::unique_ptr<FileAccess> files = fileAccess();
    if (!files->fileSize(path_, &size))
        toplevel()->throwError(vm::kClassIOError, files->lastError() ? files->lastError() : fileerror::kDoesNotExist);
    return double(size);
}

// The extension with its dot; null without one.
vm::String* FileObject::get_type()
{
    checkReadAccess();
    const std::string& text = path_.text();
    const std::string name = text.substr(text.rfind('/') + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? nullptr : NetText::stringOf(core(), name.substr(dot));
}

// No file system here keeps creator codes.
vm::String* FileObject::get_creator()
{
    checkReadAccess();
    return nullptr;
}

vm::VMObject* FileObject::pathDate(bool creation)
{
    checkReadAccess();
    double created = 0;
    double modified = 0;
    std::unique_ptr<FileAccess> files = fileAccess();
    if (!files->fileTimes(path_, &created, &modified))
        toplevel()->throwError(vm::kClassIOError, files->lastError() ? files->lastError() : fileerror::kDoesNotExist);
    return newFileDate(creation ? created : modified);
}

} // namespace api

namespace api {

void FileObject::browseFor(Browse mode, vm::String* title, vm::VMObject* typeFilter)
{
    player::PlayerToplevel* toplevel = fileToplevel();
    if (!toplevel->isPrimordialPlayer())
        return;
    net::FileReferenceManager* manager = managerOf(this);
    if (!manager->allowsFileBrowsing()) {
        dispatchIOErrorEvent(core()->internStringLatin1("ioError"), false, false, kBrowsingRefused, nullptr);
        return;
    }
    playerCore()->checkPermission(toplevel, mode == Browse::save ? "fileWrite" : "fileRead", toplevel->currentSecurityContext());
    if (!title)
        toplevel->throwArgumentError(fileerror::kNullParameter, core()->newConstantString("title"));
    if (manager->dialogOpen() || listDialog_)
        toplevel->throwError(vm::kClassError, kOneBrowse);
    const bool opening = mode == Browse::open || mode == Browse::openMultiple;
    const std::vector<net::FileFilterEntry> filters = opening ? filtersOf(this, typeFilter) : std::vector<net::FileFilterEntry>();
    if (mode == Browse::openMultiple) {
        listDialog_ = manager->browseForFiles(filters, *this);
        return;
    }
    record()->browse(filters);
}

void FileObject::selected()
{
    // The chosen path is this file's now, as if script had set it.
    if (std::optional<std::string> chosen = record()->path())
        setPathInfo(normalizePath(*chosen), kProgrammatic, 0);
    FileReferenceObject::selected();
}

void FileObject::cancelled()
{
    listDialog_.reset();
    FileReferenceObject::cancelled();
}

void FileObject::filesSelected(const std::vector<std::string>& paths)
{
    listDialog_.reset();
    player::PlayerToplevel* toplevel = fileToplevel();
    vm::VMCore* core = this->core();
    player::PlayerQvmCore::ScriptEntry scriptEntry(playerCore());
    auto* arrays = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray));
    vm::ArrayObject* files = arrays->newArray();
    for (const std::string& path : paths)
        files->pushElement(create(toplevel, normalizePath(path), kProgrammatic)->toAtom());
    const vm::Atom eventClass
        = toplevel->resolveDefinition(toplevel->movieDomainEnv(), core->internConstantString("skellan.events.FileListEvent"));
    vm::Atom arguments[] = {eventClass, core->internStringLatin1("selectMultiple")->toAtom(), vm::kFalseAtom, vm::kFalseAtom, files->toAtom()};
    dispatchEventFunction(static_cast<vm::VMObject*>(vm::atomPointer(static_cast<vm::ClassClosure*>(vm::atomPointer(eventClass))->construct(4, arguments))));
}

vm::VMObject* FileObject::get_icon()
{
    checkReadAccess();
    player::PlayerToplevel* toplevel = fileToplevel();
    const vm::Atom iconClass = toplevel->resolveDefinition(toplevel->movieDomainEnv(), core()->internConstantString("skellan.desktop.Icon"));
    vm::Atom receiver = iconClass;
    return static_cast<vm::VMObject*>(vm::atomPointer(static_cast<vm::ClassClosure*>(vm::atomPointer(iconClass))->construct(0, &receiver)));
}

} // namespace api
