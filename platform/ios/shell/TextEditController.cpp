#include "platform/ios/shell/TextEditController.h"

#include "platform/host/core/Utf8.h"
#include "platform/host/foundation/NotificationCenter.h"
#include "platform/host/uikit/Device.h"
#include "platform/host/uikit/Screen.h"
#include "platform/ios/shell/CTAppController.h"
#include "platform/ios/shell/CTAppDescriptor.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/CTStageView.h"
#include "platform/ios/shell/CTUtilities.h"
#include "platform/ios/shell/View.h"
#include "player/KeyEventRecord.h"
#include "text/device/ECharFormat.h"
#include "text/device/EFont.h"
#include "text/device/DeviceFontNames.h"
#include "text/field/RichEdit.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

constexpr int32_t kEmptyEdge = display::SRECT::emptyEdge;
constexpr double kControlTextSize = 17;

std::string withLineFeeds(const std::u16string& text)
{
    std::u16string copy = text;
    std::replace(copy.begin(), copy.end(), u'\r', u'\n');
    return host::utf16ToUtf8(copy);
}

} // namespace

// The multiline control never leaves room below or right of its text.
class TextEditController::ZeroBottomInsetTextView final : public ui::TextView
{
public:
    ui::EdgeInsets contentInset() const override
    {
        ui::EdgeInsets insets = TextView::contentInset();
        insets.bottom = 0;
        insets.right = 0;
        return insets;
    }
};

TextEditController::TextEditController(CTStageView& stageView, TextEditServices& services, coreplayer::View* view)
    : stageView_(stageView), services_(services), playerView_(view)
{
    ns::NotificationCenter& center = ns::NotificationCenter::defaultCenter();
    observers_[0] = center.addObserver(ui::Keyboard::kDidShowNotification, nullptr,
                                       [this](const ns::Notification& notice) { keyboardDidShow(notice.userInfo); });
    observers_[1] = center.addObserver(ui::Keyboard::kWillHideNotification, nullptr, [this](const ns::Notification&) { keyboardWillHide(); });
    observers_[2] = center.addObserver(ui::Keyboard::kDidHideNotification, nullptr, [this](const ns::Notification&) { keyboardDidHide(); });
    if (CTAppDescriptor::activeDescriptor().softKeyboardBehavior() == "none")
        softKeyboardPanningEnabled_ = false;
    stageView_.setMultipleTouchEnabled(true);
}

TextEditController::~TextEditController()
{
    for (uint64_t observer : observers_)
        ns::NotificationCenter::defaultCenter().removeObserver(observer);
    for (ui::TextInputControl* control : {static_cast<ui::TextInputControl*>(textInputField_.get()),
                                          static_cast<ui::TextInputControl*>(textInputView_.get())}) {
        if (!control)
            continue;
        if (control->isFirstResponder())
            ui::Keyboard::reset();
        control->removeFromSuperview();
    }
}

CTPlayer* TextEditController::player() const
{
    return stageView_.player() ? stageView_.player() : playerView_ ? playerView_->player() : nullptr;
}

coreplayer::View* TextEditController::view() const
{
    return player() ? player()->view() : nullptr;
}

bool TextEditController::enter(const std::function<void()>& work) const
{
    return CTPlayer::runEntry(player(), work);
}

// ---- Geometry ----

cg::Size TextEditController::scaleFactor() const
{
    const cg::Size& content = stageView_.contentSize();
    const cg::Rect& bounds = stageView_.bounds();
    return {content.width > 0 ? bounds.width / content.width : 1, content.height > 0 ? bounds.height / content.height : 1};
}

double TextEditController::getFullScreenRectScaleFactor(bool& applies) const
{
    applies = false;
    coreplayer::View* playerView = view();
    if (!stageView_.isFullScreen() || !playerView || services_.usingGPUFullScreenScaling(*playerView))
        return 1;
    const display::SRECT& source = player()->fullScreenSourceRect;
    if (source.xmin == kEmptyEdge || source.xmax <= source.xmin || source.ymax <= source.ymin)
        return 1;
    applies = true;
    const ui::Size screen = ui::Screen::main().bounds();
    return std::min(screen.width / (source.xmax - source.xmin), screen.height / (source.ymax - source.ymin));
}

