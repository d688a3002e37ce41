#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace player {
struct ConfigSettings;
}

namespace net {

// One entry of a file dialog's type list.
struct FileFilterEntry {
    std::string description;
    std::string extension;
    std::string macType;
};

// An upload as the natives prepared it: the URL has passed the player's URL policy and the
// target's policy files.
struct FileUpload {
    std::string url;
    std::string fieldName;
    std::vector<uint8_t> body;
    std::string headers;
    std::string method;
    bool test = false;
    bool unencoded = false;
    bool manageCookies = true;
};

struct FileDownload {
    std::string url;
    std::vector<uint8_t> body;
    std::string headers;
    std::string defaultName;
    // The requesting code's own URL, against which a relative url resolves.
    std::string baseUrl;
};

// What the manager tells the script side of one file reference, on the player's thread and never
// from inside a FileTransferRecord call. Each ends the operation in progress but selected.
class FileTransferListener {
public:
    virtual ~FileTransferListener() = default;
    // The user chose a file in the open dialog.
    virtual void selected() = 0;
    virtual void cancelled() = 0;
    // A load finished with the file's bytes.
    virtual void loaded(const std::vector<uint8_t>& bytes) = 0;
    // An upload, download or save finished.
    virtual void completed() = 0;
    // An I/O failure (2038).
    virtual void failed(int32_t errorId) = 0;
    // A security check refused the URL: 2048 a download's, 2049 an upload's; the requester's
    // identity URL and the URL refused name the two in the message.
    virtual void refused(int32_t errorId, const std::string& requesterUrl, const std::string& targetUrl) = 0;
    // "Security sandbox violation: %1 cannot upload data to %2."
    static constexpr int32_t kUploadRefused = 2049;
    // A transfer began; its bytes moved so far of total; the server answered an upload with a
    // status outside 200-299 (before its failure).
    virtual void opened() {}
    // The user named the file a download or save goes to; the operation goes on.
    virtual void targetChosen() {}
    virtual void progressed(double loaded, double total) { (void)loaded, (void)total; }
    virtual void httpStatus(int32_t status) { (void)status; }
    // The server gave an upload its final answer, with these header lines ("Name: value\r\n"
    // each); before completed, or before httpStatus and the failure.
    virtual void responded(int32_t status, const std::string& headerLines) { (void)status, (void)headerLines; }
    // The server's answer to a completed upload, when it sent one (after completed).
    virtual void uploadResponded(const std::string& response) { (void)response; }
    // The server's answer to an upload it refused with a status (after httpStatus, before the
    // failure); only an object that hears the response status hands it on.
    virtual void refusedUploadResponded(const std::string& response) { (void)response; }
};

// What the manager tells a file reference list about its multiple-selection dialog.
class FileListListener {
public:
    virtual ~FileListListener() = default;
    // The user chose these files, in the dialog's order.
    virtual void filesSelected(const std::vector<std::string>& paths) = 0;
    virtual void cancelled() = 0;
};

// A list's open multiple-selection dialog; once it is destroyed the list hears nothing more.
class FileListDialog {
public:
    virtual ~FileListDialog() = default;
};

// The manager's record of one file reference: the chosen file and the transfers on it.
class FileTransferRecord {
public:
    // The download answers.
    static constexpr int32_t kStarted = 1;
    // The manager told the user itself; the request just ends.
    static constexpr int32_t kFailedSilently = 0;
    static constexpr int32_t kDialogOpen = -1;
    static constexpr int32_t kBadProtocol = -2;
    static constexpr int32_t kDisallowedProtocol = -3;
    static constexpr int32_t kBadName = -4;

    virtual ~FileTransferRecord() = default;
    virtual bool browse(const std::vector<FileFilterEntry>& filters) = 0;
    virtual void upload(const FileUpload& upload) = 0;
    // The target's policy refused an upload: the listener hears refused (2049) at a later step.
    virtual void refuseUpload(const std::string& requesterUrl, const std::string& targetUrl) = 0;
    virtual int32_t download(const FileDownload& download) = 0;
    // False when the record cannot start a load.
    virtual bool load() = 0;
    virtual void save(std::vector<uint8_t> data, const std::string& defaultName) = 0;
    virtual void cancel() = 0;
    // The record now stands for a file chosen elsewhere (a list's dialog).
    virtual void selectFile(const std::string& path) = 0;

    // The chosen file; nothing before a choice.
    virtual std::optional<std::string> name() const = 0;
    virtual std::optional<std::string> path() const = 0;
    virtual bool hasPath() const = 0;
    // The size in bytes, or the file manager's error id when it cannot be read.
    virtual double size(int32_t& errorId) const = 0;
    virtual std::optional<std::string> type() const = 0;
    virtual std::optional<std::string> creator() const = 0;
    // Which permission reading the file's properties needs (0x01 none, 0x20 temporary files, 0x10
    // the application store, 0x40 application resources; none of them the read permission).
    virtual uint8_t accessFlags() const = 0;
    // The file's creation and modification times in milliseconds since 1970, or the file
    // manager's error id when they cannot be read.
    virtual std::pair<double, double> times(int32_t& errorId) const = 0;
};

// The player's file dialogs and transfers (the configuration's file prohibitions included).
class FileReferenceManager {
public:
    // Saving is a download without its domain exception.
    enum class Prohibition { kLocalRead, kUpload, kDownload, kSave };
    // The process's configuration when asked; none (or null) prohibits nothing.
    using ConfigurationSource = std::function<const player::ConfigSettings*()>;

    virtual ~FileReferenceManager() = default;
    virtual std::unique_ptr<FileTransferRecord> createRecord(FileTransferListener& listener) = 0;
    virtual bool dialogOpen() const = 0;
    // Whether the platform player lets File open its browse dialogs (FileReference's own browse
    // does not ask).
    virtual bool allowsFileBrowsing() const = 0;
    // The multiple-selection open dialog for a list; null when it cannot open.
    virtual std::unique_ptr<FileListDialog> browseForFiles(const std::vector<FileFilterEntry>& filters,
                                                           FileListListener& listener) = 0;
    virtual bool acceptsFileName(const std::string& name) const = 0;
    // The player's configuration forbids this kind of request to content at callerUrl; the
    // caller has already let trusted content pass. The host of callerUrl is the domain that the
    // upload and download exception lists name.
    bool prohibits(Prohibition kind, const std::string& callerUrl) const;
    void setConfiguration(ConfigurationSource source) { configuration_ = std::move(source); }

private:
    ConfigurationSource configuration_;
};

} // namespace net
