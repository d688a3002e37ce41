#include "platform/host/core/ScriptContainer.h"

namespace platform::host {

namespace {

ScriptContainer* currentContainer = nullptr;

// The end of the element that starts at start (after its closing tag), or npos.
size_t elementEnd(const std::string& text, size_t start)
{
    int depth = 0;
    for (size_t at = start; at < text.size();) {
        if (text[at] != '<')
            return std::string::npos;
        const size_t close = text.find('>', at);
        if (close == std::string::npos)
            return close;
        const bool closing = text[at + 1] == '/';
        const bool empty = text[close - 1] == '/';
        depth += closing ? -1 : empty ? 0 : 1;
        at = close + 1;
        if (depth == 0)
            return at;
        // Text runs only inside the innermost element.
        const size_t next = text.find('<', at);
        if (next == std::string::npos)
            return next;
        at = next;
    }
    return std::string::npos;
}

std::string unescape(const std::string& text)
{
    static const std::pair<const char*, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        bool replaced = false;
        for (const auto& [entity, character] : kEntities) {
            if (text.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
                out += character;
                i += std::char_traits<char>::length(entity) - 1;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += text[i];
    }
    return out;
}

// The value of an attribute of an element's start tag.
std::string attribute(const std::string& element, const std::string& name)
{
    const size_t tagEnd = element.find('>');
    const std::string key = " " + name + "=\"";
    const size_t at = element.find(key);
    if (at == std::string::npos || at > tagEnd)
        return std::string();
    const size_t start = at + key.size();
    const size_t end = element.find('"', start);
    return end == std::string::npos ? std::string() : unescape(element.substr(start, end - start));
}

} // namespace

ScriptContainer::ScriptContainer(Log log) : log_(std::move(log))
{
    auto writer = [this](const std::vector<std::string>& arguments) {
        std::string line;
        for (const std::string& value : arguments)
            line += (line.empty() ? "" : " ") + displayText(value);
        log_(line);
        return std::string("<undefined/>");
    };
    define("console.log", writer);
    define("console.error", writer);
}

void ScriptContainer::define(const std::string& name, Function function)
{
    functions_[name] = std::move(function);
}

std::optional<std::string> ScriptContainer::evaluate(const std::string& script) const
{
    if (!evaluator_)
        return std::nullopt;
    return evaluator_(script);
}

std::optional<std::string> ScriptContainer::invoke(const std::string& request) const
{
    if (request.rfind("<invoke ", 0) != 0)
        return std::nullopt;
    const auto function = functions_.find(attribute(request, "name"));
    if (function == functions_.end())
        return std::nullopt;
    std::vector<std::string> arguments;
    for (const std::string& child : childElements(request)) {
        if (child.rfind("<arguments>", 0) == 0)
            arguments = childElements(child);
    }
    return function->second(arguments);
}

void ScriptContainer::detach(Callee* callee)
{
    if (callee_ == callee)
        callee_ = nullptr;
}

std::optional<std::string> ScriptContainer::call(const std::string& name, const std::vector<std::string>& arguments,
                                                 const std::string& returnType) const
{
    if (!callee_ || !offers(name))
        return std::nullopt;
    std::string request = "<invoke name=\"" + name + "\" returntype=\"" + returnType + "\"><arguments>";
    for (const std::string& value : arguments)
        request += value;
    return callee_->callIn(name, request + "</arguments></invoke>");
}

std::vector<std::string> ScriptContainer::childElements(const std::string& element)
{
    std::vector<std::string> children;
    const size_t open = element.find('>');
    if (open == std::string::npos || element[open - 1] == '/')
        return children;
    for (size_t at = open + 1; at < element.size() && element[at] == '<' && element[at + 1] != '/';) {
        const size_t end = elementEnd(element, at);
        if (end == std::string::npos)
            break;
        children.push_back(element.substr(at, end - at));
        at = end;
    }
    return children;
}

std::string ScriptContainer::displayText(const std::string& value)
{
    for (const char* name : {"string", "number"}) {
        const std::string open = std::string("<") + name + ">";
        const std::string close = std::string("</") + name + ">";
        if (value.rfind(open, 0) == 0 && value.size() >= open.size() + close.size())
            return unescape(value.substr(open.size(), value.size() - open.size() - close.size()));
        if (value == std::string("<") + name + "/>")
            return std::string();
    }
    for (const char* name : {"true", "false", "null", "undefined"}) {
        if (value == std::string("<") + name + "/>")
            return name;
    }
    return value;
}

ScriptContainer* ScriptContainer::current()
{
    return currentContainer;
}

void ScriptContainer::setCurrent(ScriptContainer* container)
{
    currentContainer = container;
}

} // namespace platform::host