cg::Rect TextEditController::convertTwipsToPixels(const display::SRECT& r) const
{
    const cg::Size s = scaleFactor();
    const double x = s.width * (r.xmin / 20);
    const double y = s.height * (r.ymin / 20);
    return {x, y, s.width * (r.xmax / 20) - x, s.height * (r.ymax / 20) - y};
}

cg::Rect TextEditController::editFieldBounds(text::RichEdit& field) const
{
    display::SRECT r = services_.boundsInStage(field);
    bool fullScreen = false;
    const double factor = getFullScreenRectScaleFactor(fullScreen);
    const double scale = CTUtilities::scale();
    for (int32_t* edge : {&r.xmin, &r.xmax, &r.ymin, &r.ymax})
        *edge = fullScreen ? *edge * int32_t(factor) : int32_t(*edge / scale);
    if (services_.lowestContentApiLevel() < 8)
        return {double(r.xmin), double(r.ymin), double(r.xmax - r.xmin), double(r.ymax - r.ymin)};
    return convertTwipsToPixels(r);
}

cg::Point TextEditController::textFieldGutterPoint(text::RichEdit& field) const
{
    double x = 1;
    double y = 1;
    if (!services_.scaleProducts(field, x, y))
        return {2, 2};
    return {2 * x, 2 * y};
}

void TextEditController::setNativeEditorFrame(const cg::Rect& rect, text::RichEdit& field)
{
    cachedEditFieldBounds_ = rect;
    const double s = CTUtilities::scale();
    const double c = field.toDeviceLength(field.paraFormatAt(0).leftMargin) * scaleFactor().width / s;
    const cg::Point gutter = textFieldGutterPoint(field);
    cg::Point m {(2 - gutter.x) / s, (2 - gutter.y) / s};
    if (field.flags() & kMultiline) {
        const int32_t alignment = editFieldTextAlignment(field);
        const double g = alignment == ui::TextInputControl::kAlignCenter ? (s <= 1 ? 4.0 : -3.0)
                         : alignment == ui::TextInputControl::kAlignRight ? (s <= 1 ? 8.0 : -4.5)
                                                                           : 0.0;
        ui::TextView& control = textInputView();
        control.setFrame(rect);
        textInputViewLeftMargin_ = m.x + g + (s > 1 ? 7 : 6) - c;
        textInputViewTopMargin_ = s > 1 ? m.y + 8.5 : m.y + 7;
        control.setContentInset({-textInputViewTopMargin_, -textInputViewLeftMargin_, 0, 0});
    } else {
        m.x += s > 1 ? -1.0 : -2.0;
        m.y += s > 1 ? 0.2 : -1.0;
        const double dx = m.x - c;
        ui::TextField& control = textInputField();
        const cg::Rect frame {rect.x - dx, rect.y - m.y, rect.width + dx, rect.height + m.y};
        control.setFrame(frame);
        control.clearButtonMode = frame.width < kClearButtonMinWidth ? ui::TextField::kClearNever : ui::TextField::kClearAlways;
    }
    if (softKeyboardPanningEnabled_)
        scrollEditTextIntoView();
}

void TextEditController::scrollEditTextIntoView()
{
    const cg::Rect bounds = stageView_.bounds();
    cg::Rect visible = bounds;
    cg::Rect fieldRect = bounds;
    if (editFieldObject_ && isKeyboardActive_ && focusedRichEdit_) {
        visible.height -= cachedKeyboardHeight_;
        fieldRect = cachedEditFieldBounds_;
        fieldRect.height = std::min(fieldRect.height, visible.height);
    }
    services_.scrollRectIntoView(fieldRect, visible);
}

bool TextEditController::isTouchPointInsideSoftKeyboardViewArea(const cg::Point& point) const
{
    return isKeyboardActive_ && point.y >= stageView_.bounds().height - cachedKeyboardHeight_;
}

