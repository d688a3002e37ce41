#include "platform/ios/shell/PlatformEClipboard.h"

#include "platform/host/uikit/Pasteboard.h"
#include "platform/ios/shell/CTPlayer.h"

#include <cstring>

namespace platform {

std::unique_ptr<PlatformEClipboard> PlatformEClipboard::create(ClipboardOwner* owner, bool isPrivate)
{
    return std::unique_ptr<PlatformEClipboard>(new PlatformEClipboard(owner, isPrivate));
}

PlatformEClipboard::PlatformEClipboard(ClipboardOwner* owner, bool isPrivate)
    : owner_(owner), isPrivate_(isPrivate), pasteboardHolder_(std::make_unique<PasteboardHolder>())
{
    pasteboardHolder_->pasteboard = isPrivate ? &ui::Pasteboard::withUniqueName() : &ui::Pasteboard::general();
}

PlatformEClipboard::~PlatformEClipboard()
{
    // The general board is the system's and other applications': only our own boards go.
    if (isPrivate_)
        ui::Pasteboard::remove(pasteboardHolder_->pasteboard->name());
}

const std::string& PlatformEClipboard::pasteboardName() const
{
    return pasteboardHolder_->pasteboard->name();
}

bool PlatformEClipboard::isTextFormat(const std::string& format)
{
    return std::strncmp(format.c_str(), kTextFormat, std::strlen(kTextFormat)) == 0;
}

std::vector<std::string> PlatformEClipboard::formats() const
{
    std::vector<std::string> names;
    if (pasteboardHolder_->pasteboard->containsTypes(ui::Pasteboard::typeListString()))
        names.push_back(kTextFormat);
    return names;
}

void PlatformEClipboard::clear()
{
    pasteboardHolder_->pasteboard->setString(std::string());
}

void PlatformEClipboard::clearData(const std::string& format)
{
    if (isTextFormat(format))
        clear();
}

std::string PlatformEClipboard::getText()
{
    if (textHandler_) {
        std::shared_ptr<ClipboardTextHandler> handler = textHandler_;
        CTPlayer::runEntry(owner_ ? owner_->player() : nullptr, [&] { handler->run(); });
    }
    return pasteboardHolder_->pasteboard->string();
}

void PlatformEClipboard::setText(const std::string& text)
{
    pasteboardHolder_->pasteboard->setString(text);
}

void PlatformEClipboard::setTextHandler(const std::string& format, std::shared_ptr<ClipboardTextHandler> handler)
{
    if (isTextFormat(format))
        textHandler_ = std::move(handler);
}

} // namespace platform
