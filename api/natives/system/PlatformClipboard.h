#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace api {

// What a deferred-rendering handler does when its item is read: it stores the real data.
class ClipboardDataHandler {
public:
    virtual ~ClipboardDataHandler() = default;
    virtual void run() = 0;
};

// The storage behind a script clipboard. This base holds nothing: every read gives no data and
// every write is dropped, as a platform without a pasteboard answers. Object references stay in
// the script half, which keeps them reachable for the collector.
class PlatformClipboard {
public:
    explicit PlatformClipboard(bool isPrivate) : isPrivate_(isPrivate) {}
    virtual ~PlatformClipboard() = default;
    PlatformClipboard(const PlatformClipboard&) = delete;
    PlatformClipboard& operator=(const PlatformClipboard&) = delete;

    bool isPrivate() const { return isPrivate_; }
    bool alive = true;
    bool canRead = true;
    bool canWrite = true;

    virtual bool supportsFilePromise() { return false; }
    virtual std::vector<std::string> formats() { return {}; }
    virtual void clear() {}
    virtual void clearData(const std::string&) {}
    // Whether a reference item is present under the format.
    virtual bool hasObjectReference(const std::string&) { return false; }
    virtual void putObjectReference(const std::string&) {}
    virtual std::optional<std::vector<uint8_t>> getByteArray(const std::string&) { return std::nullopt; }
    virtual void putByteArray(const std::string&, std::vector<uint8_t>) {}
    virtual std::optional<std::string> getString() { return std::nullopt; }
    virtual void putString(const std::string&) {}
    virtual std::optional<std::string> getHTML() { return std::nullopt; }
    virtual void putHTML(const std::string&) {}
    virtual std::optional<std::vector<uint8_t>> getRTF() { return std::nullopt; }
    virtual void putRTF(std::vector<uint8_t>) {}
    virtual std::optional<std::string> getURL() { return std::nullopt; }
    virtual void putURL(const std::string&) {}
    virtual void setHandler(const std::string&, std::shared_ptr<ClipboardDataHandler>) {}

private:
    bool isPrivate_;
};

} // namespace api