void TextEditController::onEditTextGlobalBoundsChanged(text::RichEdit* field, const display::SRECT& b)
{
    if (!editFieldObject_ || !field || field != focusedRichEdit_)
        return;
    cg::Rect r = services_.lowestContentApiLevel() < 8
                     ? cg::Rect {double(b.xmin), double(b.ymin), double(b.xmax - b.xmin), double(b.ymax - b.ymin)}
                     : convertTwipsToPixels(b);
    bool fullScreen = false;
    const double factor = getFullScreenRectScaleFactor(fullScreen);
    const double scale = CTUtilities::scale();
    for (double* value : {&r.x, &r.y, &r.width, &r.height})
        *value = fullScreen ? *value * int32_t(factor) : *value / scale;
    setNativeEditorFrame(r, *field);
}

// ---- The field's format ----

double TextEditController::editFieldFontSize(text::RichEdit& field) const
{
    const text::ECharFormat& format = field.charFormatAt(field.selectionBegin());
    // The format keeps its size in twips, negated.
    const double pixels = std::abs(format.size) / 20.0;
    bool fullScreen = false;
    const double factor = getFullScreenRectScaleFactor(fullScreen);
    return fullScreen ? pixels * int32_t(factor) : pixels / CTUtilities::scale();
}

std::shared_ptr<const ui::Font> TextEditController::editFieldFont(text::RichEdit& field) const
{
    const text::ECharFormat& format = field.charFormatAt(field.selectionBegin());
    const player::SkellanString& stored = field.swfVersion() >= 6 ? format.font->name() : format.font->oldContentName();
    const char* name = stored.text() ? text::mapDeviceFontName(stored.text()) : nullptr;
    const double size = double(int32_t(editFieldFontSize(field) * scaleFactor().height + 0.5));
    std::shared_ptr<const ui::Font> font;
    if (name && *name)
        font = ui::Font::fontWithName(
            services_.styledFontName(name, format.flags & text::ECharFormat::kBold, format.flags & text::ECharFormat::kItalic), size);
    return font ? font : ui::Font::systemFontOfSize(size);
}

