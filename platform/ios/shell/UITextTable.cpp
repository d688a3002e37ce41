#include "platform/ios/shell/UITextTable.h"

#include "platform/host/foundation/StringsFile.h"
#include "platform/host/foundation/XmlParser.h"
#include "platform/ios/shell/TarnyxBundle.h"

#include <memory>
#include <optional>

namespace platform {

namespace {

std::unique_ptr<UITextTable>& sharedSlot()
{
    static std::unique_ptr<UITextTable> table;
    return table;
}

// Follows root > asf > str[name] > val; the first non-empty text of a "val" is its value.
class TextWalker final : public ns::XmlParser::Delegate
{
public:
    std::map<std::string, std::string> texts;

    void startElement(const std::string& name, const ns::XmlParser::Attributes& attributes) override
    {
        flushText();
        ++depth_;
        if (depth_ == 2)
            inAsf_ = name == "asf";
        if (depth_ == 3) {
            key_.reset();
            if (inAsf_ && name == "str") {
                for (const auto& [attribute, value] : attributes) {
                    if (attribute == "name")
                        key_ = value;
                }
            }
        }
        if (depth_ == 4) {
            inVal_ = key_ && name == "val";
            valueTaken_ = false;
        }
    }

    void endElement(const std::string&) override
    {
        flushText();
        if (depth_ == 4)
            inVal_ = false;
        --depth_;
    }

    void characters(const std::string& text) override
    {
        if (inVal_ && depth_ == 4)
            text_ += text;
    }

private:
    // A text node ends at the next tag; only direct text children of "val" count.
    void flushText()
    {
        if (inVal_ && depth_ == 4 && !valueTaken_ && !text_.empty()) {
            texts[*key_] = text_;
            valueTaken_ = true;
        }
        text_.clear();
    }

    int depth_ = 0;
    bool inAsf_ = false;
    bool inVal_ = false;
    bool valueTaken_ = false;
    std::optional<std::string> key_;
    std::string text_;
};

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
    TextWalker walker;
    int line = 0;
    if (!ns::XmlParser::parse(text, walker, error, line))
        return false;
    texts_ = std::move(walker.texts);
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
