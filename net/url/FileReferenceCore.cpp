#include "net/url/FileReferenceCore.h"

#include "net/security/UrlResolution.h"
#include "vm/bytes/ByteArray.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string_view>
#include <utility>

namespace net {

namespace {

// "File I/O Error."
constexpr int32_t kIoError = 2038;
// A worker that finds its hand-over slot taken tries again after this long.
constexpr auto kWorkerPause = std::chrono::milliseconds(10);

} // namespace

bool isAllowedDownloadName(const std::string& name)
{
    return std::none_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 32 || std::string_view("/\\:*?\"<>%|").find(c) != std::string_view::npos;
    });
}

std::string defaultDownloadName(const std::string& url)
{
    const std::string_view whole = std::string_view(url).substr(0, url.find_first_of("?#"));
    const size_t separator = whole.find_last_of("/:");
    return std::string(separator == std::string_view::npos ? whole : whole.substr(separator + 1));
}

// One dialog job: shown once, answered once; the manager takes its result on one step and acts
// on it at a later one.
class BrowseInfo
{
public:
    enum Kind { openOne, openMany, saveForDownload, saveData };
    enum State { waiting = 0, answered = 2, filesChosen = 3, noneChosen = 4, downloadChosen = 5, saveChosen = 7, saveRefused = 8 };
    using Finish = std::function<void(BrowseInfo& job)>;

    BrowseInfo(Kind kind, const void* owner, std::string proposedName, Finish finish)
        : kind(kind), owner(owner), proposedName_(std::move(proposedName)), finish_(std::move(finish))
    {
    }

    void show(const std::function<std::unique_ptr<FileDialog>()>& makeDialog)
    {
        dialog_ = makeDialog ? makeDialog() : nullptr;
        if (!dialog_) {
            state = answered;
            return;
        }
        const bool save = kind == saveForDownload || kind == saveData;
        dialog_->present(save, kind == openMany, proposedName_, [this](const std::vector<std::string>& chosen) {
            paths = chosen;
            state = answered;
        });
    }
    void takeResult()
    {
        if (kind == openOne && paths.size() > 1)
            paths.resize(1);
        const bool chose = !paths.empty();
        switch (kind) {
        case openOne:
        case openMany:
            state = chose ? filesChosen : noneChosen;
            break;
        case saveForDownload:
            state = chose ? downloadChosen : noneChosen;
            break;
        case saveData:
            state = chose ? saveChosen : saveRefused;
            break;
        }
    }
    void finish() { finish_(*this); }

    const Kind kind;
    // The reference or list the dialog is for, so that its end can close the dialog.
    const void* owner;
    int state = waiting;
    std::vector<std::string> paths;

private:
    std::string proposedName_;
    Finish finish_;
    std::unique_ptr<FileDialog> dialog_;
};

class PlayerFileReferenceManager::ListDialog final : public FileListDialog
{
public:
    explicit ListDialog(PlayerFileReferenceManager& owner) : owner_(owner) {}
    ~ListDialog() override
    {
        if (owner_.dialog_ && owner_.dialog_->owner == this)
            owner_.dialog_.reset();
    }

private:
    PlayerFileReferenceManager& owner_;
};

PlayerFileReferenceManager::PlayerFileReferenceManager(Platform platform) : platform_(std::move(platform)) {}

PlayerFileReferenceManager::~PlayerFileReferenceManager()
{
    dialog_.reset();
}

std::unique_ptr<FileTransferRecord> PlayerFileReferenceManager::createRecord(FileTransferListener& listener)
{
    return std::make_unique<FileReferenceCore>(*this, listener);
}

std::unique_ptr<FileListDialog> PlayerFileReferenceManager::browseForFiles(const std::vector<FileFilterEntry>&, FileListListener& listener)
{
    if (dialogOpen())
        return nullptr;
    auto list = std::make_unique<ListDialog>(*this);
    open(std::make_unique<BrowseInfo>(BrowseInfo::openMany, list.get(), std::string(), [&listener](BrowseInfo& job) {
        if (job.state == BrowseInfo::filesChosen)
            listener.filesSelected(job.paths);
        else
            listener.cancelled();
    }));
    return list;
}

