#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform {

class CTPlayer;

namespace ui {
class Pasteboard;
}

// The script-side clipboard object a platform clipboard belongs to; the natives implement it.
class ClipboardOwner
{
public:
    virtual ~ClipboardOwner() = default;
    // The player whose script made the object.
    virtual CTPlayer* player() const = 0;
};

// A script function that puts the clipboard's text in place when it is read. The natives run it in
// an exception frame of its defining code context; what it throws is dropped there.
class ClipboardTextHandler
{
public:
    virtual ~ClipboardTextHandler() = default;
    virtual void run() = 0;
};

// The clipboard of script over a pasteboard: plain text only, under the format "tarnyx:text".
class PlatformEClipboard
{
public:
    static constexpr const char* kTextFormat = "tarnyx:text";
    static constexpr int32_t kFormatQueryAnswer = 4;

    // The general clipboard is not private; a clipboard that script creates is.
    static std::unique_ptr<PlatformEClipboard> create(ClipboardOwner* owner, bool isPrivate);
    ~PlatformEClipboard();
    PlatformEClipboard(const PlatformEClipboard&) = delete;
    PlatformEClipboard& operator=(const PlatformEClipboard&) = delete;

    std::vector<std::string> formats() const;
    void clear();
    void clearData(const std::string& format);
    std::string getText();
    void setText(const std::string& text);
    void setTextHandler(const std::string& format, std::shared_ptr<ClipboardTextHandler> handler);

    // Every other format: nothing is there, nothing can be set.
    bool setData(const std::string&, const std::vector<uint8_t>&) { return false; }
    bool hasData(const std::string&) const { return false; }
    int32_t formatQuery() const { return kFormatQueryAnswer; }

    bool isPrivate() const { return isPrivate_; }
    const std::string& pasteboardName() const;

    // Capability flags the natives read.
    bool canRead = true;
    bool canWrite = true;
    bool canClear = true;

private:
    struct PasteboardHolder
    {
        ui::Pasteboard* pasteboard = nullptr;
    };

    PlatformEClipboard(ClipboardOwner* owner, bool isPrivate);
    static bool isTextFormat(const std::string& format);

    ClipboardOwner* owner_;
    bool isPrivate_;
    std::unique_ptr<PasteboardHolder> pasteboardHolder_;
    std::shared_ptr<ClipboardTextHandler> textHandler_;
};

} // namespace platform
