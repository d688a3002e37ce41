#pragma once

// A text block over the real engine with a recording script side: script errors are C++
// exceptions, uncaught ones are logged, event mirrors are names.

#include "text/natives/ContentElementView.h"
#include "text/natives/EngineErrorTranslation.h"
#include "text/natives/TextBlockObject.h"
#include "text/natives/TextElementObject.h"
#include "text/natives/TextEngineGlobals.h"
#include "text/natives/TextLineObject.h"
#include "text/natives/TextScriptHost.h"

#include "tests/text/device/DeviceTextFixtures.h"

#include "fonts/core/FontFace.h"
#include "fonts/core/FontSource.h"
#include "gc/GCHeap.h"
#include "gc/HeapSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace text::testing {

struct ScriptError
{
    TextScriptHost::ErrorClass kind;
    int32_t id;
    std::string argument;

    std::string describe() const
    {
        static const char* names[] = {"Error", "TypeError", "ArgumentError", "RangeError", "IllegalOperationError"};
        return std::string(names[int(kind)]) + " " + std::to_string(id);
    }
};

class RecordingTextHost final : public TextScriptHost
{
public:
    [[noreturn]] void throwError(ErrorClass kind, int32_t errorId, const char* argument) override
    {
        throw ScriptError{kind, errorId, argument ? argument : ""};
    }
    void throwEngineError(fonts::EngineError code) override
    {
        if (const int32_t id = scriptErrorIdFor(code))
            throw ScriptError{ErrorClass::error, id, ""};
    }
    void* runCatching(void (*work)(void*), void* context) override
    {
        try {
            work(context);
            return nullptr;
        } catch (const ScriptError& error) {
            pending_ = error;
            return &pending_;
        }
    }
    void reportUncaught(void* error) override { uncaught.push_back(static_cast<ScriptError*>(error)->describe()); }
    TextEngineGlobals& engineGlobals() override { return globals; }
    TextLineObject* newTextLine() override
    {
        lines.push_back(std::make_unique<TextLineObject>(*this));
        return lines.back().get();
    }
    uint32_t compatibilityFlags() override { return flags; }
    int32_t contentVersion() override { return version; }
    fonts::FontFace* findEmbeddedFont(const char* name, uint32_t) override
    {
        fontRequests.push_back(name);
        return name == embeddedName ? embeddedFace : nullptr;
    }
    bool showsFontFallback(uint32_t* colour) override
    {
        *colour = fallbackColour;
        return showFallback;
    }
    bool mirrorListens(void* mirror, const char* type) override
    {
        const auto found = listening.find(mirror);
        return found != listening.end() && found->second.count(type);
    }
    bool sendToMirror(void* mirror, const char* type, bool, double, double) override
    {
        mirrorLog.push_back(std::string(static_cast<const char*>(mirror)) + " " + type);
        return false;
    }
    bool embeddedFontRecord(fonts::FontFace* face, std::string* name, uint32_t* style) override
    {
        if (face != embeddedFace)
            return false;
        *name = embeddedName;
        *style = embeddedStyle;
        return true;
    }
    int32_t graphicChildIndex(TextLineObject&, const ContentElementView*) override { return -1; }
    void placeGraphic(TextLineObject&, void*, ContentElementView* graphic, int32_t x, int32_t y, uint32_t rotation,
                      double alpha) override
    {
        placements.push_back({graphic, x / 2048.0, y / 2048.0, rotation, alpha});
    }

    struct Placement
    {
        ContentElementView* graphic;
        double x, y;
        uint32_t rotation;
        double alpha;
    };
    std::vector<Placement> placements;

    TextEngineGlobals globals;
    std::vector<std::unique_ptr<TextLineObject>> lines;
    std::vector<std::string> uncaught;
    std::vector<std::string> fontRequests;
    uint32_t flags = 0;
    int32_t version = 30;
    fonts::FontFace* embeddedFace = nullptr;
    std::string embeddedName;
    uint32_t embeddedStyle = 0;
    bool showFallback = false;
    uint32_t fallbackColour = 0xFF0000;
    std::map<void*, std::set<std::string>> listening;
    std::vector<std::string> mirrorLog;

private:
    ScriptError pending_{};
};