bool PlayerFileReferenceManager::open(std::unique_ptr<BrowseInfo> job)
{
    if (dialog_)
        return false;
    dialog_ = std::move(job);
    dialog_->show(platform_.makeDialog);
    return true;
}

void PlayerFileReferenceManager::serviceDialog()
{
    if (!dialog_)
        return;
    if (dialog_->state == BrowseInfo::answered) {
        dialog_->takeResult();
        return;
    }
    if (dialog_->state == BrowseInfo::waiting)
        return;
    // The job ends before it is acted on, so that its finish may open the next dialog.
    std::unique_ptr<BrowseInfo> job = std::move(dialog_);
    job->finish();
}

void PlayerFileReferenceManager::service()
{
    serviceDialog();
    // An event may end a reference's life, or start another's: walk a copy.
    const std::vector<FileReferenceCore*> active = active_;
    for (FileReferenceCore* reference : active) {
        if (std::find(active_.begin(), active_.end(), reference) != active_.end())
            reference->service();
    }
}

FileReferenceCore::FileReferenceCore(PlayerFileReferenceManager& manager, FileTransferListener& listener)
    : manager_(manager), listener_(listener)
{
    manager_.active_.push_back(this);
}

FileReferenceCore::~FileReferenceCore()
{
    *alive_ = false;
    if (manager_.dialog_ && manager_.dialog_->owner == this)
        manager_.dialog_.reset();
    stopWorker(loader_);
    stopWorker(saver_);
    downloading_.reset();
    std::erase(manager_.active_, this);
}

bool FileReferenceCore::browse(const std::vector<FileFilterEntry>&)
{
    return manager_.open(std::make_unique<BrowseInfo>(BrowseInfo::openOne, this, std::string(), [this](BrowseInfo& job) {
        if (job.state != BrowseInfo::filesChosen)
            return listener_.cancelled();
        path_ = job.paths.front();
        listener_.selected();
    }));
}

void FileReferenceCore::upload(const FileUpload& upload)
{
    if (path_ && manager_.platform_.startUpload)
        uploading_ = manager_.platform_.startUpload(upload, *path_, name().value_or(""), listener_);
    if (!uploading_)
        later([this] { listener_.failed(kIoError); });
}

void FileReferenceCore::refuseUpload(const std::string& requesterUrl, const std::string& targetUrl)
{
    later([this, requesterUrl, targetUrl] { listener_.refused(FileTransferListener::kUploadRefused, requesterUrl, targetUrl); });
}

int32_t FileReferenceCore::download(const FileDownload& download)
{
    if (manager_.dialogOpen())
        return kDialogOpen;
    UrlResolution base, target;
    base.set(download.baseUrl);
    target.set(download.url, download.baseUrl.empty() ? nullptr : &base);
    if (target.url.empty() || target.kind != UrlResolution::network)
        return kBadProtocol;
    const std::string name = download.defaultName.empty() ? defaultDownloadName(target.url) : download.defaultName;
    if (name.empty())
        return kDisallowedProtocol;
    if (!isAllowedDownloadName(name))
        return kBadName;
    download_ = download;
    download_.url = target.url;
    std::optional<std::string> before = std::exchange(path_, std::nullopt);
    manager_.open(std::make_unique<BrowseInfo>(BrowseInfo::saveForDownload, this, name, [this, before](BrowseInfo& job) {
        if (job.state != BrowseInfo::downloadChosen) {
            path_ = before;
            return listener_.cancelled();
        }
        chosenForDownload(job.paths.front());
    }));
    return kStarted;
}

