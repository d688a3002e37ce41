#pragma once

#include "net/FileReferenceManager.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace net::fakes {

// A file manager that records what the file references ask and lets its driver choose a file and
// end transfers on the newest record.
class RecordingFileReferenceManager final : public FileReferenceManager {
public:
    class Record final : public FileTransferRecord {
    public:
        Record(RecordingFileReferenceManager& owner, FileTransferListener& listener) : owner_(owner), listener_(listener)
        {
            owner_.current_ = this;
        }
        ~Record() override
        {
            if (owner_.current_ == this)
                owner_.current_ = nullptr;
        }
        bool browse(const std::vector<FileFilterEntry>& filters) override
        {
            owner_.filters = filters;
            owner_.log.push_back("browse " + std::to_string(filters.size()));
            return true;
        }
        void upload(const FileUpload& upload) override
        {
            owner_.uploads.push_back(upload);
            owner_.log.push_back("upload " + upload.url);
        }
        int32_t download(const FileDownload& download) override
        {
            owner_.log.push_back("download " + download.url + " " + download.defaultName);
            return owner_.downloadAnswer;
        }
        bool load() override
        {
            owner_.log.push_back("load");
            return true;
        }
        void save(std::vector<uint8_t> data, const std::string& defaultName) override
        {
            owner_.saved = std::string(data.begin(), data.end());
            owner_.log.push_back("save " + defaultName);
        }
        void cancel() override { owner_.log.push_back("cancel"); }
        void selectFile(const std::string& path) override { chosen_ = path; }
        std::optional<std::string> name() const override { return chosen_ ? chosen_ : owner_.fileName; }
        bool hasPath() const override { return name().has_value(); }
        double size(int32_t& errorId) const override
        {
            errorId = owner_.sizeError;
            return owner_.fileSize;
        }
        std::optional<std::string> type() const override { return std::nullopt; }
        std::optional<std::string> creator() const override { return std::nullopt; }
        uint8_t accessFlags() const override { return owner_.accessFlags; }
        std::pair<double, double> times(int32_t& errorId) const override
        {
            errorId = owner_.sizeError;
            return owner_.fileTimes;
        }
        FileTransferListener& listener() { return listener_; }

    private:
        RecordingFileReferenceManager& owner_;
        FileTransferListener& listener_;
        std::optional<std::string> chosen_;
    };

    std::unique_ptr<FileTransferRecord> createRecord(FileTransferListener& listener) override
    {
        return std::make_unique<Record>(*this, listener);
    }
    bool dialogOpen() const override { return dialogIsOpen; }
    class ListDialog final : public FileListDialog {
    public:
        explicit ListDialog(RecordingFileReferenceManager& owner) : owner_(owner) {}
        ~ListDialog() override { owner_.list_ = nullptr; }

    private:
        RecordingFileReferenceManager& owner_;
    };

    std::unique_ptr<FileListDialog> browseForFiles(const std::vector<FileFilterEntry>& chosenFilters,
                                                   FileListListener& listener) override
    {
        filters = chosenFilters;
        log.push_back("browse many " + std::to_string(chosenFilters.size()));
        list_ = &listener;
        return std::make_unique<ListDialog>(*this);
    }
    bool acceptsFileName(const std::string& name) const override { return name.find_first_of("/\\:*?\"<>|") == std::string::npos; }
    bool prohibits(Prohibition kind, const std::string&) const override { return prohibited == kind; }

    // The user picks a file in the open dialog of the newest record.
    void choose(const std::string& name)
    {
        fileName = name;
        current_->listener().selected();
    }
    Record* record() { return current_; }
    // The user picks files in the multiple-selection dialog; none is a cancel.
    void chooseMany(const std::vector<std::string>& paths)
    {
        if (!list_)
            return;
        if (paths.empty())
            list_->cancelled();
        else
            list_->filesSelected(paths);
    }

    std::vector<std::string> log;
    std::vector<FileFilterEntry> filters;
    std::vector<FileUpload> uploads;
    std::string saved;
    std::optional<std::string> fileName;
    double fileSize = 0;
    int32_t sizeError = 0;
    std::pair<double, double> fileTimes {0, 0};
    uint8_t accessFlags = 0;
    int32_t downloadAnswer = FileTransferRecord::kStarted;
    bool dialogIsOpen = false;
    std::optional<Prohibition> prohibited;

private:
    Record* current_ = nullptr;
    FileListListener* list_ = nullptr;
};

} // namespace net::fakes
