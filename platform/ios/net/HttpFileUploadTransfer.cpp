#include "platform/ios/net/HttpFileUploadTransfer.h"

namespace platform {

namespace {

// "File I/O Error."
constexpr int32_t kIoError = 2038;

} // namespace

HttpFileUploadTransfer::HttpFileUploadTransfer(const net::FileUpload& upload, const std::string& path, const std::string& fileName,
                                               const std::string& userAgent, net::FileTransferListener& listener)
    : listener_(listener), upload_(*this)
{
    HttpFileUpload::Request request;
    request.url = upload.url;
    request.method = upload.method;
    request.extraHeaders = upload.headers;
    request.userAgent = userAgent;
    request.fieldName = upload.fieldName.empty() ? "Filedata" : upload.fieldName;
    request.fileName = fileName;
    request.path = path;
    request.postData.assign(upload.body.begin(), upload.body.end());
    request.unencoded = upload.unencoded;
    request.manageCookies = upload.manageCookies;
    upload_.start(request);
}

HttpFileUploadTransfer::~HttpFileUploadTransfer()
{
    *alive_ = false;
}

void HttpFileUploadTransfer::completed(int32_t status, const std::string& response)
{
    const std::shared_ptr<bool> alive = alive_;
    listener_.responded(status, upload_.responseHeaders());
    if (!*alive)
        return;
    listener_.completed();
    if (*alive && !response.empty())
        listener_.uploadResponded(response);
}

void HttpFileUploadTransfer::failed(int32_t status, const std::string& response)
{
    const std::shared_ptr<bool> alive = alive_;
    if (status > 0) {
        listener_.responded(status, upload_.responseHeaders());
        if (!*alive)
            return;
        listener_.httpStatus(status);
        if (!*alive)
            return;
        listener_.refusedUploadResponded(response);
        if (!*alive)
            return;
    }
    listener_.failed(kIoError);
}

} // namespace platform
