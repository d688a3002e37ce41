#pragma once

#include <string>
#include <vector>

#include "player/CTFileManager.h"

// A file manager over a private temporary folder: "app" is the application folder and "lib"
// the library folder. Redirections of standard error are recorded, not performed.
class TestFileManager : public player::CTFileManager {
public:
    TestFileManager();
    ~TestFileManager() override;

    std::unique_ptr<player::CTFile> openForWrite(const char* path, int mode) override;
    std::unique_ptr<player::CTFile> openForRead(const char* path) override;
    bool exists(const char* path) override;
    bool deleteFile(const char* path) override;
    bool libraryFolder(player::SkellanString& out) override;
    bool applicationFolder(player::SkellanString& out) override;
    bool createFolder(const char* path) override;
    bool diskSpace(const char* path, double* freeBytes, double* totalBytes) override;
    bool resolveLinkStep(const char* path, player::SkellanString& out) override;
    bool redirectStandardError(const char* path, bool truncate) override;

    void writeAppFile(const std::string& name, const std::string& bytes);
    std::string readLogFile(const std::string& name) const;
    bool logFileExists(const std::string& name) const;

    std::string root;
    bool hasLibrary = true;
    double freeSpace = 1000;
    double totalSpace = 1000;
    std::vector<std::pair<std::string, bool>> redirections;
};
