#pragma once

#include <map>
#include <string>

namespace platform {

// The runtime's own user-interface texts from the resource "ContentUIText.xml": root, then
// "asf" elements, "str" elements named by their "name" attribute, "val" elements whose text is
// the value. Loaded on the first lookup; a file that fails to load is tried again next time.
class UITextTable
{
public:
    // The table of the runtime bundle's resource.
    static UITextTable& shared();
    static void resetShared();

    // Reads the file at path when it is first needed; an empty path means no file.
    explicit UITextTable(std::string path) : path_(std::move(path)) {}

    // The value, or "" when the key is absent or the file did not load.
    std::string lookup(const std::string& key);
    bool loaded() const { return loaded_; }

private:
    bool load();

    std::string path_;
    bool loaded_ = false;
    std::map<std::string, std::string> texts_;
};

} // namespace platform
