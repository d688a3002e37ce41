#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

// Test runs set TMPDIR to a folder inside the build tree, so what a test killed midway leaves
// behind stays there rather than in /tmp.
namespace tests {

// "<TMPDIR or /tmp>/<stem>-XXXXXX", ready for mkstemp or mkdtemp.
inline std::string temporaryPattern(const std::string& stem)
{
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error)
        folder = "/tmp";
    return (folder / (stem + "-XXXXXX")).string();
}

// A fresh folder under TMPDIR, removed with everything in it; path() is empty when it could not
// be made.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& stem = "ravelmoor")
    {
        std::string pattern = temporaryPattern(stem);
        if (mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace tests
