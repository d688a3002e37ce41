#pragma once

#include "net/FileReferenceManager.h"
#include "net/url/FileDownloadClient.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace net {

// False when the name holds a control character or any of / \ : * ? " < > % |.
bool isAllowedDownloadName(const std::string& name);
// The name a download proposes: the URL's last component after its last '/' or ':', its query
// (and fragment) cut; empty when the URL ends in a separator.
std::string defaultDownloadName(const std::string& url);

// A platform open or save dialog. Shown, it answers once, on a later turn of the player's thread,
// with the chosen paths (none for a cancel); destroyed, it answers nobody.
class FileDialog
{
public:
    using Answer = std::function<void(const std::vector<std::string>& paths)>;
    virtual ~FileDialog() = default;
    virtual void present(bool save, bool many, const std::string& proposedName, Answer answer) = 0;
};

// An upload the platform carries; the manager polls it each step and it tells the listener.
class FileUploadTransfer
{
public:
    virtual ~FileUploadTransfer() = default;
    virtual void poll() = 0;
};

class FileReferenceCore;
class BrowseInfo;

// The player's file references with this engine's own transfers: downloads over URL streams into
// the file the user names, loads and saves of chosen files on worker threads, and dialogs and
// uploads from the platform. service() runs on each player step and tells every outcome; no
// listener hears anything from inside a record's call.
class PlayerFileReferenceManager final : public FileReferenceManager
{
public:
    struct Platform
    {
        std::function<std::unique_ptr<FileDialog>()> makeDialog;
        // The provider of one download.
        std::function<std::unique_ptr<URLStreamProvider>()> makeProvider;
        // Whether the requester may read a download's URL; without it every download is refused.
        AccessCheck checkAccess;
        // Starts an upload of the chosen file; without it uploads fail.
        std::function<std::unique_ptr<FileUploadTransfer>(const FileUpload& upload, const std::string& path,
                                                          const std::string& name, FileTransferListener& listener)>
            startUpload;
        std::string userAgent;
        int32_t requesterVersion = 10;
    };

    explicit PlayerFileReferenceManager(Platform platform);
    ~PlayerFileReferenceManager() override;

    std::unique_ptr<FileTransferRecord> createRecord(FileTransferListener& listener) override;
    bool dialogOpen() const override { return dialog_ != nullptr; }
    bool allowsFileBrowsing() const override { return false; }
    std::unique_ptr<FileListDialog> browseForFiles(const std::vector<FileFilterEntry>& filters, FileListListener& listener) override;
    bool acceptsFileName(const std::string& name) const override { return isAllowedDownloadName(name); }

    void service();

private:
    friend class FileReferenceCore;
    friend class BrowseInfo;
    class ListDialog;

    // The job becomes the one open dialog; false when one is open already.
    bool open(std::unique_ptr<BrowseInfo> job);
    void serviceDialog();

    Platform platform_;
    std::unique_ptr<BrowseInfo> dialog_;
    std::vector<FileReferenceCore*> active_;
};

// The state of one file reference: the chosen file, and at most one transfer, load or save.
class FileReferenceCore final : public FileTransferRecord, private FileDownloadClient::Listener
{
public:
    static constexpr size_t kWorkerBufferBytes = 524288;

    FileReferenceCore(PlayerFileReferenceManager& manager, FileTransferListener& listener);
    // Stops the workers and any download.
    ~FileReferenceCore() override;

    bool browse(const std::vector<FileFilterEntry>& filters) override;
    void upload(const FileUpload& upload) override;
    void refuseUpload(const std::string& requesterUrl, const std::string& targetUrl) override;
    int32_t download(const FileDownload& download) override;
    bool load() override;
    void save(std::vector<uint8_t> data, const std::string& defaultName) override;
    void cancel() override;
    void selectFile(const std::string& path) override { path_ = path; }

    std::optional<std::string> name() const override;
    std::optional<std::string> path() const override { return path_; }
    bool hasPath() const override { return path_.has_value(); }
    double size(int32_t& errorId) const override;
    std::optional<std::string> type() const override;
    std::optional<std::string> creator() const override { return std::nullopt; }
    uint8_t accessFlags() const override { return path_ ? 0x01 : 0; }
    std::pair<double, double> times(int32_t& errorId) const override;

private:
    friend class PlayerFileReferenceManager;
    friend class BrowseInfo;

    enum WorkerState : int { idle = 0, working = 1, done = 2, failed = 3 };

    // A file read or written by a thread of its own, handing 524,288-byte pieces to the player's
    // thread under its lock; the thread sleeps between tries and never waits holding the lock.
    struct Worker
    {
        std::thread thread;
        std::mutex lock;
        std::atomic<bool> stop {false};
        int state = idle;
        // The piece in hand: filled by the reader, or by the player's thread for the writer.
        std::vector<uint8_t> piece;
        bool pieceReady = false;
        uint64_t size = 0;
        bool sizeKnown = false;
        // A save's target, and the file written beside it until it is moved there or removed.
        std::string target;
        std::string part;
        // Player thread only.
        std::vector<uint8_t> bytes;
        uint64_t done = 0;
        bool opened = false;
    };

    void chosenForDownload(const std::string& path);
    void chosenForSave(const std::string& path);
    void service();
    void serviceLoad();
    void serviceSave();
    // Tells the listener of `count` more bytes moved, "open" first; false once a handler cancelled
    // the transfer or let this reference go, when nothing of it may be touched.
    bool reportMoved(Worker& worker, uint64_t count, uint64_t cancels);
    void stopWorker(std::unique_ptr<Worker>& worker);
    void endDownload();
    // Events found in provider calls wait here for service().
    void later(std::function<void()> event) { pending_.push_back(std::move(event)); }

    void downloadOpened() override;
    void downloadProgressed(uint32_t written, uint32_t total) override;
    void downloadCompleted() override;
    void downloadFailed(int32_t errorId) override;

    PlayerFileReferenceManager& manager_;
    FileTransferListener& listener_;
    std::optional<std::string> path_;
    FileDownload download_;
    std::unique_ptr<FileDownloadClient> downloading_;
    bool progressPending_ = false;
    uint32_t bytesLoaded_ = 0;
    uint32_t bytesTotal_ = 0;
    std::unique_ptr<FileUploadTransfer> uploading_;
    std::unique_ptr<Worker> loader_;
    std::unique_ptr<Worker> saver_;
    std::vector<uint8_t> saveData_;
    std::vector<std::function<void()>> pending_;
    // Counts cancels, so that a step that called out learns that a listener cancelled meanwhile.
    uint64_t cancels_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace net
