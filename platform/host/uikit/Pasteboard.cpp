#include "platform/host/uikit/Pasteboard.h"

namespace platform::ui {

namespace {

std::map<std::string, std::unique_ptr<Pasteboard>>& boards()
{
    static std::map<std::string, std::unique_ptr<Pasteboard>> all;
    return all;
}

} // namespace

Pasteboard& Pasteboard::general()
{
    return *withName(kGeneralName, true);
}

Pasteboard* Pasteboard::withName(const std::string& name, bool create)
{
    auto found = boards().find(name);
    if (found != boards().end())
        return found->second.get();
    if (!create)
        return nullptr;
    return (boards()[name] = std::make_unique<Pasteboard>(name)).get();
}

Pasteboard& Pasteboard::withUniqueName()
{
    static uint64_t serial = 0;
    std::string name;
    do
        name = "com.apple.UIKit.pboard.unique." + std::to_string(++serial);
    while (boards().count(name));
    return *withName(name, true);
}

void Pasteboard::remove(const std::string& name)
{
    boards().erase(name);
}

void Pasteboard::resetAll()
{
    boards().clear();
}

bool Pasteboard::isTextType(const std::string& type)
{
    for (const std::string& text : typeListString())
        if (type == text)
            return true;
    return false;
}

bool Pasteboard::containsType(const std::string& type) const
{
    if (textStore_ && isTextType(type))
        return type == kPlainTextType && textStore_->hasText();
    return items_.count(type) != 0;
}

std::vector<uint8_t> Pasteboard::dataForType(const std::string& type) const
{
    if (textStore_ && isTextType(type)) {
        const std::string text = type == kPlainTextType ? textStore_->text() : std::string();
        return std::vector<uint8_t>(text.begin(), text.end());
    }
    auto found = items_.find(type);
    return found == items_.end() ? std::vector<uint8_t>() : found->second;
}

void Pasteboard::setData(const std::string& type, std::vector<uint8_t> data)
{
    if (textStore_ && isTextType(type)) {
        textStore_->setText(std::string(data.begin(), data.end()));
        return;
    }
    items_[type] = std::move(data);
}

std::vector<std::string> Pasteboard::types() const
{
    std::vector<std::string> names;
    for (const auto& item : items_)
        names.push_back(item.first);
    if (textStore_ && textStore_->hasText())
        names.push_back(kPlainTextType);
    return names;
}

const std::vector<std::string>& Pasteboard::typeListString()
{
    static const std::vector<std::string> types {kPlainTextType, "public.text", "public.plain-text", "public.utf16-plain-text"};
    return types;
}

bool Pasteboard::containsTypes(const std::vector<std::string>& types) const
{
    for (const std::string& type : types)
        if (containsType(type))
            return true;
    return false;
}

std::string Pasteboard::string() const
{
    if (textStore_)
        return textStore_->text();
    for (const std::string& type : typeListString()) {
        auto found = items_.find(type);
        if (found != items_.end())
            return std::string(found->second.begin(), found->second.end());
    }
    return std::string();
}

void Pasteboard::setString(const std::string& text)
{
    items_.clear();
    if (textStore_) {
        textStore_->setText(text);
        return;
    }
    items_[kPlainTextType] = std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace platform::ui
