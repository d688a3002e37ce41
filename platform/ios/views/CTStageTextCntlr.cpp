#include "platform/ios/views/CTStageTextCntlr.h"

#include "platform/host/core/Utf8.h"
#include "platform/host/foundation/NotificationCenter.h"
#include "platform/host/uikit/Device.h"
#include "platform/ios/shell/CTAppDescriptor.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/CTStageView.h"
#include "platform/ios/shell/CTStageViewController.h"
#include "platform/ios/shell/CTUtilities.h"
#include "platform/ios/shell/View.h"
#include "platform/ios/shell/ViewClient.h"
#include "platform/ios/views/RestrictMap.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

constexpr const char* kWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
constexpr int32_t kReturnKeyDone = 9;
constexpr int32_t kAutocorrectionNo = 1;
constexpr double kDefaultFontSize = 12;
// The versions from which the limit holds against every change, and a single line selects.
constexpr int32_t kStrictMaxCharsVersion = 14;
constexpr int32_t kWholeSelectionVersion = 15;

} // namespace

cg::Rect CTUITextField::clearButtonRectForBounds(const cg::Rect& bounds) const
{
    cg::Rect rect = TextField::clearButtonRectForBounds(bounds);
    if (const std::shared_ptr<const ui::Font> face = font())
        rect.y = (face->lineHeight() - rect.height) * 0.5;
    return rect;
}

CTStageTextCntlr::CTStageTextCntlr(CTStageTextEntries& host, bool multiline) : host_(host), multiline_(multiline)
{
    ns::NotificationCenter& center = ns::NotificationCenter::defaultCenter();
    observers_[0] = center.addObserver(ui::Keyboard::kDidShowNotification, nullptr,
                                       [this](const ns::Notification& notice) { keyboardDidShow(notice.userInfo); });
    observers_[1] = center.addObserver(ui::Keyboard::kWillHideNotification, nullptr, [this](const ns::Notification&) { keyboardWillHide(); });
    observers_[2] = center.addObserver(ui::Keyboard::kDidHideNotification, nullptr, [this](const ns::Notification&) { keyboardDidHide(); });
    observers_[3] = center.addObserver(kWillResignActiveNotification, nullptr, [this](const ns::Notification&) {
        if (textView_)
            textView_->resignFirstResponder();
    });
    softKeyboardPanningEnabled_ = CTAppDescriptor::activeDescriptor().softKeyboardBehavior() != "none";
}

CTStageTextCntlr::~CTStageTextCntlr()
{
    for (uint64_t observer : observers_)
        ns::NotificationCenter::defaultCenter().removeObserver(observer);
    if (textView_) {
        // Its delegate goes first: giving up the keyboard tells nobody.
        if (multiline_)
            static_cast<ui::TextView&>(*textView_).delegate = nullptr;
        else
            static_cast<ui::TextField&>(*textView_).delegate = nullptr;
        textView_->resignFirstResponder();
        textView_->removeFromSuperview();
    }
    if (clippingView_)
        clippingView_->removeFromSuperview();
}

ui::TextInputControl& CTStageTextCntlr::textView()
{
    if (textView_)
        return *textView_;
    const ui::Color clear {0, 0, 0, 0};
    if (multiline_) {
        auto view = std::make_unique<CTUITextView>();
        view->delegate = this;
        view->backgroundColor = clear;
        view->setContentInset(ui::Device::current().systemVersionNumber() >= 7 ? ui::EdgeInsets {-4, -4, 0, 0} : ui::EdgeInsets {-4, -8, 0, 0});
        textView_ = std::move(view);
    } else {
        auto field = std::make_unique<CTUITextField>();
        field->clearButtonMode = ui::TextField::kClearWhileEditing;
        field->returnKeyType = kReturnKeyDone;
        field->delegate = this;
        field->backgroundColor = clear;
        field->editingChanged = [this] { host_.textChanged(); };
        textView_ = std::move(field);
    }
    ui::TextInputControl& control = *textView_;
    control.autocapitalizationType = 0;
    control.autocorrectionType = kAutocorrectionNo;
    control.returnKeyType = 0;
    control.textColor = ui::Color {0, 0, 0, 1};
    control.setFont(ui::Font::systemFontOfSize(kDefaultFontSize));
    return control;
}

void CTStageTextCntlr::beginEditing()
{
    textView().becomeFirstResponder();
}

void CTStageTextCntlr::endEditing()
{
    if (textView_)
        textView_->resignFirstResponder();
}

void CTStageTextCntlr::setDisableInteraction(bool disable)
{
    disableInteraction_ = disable;
    if (disable)
        endEditing();
}

CTPlayer* CTStageTextCntlr::stagePlayer() const
{
    if (!stageView_)
        return nullptr;
    return stageView_->player() ? stageView_->player() : host_.player();
}

bool CTStageTextCntlr::fullScreenRefusesInput() const
{
    CTPlayer* player = stagePlayer();
    coreplayer::View* view = player ? player->view() : nullptr;
    return view && view->isFullScreen() && !view->isFullScreenInteractive();
}

