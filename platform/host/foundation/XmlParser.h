#pragma once

#include <string>
#include <utility>
#include <vector>

namespace platform::ns {

// NSXMLParser: a SAX pass over an XML text. Namespaces are not split: names arrive as written.
class XmlParser
{
public:
    using Attributes = std::vector<std::pair<std::string, std::string>>;

    class Delegate
    {
    public:
        virtual ~Delegate() = default;
        virtual void startElement(const std::string& name, const Attributes& attributes) = 0;
        virtual void endElement(const std::string& name) = 0;
        // Text between tags, possibly in several pieces.
        virtual void characters(const std::string& text) = 0;
    };

    // False with the reason and the 1-based line of a malformed document, or of the point where
    // the delegate called abort.
    static bool parse(const std::string& text, Delegate& delegate, std::string& error, int& errorLine);
    // For use inside a delegate callback: the parse stops and reports the reason at this line.
    static void abort(Delegate& delegate, const std::string& reason);
};

} // namespace platform::ns
