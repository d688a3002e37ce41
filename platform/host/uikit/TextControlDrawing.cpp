#include "platform/host/uikit/TextControlDrawing.h"

#include "platform/host/cg/Font.h"
#include "platform/host/cg/TextBitmapContext.h"
#include "platform/host/core/Utf8.h"
#include "platform/host/uikit/Font.h"
#include "platform/host/uikit/TextControls.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

namespace {

// UITextView keeps its text this far inside its bounds: the container's top inset and the line
// fragment's padding.
constexpr double kTextViewTopInset = 8;
constexpr double kTextViewLinePadding = 5;
constexpr char16_t kBullet = u'\u2022';

// The text of a control: its lines in its font and colour, aligned, from the top its kind keeps.
void drawText(cg::TextBitmapContext& context, const TextInputControl& control, const cg::Rect& rect, double scale, int32_t height)
{
    const std::shared_ptr<const Font> font = control.font();
    const std::unique_ptr<cg::Font> face = font ? cg::Font::createWithFontName(font->fontName()) : nullptr;
    if (!face)
        return;
    context.setFont(face.get());
    context.setFontSize(font->pointSize() * scale);
    const Color& ink = control.textColor;
    context.setFillColor(ink.red, ink.green, ink.blue, ink.alpha);

    const std::u16string text = control.secureTextEntry ? std::u16string(control.text16().size(), kBullet) : control.text16();
    std::vector<std::u16string> lines(1);
    for (char16_t c : text) {
        if (c == u'\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    const double lineHeight = font->lineHeight() * scale;
    double left = rect.x;
    double right = rect.x + rect.width;
    double top = rect.y + (rect.height - lineHeight * double(lines.size())) / 2;
    if (const TextView* view = control.asTextView()) {
        left += (kTextViewLinePadding - view->contentOffset().x) * scale;
        right -= kTextViewLinePadding * scale;
        top = rect.y + (kTextViewTopInset - view->contentOffset().y) * scale;
    }
    std::vector<uint16_t> glyphs;
    std::vector<cg::Point> advances;
    for (const std::u16string& line : lines) {
        context.glyphsForCharacters(line, glyphs, advances);
        double lineWidth = 0;
        for (const cg::Point& advance : advances)
            lineWidth += advance.x;
        double x = left;
        if (control.textAlignment == TextInputControl::kAlignCenter)
            x = left + (right - left - lineWidth) / 2;
        else if (control.textAlignment == TextInputControl::kAlignRight)
            x = right - lineWidth;
        context.setTextPosition(x, height - (top + font->ascender() * scale));
        context.showGlyphsWithAdvances(glyphs.data(), advances.data(), int32_t(glyphs.size()));
        top += lineHeight;
    }
}

void drawControl(cg::TextBitmapContext& context, const TextInputControl& control, const cg::Rect& rect, double scale, int32_t height)
{
    context.saveGState();
    // User space has y up.
    const double bottom = height - rect.y - rect.height;
    context.clipToRect(rect.x, bottom, rect.width, rect.height);
    const Color& back = control.backgroundColor;
    if (back.alpha > 0) {
        context.setFillColor(back.red, back.green, back.blue, back.alpha);
        context.fillRect(rect.x, bottom, rect.width, rect.height);
    }
    drawText(context, control, rect, scale, height);
    const double border = std::min({control.borderWidth * scale, rect.width / 2, rect.height / 2});
    if (border > 0) {
        const Color& line = control.borderColor;
        context.setFillColor(line.red, line.green, line.blue, line.alpha);
        context.fillRect(rect.x, bottom, rect.width, border);
        context.fillRect(rect.x, bottom + rect.height - border, rect.width, border);
        context.fillRect(rect.x, bottom + border, border, rect.height - 2 * border);
        context.fillRect(rect.x + rect.width - border, bottom + border, border, rect.height - 2 * border);
    }
    context.restoreGState();
}

constexpr double kPanelPadding = 8;
constexpr double kPanelHeadingSize = 15;
constexpr double kPanelDetailSize = 11;

// One line of text in the system font from the left of `rect`, its top `top` pixels down.
double drawLine(cg::TextBitmapContext& context, const std::string& text, double size, const cg::Rect& rect, double top, double scale,
                int32_t height)
{
    const std::shared_ptr<const Font> font = Font::systemFontOfSize(size);
    const std::unique_ptr<cg::Font> face = font ? cg::Font::createWithFontName(font->fontName()) : nullptr;
    if (!face)
        return top;
    context.setFont(face.get());
    context.setFontSize(size * scale);
    std::vector<uint16_t> glyphs;
    std::vector<cg::Point> advances;
    context.glyphsForCharacters(host::utf8ToUtf16(text), glyphs, advances);
    context.setTextPosition(rect.x + kPanelPadding * scale, height - (top + font->ascender() * scale));
    context.showGlyphsWithAdvances(glyphs.data(), advances.data(), int32_t(glyphs.size()));
    return top + font->lineHeight() * scale;
}

void drawPanelLines(cg::TextBitmapContext& context, const std::string& heading, const std::string& detail, const cg::Rect& rect,
                    double scale, int32_t height)
{
    context.saveGState();
    const double bottom = height - rect.y - rect.height;
    context.clipToRect(rect.x, bottom, rect.width, rect.height);
    context.setFillColor(1, 1, 1, 1);
    context.fillRect(rect.x, bottom, rect.width, rect.height);
    const double bar = (2 * kPanelPadding + (kPanelHeadingSize + kPanelDetailSize) * 1.25) * scale;
    context.setFillColor(0.92, 0.92, 0.93, 1);
    context.fillRect(rect.x, height - rect.y - bar, rect.width, bar);
    context.setFillColor(0.1, 0.1, 0.1, 1);
    const double next = drawLine(context, heading, kPanelHeadingSize, rect, rect.y + kPanelPadding * scale, scale, height);
    context.setFillColor(0.4, 0.4, 0.45, 1);
    drawLine(context, detail, kPanelDetailSize, rect, next, scale, height);
    context.restoreGState();
}

// The shown controls below `view`, front last; `origin` is where the view's bounds origin lies
// in the points of the picture. A view that clips to its bounds clips what lies below it.
void drawControlsBelow(cg::TextBitmapContext& context, const View& view, const cg::Point& origin, double scale, int32_t height)
{
    for (const View* subview : view.subviews()) {
        if (subview->isHidden())
            continue;
        const cg::Rect frame = subview->frame();
        const cg::Rect points {origin.x + frame.x, origin.y + frame.y, frame.width, frame.height};
        const cg::Rect pixels {points.x * scale, points.y * scale, points.width * scale, points.height * scale};
        if (const TextInputControl* control = subview->asTextInputControl()) {
            drawControl(context, *control, pixels, scale, height);
            continue;
        }
        if (std::string heading, detail; subview->panelLines(heading, detail)) {
            drawPanelLines(context, heading, detail, pixels, scale, height);
            continue;
        }
        context.saveGState();
        if (subview->clipsToBounds)
            context.clipToRect(pixels.x, height - pixels.y - pixels.height, pixels.width, pixels.height);
        drawControlsBelow(context, *subview, {points.x - subview->bounds().x, points.y - subview->bounds().y}, scale, height);
        context.restoreGState();
    }
}

} // namespace

void drawTextControl(const TextInputControl& control, const cg::Rect& rect, double scale, uint8_t* pixels, int32_t width,
                     int32_t height, int32_t rowBytes, uint32_t bitmapInfo)
{
    cg::TextBitmapContext context(pixels, width, height, rowBytes, bitmapInfo);
    drawControl(context, control, rect, scale, height);
}

void drawPanel(const View& view, const cg::Rect& rect, double scale, uint8_t* pixels, int32_t width, int32_t height,
               int32_t rowBytes, uint32_t bitmapInfo)
{
    std::string heading, detail;
    if (!view.panelLines(heading, detail))
        return;
    cg::TextBitmapContext context(pixels, width, height, rowBytes, bitmapInfo);
    drawPanelLines(context, heading, detail, rect, scale, height);
}

void drawTextControlsIn(const View& root, double scale, uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes,
                        uint32_t bitmapInfo)
{
    cg::TextBitmapContext context(pixels, width, height, rowBytes, bitmapInfo);
    drawControlsBelow(context, root, {-root.bounds().x, -root.bounds().y}, scale, height);
}

bool showsTextControl(const View& root)
{
    std::string heading, detail;
    for (const View* subview : root.subviews())
        if (!subview->isHidden() && (subview->asTextInputControl() || subview->panelLines(heading, detail) || showsTextControl(*subview)))
            return true;
    return false;
}

} // namespace platform::ui
