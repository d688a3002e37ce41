#include "platform/host/foundation/XmlParser.h"

#include <expat.h>

namespace platform::ns {

namespace {

struct ParseState
{
    XML_Parser parser;
    XmlParser::Delegate* delegate;
    std::string abortReason;
    int abortLine = 0;
    bool aborted = false;
};

thread_local ParseState* activeParse = nullptr;

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto* state = static_cast<ParseState*>(data);
    XmlParser::Attributes list;
    for (int i = 0; attributes[i]; i += 2)
        list.emplace_back(attributes[i], attributes[i + 1]);
    state->delegate->startElement(name, list);
}

void XMLCALL onEnd(void* data, const XML_Char* name)
{
    static_cast<ParseState*>(data)->delegate->endElement(name);
}

void XMLCALL onText(void* data, const XML_Char* text, int length)
{
    static_cast<ParseState*>(data)->delegate->characters(std::string(text, size_t(length)));
}

} // namespace

bool XmlParser::parse(const std::string& text, Delegate& delegate, std::string& error, int& errorLine)
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) {
        error = "out of memory";
        errorLine = 0;
        return false;
    }
    ParseState state{parser, &delegate, std::string(), 0, false};
    ParseState* outer = activeParse;
    activeParse = &state;
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, onStart, onEnd);
    XML_SetCharacterDataHandler(parser, onText);
    XML_Status status = XML_Parse(parser, text.data(), int(text.size()), XML_TRUE);
    bool ok = status == XML_STATUS_OK && !state.aborted;
    if (state.aborted) {
        error = state.abortReason;
        errorLine = state.abortLine;
    } else if (!ok) {
        error = XML_ErrorString(XML_GetErrorCode(parser));
        errorLine = int(XML_GetCurrentLineNumber(parser));
    }
    activeParse = outer;
    XML_ParserFree(parser);
    return ok;
}

void XmlParser::abort(Delegate& delegate, const std::string& reason)
{
    ParseState* state = activeParse;
    if (!state || state->delegate != &delegate || state->aborted)
        return;
    state->aborted = true;
    state->abortReason = reason;
    state->abortLine = int(XML_GetCurrentLineNumber(state->parser));
    XML_StopParser(state->parser, XML_FALSE);
}

} // namespace platform::ns
