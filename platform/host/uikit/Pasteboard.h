#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

// Where a board keeps its plain text instead of in memory: the desktop's clipboard when windowed.
class PasteboardTextStore
{
public:
    virtual ~PasteboardTextStore() = default;
    virtual bool hasText() = 0;
    virtual std::string text() = 0;
    virtual void setText(const std::string& text) = 0;
};

// UIPasteboard: the general board and named boards, in memory for the life of the process.
class Pasteboard
{
public:
    static constexpr const char* kGeneralName = "com.apple.UIKit.pboard.general";
    static constexpr const char* kPlainTextType = "public.utf8-plain-text";
    // UIPasteboardTypeListString: the types a string is kept or found under.
    static const std::vector<std::string>& typeListString();

    static Pasteboard& general();
    // pasteboardWithName:create:; null for a missing board when create is false.
    static Pasteboard* withName(const std::string& name, bool create);
    // pasteboardWithUniqueName: a new board under a name no other board has.
    static Pasteboard& withUniqueName();
    static void remove(const std::string& name);
    // Drops every board (tests start from none).
    static void resetAll();

    const std::string& name() const { return name_; }
    // The board's plain text goes to the store from now on (null: back to memory); its other items
    // stay in memory. The store outlives its use here.
    void setTextStore(PasteboardTextStore* store) { textStore_ = store; }
    bool containsType(const std::string& type) const;
    // Empty when the type is absent.
    std::vector<uint8_t> dataForType(const std::string& type) const;
    void setData(const std::string& type, std::vector<uint8_t> data);
    std::vector<std::string> types() const;
    bool containsTypes(const std::vector<std::string>& types) const;
    // The board's string: its plain text, empty when it holds none. Setting one replaces every item.
    std::string string() const;
    void setString(const std::string& text);

    explicit Pasteboard(std::string name) : name_(std::move(name)) {}

private:
    static bool isTextType(const std::string& type);

    std::string name_;
    std::map<std::string, std::vector<uint8_t>> items_;
    PasteboardTextStore* textStore_ = nullptr;
};

} // namespace platform::ui
