#include "platform/ios/app/DeviceFileReferenceManager.h"

#include "net/security/UrlResolution.h"
#include "net/url/FileReferenceCore.h"
#include "platform/host/foundation/RunLoop.h"
#include "platform/host/uikit/FileChooser.h"
#include "platform/ios/net/HttpFileUploadTransfer.h"
#include "platform/ios/shell/CTUtilities.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

namespace platform {

namespace {

// "File I/O Error."
constexpr int32_t kIoError = 2038;

// Written beside the target and moved over it only once whole, so that a failed transfer leaves
// the target as it was.
bool writeWhole(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const std::string part = path + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out.flush()) {
            std::remove(part.c_str());
            return false;
        }
    }
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        std::remove(part.c_str());
        return false;
    }
    return true;
}

} // namespace

class DeviceFileReferenceManager::Record final : public net::FileTransferRecord
{
public:
    Record(DeviceFileReferenceManager& owner, net::FileTransferListener& listener) : owner_(&owner), listener_(listener)
    {
        owner_->records_.push_back(this);
    }
    ~Record() override
    {
        *alive_ = false;
        closeDialog();
        if (owner_)
            std::erase(owner_->records_, this);
    }
    // The manager goes first: the dialog and the upload go with it, and nothing new starts.
    void orphan()
    {
        closeDialog();
        uploading_.reset();
        owner_ = nullptr;
    }

