#include "api/natives/storage/FileObject.h"

#include "api/natives/storage/FileErrors.h"
#include "api/natives/net/NetText.h"
#include "api/natives/storage/FileAccess.h"
#include "api/natives/system/PlatformFactory.h"

#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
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
        for (const std::string& piece : splitPath(relative))
            out += "/" + encodeComponent(piece);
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
        file->setFileInfo(path, flags, redline);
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

void FileObject::setFileInfo(const std::string& path, uint32_t flags, uint32_t redline)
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
    return NetText::stringOf(core(), path_.text());
}

void FileObject::set_nativePath(vm::String* value)
{
    const std::string text = argumentText(value);
    if (text.empty() || text[0] != '/')
        toplevel()->throwArgumentError(fileerror::kInvalidParameter);
    setFileInfo(normalizePath(text), kProgrammatic, 0);
}

vm::String* FileObject::get_url()
{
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
        setFileInfo(normalizePath(path), kProgrammatic, 0);
        return;
    }
    const bool storage = scheme == "app-storage";
    if (!storage && scheme != "app")
        toplevel()->throwArgumentError(fileerror::kInvalidParameter);
    // A path that climbs above its root is refused, not clamped, as the runtime's own mapping of
    // these schemes refuses it.
    int32_t depth = 0;
    for (const std::string& part : splitPath(path)) {
        if (part == "..")
            --depth;
        else if (!part.empty() && part != ".")
            ++depth;
        if (depth < 0)
            toplevel()->throwArgumentError(fileerror::kInvalidParameter);
    }
    player::PlayerSystemServices* services = fileToplevel()->systemServices();
    const std::string root = !services ? std::string()
                             : storage ? services->applicationStorageDirectory()
                                       : services->applicationDirectory();
    if (root.empty())
        toplevel()->throwError(vm::kClassIllegalOperationError, fileerror::kNotAvailable);
    const std::string base = normalizePath(root);
    setFileInfo(normalizePath(base, splitPath(path), true), storage ? kLocalStore : kAppResource, uint32_t(base.size()));
}

bool FileObject::get_exists()
{
    std::unique_ptr<FileAccess> files = PlatformFactory::of(playerCore()->player()).makeFileAccess();
    return files && hasPath() && files->exists(path_);
}

bool FileObject::get_isDirectory()
{
    std::unique_ptr<FileAccess> files = PlatformFactory::of(playerCore()->player()).makeFileAccess();
    return files && hasPath() && files->isDirectory(path_);
}

FileObject* FileObject::resolveComponents(const std::vector<std::string>& components, FileObject* target, bool confined)
{
    if (!hasPath())
        toplevel()->throwError(vm::kClassIllegalOperationError, fileerror::kCallSequence);
    if (!target)
        target = create(fileToplevel(), std::string());
    const std::string& base = path_.text();
    const std::string newPath = normalizePath(base, components, confined);
    const std::string limit = base.substr(0, redline_);
    if (redline_ == 0)
        target->setFileInfo(newPath, flags_, 0);
    else if (hasPathPrefix(newPath, limit))
        target->setFileInfo(newPath, flags_, redline_);
    else if (flags_ & (kAppResource | kLocalStore))
        target->setFileInfo(limit, flags_, redline_);
    else
        target->setFileInfo(newPath, kProgrammatic, 0);
    return target;
}

vm::VMObject* FileObject::get_parent()
{
    FileObject* parent = resolveComponents({".."}, nullptr, false);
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
    if (startsWithNoCase(text, "file:") || startsWithNoCase(text, "app:") || startsWithNoCase(text, "app-storage:")) {
        FileObject* file = create(fileToplevel(), std::string());
        file->set_url(path);
        return file;
    }
    return resolveComponents(splitPath(text), nullptr, false);
}

vm::VMObject* FileObject::clone()
{
    return create(fileToplevel(), path_.text(), flags_, redline_);
}

void FileObject::createDirectory()
{
    if (!hasPath())
        toplevel()->throwError(vm::kClassIllegalOperationError, fileerror::kCallSequence);
    std::unique_ptr<FileAccess> files = PlatformFactory::of(playerCore()->player()).makeFileAccess();
    if (!files)
        toplevel()->throwError(vm::kClassIOError, fileerror::kFileIOError);
    if (!files->createDirectories(path_))
        toplevel()->throwError(vm::kClassIOError, files->lastError() ? files->lastError() : fileerror::kFileIOError);
}

} // namespace api