void FileReferenceCore::chosenForDownload(const std::string& target)
{
    path_ = target;
    const PlayerFileReferenceManager::Platform& platform = manager_.platform_;
    FileDownloadClient::Listener& reports = *this;
    downloading_ = std::make_unique<FileDownloadClient>(reports, target, download_.baseUrl, platform.checkAccess);
    URLStreamRequest request;
    request.url = download_.url;
    request.body = download_.body.empty() ? nullptr : download_.body.data();
    request.bodyLength = uint32_t(download_.body.size());
    // The provider reads the first line as the content type.
    request.headerText = (download_.body.empty() ? "" : "application/x-www-form-urlencoded")
                         + (download_.headers.empty() ? std::string() : "\r\n" + download_.headers);
    request.method = download_.body.empty() ? "GET" : "POST";
    request.userAgent = platform.userAgent;
    request.requesterVersion = platform.requesterVersion;
    listener_.targetChosen();
    if (!*alive_ || !downloading_)
        return;
    downloading_->load(platform.makeProvider ? platform.makeProvider() : nullptr, request);
}

void FileReferenceCore::downloadOpened()
{
    later([this] { listener_.opened(); });
}

void FileReferenceCore::downloadProgressed(uint32_t written, uint32_t total)
{
    bytesLoaded_ = written;
    bytesTotal_ = total;
    progressPending_ = true;
}

void FileReferenceCore::downloadCompleted()
{
    later([this] {
        endDownload();
        listener_.completed();
    });
}

void FileReferenceCore::downloadFailed(int32_t errorId)
{
    later([this, errorId] {
        endDownload();
        if (errorId == FileDownloadClient::kRefused)
            return listener_.refused(errorId, download_.baseUrl, download_.url);
        listener_.failed(errorId);
    });
}

void FileReferenceCore::endDownload()
{
    if (progressPending_) {
        progressPending_ = false;
        listener_.progressed(bytesLoaded_, bytesTotal_);
    }
    // Its provider is done calling it: the client goes at this step, not inside its own call.
    downloading_.reset();
}

bool FileReferenceCore::load()
{
    if (!path_ || loader_)
        return false;
    loader_ = std::make_unique<Worker>();
    Worker& worker = *loader_;
    worker.thread = std::thread([&worker, path = *path_] {
        auto end = [&worker](int state) {
            std::lock_guard<std::mutex> hold(worker.lock);
            worker.state = state;
        };
        const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (file < 0 || ::fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
            if (file >= 0)
                ::close(file);
            return end(failed);
        }
        {
            std::lock_guard<std::mutex> hold(worker.lock);
            worker.state = working;
            worker.size = uint64_t(info.st_size);
            worker.sizeKnown = true;
        }
        std::vector<uint8_t> filling;
        for (;;) {
            filling.resize(kWorkerBufferBytes);
            size_t count = 0;
            while (count < filling.size()) {
                const ssize_t got = ::read(file, filling.data() + count, filling.size() - count);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0) {
                    ::close(file);
                    return end(failed);
                }
                if (got == 0)
                    break;
                count += size_t(got);
            }
            filling.resize(count);
            if (count == 0)
                break;
            // The other buffer is still with the player's thread: wait without the lock.
            for (;;) {
                if (worker.stop) {
                    ::close(file);
                    return;
                }
                std::unique_lock<std::mutex> hold(worker.lock);
                if (!worker.pieceReady) {
                    worker.piece.swap(filling);
                    worker.pieceReady = true;
                    break;
                }
                hold.unlock();
                std::this_thread::sleep_for(kWorkerPause);
            }
        }
        ::close(file);
        end(done);
    });
    return true;
}

