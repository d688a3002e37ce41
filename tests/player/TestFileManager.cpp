#include "TestFileManager.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "player/CTFile.h"
#include "player/SkellanString.h"
#include "tests/support/TemporaryFolder.h"

namespace {

class StdioFile : public player::CTFile {
public:
    StdioFile(player::CTFileManager& owner, std::FILE* file, std::string path)
        : CTFile(owner), m_file(file), m_path(std::move(path))
    {
    }
    ~StdioFile() override { close(); }

    std::size_t write(const void* bytes, std::size_t count) override
    {
        return m_file ? std::fwrite(bytes, 1, count, m_file) : 0;
    }
    void close() override
    {
        if (m_file)
            std::fclose(m_file);
        m_file = nullptr;
    }
    std::int64_t size() override
    {
        std::error_code error;
        auto bytes = std::filesystem::file_size(m_path, error);
        return error ? -1 : static_cast<std::int64_t>(bytes);
    }
    bool read(void* buffer, std::size_t length, std::size_t* bytesRead) override
    {
        *bytesRead = m_file ? std::fread(buffer, 1, length, m_file) : 0;
        return m_file && !std::ferror(m_file);
    }
    const char* path() const override { return m_path.c_str(); }

private:
    std::FILE* m_file;
    std::string m_path;
};

}  // namespace

TestFileManager::TestFileManager()
{
    std::string pattern = tests::temporaryPattern("playerutil");
    root = mkdtemp(pattern.data());
    std::filesystem::create_directories(root + "/app");
    std::filesystem::create_directories(root + "/lib");
}

TestFileManager::~TestFileManager()
{
    std::error_code error;
    std::filesystem::remove_all(root, error);
}

std::unique_ptr<player::CTFile> TestFileManager::openForWrite(const char* path, int mode)
{
    std::FILE* file = std::fopen(path, mode == kCreateOrTruncate ? "wb" : "ab");
    if (!file)
        return nullptr;
    return std::make_unique<StdioFile>(*this, file, path);
}

std::unique_ptr<player::CTFile> TestFileManager::openForRead(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return nullptr;
    return std::make_unique<StdioFile>(*this, file, path);
}

bool TestFileManager::exists(const char* path)
{
    return std::filesystem::exists(path);
}

bool TestFileManager::deleteFile(const char* path)
{
    return std::remove(path) == 0;
}

bool TestFileManager::libraryFolder(player::SkellanString& out)
{
    if (!hasLibrary)
        return false;
    out.assignCString((root + "/lib").c_str());
    return true;
}

bool TestFileManager::applicationFolder(player::SkellanString& out)
{
    out.assignCString((root + "/app").c_str());
    return true;
}

bool TestFileManager::createFolder(const char* path)
{
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return std::filesystem::is_directory(path);
}

bool TestFileManager::diskSpace(const char*, double* freeBytes, double* totalBytes)
{
    *freeBytes = freeSpace;
    *totalBytes = totalSpace;
    return true;
}

bool TestFileManager::resolveLinkStep(const char* path, player::SkellanString& out)
{
    char resolved[PATH_MAX];
    ssize_t length = readlink(path, resolved, sizeof resolved - 1);
    if (length < 0) {
        out.assignCString(path);
        return std::filesystem::exists(path);
    }
    resolved[length] = '\0';
    out.assignCString(resolved);
    return true;
}

bool TestFileManager::redirectStandardError(const char* path, bool truncate)
{
    redirections.emplace_back(path, truncate);
    return true;
}

void TestFileManager::writeAppFile(const std::string& name, const std::string& bytes)
{
    std::ofstream(root + "/app/" + name, std::ios::binary) << bytes;
}

std::string TestFileManager::readLogFile(const std::string& name) const
{
    std::ifstream in(root + "/lib/Logs/" + name, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

bool TestFileManager::logFileExists(const std::string& name) const
{
    return std::filesystem::exists(root + "/lib/Logs/" + name);
}