bool CTStageTextCntlr::editable()
{
    if (stageView_ && (disableInteraction_ || fullScreenRefusesInput()))
        return false;
    return editable_;
}

void CTStageTextCntlr::setEditable(bool editable)
{
    if (multiline_)
        textView().setUserInteractionEnabled(editable && !disableInteraction_);
    editable_ = editable;
    if (!editable)
        endEditing();
}

void CTStageTextCntlr::setBorder(bool border)
{
    border_ = border;
    ui::TextInputControl& control = textView();
    control.borderWidth = border ? 1.0 : 0.0;
    control.borderColor = borderColor_;
}

void CTStageTextCntlr::setBorderColor(const ui::Color& color)
{
    borderColor_ = color;
    textView().borderColor = color;
}

void CTStageTextCntlr::setStage(CTStageView* stageView, CTStageViewController* stageController)
{
    ui::View& shown = clippingView_ ? *clippingView_ : static_cast<ui::View&>(textView());
    shown.removeFromSuperview();
    stageView_ = stageView;
    stageController_ = stageView ? stageController : nullptr;
    if (stageView)
        stageView->addSubview(&shown);
}

int32_t CTStageTextCntlr::selectionStartIndex() const
{
    if (!multiline_ || !textView_)
        return -1;
    return int32_t(textView_->selectedRange().location);
}

int32_t CTStageTextCntlr::selectionEndIndex() const
{
    if (!multiline_ || !textView_)
        return -1;
    const ui::TextRange range = textView_->selectedRange();
    return range.location == ui::TextRange::kNotFound ? -1 : int32_t(range.location + range.length);
}

void CTStageTextCntlr::setSelectionFrom(int32_t from, int32_t to)
{
    ui::TextInputControl& control = textView();
    const auto length = int32_t(control.text16().size());
    auto clamp = [length](int32_t index) { return index < 0 || index > length ? length : index; };
    const int32_t low = std::min(clamp(from), clamp(to));
    const int32_t high = std::max(clamp(from), clamp(to));
    if (multiline_) {
        control.setSelectedRange({low, high - low});
    } else if (host_.contentVersion() >= kWholeSelectionVersion && low == 0 && length > 0 && high == length) {
        static_cast<ui::TextField&>(control).selectAll();
    }
}

void CTStageTextCntlr::setText(const std::string& text)
{
    if (multiline_) {
        textView().setText(text);
        return;
    }
    std::string line = text;
    std::replace(line.begin(), line.end(), '\t', ' ');
    textView().setText(line);
}

cg::Rect CTStageTextCntlr::convertRectToGlobal(const cg::Rect& rect) const
{
    if (!clippingView_)
        return rect;
    const cg::Rect clip = clippingView_->frame();
    return {rect.x + clip.x, rect.y + clip.y, rect.width, rect.height};
}

cg::Rect CTStageTextCntlr::convertRectFromGlobal(const cg::Rect& rect) const
{
    if (!clippingView_)
        return rect;
    const cg::Rect clip = clippingView_->frame();
    return {rect.x - clip.x, rect.y - clip.y, rect.width, rect.height};
}

void CTStageTextCntlr::updateViewPort(const cg::Rect& rect)
{
    textView().setFrame(convertRectFromGlobal(rect));
}

void CTStageTextCntlr::clipToRect(const cg::Rect& rect)
{
    ui::TextInputControl& control = textView();
    const cg::Rect kept = convertRectToGlobal(control.frame());
    if (clippingView_) {
        clippingView_->setFrame(rect);
    } else {
        clippingView_ = std::make_unique<ui::View>(rect);
        clippingView_->clipsToBounds = true;
        clippingView_->backgroundColor = ui::Color {0, 0, 0, 0};
        const bool shown = control.superview() != nullptr;
        control.removeFromSuperview();
        if (shown && stageView_)
            stageView_->addSubview(clippingView_.get());
        clippingView_->addSubview(&control);
    }
    control.setFrame(convertRectFromGlobal(kept));
}

void CTStageTextCntlr::removeClip()
{
    ui::TextInputControl& control = textView();
    const cg::Rect kept = convertRectToGlobal(control.frame());
    if (clippingView_) {
        const bool shown = clippingView_->superview() != nullptr;
        control.removeFromSuperview();
        clippingView_->removeFromSuperview();
        clippingView_.reset();
        if (shown && stageView_)
            stageView_->addSubview(&control);
    }
    control.setFrame(kept);
}

void CTStageTextCntlr::setRestrictMap(std::unique_ptr<RestrictMap> map)
{
    restrictMap_ = std::move(map);
}

bool CTStageTextCntlr::shouldChangeTextInRange(const ui::TextRange& range, const std::u16string& replacement)
{
    if (const int32_t maxChars = host_.maxChars()) {
        const auto current = int64_t(textView().text16().size());
        const int64_t added = int64_t(replacement.size()) - range.length;
        if (current + added > maxChars && (host_.contentVersion() >= kStrictMaxCharsVersion || added > 0))
            return false;
    }
    if (!restrictMap_ || replacement.empty())
        return true;
    for (char16_t unit : replacement)
        if (!restrictMap_->isCharAvailable(unit, false))
            return false;
    return true;
}