void FileReferenceCore::serviceLoad()
{
    Worker& worker = *loader_;
    const uint64_t cancels = cancels_;
    std::vector<uint8_t> piece;
    int state;
    bool more;
    bool fits = true;
    {
        std::lock_guard<std::mutex> hold(worker.lock);
        if (worker.pieceReady) {
            piece.swap(worker.piece);
            worker.pieceReady = false;
        }
        state = worker.state;
        more = worker.pieceReady;
        // A file larger than a byte array holds, or than memory allows, fails the load.
        if (worker.sizeKnown && worker.bytes.capacity() < worker.size) {
            fits = worker.size <= vm::ByteArray::kMaxCapacity;
            try {
                if (fits)
                    worker.bytes.reserve(worker.size);
            } catch (const std::bad_alloc&) {
                fits = false;
            }
        }
    }
    if (!fits) {
        stopWorker(loader_);
        return listener_.failed(kIoError);
    }
    const std::shared_ptr<bool> alive = alive_;
    if (!piece.empty()) {
        worker.bytes.insert(worker.bytes.end(), piece.begin(), piece.end());
        if (!reportMoved(worker, piece.size(), cancels))
            return;
    }
    if (state == failed || (state == done && !more)) {
        worker.thread.join();
        std::unique_ptr<Worker> ended = std::move(loader_);
        if (state == failed)
            return listener_.failed(kIoError);
        if (!ended->opened)
            listener_.opened();
        if (*alive)
            listener_.loaded(ended->bytes);
    }
}

void FileReferenceCore::save(std::vector<uint8_t> data, const std::string& defaultName)
{
    saveData_ = std::move(data);
    const bool opened = manager_.open(std::make_unique<BrowseInfo>(BrowseInfo::saveData, this, defaultName, [this](BrowseInfo& job) {
        if (job.state != BrowseInfo::saveChosen) {
            saveData_.clear();
            return listener_.cancelled();
        }
        chosenForSave(job.paths.front());
    }));
    if (!opened)
        later([this] { listener_.failed(kIoError); });
}

void FileReferenceCore::chosenForSave(const std::string& target)
{
    path_ = target;
    const std::shared_ptr<bool> alive = alive_;
    const uint64_t cancels = cancels_;
    listener_.targetChosen();
    // A cancel from the listener leaves the chosen file as it is.
    if (!*alive || cancels_ != cancels)
        return;
    saver_ = std::make_unique<Worker>();
    Worker& worker = *saver_;
    worker.size = saveData_.size();
    worker.sizeKnown = true;
    worker.target = target;
    worker.thread = std::thread([&worker, target] {
        auto end = [&worker](int state) {
            std::lock_guard<std::mutex> hold(worker.lock);
            worker.state = state;
        };
        // Written beside the target; the player's thread moves it over the target once whole, so
        // that a cancel up to the end leaves the target as it was.
        std::string part;
        const int file = createFileBeside(target, ".save-", part);
        if (file < 0)
            return end(failed);
        {
            std::lock_guard<std::mutex> hold(worker.lock);
            worker.state = working;
            worker.part = part;
        }
        auto abandon = [&] {
            ::close(file);
            ::unlink(part.c_str());
            std::lock_guard<std::mutex> hold(worker.lock);
            worker.part.clear();
        };
        std::vector<uint8_t> writing;
        uint64_t written = 0;
        while (written < worker.size) {
            for (;;) {
                if (worker.stop)
                    return abandon();
                std::unique_lock<std::mutex> hold(worker.lock);
                if (worker.pieceReady) {
                    writing.swap(worker.piece);
                    worker.pieceReady = false;
                    break;
                }
                hold.unlock();
                std::this_thread::sleep_for(kWorkerPause);
            }
            for (size_t at = 0; at < writing.size();) {
                const ssize_t put = ::write(file, writing.data() + at, writing.size() - at);
                if (put < 0 && errno == EINTR)
                    continue;
                if (put <= 0) {
                    abandon();
                    return end(failed);
                }
                at += size_t(put);
            }
            written += writing.size();
        }
        const bool whole = ::fsync(file) == 0;
        if (::close(file) != 0 || !whole) {
            ::unlink(part.c_str());
            std::lock_guard<std::mutex> hold(worker.lock);
            worker.part.clear();
            worker.state = failed;
            return;
        }
        end(done);
    });
}

