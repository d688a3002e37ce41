#pragma once

#include "net/url/FileReferenceCore.h"
#include "platform/ios/net/HttpFileUpload.h"

#include <memory>
#include <string>

namespace platform {

// A file reference's upload carried by HttpFileUpload, in the terms the file managers speak: the
// chosen file posted with the upload's form fields, and the reference's listener told the open,
// the progress and, once, the outcome with the server's status and answer.
class HttpFileUploadTransfer final : public net::FileUploadTransfer, private HttpFileUpload::Listener
{
public:
    HttpFileUploadTransfer(const net::FileUpload& upload, const std::string& path, const std::string& fileName,
                           const std::string& userAgent, net::FileTransferListener& listener);
    ~HttpFileUploadTransfer() override;

    void poll() override { upload_.poll(); }

private:
    void opened() override { listener_.opened(); }
    void progressed(uint64_t sent, uint64_t total) override { listener_.progressed(double(sent), double(total)); }
    void completed(int32_t status, const std::string& response) override;
    void failed(int32_t status, const std::string& response) override;

    net::FileTransferListener& listener_;
    HttpFileUpload upload_;
    // A handler may cancel the upload or let its reference go: each report stops the ones after it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace platform
