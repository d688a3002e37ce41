#include "platform/host/uikit/TextControls.h"

#include "platform/host/core/DeviceProfile.h"
#include "platform/host/core/Utf8.h"
#include "platform/host/foundation/NotificationCenter.h"
#include "platform/host/uikit/Screen.h"

#include <algorithm>
#include <cstdio>

namespace platform::ui {

namespace {

TextInputControl* currentResponder = nullptr;
bool keyboardVisible = false;
// Set while one control hands the keyboard straight to another.
bool handingOver = false;

void postKeyboardNotice(const char* name)
{
    ns::NotificationCenter::defaultCenter().post({name, nullptr, {{Keyboard::kFrameEndKey, Keyboard::rectString(Keyboard::frame())}}});
}

} // namespace

TextInputControl::TextInputControl() = default;

TextInputControl::~TextInputControl()
{
    if (currentResponder == this)
        currentResponder = nullptr;
}

std::string TextInputControl::text() const
{
    return host::utf16ToUtf8(text_);
}

void TextInputControl::setText(const std::string& text)
{
    text_ = host::utf8ToUtf16(text);
    selection_ = {int64_t(text_.size()), 0};
}

void TextInputControl::setSelectedRange(const TextRange& range)
{
    const auto size = int64_t(text_.size());
    const int64_t location = std::clamp<int64_t>(range.location, 0, size);
    selection_ = {location, std::clamp<int64_t>(range.length, 0, size - location)};
}

TextInputControl* TextInputControl::firstResponder()
{
    return currentResponder;
}

bool TextInputControl::becomeFirstResponder()
{
    if (currentResponder == this)
        return true;
    if (!shouldBeginEditing())
        return false;
    if (currentResponder) {
        handingOver = true;
        currentResponder->resignFirstResponder();
        handingOver = false;
    }
    currentResponder = this;
    didBeginEditing();
    if (currentResponder == this && !keyboardVisible)
        Keyboard::show();
    return true;
}

bool TextInputControl::resignFirstResponder()
{
    if (currentResponder != this)
        return true;
    currentResponder = nullptr;
    didEndEditing();
    if (!handingOver && !currentResponder && keyboardVisible)
        Keyboard::hide();
    return true;
}

void TextInputControl::insertText(const std::string& text)
{
    const std::u16string replacement = host::utf8ToUtf16(text);
    if (shouldChange(selection_, replacement))
        replace(selection_, replacement);
}

void TextInputControl::deleteBackward()
{
    TextRange range = selection_;
    if (range.length == 0) {
        if (range.location == 0)
            return;
        // A surrogate pair goes as one character.
        const bool pair = range.location >= 2 && text_[size_t(range.location - 1)] >= 0xDC00 && text_[size_t(range.location - 1)] <= 0xDFFF;
        range = {range.location - (pair ? 2 : 1), pair ? 2 : 1};
    }
    if (shouldChange(range, std::u16string()))
        replace(range, std::u16string());
}

void TextInputControl::replace(const TextRange& range, const std::u16string& replacement)
{
    text_.replace(size_t(range.location), size_t(range.length), replacement);
    selection_ = {range.location + int64_t(replacement.size()), 0};
    didChange();
}

void TextInputControl::touchesBegan(const TouchSet& touches, const Event& event)
{
    if (isFirstResponder())
        View::touchesBegan(touches, event);
}

void TextInputControl::touchesMoved(const TouchSet& touches, const Event& event)
{
    if (isFirstResponder())
        View::touchesMoved(touches, event);
}

void TextInputControl::touchesEnded(const TouchSet& touches, const Event& event)
{
    if (isFirstResponder())
        View::touchesEnded(touches, event);
    else
        becomeFirstResponder();
}

void TextInputControl::touchesCancelled(const TouchSet& touches, const Event& event)
{
    if (isFirstResponder())
        View::touchesCancelled(touches, event);
}

void TextField::selectAll()
{
    setSelectedRange({0, int64_t(text16().size())});
}

void TextField::returnKey()
{
    if (delegate)
        delegate->textFieldShouldReturn(*this);
}

cg::Rect TextField::clearButtonRectForBounds(const cg::Rect& bounds) const
{
    const double side = std::max(0.0, bounds.height - 8);
    return {bounds.x + bounds.width - side - 4, bounds.y + (bounds.height - side) / 2, side, side};
}

bool TextField::shouldBeginEditing()
{
    return !delegate || delegate->textFieldShouldBeginEditing(*this);
}

bool TextField::shouldChange(const TextRange& range, const std::u16string& replacement)
{
    return !delegate || delegate->textFieldShouldChangeCharacters(*this, range, host::utf16ToUtf8(replacement));
}

void TextField::didChange()
{
    if (editingChanged)
        editingChanged();
}

void TextField::didBeginEditing()
{
    if (delegate)
        delegate->textFieldDidBeginEditing(*this);
}

void TextField::didEndEditing()
{
    if (delegate)
        delegate->textFieldDidEndEditing(*this);
}

void TextView::setSelectedRange(const TextRange& range)
{
    const TextRange before = selectedRange();
    TextInputControl::setSelectedRange(range);
    if (delegate && selectedRange() != before)
        delegate->textViewDidChangeSelection(*this);
}

void TextView::setContentOffset(const cg::Point& offset, bool)
{
    contentOffset_ = offset;
    cg::Rect moved = bounds();
    moved.x = offset.x;
    moved.y = offset.y;
    TextInputControl::setBounds(moved);
    if (delegate)
        delegate->scrollViewDidScroll(*this);
}

void TextView::setBounds(const cg::Rect& bounds)
{
    TextInputControl::setBounds(bounds);
    contentOffset_ = {bounds.x, bounds.y};
}

void TextView::returnKey()
{
    insertText("\n");
}

bool TextView::shouldBeginEditing()
{
    return !delegate || delegate->textViewShouldBeginEditing(*this);
}

bool TextView::shouldChange(const TextRange& range, const std::u16string& replacement)
{
    return !delegate || delegate->textViewShouldChangeText(*this, range, host::utf16ToUtf8(replacement));
}

void TextView::didChange()
{
    if (!delegate)
        return;
    delegate->textViewDidChangeSelection(*this);
    delegate->textViewDidChange(*this);
}

void TextView::didBeginEditing()
{
    if (delegate)
        delegate->textViewDidBeginEditing(*this);
}

void TextView::didEndEditing()
{
    if (delegate)
        delegate->textViewDidEndEditing(*this);
}

bool Keyboard::isVisible()
{
    return keyboardVisible;
}

cg::Rect Keyboard::frame()
{
    const Size screen = Screen::main().bounds();
    const double height = host::DeviceProfile::current().keyboardHeight;
    return {0, screen.height - height, screen.width, height};
}

std::string Keyboard::rectString(const cg::Rect& rect)
{
    char text[128];
    std::snprintf(text, sizeof text, "{{%g, %g}, {%g, %g}}", rect.x, rect.y, rect.width, rect.height);
    return text;
}

bool Keyboard::parseRect(const std::string& text, cg::Rect& rect)
{
    return std::sscanf(text.c_str(), "{{%lf, %lf}, {%lf, %lf}}", &rect.x, &rect.y, &rect.width, &rect.height) == 4;
}

void Keyboard::reset()
{
    keyboardVisible = false;
    currentResponder = nullptr;
}

void KeyboardInput::deliver(const host::InputEvent& event)
{
    using Kind = host::InputEvent::Kind;
    TextInputControl* control = TextInputControl::firstResponder();
    const bool typing = event.kind == Kind::text || (event.kind == Kind::key && (event.value == 8 || event.value == 13));
    if (!typing || !control) {
        if (next_)
            next_->deliver(event);
        return;
    }
    if (event.kind == Kind::text)
        control->insertText(event.text);
    else if (event.value == 8)
        control->deleteBackward();
    else
        control->returnKey();
}

void Keyboard::show()
{
    postKeyboardNotice(kWillShowNotification);
    keyboardVisible = true;
    postKeyboardNotice(kDidShowNotification);
}

void Keyboard::hide()
{
    postKeyboardNotice(kWillHideNotification);
    keyboardVisible = false;
    postKeyboardNotice(kDidHideNotification);
}

} // namespace platform::ui