void FileReferenceCore::serviceSave()
{
    Worker& worker = *saver_;
    const uint64_t cancels = cancels_;
    int state;
    size_t handed = 0;
    {
        std::lock_guard<std::mutex> hold(worker.lock);
        state = worker.state;
        if (!worker.pieceReady && worker.done < saveData_.size() && state != failed) {
            handed = std::min<size_t>(kWorkerBufferBytes, saveData_.size() - size_t(worker.done));
            worker.piece.assign(saveData_.begin() + ptrdiff_t(worker.done), saveData_.begin() + ptrdiff_t(worker.done + handed));
            worker.pieceReady = true;
        }
    }
    if (handed && !reportMoved(worker, handed, cancels))
        return;
    if (state == done || state == failed) {
        worker.thread.join();
        const bool placed = state == done && ::rename(worker.part.c_str(), worker.target.c_str()) == 0;
        if (placed)
            worker.part.clear();
        saveData_.clear();
        stopWorker(saver_);
        if (!placed)
            return listener_.failed(kIoError);
        listener_.completed();
    }
}

bool FileReferenceCore::reportMoved(Worker& worker, uint64_t count, uint64_t cancels)
{
    const std::shared_ptr<bool> alive = alive_;
    worker.done += count;
    if (!worker.opened) {
        worker.opened = true;
        listener_.opened();
        if (!*alive || cancels_ != cancels)
            return false;
    }
    listener_.progressed(double(worker.done), double(worker.size));
    return *alive && cancels_ == cancels;
}

void FileReferenceCore::stopWorker(std::unique_ptr<Worker>& worker)
{
    if (!worker)
        return;
    worker->stop = true;
    if (worker->thread.joinable())
        worker->thread.join();
    // A save written whole but not yet moved into place.
    if (!worker->part.empty())
        ::unlink(worker->part.c_str());
    worker.reset();
}

void FileReferenceCore::cancel()
{
    ++cancels_;
    if (manager_.dialog_ && manager_.dialog_->owner == this)
        manager_.dialog_.reset();
    stopWorker(loader_);
    stopWorker(saver_);
    saveData_.clear();
    uploading_.reset();
    if (downloading_)
        downloading_->cancel();
    downloading_.reset();
    pending_.clear();
    progressPending_ = false;
}

void FileReferenceCore::service()
{
    const std::shared_ptr<bool> alive = alive_;
    if (uploading_)
        uploading_->poll();
    if (!*alive)
        return;
    if (progressPending_ && downloading_) {
        progressPending_ = false;
        listener_.progressed(bytesLoaded_, bytesTotal_);
        if (!*alive)
            return;
    }
    while (!pending_.empty()) {
        std::function<void()> event = std::move(pending_.front());
        pending_.erase(pending_.begin());
        event();
        if (!*alive)
            return;
    }
    if (loader_)
        serviceLoad();
    if (*alive && saver_)
        serviceSave();
}

std::optional<std::string> FileReferenceCore::name() const
{
    if (!path_)
        return std::nullopt;
    return std::filesystem::path(*path_).filename().string();
}

double FileReferenceCore::size(int32_t& errorId) const
{
    struct stat info {};
    errorId = path_ && ::stat(path_->c_str(), &info) == 0 ? 0 : kIoError;
    return errorId ? 0 : double(info.st_size);
}

std::optional<std::string> FileReferenceCore::type() const
{
    const std::optional<std::string> file = name();
    const size_t dot = file ? file->rfind('.') : std::string::npos;
    return dot == std::string::npos ? std::nullopt : std::optional<std::string>(file->substr(dot));
}

std::pair<double, double> FileReferenceCore::times(int32_t& errorId) const
{
    struct stat info {};
    errorId = path_ && ::stat(path_->c_str(), &info) == 0 ? 0 : kIoError;
    if (errorId)
        return {0, 0};
    auto ms = [](const timespec& time) { return double(time.tv_sec) * 1000 + double(time.tv_nsec / 1000000); };
    return {ms(info.st_ctim), ms(info.st_mtim)};
}

} // namespace net
