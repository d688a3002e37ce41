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

void Pasteboard::remove(const std::string& name)
{
    boards().erase(name);
}

void Pasteboard::resetAll()
{
    boards().clear();
}

std::vector<uint8_t> Pasteboard::dataForType(const std::string& type) const
{
    auto found = items_.find(type);
    return found == items_.end() ? std::vector<uint8_t>() : found->second;
}

void Pasteboard::setData(const std::string& type, std::vector<uint8_t> data)
{
    items_[type] = std::move(data);
}

std::vector<std::string> Pasteboard::types() const
{
    std::vector<std::string> names;
    for (const auto& item : items_)
        names.push_back(item.first);
    return names;
}

} // namespace platform::ui