    bool browse(const std::vector<net::FileFilterEntry>&) override
    {
        if (!owner_ || owner_->dialogOpen())
            return false;
        openDialog(false, std::string(), [this](const std::string& path) {
            path_ = path;
            listener_.selected();
        });
        return true;
    }
    void upload(const net::FileUpload& upload) override
    {
        if (!owner_)
            return later([this] { listener_.failed(kIoError); });
        uploading_ = std::make_unique<HttpFileUploadTransfer>(upload, path_.value_or(""), name().value_or(""), owner_->userAgent_, listener_);
    }
    void refuseUpload(const std::string& requesterUrl, const std::string& targetUrl) override
    {
        later([this, requesterUrl, targetUrl] { listener_.refused(net::FileTransferListener::kUploadRefused, requesterUrl, targetUrl); });
    }
    // This device saves no network resource into a file the user names: a network URL, resolved
    // against the requester's, gets an alert and is never requested.
    int32_t download(const net::FileDownload& download) override
    {
        net::UrlResolution base, target;
        base.set(download.baseUrl);
        target.set(download.url, download.baseUrl.empty() ? nullptr : &base);
        if (target.url.empty() || target.kind != net::UrlResolution::network)
            return kBadProtocol;
        CTUtilities::errorWithTitle("Download Error", "File downloads not supported.", false);
        return kFailedSilently;
    }
    bool load() override
    {
        if (!path_)
            return false;
        later([this] {
            std::ifstream in(*path_, std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (!in.good() && !in.eof())
                return listener_.failed(kIoError);
            listener_.opened();
            listener_.progressed(double(bytes.size()), double(bytes.size()));
            listener_.loaded(bytes);
        });
        return true;
    }
    void save(std::vector<uint8_t> data, const std::string& defaultName) override
    {
        if (!owner_)
            return later([this] { listener_.failed(kIoError); });
        openDialog(true, defaultName, [this, data = std::move(data)](const std::string& path) {
            listener_.opened();
            if (!writeWhole(path, data))
                return listener_.failed(kIoError);
            path_ = path;
            listener_.progressed(double(data.size()), double(data.size()));
            listener_.completed();
        });
    }
    void cancel() override
    {
        closeDialog();
        uploading_.reset();
    }
    void selectFile(const std::string& path) override { path_ = path; }

    std::optional<std::string> path() const override { return path_; }
    std::optional<std::string> name() const override
    {
        if (!path_)
            return std::nullopt;
        return std::filesystem::path(*path_).filename().string();
    }
    bool hasPath() const override { return path_.has_value(); }
    double size(int32_t& errorId) const override
    {
        struct stat info {};
        errorId = path_ && ::stat(path_->c_str(), &info) == 0 ? 0 : kIoError;
        return errorId ? 0 : double(info.st_size);
    }
    // From the name's last '.' on, the dot included; nothing for a name without one.
    std::optional<std::string> type() const override
    {
        const std::optional<std::string> file = name();
        const size_t dot = file ? file->rfind('.') : std::string::npos;
        return dot == std::string::npos ? std::nullopt : std::optional<std::string>(file->substr(dot));
    }
    std::optional<std::string> creator() const override { return std::nullopt; }
    // The user chose the file: reading its properties needs no permission.
    uint8_t accessFlags() const override { return path_ ? 0x01 : 0; }
    std::pair<double, double> times(int32_t& errorId) const override
    {
        struct stat info {};
        errorId = path_ && ::stat(path_->c_str(), &info) == 0 ? 0 : kIoError;
        if (errorId)
            return {0, 0};
        auto ms = [](const timespec& time) { return double(time.tv_sec) * 1000 + double(time.tv_nsec / 1000000); };
        return {ms(info.st_ctim), ms(info.st_mtim)};
    }

    void poll()
    {
        if (uploading_)
            uploading_->poll();
    }

private:
    template <class Chosen>
    void openDialog(bool save, const std::string& name, Chosen chosen)
    {
        closeDialog();
        ++owner_->dialogs_;
        dialogShown_ = true;
        chooser_.present(save, false, name, [this, chosen = std::move(chosen)](const std::vector<std::string>& paths) {
            closeDialog();
            if (paths.empty())
                return listener_.cancelled();
            chosen(paths.front());
        });
    }
    void closeDialog()
    {
        chooser_.dismiss();
        if (dialogShown_ && owner_)
            --owner_->dialogs_;
        dialogShown_ = false;
    }
    template <class Step>
    void later(Step step)
    {
        ns::RunLoop::main().perform([alive = alive_, step = std::move(step)] {
            if (*alive)
                step();
        });
    }

    DeviceFileReferenceManager* owner_;
    net::FileTransferListener& listener_;
    std::optional<std::string> path_;
    ui::FileChooser chooser_;
    bool dialogShown_ = false;
    std::unique_ptr<HttpFileUploadTransfer> uploading_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class DeviceFileReferenceManager::ListDialog final : public net::FileListDialog
{
public:
    ListDialog(DeviceFileReferenceManager& owner, net::FileListListener& listener) : owner_(&owner)
    {
        owner_->lists_.push_back(this);
        ++owner_->dialogs_;
        chooser_.present(false, true, std::string(), [this, &listener](const std::vector<std::string>& paths) {
            close();
            if (paths.empty())
                listener.cancelled();
            else
                listener.filesSelected(paths);
        });
    }
    ~ListDialog() override
    {
        close();
        if (owner_)
            std::erase(owner_->lists_, this);
    }
    void orphan()
    {
        close();
        owner_ = nullptr;
    }

private:
    void close()
    {
        chooser_.dismiss();
        if (open_ && owner_)
            --owner_->dialogs_;
        open_ = false;
    }

    DeviceFileReferenceManager* owner_;
    ui::FileChooser chooser_;
    bool open_ = true;
};

DeviceFileReferenceManager::DeviceFileReferenceManager(std::string userAgent) : userAgent_(std::move(userAgent))
{
}

DeviceFileReferenceManager::~DeviceFileReferenceManager()
{
    for (Record* record : records_)
        record->orphan();
    for (ListDialog* list : lists_)
        list->orphan();
}

std::unique_ptr<net::FileTransferRecord> DeviceFileReferenceManager::createRecord(net::FileTransferListener& listener)
{
    return std::make_unique<Record>(*this, listener);
}

std::unique_ptr<net::FileListDialog> DeviceFileReferenceManager::browseForFiles(const std::vector<net::FileFilterEntry>&,
                                                                                net::FileListListener& listener)
{
    if (dialogOpen())
        return nullptr;
    return std::make_unique<ListDialog>(*this, listener);
}

bool DeviceFileReferenceManager::acceptsFileName(const std::string& name) const
{
    return net::isAllowedDownloadName(name);
}

void DeviceFileReferenceManager::service()
{
    // A report may end a record's life: poll a copy.
    const std::vector<Record*> records = records_;
    for (Record* record : records) {
        if (std::find(records_.begin(), records_.end(), record) != records_.end())
            record->poll();
    }
}

} // namespace platform