bool CTStageTextCntlr::shouldBeginEditing()
{
    if (!editable_)
        return false;
    CTPlayer* player = stagePlayer();
    coreplayer::View* view = player ? player->view() : nullptr;
    if (!view)
        return true;
    if (fullScreenRefusesInput())
        return false;
    if (view->client() && ui::Keyboard::isVisible() && view->client()->isSoftKeyboardActive())
        return true;
    return !host_.keyboardActivating();
}

bool CTStageTextCntlr::textFieldShouldBeginEditing(ui::TextField&)
{
    return shouldBeginEditing();
}

void CTStageTextCntlr::textFieldDidBeginEditing(ui::TextField&)
{
    justResigned_ = false;
    host_.editingBegan();
}

void CTStageTextCntlr::textFieldDidEndEditing(ui::TextField&)
{
    justResigned_ = true;
    host_.editingEnded();
}

bool CTStageTextCntlr::textFieldShouldChangeCharacters(ui::TextField&, const ui::TextRange& range, const std::string& replacement)
{
    return shouldChangeTextInRange(range, host::utf8ToUtf16(replacement));
}

bool CTStageTextCntlr::textFieldShouldReturn(ui::TextField& field)
{
    if (host_.returnPressed())
        return false;
    softKeyboardDeactivateTriggerType_ = 1;
    field.resignFirstResponder();
    return true;
}

bool CTStageTextCntlr::textViewShouldBeginEditing(ui::TextView&)
{
    return shouldBeginEditing();
}

void CTStageTextCntlr::textViewDidBeginEditing(ui::TextView&)
{
    justResigned_ = false;
    host_.editingBegan();
}

void CTStageTextCntlr::textViewDidEndEditing(ui::TextView&)
{
    justResigned_ = true;
    host_.editingEnded();
}

bool CTStageTextCntlr::textViewShouldChangeText(ui::TextView&, const ui::TextRange& range, const std::string& replacement)
{
    return shouldChangeTextInRange(range, host::utf8ToUtf16(replacement));
}

void CTStageTextCntlr::textViewDidChange(ui::TextView&)
{
    host_.textChanged();
}

void CTStageTextCntlr::keyboardDidShow(const std::map<std::string, std::string>& userInfo)
{
    cg::Rect frame;
    const auto found = userInfo.find(ui::Keyboard::kFrameEndKey);
    if (found == userInfo.end() || !ui::Keyboard::parseRect(found->second, frame))
        frame = cg::Rect {};
    if (stageView_) {
        const cg::Point topLeft = stageView_->convertPointFromView({frame.x, frame.y}, nullptr);
        const cg::Point bottomRight = stageView_->convertPointFromView({frame.x + frame.width, frame.y + frame.height}, nullptr);
        frame = {topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y};
    }
    const auto s = int32_t(CTUtilities::scale());
    display::SRECT pixels {int32_t(std::trunc(frame.x)) * s, int32_t(std::trunc(frame.x + frame.width)) * s, int32_t(std::trunc(frame.y)) * s,
                           int32_t(std::trunc(frame.y + frame.height)) * s};
    if (pixels.xmin > pixels.xmax || pixels.ymin > pixels.ymax)
        pixels.setEmpty();
    justResigned_ = false;
    if (!textView_ || !textView_->isFirstResponder())
        return;
    if (softKeyboardOrientationChanging_) {
        host_.keyboardActivating();
        softKeyboardOrientationChanging_ = false;
    }
    panStageForVisibility(frame);
    host_.keyboardShown(pixels);
}

void CTStageTextCntlr::panStageForVisibility(const cg::Rect& keyboard)
{
    if (!softKeyboardPanningEnabled_ || !stageView_ || !stageController_)
        return;
    const cg::Rect bounds = stageView_->bounds();
    const double visible = bounds.height - keyboard.height;
    cg::Rect field = textView().frame();
    field.height = std::min(field.height, visible);
    stageController_->scrollRectIntoView(field, {bounds.x, bounds.y, bounds.width, visible});
}

void CTStageTextCntlr::keyboardWillHide()
{
    // The keyboard tells of its going once the control has given it up: the control that just did
    // counts as the one it served.
    dispatchSoftKeyboardDeactivateEvent_ = textView_ && (textView_->isFirstResponder() || justResigned_);
    justResigned_ = false;
}

void CTStageTextCntlr::keyboardDidHide()
{
    if (host_.contentVersion() >= kWholeSelectionVersion)
        dispatchSoftKeyboardDeactivateEvent_ = true;
    if (!dispatchSoftKeyboardDeactivateEvent_)
        return;
    host_.keyboardHidden(softKeyboardDeactivateTriggerType_);
    softKeyboardDeactivateTriggerType_ = 0;
    if (softKeyboardPanningEnabled_ && stageView_ && stageController_)
        stageController_->scrollRectIntoView(stageView_->bounds(), stageView_->bounds());
    softKeyboardOrientationChanging_ = stageView_ && stageView_->isReorienting();
}

} // namespace platform
