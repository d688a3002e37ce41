#include "platform/ios/views/CTStageText.h"

#include "api/natives/display/BitmapDataObject.h"
#include "display/DisplayList.h"
#include "player/core/CorePlayerContent.h"
#include "platform/host/cg/FontCatalog.h"
#include "platform/host/core/Utf8.h"
#include "platform/host/cg/TextBitmapContext.h"
#include "platform/host/uikit/Font.h"
#include "platform/host/uikit/TextControlDrawing.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/CTStageView.h"
#include "platform/ios/shell/View.h"
#include "platform/ios/shell/CTUtilities.h"
#include "platform/ios/views/RestrictMap.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "render/soft/raster/BitmapSurface.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace platform {

namespace {

// UIKit's values for the codes of the script words.
constexpr int32_t kReturnKeyTypes[] = {0, 9, 1, 4, 6};
constexpr int32_t kTextAlignments[] = {0, 2, 1, 0, 0, 2};
constexpr int32_t kKeyboardTypes[] = {0, 2, 3, 4, 6, 7};
constexpr int32_t kCapitalizations[] = {0, 1, 2, 3};
constexpr int32_t kReturnKey = 13;
constexpr int32_t kSystemFontSize = 12;

template <size_t N>
int32_t uikitValue(const int32_t (&values)[N], int32_t code)
{
    return code >= 0 && size_t(code) < N ? values[code] : values[0];
}

bool equalsIgnoringCase(const std::string& a, const char* b)
{
    return a.size() == std::strlen(b) && std::equal(a.begin(), a.end(), b, [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool containsAny(const std::string& text, std::initializer_list<const char*> words)
{
    for (const char* word : words)
        if (text.find(word) != std::string::npos)
            return true;
    return false;
}

std::string mapDeviceFontName(const std::string& family)
{
    struct Mapping {
        const char* device;
        const char* family;
    };
    static constexpr Mapping kMappings[] = {
        {"_sans", "Helvetica"},
        {"_serif", "Times New Roman"},
        {"_typewriter", "Courier New"},
        {"_\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", "Hiragino Kaku Gothic ProN"}, // gothic
        {"_\xE7\xAD\x89\xE5\xB9\x85", "Hiragino Kaku Gothic ProN"},                         // fixed width
        {"_\xE6\x98\x8E\xE6\x9C\x9D", "Heiti J"},                                            // serif
    };
    for (const Mapping& mapping : kMappings)
        if (equalsIgnoringCase(family, mapping.device))
            return mapping.family;
    return family;
}

// The device's face names of its families by style: regular, bold, italic, bold italic.
std::string styledFontName(const std::string& family, bool bold, bool italic)
{
    struct Styles {
        const char* family;
        const char* faces[4];
    };
    static constexpr Styles kStyles[] = {
        {"Helvetica", {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"}},
        {"Arial", {"ArialMT", "Arial-BoldMT", "Arial-ItalicMT", "Arial-BoldItalicMT"}},
        {"Times New Roman", {"TimesNewRomanPSMT", "TimesNewRomanPS-BoldMT", "TimesNewRomanPS-ItalicMT", "TimesNewRomanPS-BoldItalicMT"}},
        {"Courier New", {"CourierNewPSMT", "CourierNewPS-BoldMT", "CourierNewPS-ItalicMT", "CourierNewPS-BoldItalicMT"}},
    };
    for (const Styles& styles : kStyles)
        if (equalsIgnoringCase(family, styles.family))
            return styles.faces[(bold ? 1 : 0) + (italic ? 2 : 0)];
    return family;
}

ui::Color colorOf(uint32_t argb)
{
    return ui::Color {double((argb >> 16) & 0xFF) / 255, double((argb >> 8) & 0xFF) / 255, double(argb & 0xFF) / 255, double(argb >> 24) / 255};
}

} // namespace

CTStageText::CTStageText(CTPlayer* player, api::StageTextCallback& callback, bool multiline, int32_t contentVersion)
    : PlatformStageText(callback), player_(player), contentVersion_(contentVersion), controller_(*this, multiline)
{
    if (player_)
        player_->stageViewSubviews.push_back(this);
}

CTStageText::~CTStageText()
{
    if (!player_)
        return;
    std::vector<StageViewSubview*>& subviews = player_->stageViewSubviews;
    subviews.erase(std::remove(subviews.begin(), subviews.end(), static_cast<StageViewSubview*>(this)), subviews.end());
}

std::string CTStageText::fontName(const std::string& requested, bool bold, bool italic)
{
    std::string family = requested;
    if (family.empty()) {
        const std::shared_ptr<const ui::Font> system = ui::Font::systemFontOfSize(kSystemFontSize);
        family = system ? system->familyName() : std::string();
        if (equalsIgnoringCase(family, ".HelveticaNeueUI") || equalsIgnoringCase(family, ".HelveticaNeueInterface-Regular"))
            family = "Helvetica Neue";
    }
    family = mapDeviceFontName(family);
    const std::string styled = styledFontName(family, bold, italic);
    if (!(bold || italic) || !equalsIgnoringCase(styled, family.c_str()))
        return styled;
    for (const std::string& face : host::FontCatalog::faceNames(family)) {
        if (containsAny(face, {"Bold", "Wide", "Medium", "Black"}) == bold && containsAny(face, {"Italic", "Oblique"}) == italic)
            return face;
    }
    return family;
}

int32_t CTStageText::pointSize(int32_t fontSize, double stageScale, double screenScale)
{
    return int32_t(std::trunc(stageScale * std::trunc(double(fontSize) / screenScale) + 0.5));
}

void CTStageText::applyFontAndColor()
{
    const double size = pointSize(fontSize, stageScale_, CTUtilities::scale());
    std::shared_ptr<const ui::Font> font = ui::Font::fontWithName(fontName(host::utf16ToUtf8(fontFamily), bold, italic), size);
    controller_.setFont(font ? std::move(font) : ui::Font::systemFontOfSize(size));
    controller_.setTextColor(colorOf(color));
}

void CTStageText::applyBackground()
{
    controller_.setBackgroundColor(background ? colorOf(backgroundColor) : ui::Color {0, 0, 0, 0});
}

void CTStageText::changed(Change change)
{
    switch (change) {
    case Change::text:
        controller_.setText(host::utf16ToUtf8(text));
        break;
    case Change::font:
        applyFontAndColor();
        break;
    case Change::background:
    case Change::backgroundColor:
        applyBackground();
        break;
    case Change::border:
        controller_.setBorder(border);
        break;
    case Change::borderColor:
        controller_.setBorderColor(colorOf(borderColor));
        break;
    case Change::restrict:
        controller_.setRestrictMap(std::make_unique<RestrictMap>(restrict ? std::u16string_view(*restrict) : std::u16string_view(), restrict.has_value()));
        break;
    case Change::returnKeyLabel:
        controller_.setReturnKeyType(uikitValue(kReturnKeyTypes, returnKeyLabel));
        break;
    case Change::textAlign:
        controller_.setTextAlignment(uikitValue(kTextAlignments, textAlign));
        break;
    case Change::softKeyboardType:
        controller_.setKeyboardType(uikitValue(kKeyboardTypes, softKeyboardType));
        break;
    case Change::autoCapitalize:
        controller_.setAutocapitalizationType(uikitValue(kCapitalizations, autoCapitalize));
        break;
    case Change::displayAsPassword:
        controller_.setDisplayAsPassword(displayAsPassword);
        break;
    case Change::autoCorrect:
        controller_.setAutoCorrect(autoCorrect);
        break;
    case Change::visible:
        controller_.setVisible(visible);
        break;
    case Change::maxChars:
        break;
    }
}

std::u16string CTStageText::currentText()
{
    return host::utf8ToUtf16(controller_.text());
}

void CTStageText::addToStage(vm::VMObject*)
{
    onStage_ = true;
    CTStageView* stageView = player_ ? player_->shownStageView() : nullptr;
    controller_.setStage(stageView, stageView ? stageView->stageViewController() : nullptr);
}

void CTStageText::removeFromStage(vm::VMObject*)
{
    onStage_ = false;
    controller_.setStage(nullptr, nullptr);
}

void CTStageText::stageViewCame()
{
    if (onStage_ && !controller_.stageView())
        addToStage(nullptr);
}

void CTStageText::setViewPort(vm::VMObject* stage, const display::SRECT& pixels)
{
    viewport = pixels;
    if (!stage || !player_) {
        callback.onComplete();
        return;
    }
    const display::DisplayList& list = player_->movieContent().mainList();
    const display::MATRIX& matrix = list.stageMatrix();
    const double pixelScale = std::max(1, int32_t(list.pixelScale()));
    const double screenScale = CTUtilities::scale();
    if (const std::optional<cg::Rect> scaled = fullScreenViewPort(pixels)) {
        controller_.updateViewPort({scaled->x / screenScale, scaled->y / screenScale, scaled->width / screenScale, scaled->height / screenScale});
    } else {
        const display::SRECT device = matrix.transformRect({pixels.xmin * 20, pixels.xmax * 20, pixels.ymin * 20, pixels.ymax * 20});
        const double points = pixelScale * screenScale;
        controller_.updateViewPort(
            {device.xmin / points, device.ymin / points, (device.xmax - device.xmin) / points, (device.ymax - device.ymin) / points});
    }
    // The stage's vertical scale: view pixels a stage pixel.
    constexpr int32_t kProbe = 1000;
    const display::SRECT probe = matrix.transformRect({0, kProbe * 20, 0, kProbe * 20});
    const double yScale = double(probe.ymax - probe.ymin) / pixelScale / kProbe;
    if (yScale > 0 && yScale != stageScale_) {
        stageScale_ = yScale;
        applyFontAndColor();
    }
    callback.onComplete();
}

// In full screen with a source rectangle the display list draws only the source, at its own size,
// and the stage view stretches that over its bounds: the viewport follows that mapping instead of
// the stage matrix.
std::optional<cg::Rect> CTStageText::fullScreenViewPort(const display::SRECT& pixels) const
{
    CTStageView* stageView = controller_.stageView();
    coreplayer::View* view = player_->view();
    const display::SRECT& source = player_->fullScreenSourceRect;
    if (!stageView || !view || !view->isFullScreen() || source.isEmpty() || source.xmax <= source.xmin || source.ymax <= source.ymin)
        return std::nullopt;
    const double screenScale = CTUtilities::scale();
    const double xScale = stageView->contentSize().width * screenScale / (source.xmax - source.xmin);
    const double yScale = stageView->contentSize().height * screenScale / (source.ymax - source.ymin);
    const double x = (pixels.xmin - source.xmin) * xScale, y = (pixels.ymin - source.ymin) * yScale;
    return cg::Rect {x, y, (pixels.xmax - source.xmin) * xScale - x, (pixels.ymax - source.ymin) * yScale - y};
}

bool CTStageText::drawViewPortToBitmapData(vm::VMObject* bitmap)
{
    render::PlayerBitmapData& data = static_cast<api::BitmapDataObject*>(bitmap)->validBitmap(true);
    render::BitmapSurface* surface = data.surface();
    if (!surface || !drawViewPort(*surface))
        return false;
    data.invalidateAll();
    return true;
}

bool CTStageText::drawViewPort(render::BitmapSurface& surface)
{
    constexpr int32_t kOpaque32 = 1;
    constexpr int32_t kPremultiplied32 = 2;
    if (surface.format() != kOpaque32 && surface.format() != kPremultiplied32)
        return false;
    // Points of the control to pixels of the viewport.
    const double s = stageScale_ != 0 ? CTUtilities::scale() / stageScale_ : CTUtilities::scale();
    ui::TextInputControl& control = controller_.textView();
    const cg::Rect frame = control.frame();
    const int32_t rowBytes = surface.bottomUp() ? -surface.rowBytes() : surface.rowBytes();
    uint8_t* top = surface.rowAddress(0);
    ui::drawTextControl(control, {0, 0, frame.width * s, frame.height * s}, s, top, surface.width(), surface.height(), rowBytes,
                        surface.format() == kPremultiplied32 ? cg::TextBitmapContext::kPremultipliedBGRA : cg::TextBitmapContext::kBGRX);
    return true;
}

void CTStageText::clipToRect(const display::SRECT& pixels)
{
    const double s = CTUtilities::scale();
    controller_.clipToRect({pixels.xmin / s, pixels.ymin / s, (pixels.xmax - pixels.xmin) / s, (pixels.ymax - pixels.ymin) / s});
}

void CTStageText::editingBegan()
{
    CTPlayer::runEntry(player_, [&] { callback.onFocusIn(true); });
}

void CTStageText::editingEnded()
{
    CTPlayer::runEntry(player_, [&] { callback.onFocusIn(false); });
}

void CTStageText::textChanged()
{
    CTPlayer::runEntry(player_, [&] { callback.onChange(); });
}

bool CTStageText::keyboardActivating()
{
    bool cancelled = false;
    CTPlayer::runEntry(player_, [&] { cancelled = callback.onSoftKeyboardActivating(); });
    return cancelled;
}

void CTStageText::keyboardShown(const display::SRECT& pixels)
{
    CTPlayer::runEntry(player_, [&] { callback.onSoftKeyboardActivate(pixels); });
}

void CTStageText::keyboardHidden(int32_t triggerType)
{
    CTPlayer::runEntry(player_, [&] { callback.onSoftKeyboardDeactivate(triggerType == 1 ? "userTriggered" : "contentTriggered"); });
}

bool CTStageText::returnPressed()
{
    bool cancelled = false;
    CTPlayer::runEntry(player_, [&] {
        const bool downCancelled = callback.onKeyEvent(kReturnKey, kReturnKey, 0, true);
        const bool upCancelled = callback.onKeyEvent(kReturnKey, kReturnKey, 0, false);
        cancelled = downCancelled || upCancelled;
    });
    return cancelled;
}

} // namespace platform