// A graphic element of a size, standing for one placeholder character.
class GraphicElementFake final : public ContentElementView
{
public:
    GraphicElementFake(double width, double height, const ElementFormatValues* format)
        : width_(width), height_(height), format_(format)
    {
    }
    Kind kind() const override { return Kind::graphic; }
    bool hasText() const override { return true; }
    const std::u16string& rawText() const override { return text_; }
    const ElementFormatValues* elementFormat() const override { return format_; }
    void* eventMirror() const override { return nullptr; }
    ContentElementView* groupElement() const override { return nullptr; }
    int32_t textBlockBeginIndex() const override { return begin; }
    uint32_t textRotation() const override { return 0; }
    void setTextBlock(TextBlockObject*) override {}
    bool hasGraphic() const override { return true; }
    double elementWidth() const override { return width_; }
    double elementHeight() const override { return height_; }

    int32_t begin = 0;

private:
    std::u16string text_ = u"\uFDEF";
    double width_, height_;
    const ElementFormatValues* format_;
};

// A group of content elements; its raw text is its children's, their indexes follow each other.
class GroupElementFake final : public ContentElementView
{
public:
    GroupElementFake(std::vector<ContentElementView*> children, const ElementFormatValues* format)
        : children_(std::move(children)), format_(format)
    {
    }
    // Call once the children's texts are set: indexes run from the group's own.
    void layOut(int32_t begin = 0);

    Kind kind() const override { return Kind::group; }
    bool hasText() const override { return true; }
    const std::u16string& rawText() const override { return text_; }
    const ElementFormatValues* elementFormat() const override { return format_; }
    void* eventMirror() const override { return mirror; }
    ContentElementView* groupElement() const override { return group; }
    int32_t textBlockBeginIndex() const override { return begin_; }
    uint32_t textRotation() const override { return 0; }
    void setTextBlock(TextBlockObject*) override {}
    uint32_t elementCount() const override { return uint32_t(children_.size()); }
    ContentElementView* elementAt(uint32_t k) const override { return children_[k]; }

    void* mirror = nullptr;
    ContentElementView* group = nullptr;

private:
    std::vector<ContentElementView*> children_;
    const ElementFormatValues* format_;
    std::u16string text_;
    int32_t begin_ = 0;
};

class TextBlockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        usePrivateFonts();
        gc::HeapSettings settings;
        settings.hardLimit = 4096;
        gc::GCHeap::create(settings);
        block = std::make_unique<TextBlockObject>(host);
    }
    void TearDown() override
    {
        block.reset();
        if (embeddedFace_)
            fonts::FontFace::destroy(embeddedFace_);
        if (embeddedSource_)
            embeddedSource_->destroy(embeddedSource_);
        elements.clear();
        host.lines.clear();
        host.globals.stop();
        gc::GCHeap::destroy();
    }

    TextElementObject* textElement(const std::u16string& text, const ElementFormatValues* elementFormat = nullptr);
    // A block whose content is one text element of the text.
    TextElementObject* setContent(const std::u16string& text);
    // DejaVu Sans opened as a movie's embedded font would be, under the name the host answers for.
    fonts::FontFace* embedFont(const std::string& name);
    // Lines until null, each from the one before.
    std::vector<TextLineObject*> createLines(double width, bool fitSomething = false);
    // The script error a call raises, or "" when it raises none.
    static std::string errorOf(const std::function<void()>& call);

    RecordingTextHost host;
    ElementFormatValues format;
    std::unique_ptr<TextBlockObject> block;
    std::vector<std::unique_ptr<TextElementObject>> elements;

private:
    std::vector<uint8_t> fontBytes_;
    fonts::FontSource* embeddedSource_ = nullptr;
    fonts::FontFace* embeddedFace_ = nullptr;
};

} // namespace text::testing