ui::Color TextEditController::editFieldTextColor(text::RichEdit& field)
{
    const uint32_t color = field.charFormatAt(field.selectionBegin()).color;
    return {((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, (color & 0xFF) / 255.0, ((color >> 24) & 0xFF) / 255.0};
}

ui::TextRange TextEditController::editFieldSelection(const text::RichEdit& field)
{
    const int32_t low = std::min(field.selectionBegin(), field.selectionEnd());
    const int32_t high = std::max(field.selectionBegin(), field.selectionEnd());
    return {low, high - low};
}

int32_t TextEditController::editFieldTextAlignment(const text::RichEdit& field)
{
    switch (field.paraFormatAt(0).align) {
    case 1: return ui::TextInputControl::kAlignRight;
    case 2: return ui::TextInputControl::kAlignCenter;
    default: return ui::TextInputControl::kAlignLeft;
    }
}

bool TextEditController::selectsWholeText(const text::RichEdit& field, int64_t controlLength) const
{
    const ui::TextRange selection = editFieldSelection(field);
    return services_.compatibility(15) && selection.location == 0 && selection.length > 0 && selection.length == controlLength;
}

// ---- Sessions ----

text::RichEdit* TextEditController::focusedEditText(coreplayer::View* playerView) const
{
    return playerView ? services_.focusedEditText(*playerView) : nullptr;
}

bool TextEditController::isEnvironmentPreventingChange() const
{
    CTPlayer* owner = player();
    return owner && owner->appController && owner->appController->inResignation();
}

bool TextEditController::showSoftKeyboard(bool show)
{
    coreplayer::View* playerView = view();
    if (!playerView)
        return false;
    if (playerView->isFullScreen() && !playerView->isFullScreenInteractive())
        return false;
    text::RichEdit* field = focusedEditText(playerView);
    if (show == isKeyboardActive_ && field == focusedRichEdit_)
        return true;
    if (textInputView_ && !textInputView_->isHidden()) {
        editSessionEnded_ = true;
        textInputView_->resignFirstResponder();
    }
    if (textInputField_ && !textInputField_->isHidden()) {
        editSessionEnded_ = true;
        textInputField_->resignFirstResponder();
    }
    focusedRichEdit_ = field;
    editFieldObject_ = nullptr;
    if (!field || !show) {
        focusedRichEdit_ = nullptr;
        return true;
    }
    if (services_.softKeyboardEvent(*playerView, 2, display::SRECT {0, 0, 0, 0}, false)) {
        focusedRichEdit_ = nullptr;
        return true;
    }
    softKeyboardHidingPanningEnabled_ = false;
    suppressSelectionChange_ = false;
    keyboardHideOnOrientationChange_ = false;
    triggerType_ = 0;
    services_.willBeginEditing(*field);
    editFieldObject_ = field;
    const std::string text = withLineFeeds(field->text());
    editFieldMaxChars_ = field->maxChars();
    textFont_ = editFieldFont(*field);
    const ui::Color color = editFieldTextColor(*field);
    const cg::Rect bounds = editFieldBounds(*field);
    const int32_t alignment = editFieldTextAlignment(*field);
    setNativeEditorFrame(bounds, *field);
    const bool secure = field->flags() & kPassword;
    if (field->flags() & kMultiline) {
        ui::TextView& control = textInputView();
        control.setText(text);
        control.secureTextEntry = secure;
        control.setFont(textFont_);
        control.textColor = color;
        control.textAlignment = alignment;
        const double lineHeight = textFont_ ? textFont_->lineHeight() : 0;
        control.setContentOffset({textInputViewLeftMargin_, textInputViewTopMargin_ + (field->scrollV() - 1) * lineHeight}, false);
        const ui::TextRange selection = editFieldSelection(*field);
        control.setSelectedRange(selection);
        control.becomeFirstResponder();
        control.scrollRangeToVisible(selection);
    } else {
        ui::TextField& control = textInputField();
        control.setText(text);
        control.secureTextEntry = secure;
        control.setFont(textFont_);
        control.textColor = color;
        control.textAlignment = alignment;
        control.becomeFirstResponder();
        if (selectsWholeText(*field, int64_t(control.text16().size())))
            control.selectAll();
    }
    softKeyboardHidingPanningEnabled_ = true;
    return true;
}

void TextEditController::startEditingSession(bool multiline)
{
    editSessionEnded_ = false;
    if (multiline) {
        textInputView().setHidden(false);
        textInputView().scrollEnabled = true;
    } else {
        textInputField().setHidden(false);
    }
    if (!editFieldObject_)
        return;
    enter([&] {
        if (!focusedRichEdit_)
            return;
        focusedRichEdit_->setFlag(kEditingSession, true);
        services_.markChanged(*focusedRichEdit_);
    });
}

void TextEditController::endEditingSession(bool multiline)
{
    editSessionEnded_ = true;
    if (editFieldObject_) {
        const bool entered = enter([&] {
            if (focusedRichEdit_) {
                focusedRichEdit_->setFlag(kEditingSession, false);
                services_.markChanged(*focusedRichEdit_);
                if (multiline)
                    adjustSkellanTextScroll(focusedRichEdit_);
            }
            player()->renderIfDue();
        });
        if (!entered)
            return;
    }
    if (multiline) {
        textInputView().setHidden(true);
        textInputView().scrollEnabled = false;
    } else {
        textInputField().setHidden(true);
    }
    focusedRichEdit_ = nullptr;
}

void TextEditController::adjustSkellanTextScroll(text::RichEdit* field)
{
    const int32_t lineHeight = textFont_ ? int32_t(textFont_->lineHeight()) : 0;
    if (!field || lineHeight < 1)
        return;
    const auto topLine = int32_t(std::round((textInputView().contentOffset().y - 7) / lineHeight));
    field->scrollByLines(topLine - (field->scrollV() - 1));
}

bool TextEditController::setTextAndDispatchEvents(const std::string& text)
{
    bool answer = false;
    enter([&] {
        if (isEnvironmentPreventingChange())
            return;
        answer = true;
        text::RichEdit* field = focusedRichEdit_;
        if (editSessionEnded_ || !editFieldObject_ || !field)
            return;
        const ui::TextRange remembered = selectionRange_;
        const std::u16string before = field->text();
        suppressSelectionChange_ = true;
        field->setText("", false);
        suppressSelectionChange_ = false;
        field->replaceSelection(host::utf8ToUtf16(text));
        if (!(field->flags() & kEditingSession))
            services_.markChanged(*field);
        if (field->text() != before)
            services_.dispatchChange(*field);
        if (remembered.location != ui::TextRange::kNotFound)
            field->setSelection(int32_t(remembered.location), int32_t(remembered.location + remembered.length));
    });
    return answer;
}

// ---- UIKit's calls ----

void TextEditController::textFieldDidChange()
{
    setTextAndDispatchEvents(textInputField().text());
}

void TextEditController::textFieldDidBeginEditing(ui::TextField&)
{
    startEditingSession(false);
}

void TextEditController::textFieldDidEndEditing(ui::TextField&)
{
    endEditingSession(false);
}

void TextEditController::textViewDidBeginEditing(ui::TextView&)
{
    startEditingSession(true);
}

void TextEditController::textViewDidEndEditing(ui::TextView&)
{
    endEditingSession(true);
}

void TextEditController::textViewDidChange(ui::TextView& control)
{
    scrollViewDidScroll(control);
    selectionRange_ = control.selectedRange();
    setTextAndDispatchEvents(control.text());
}

bool TextEditController::shouldChange(ui::TextInputControl& control, const ui::TextRange& range, const std::string& replacement)
{
    bool answer = false;
    enter([&] {
        if (!focusedRichEdit_ || isEnvironmentPreventingChange())
            return;
        const std::u16string units = host::utf8ToUtf16(replacement);
        if (editFieldMaxChars_ > 0 && int64_t(control.text16().size()) + int64_t(units.size()) - range.length > editFieldMaxChars_)
            return;
        answer = focusedRichEdit_->acceptsCharacters(units.data(), int32_t(units.size()), true);
    });
    return answer;
}

bool TextEditController::textFieldShouldChangeCharacters(ui::TextField& field, const ui::TextRange& range, const std::string& replacement)
{
    return shouldChange(field, range, replacement);
}

bool TextEditController::textViewShouldChangeText(ui::TextView& view, const ui::TextRange& range, const std::string& replacement)
{
    return shouldChange(view, range, replacement);
}

void TextEditController::textViewDidChangeSelection(ui::TextView& control)
{
    const ui::TextRange selection = control.selectedRange();
    if (selection == selectionRange_)
        return;
    selectionRange_ = selection;
    enter([&] {
        if (focusedRichEdit_ && editFieldSelection(*focusedRichEdit_) != selection)
            focusedRichEdit_->setSelection(int32_t(selection.location), int32_t(selection.location + selection.length));
    });
}

void TextEditController::onEditTextSelectionChanged(bool fromNative)
{
    if (!editFieldObject_)
        return;
    text::RichEdit* field = focusedEditText(view());
    if (!field || field != focusedRichEdit_)
        return;
    if (!textInputField_ || textInputField_->isHidden()) {
        if (!textInputView_ || textInputView_->isHidden() || fromNative || suppressSelectionChange_)
            return;
        ui::TextRange selection = editFieldSelection(*field);
        selection.location = std::min<int64_t>(selection.location, int64_t(textInputView_->text16().size()));
        if (selection != selectionRange_)
            textInputView_->setSelectedRange(selection);
        textInputView_->scrollRangeToVisible(selection);
        return;
    }
    if (selectsWholeText(*field, int64_t(textInputField_->text16().size())))
        textInputField_->selectAll();
}

void TextEditController::scrollViewDidScroll(ui::TextView& control)
{
    cg::Rect bounds = control.bounds();
    if (bounds.x == textInputViewLeftMargin_)
        return;
    bounds.x = textInputViewLeftMargin_;
    control.setBounds(bounds);
}

bool TextEditController::textFieldShouldReturn(ui::TextField& control)
{
    setTextAndDispatchEvents(control.text());
    if (editFieldObject_) {
        const bool entered = enter([&] {
            coreplayer::View* playerView = view();
            if (focusedRichEdit_ && playerView) {
                const player::KeyEventRecord record(13, false, false, false, false, false, false, 0);
                playerView->onKeyDown(record, nullptr);
                playerView->onKeyUp(record);
                triggerType_ = 1;
                services_.removeTextFocus(*playerView);
            }
        });
        editFieldObject_ = nullptr;
        if (!entered)
            return true;
    }
    control.resignFirstResponder();
    return true;
}

// ---- The keyboard ----

void TextEditController::keyboardDidShow(const std::map<std::string, std::string>& userInfo)
{
    cg::Rect frame;
    auto found = userInfo.find(ui::Keyboard::kFrameEndKey);
    if (found != userInfo.end() && ui::Keyboard::parseRect(found->second, frame)) {
        const cg::Point topLeft = stageView_.convertPointFromView({frame.x, frame.y}, nullptr);
        const cg::Point bottomRight = stageView_.convertPointFromView({frame.x + frame.width, frame.y + frame.height}, nullptr);
        cachedKeyboardHeight_ = std::abs(bottomRight.y - topLeft.y);
        cachedKeyboardWidth_ = std::abs(bottomRight.x - topLeft.x);
    }
    isKeyboardActive_ = true;
    if (!focusedRichEdit_)
        return;
    enter([&] {
        coreplayer::View* playerView = view();
        if (!playerView)
            return;
        isOrientationChanged_ = keyboardHideOnOrientationChange_;
        if (isOrientationChanged_) {
            services_.softKeyboardEvent(*playerView, 2, display::SRECT {0, 0, 0, 0}, false);
            keyboardHideOnOrientationChange_ = false;
        }
        if (!(ui::Device::current().systemVersionNumber() >= 8 && isOrientationChanged_)) {
            const double s = CTUtilities::scale();
            const auto y = int32_t(s * int32_t(stageView_.bounds().height - cachedKeyboardHeight_));
            const auto width = int32_t(s * cachedKeyboardWidth_);
            const auto height = int32_t(s * cachedKeyboardHeight_);
            services_.softKeyboardEvent(*playerView, 1, display::SRECT {0, width, y, y + height}, false);
        }
        if (softKeyboardPanningEnabled_)
            scrollEditTextIntoView();
    });
}

void TextEditController::keyboardWillHide()
{
    controllerShouldPan_ = focusedRichEdit_ != nullptr;
}

void TextEditController::keyboardDidHide()
{
    if (services_.compatibility(16))
        controllerShouldPan_ = true;
    isKeyboardActive_ = false;
    cachedKeyboardHeight_ = 0;
    if (!controllerShouldPan_)
        return;
    enter([&] {
        coreplayer::View* playerView = view();
        if (!playerView)
            return;
        if (!(ui::Device::current().systemVersionNumber() >= 8 && isOrientationChanged_)) {
            if (services_.softKeyboardTargetNeedsKeyboard(*playerView))
                services_.softKeyboardEvent(*playerView, 0, display::SRECT {0, 0, 0, 0}, triggerType_ == 1);
            else
                services_.softKeyboardHidden(*playerView);
        }
        isOrientationChanged_ = false;
        if (softKeyboardPanningEnabled_ && softKeyboardHidingPanningEnabled_)
            scrollEditTextIntoView();
        keyboardHideOnOrientationChange_ = isOrientationChanged_ = stageView_.isReorienting();
    });
}

// ---- The controls ----

void TextEditController::setUpControl(ui::TextInputControl& control)
{
    control.setFrame({});
    control.keyboardAppearance = 0;
    control.keyboardType = 0;
    control.autocapitalizationType = 0;
    control.textColor = {0, 0, 0, 1};
    control.setFont(ui::Font::systemFontOfSize(kControlTextSize));
    control.backgroundColor = {0, 0, 0, 0};
    control.setHidden(true);
    control.clipsToBounds = true;
    stageView_.addSubview(&control);
}

ui::TextView& TextEditController::textInputView()
{
    if (!textInputView_) {
        textInputView_ = std::make_unique<ZeroBottomInsetTextView>();
        ui::TextView& control = *textInputView_;
        control.autocorrectionType = 2;
        control.returnKeyType = 0;
        control.scrollEnabled = false;
        control.delegate = this;
        setUpControl(control);
    }
    return *textInputView_;
}

ui::TextField& TextEditController::textInputField()
{
    if (!textInputField_) {
        textInputField_ = std::make_unique<ui::TextField>();
        ui::TextField& control = *textInputField_;
        control.clearButtonMode = ui::TextField::kClearAlways;
        control.returnKeyType = 9;
        control.borderStyle = 0;
        control.delegate = this;
        control.editingChanged = [this] { textFieldDidChange(); };
        setUpControl(control);
    }
    return *textInputField_;
}

} // namespace platform
