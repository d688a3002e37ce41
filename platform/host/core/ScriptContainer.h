#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform::host {

// The container a player may be embedded in on Linux, where no page script runs: it evaluates no
// script, answers the player's call requests from a table of host functions, and calls the
// functions the player offered back by name. Requests and results are the external interface's
// XML value text ("<invoke name=...>", "<string>...</string>").
class ScriptContainer
{
public:
    // A host function gets the value elements of the call's arguments and answers one value element.
    using Function = std::function<std::string(const std::vector<std::string>& arguments)>;
    using Log = std::function<void(const std::string& line)>;
    using Evaluator = std::function<std::optional<std::string>(const std::string& script)>;

    // Where the player's offered functions are called.
    class Callee
    {
    public:
        virtual ~Callee() = default;
        // The function's answer, or none when the player offers no function of the name.
        virtual std::optional<std::string> callIn(const std::string& name, const std::string& request) = 0;
    };

    // "console.log" and "console.error" write their arguments' text as one line to the log.
    explicit ScriptContainer(Log log);

    void define(const std::string& name, Function function);
    void setLog(Log log) { log_ = std::move(log); }
    // Script evaluation: none runs unless an engine is plugged in (a test's), so calls reach the
    // host functions.
    std::optional<std::string> evaluate(const std::string& script) const;
    void setEvaluator(Evaluator evaluator) { evaluator_ = std::move(evaluator); }
    // The result of the host function the request names; none for a request that names none.
    std::optional<std::string> invoke(const std::string& request) const;

    void attach(Callee* callee) { callee_ = callee; }
    void detach(Callee* callee);
    void announce(const std::string& name) { offered_.insert(name); }
    bool offers(const std::string& name) const { return offered_.count(name) > 0; }
    // Calls a function the player offered with value elements as arguments; returnType "xml" or
    // "javascript" asks for the answer's form. None without a player or such a function.
    std::optional<std::string> call(const std::string& name, const std::vector<std::string>& arguments,
                                    const std::string& returnType = "xml") const;

    // The value elements inside an element (its child elements, in order).
    static std::vector<std::string> childElements(const std::string& element);
    // A value element's text as a log shows it: strings unescaped, other elements as written.
    static std::string displayText(const std::string& value);

    // The container of the running host; null when the player is not embedded in one.
    static ScriptContainer* current();
    static void setCurrent(ScriptContainer* container);

private:
    Log log_;
    Evaluator evaluator_;
    std::map<std::string, Function> functions_;
    std::set<std::string> offered_;
    Callee* callee_ = nullptr;
};

} // namespace platform::host
