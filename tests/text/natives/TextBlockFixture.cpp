#include "tests/text/natives/TextBlockFixture.h"

#include "text/natives/TextEngineContext.h"

#include <fstream>
#include <iterator>

namespace text::testing {

void GroupElementFake::layOut(int32_t begin)
{
    begin_ = begin;
    text_.clear();
    for (ContentElementView* child : children_) {
        if (auto* text = static_cast<TextElementObject*>(child); child->kind() == Kind::text) {
            text->setTextBlockBeginIndex(begin + int32_t(text_.size()));
            text->setGroupElement(this);
        } else if (child->kind() == Kind::graphic) {
            static_cast<GraphicElementFake*>(child)->begin = begin + int32_t(text_.size());
        } else if (child->kind() == Kind::group) {
            auto* inner = static_cast<GroupElementFake*>(child);
            inner->group = this;
            inner->layOut(begin + int32_t(text_.size()));
        }
        text_ += child->rawText();
    }
}

TextElementObject* TextBlockTest::textElement(const std::u16string& text, const ElementFormatValues* elementFormat)
{
    elements.push_back(std::make_unique<TextElementObject>(host));
    TextElementObject* element = elements.back().get();
    element->setText(text);
    element->setElementFormat(elementFormat ? elementFormat : &format);
    return element;
}

TextElementObject* TextBlockTest::setContent(const std::u16string& text)
{
    TextElementObject* element = textElement(text);
    block->setContent(element);
    return element;
}

fonts::FontFace* TextBlockTest::embedFont(const std::string& name)
{
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    fontBytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    fonts::EngineError error = 0;
    fonts::EngineAllocator* allocator = host.globals.context(&error)->allocator();
    uint32_t count = 0;
    embeddedSource_ = fonts::FontSource::createFromMemory(allocator, &error, fontBytes_.data(),
                                                          uint32_t(fontBytes_.size()), 0, &count);
    embeddedFace_ = embeddedSource_ ? fonts::FontFace::create(allocator, &error, embeddedSource_, 0) : nullptr;
    host.embeddedFace = embeddedFace_;
    host.embeddedName = name;
    return embeddedFace_;
}

std::vector<TextLineObject*> TextBlockTest::createLines(double width, bool fitSomething)
{
    std::vector<TextLineObject*> lines;
    TextLineObject* previous = nullptr;
    while (TextLineObject* line = block->doCreateTextLine(previous, fitSomething, nullptr, width, 0)) {
        lines.push_back(line);
        previous = line;
        if (lines.size() > 1000)
            break;
    }
    return lines;
}

std::string TextBlockTest::errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ScriptError& error) {
        return error.describe();
    }
    return "";
}

} // namespace text::testing
