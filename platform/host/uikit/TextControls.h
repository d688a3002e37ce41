#pragma once

#include "platform/host/core/ScriptedInput.h"
#include "platform/host/uikit/Font.h"
#include "platform/host/uikit/View.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace platform::ui {

// NSRange over UTF-16 units.
struct TextRange
{
    static constexpr int64_t kNotFound = std::numeric_limits<int64_t>::max();
    int64_t location = 0;
    int64_t length = 0;
    bool operator==(const TextRange&) const = default;
};

struct EdgeInsets
{
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

class TextView;

// What UITextField and UITextView share: the text with its UTF-16 selection, the look, the
// keyboard settings, and the first-responder state that brings the keyboard up. Typing arrives as
// the system keyboard would send it: into the selection, each change asked of the delegate first.
class TextInputControl : public View
{
public:
    enum Alignment : int32_t { kAlignLeft = 0, kAlignCenter = 1, kAlignRight = 2 };

    ~TextInputControl() override;

    std::string text() const;
    const std::u16string& text16() const { return text_; }
    // Programmatic: no delegate call; the selection goes to the end.
    void setText(const std::string& text);
    TextRange selectedRange() const { return selection_; }
    virtual void setSelectedRange(const TextRange& range);

    std::shared_ptr<const Font> font() const { return font_; }
    void setFont(std::shared_ptr<const Font> font) { font_ = std::move(font); }
    Color textColor;
    int32_t textAlignment = kAlignLeft;
    bool secureTextEntry = false;
    int32_t returnKeyType = 0;
    int32_t keyboardAppearance = 0;
    int32_t keyboardType = 0;
    int32_t autocapitalizationType = 2;
    int32_t autocorrectionType = 0;

    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const { return firstResponder() == this; }
    static TextInputControl* firstResponder();

    // The keyboard's keys: text replaces the selection; Backspace deletes backward; Return is the
    // control's own.
    void insertText(const std::string& text);
    void deleteBackward();
    virtual void returnKey() = 0;
    // A tap on a control that is not editing starts editing in it; while it edits, its touches go
    // on up the chain.
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

    virtual const TextView* asTextView() const { return nullptr; }
    const TextInputControl* asTextInputControl() const override { return this; }

protected:
    TextInputControl();
    // Asked before the control takes the keyboard: a refusal leaves it down.
    virtual bool shouldBeginEditing() { return true; }
    // Asked before a typed change; told after it.
    virtual bool shouldChange(const TextRange& range, const std::u16string& replacement) = 0;
    virtual void didChange() = 0;
    virtual void didBeginEditing() = 0;
    virtual void didEndEditing() = 0;
    void replace(const TextRange& range, const std::u16string& replacement);

private:
    std::u16string text_;
    TextRange selection_;
    std::shared_ptr<const Font> font_;
};

class TextField;

class TextFieldDelegate
{
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField& field) = 0;
    virtual void textFieldDidEndEditing(TextField& field) = 0;
    virtual bool textFieldShouldChangeCharacters(TextField& field, const TextRange& range, const std::string& replacement) = 0;
    virtual bool textFieldShouldReturn(TextField& field) = 0;
};

// UITextField: one line; Return asks the delegate; each typed change fires the editing-changed
// action.
class TextField : public TextInputControl
{
public:
    enum ClearButtonMode : int32_t { kClearNever = 0, kClearWhileEditing = 1, kClearUnlessEditing = 2, kClearAlways = 3 };
    static constexpr uint32_t kEditingChanged = 0x20000;

    TextFieldDelegate* delegate = nullptr;
    int32_t clearButtonMode = kClearNever;
    int32_t borderStyle = 0;
    // addTarget:action:forControlEvents: for the editing-changed event.
    std::function<void()> editingChanged;

    void selectAll();
    void returnKey() override;
    // Where the clear button sits: a square of the bounds' height less 8 points at the right end,
    // centred in the height.
    virtual cg::Rect clearButtonRectForBounds(const cg::Rect& bounds) const;

protected:
    bool shouldBeginEditing() override;
    bool shouldChange(const TextRange& range, const std::u16string& replacement) override;
    void didChange() override;
    void didBeginEditing() override;
    void didEndEditing() override;
};

class TextViewDelegate
{
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView& view) = 0;
    virtual void textViewDidEndEditing(TextView& view) = 0;
    virtual bool textViewShouldChangeText(TextView& view, const TextRange& range, const std::string& replacement) = 0;
    virtual void textViewDidChange(TextView& view) = 0;
    virtual void textViewDidChangeSelection(TextView& view) = 0;
    virtual void scrollViewDidScroll(TextView& view) = 0;
};

// UITextView: many lines in a scroll view; Return types a line break. A selection change is told
// before the change of text that made it.
class TextView : public TextInputControl
{
public:
    TextViewDelegate* delegate = nullptr;
    bool scrollEnabled = true;

    void setSelectedRange(const TextRange& range) override;
    virtual EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(const EdgeInsets& insets) { contentInset_ = insets; }
    cg::Point contentOffset() const { return contentOffset_; }
    // Scrolling moves the bounds origin and tells the delegate.
    void setContentOffset(const cg::Point& offset, bool animated);
    void setBounds(const cg::Rect& bounds) override;
    void scrollRangeToVisible(const TextRange& range) { lastScrolledRange = range; }
    TextRange lastScrolledRange;

    void returnKey() override;
    const TextView* asTextView() const override { return this; }

protected:
    bool shouldBeginEditing() override;
    bool shouldChange(const TextRange& range, const std::u16string& replacement) override;
    void didChange() override;
    void didBeginEditing() override;
    void didEndEditing() override;

private:
    EdgeInsets contentInset_;
    cg::Point contentOffset_;
};

// The system keyboard: up while a text control is first responder. Its notices carry its frame
// in screen points under "UIKeyboardFrameEndUserInfoKey" ("{{x, y}, {w, h}}").
class Keyboard
{
public:
    static constexpr const char* kWillShowNotification = "UIKeyboardWillShowNotification";
    static constexpr const char* kDidShowNotification = "UIKeyboardDidShowNotification";
    static constexpr const char* kWillHideNotification = "UIKeyboardWillHideNotification";
    static constexpr const char* kDidHideNotification = "UIKeyboardDidHideNotification";
    static constexpr const char* kFrameEndKey = "UIKeyboardFrameEndUserInfoKey";

    static bool isVisible();
    // The profile's keyboard along the bottom of the screen.
    static cg::Rect frame();
    static std::string rectString(const cg::Rect& rect);
    static bool parseRect(const std::string& text, cg::Rect& rect);
    // Down, without notices (tests start from launch state).
    static void reset();

private:
    friend class TextInputControl;
    static void show();
    static void hide();
};

// The typing lines of the input ("text", "key") to the first-responder text control: key 8 is
// Backspace, 13 Return; other keys and lines go on to the next sink.
class KeyboardInput final : public host::InputSink
{
public:
    explicit KeyboardInput(host::InputSink* next) : next_(next) {}
    void deliver(const host::InputEvent& event) override;

private:
    host::InputSink* next_;
};

} // namespace platform::ui
