#pragma once

#include "net/FileReferenceManager.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The player's file references on the device: dialogs through the document picker, uploads as
// streamed form posts, and loads and saves of chosen files. A download of a network resource is
// refused with an alert, as the device has no file to put it in. service() runs on each player
// step and tells every outcome; no listener hears anything from inside a record's call.
class DeviceFileReferenceManager final : public net::FileReferenceManager
{
public:
    explicit DeviceFileReferenceManager(std::string userAgent);
    ~DeviceFileReferenceManager() override;

    std::unique_ptr<net::FileTransferRecord> createRecord(net::FileTransferListener& listener) override;
    bool dialogOpen() const override { return dialogs_ > 0; }
    bool allowsFileBrowsing() const override { return fileBrowsing; }
    std::unique_ptr<net::FileListDialog> browseForFiles(const std::vector<net::FileFilterEntry>& filters,
                                                        net::FileListListener& listener) override;
    bool acceptsFileName(const std::string& name) const override;

    // The application's player refuses File's browse dialogs.
    bool fileBrowsing = false;

    // Polls the uploads; the player's network tick.
    void service();

private:
    class Record;
    class ListDialog;

    std::string userAgent_;
    int dialogs_ = 0;
    // What script objects hold may outlive the manager: each is told when it goes.
    std::vector<Record*> records_;
    std::vector<ListDialog*> lists_;
};

} // namespace platform
