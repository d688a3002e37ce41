#pragma once

#include "api/natives/net/FileReferenceObject.h"

#include "storage/SkellanFileString.h"

#include <cstdint>
#include <string>
#include <vector>

namespace player {
class PlayerToplevel;
}

namespace api {

// The native half of a script File: its path, the flags that say which of the application's
// roots it lies under, and its redline, the length of the path prefix that paths resolved from it
// may not climb above. Paths are plain absolute paths with "/" as separator, held normalised
// ("." and ".." resolved, empty components dropped). "app:" and "app-storage:" URLs map onto
// the application and storage directories; a URL whose path climbs above its root, or that
// holds a NUL, is refused.
class FileObject : public FileReferenceObject {
public:
    static constexpr uint32_t kProgrammatic = 8;
    static constexpr uint32_t kLocalStore = 16;
    static constexpr uint32_t kTemporary = 32;
    static constexpr uint32_t kAppResource = 64;

    FileObject(vm::VTable* vtable, vm::VMObject* delegate);

    // A new script File; an empty path makes one without a path.
    static FileObject* create(player::PlayerToplevel* toplevel, const std::string& path, uint32_t flags = 0, uint32_t redline = 0);
    // "/" with "." and ".." resolved and empty components dropped; ".." at the root stays there.
    static std::string normalizePath(const std::string& path, const std::vector<std::string>& components = {}, bool confined = false);
    static bool hasPathPrefix(const std::string& path, const std::string& prefix);

    bool hasPath() const { return !path_.isEmpty(); }
    const storage::SkellanFileString& path() const { return path_; }
    uint32_t flags() const { return flags_; }
    // Flags with an application or storage bit and no redline make the path its own root.
    void setFileInfo(const std::string& path, uint32_t flags, uint32_t redline);

    // --- natives of File ---
    void init(vm::String* path);
    vm::String* get_nativePath();
    void set_nativePath(vm::String* value);
    vm::String* get_url();
    void set_url(vm::String* value);
    bool get_exists();
    bool get_isDirectory();
    vm::VMObject* get_parent();
    vm::VMObject* resolvePath(vm::String* path);
    vm::VMObject* clone();
    void createDirectory();

private:
    FileObject* resolveComponents(const std::vector<std::string>& components, FileObject* target, bool confined);
    // The text of a script string argument; ArgumentError 2007 for null, 2004 when it holds a NUL.
    std::string argumentText(vm::String* value);
    player::PlayerToplevel* fileToplevel() const;

    storage::SkellanFileString path_;
    uint32_t flags_ = 0;
    uint32_t redline_ = 0;
};

} // namespace api
