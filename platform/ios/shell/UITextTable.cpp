#include "platform/ios/shell/UITextTable.h"

#include "legacy/LegacyContext.h"
#include "legacy/LegacyXmlDocument.h"
#include "legacy/StringRep16.h"
#include "platform/host/foundation/StringsFile.h"
#include "platform/ios/shell/TarnyxBundle.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

namespace {

std::unique_ptr<UITextTable>& sharedSlot()
{
    static std::unique_ptr<UITextTable> table;
    return table;
}

// The runtime reads its own texts before any content runs: by the rules of current content.
constexpr int kTextContentVersion = 10;

// The element children of a node that carry the given name.
std::vector<legacy::LegacyXmlNode*> elementsNamed(const legacy::LegacyXmlNode& parent, const char16_t* name)
{
    std::vector<legacy::LegacyXmlNode*> found;
    for (legacy::LegacyXmlNode* child : parent.children()) {
        std::u16string childName;
        if (child->nodeType() == legacy::LegacyXmlNode::kElement && child->nodeName(childName) && childName == name)
            found.push_back(child);
    }
    return found;
}

std::string utf8Of(std::u16string text)
{
    return legacy::StringRep16(std::move(text), false).newEncodedCopy();
}

// The first non-empty text node child of a "val" element.
std::optional<std::string> valueOf(const legacy::LegacyXmlNode& val)
{
    for (legacy::LegacyXmlNode* child : val.children()) {
        std::u16string value;
        if (child->nodeType() == legacy::LegacyXmlNode::kText && child->nodeValue(value) && !value.empty())
            return utf8Of(std::move(value));
    }
    return std::nullopt;
}

} // namespace

UITextTable& UITextTable::shared()
{
    std::unique_ptr<UITextTable>& table = sharedSlot();
    if (!table)
        table = std::make_unique<UITextTable>(TarnyxBundle::tarnyxbundle().pathForResource("ContentUIText", "xml"));
    return *table;
}

void UITextTable::resetShared()
{
    sharedSlot().reset();
}

bool UITextTable::load()
{
    if (path_.empty())
        return false;
    std::string text;
    std::string error;
    if (!ns::StringsFile::readText(path_, text, error))
        return false;
    legacy::LegacyContext context(kTextContentVersion);
    legacy::LegacyXmlDocument* document =
        legacy::LegacyXmlDocument::create(context, legacy::StringRep16::decode(text, kTextContentVersion), nullptr);
    if (document->status() != legacy::LegacyXmlDocument::kNoError)
        return false;
    std::map<std::string, std::string> texts;
    const auto& top = document->children();
    auto root = std::find_if(top.begin(), top.end(), [](legacy::LegacyXmlNode* node) { return node->nodeType() == legacy::LegacyXmlNode::kElement; });
    if (root != top.end()) {
        for (legacy::LegacyXmlNode* asf : elementsNamed(**root, u"asf")) {
            for (legacy::LegacyXmlNode* str : elementsNamed(*asf, u"str")) {
                std::u16string key;
                if (!str->attributeValue(u"name", key))
                    continue;
                for (legacy::LegacyXmlNode* val : elementsNamed(*str, u"val")) {
                    if (std::optional<std::string> value = valueOf(*val))
                        texts[utf8Of(key)] = std::move(*value);
                }
            }
        }
    }
    texts_ = std::move(texts);
    return true;
}

std::string UITextTable::lookup(const std::string& key)
{
    if (!loaded_)
        loaded_ = load();
    auto found = texts_.find(key);
    return found == texts_.end() ? std::string() : found->second;
}

} // namespace platform
