#include "platform/host/core/ScriptedInput.h"

#include "platform/host/core/Clock.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform::host {

namespace {

struct Orientation
{
    const char* name;
    int32_t value;
};

constexpr Orientation kOrientations[] = {
    {"portrait", 1}, {"portrait-upside-down", 2}, {"landscape-right", 3}, {"landscape-left", 4}};

using Kind = InputEvent::Kind;

// Reads the words of one line; a word in double quotes may hold blanks and \" or \\ escapes.
class LineReader
{
public:
    explicit LineReader(const std::string& line) : line_(line) {}

    bool atEnd()
    {
        skipBlanks();
        return at_ >= line_.size();
    }

    bool word(std::string& out)
    {
        skipBlanks();
        out.clear();
        if (at_ >= line_.size() || line_[at_] == '"')
            return false;
        while (at_ < line_.size() && line_[at_] != ' ' && line_[at_] != '\t')
            out += line_[at_++];
        return true;
    }

    bool quoted(std::string& out)
    {
        skipBlanks();
        out.clear();
        if (at_ >= line_.size() || line_[at_] != '"')
            return false;
        for (++at_; at_ < line_.size(); ++at_) {
            char c = line_[at_];
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c == '\\' && at_ + 1 < line_.size())
                c = line_[++at_];
            out += c;
        }
        return false;
    }

private:
    void skipBlanks()
    {
        while (at_ < line_.size() && (line_[at_] == ' ' || line_[at_] == '\t' || line_[at_] == '\r'))
            ++at_;
    }

    const std::string& line_;
    size_t at_ = 0;
};

bool parseUnsigned(const std::string& text, uint64_t& out)
{
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (*end || errno)
        return false;
    out = value;
    return true;
}

bool parseInteger(const std::string& text, int32_t& out)
{
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || errno || value < INT32_MIN || value > INT32_MAX)
        return false;
    out = int32_t(value);
    return true;
}

bool parseNumber(const std::string& text, double& out)
{
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

// A device token: whole bytes of hex digits, kept in lowercase.
bool parseHexBytes(const std::string& text, std::string& out)
{
    if (text.empty() || text.size() % 2)
        return false;
    out.clear();
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        out += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return true;
}

// Pinch positions are kept to hundredths of a point so that a recording reads back exactly.
double hundredths(double value)
{
    return std::round(value * 100) / 100;
}

std::string formatNumber(double value)
{
    char text[64];
    snprintf(text, sizeof text, "%.6f", value);
    std::string out = text;
    out.erase(out.find_last_not_of('0') + 1);
    if (out.back() == '.')
        out.pop_back();
    return out;
}

// The shortest text that reads back as the same value.
std::string formatReading(double value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

std::string readingsLine(std::string line, const std::vector<double>& readings)
{
    for (double value : readings)
        line += " " + formatReading(value);
    return line;
}

InputEvent touchEvent(uint64_t time, Kind kind, int32_t touch, double x, double y)
{
    InputEvent event;
    event.timeMs = time;
    event.kind = kind;
    event.touch = touch;
    event.x = x;
    event.y = y;
    return event;
}

void expandPinch(uint64_t time, double cx, double cy, double from, double to, uint64_t duration,
                 std::vector<InputEvent>& out)
{
    auto place = [&](uint64_t at, Kind kind, double distance) {
        out.push_back(touchEvent(at, kind, 1, hundredths(cx - distance / 2), hundredths(cy)));
        out.push_back(touchEvent(at, kind, 2, hundredths(cx + distance / 2), hundredths(cy)));
    };
    place(time, Kind::down, from);
    for (uint64_t step = ScriptedInput::kPinchStepMs; step < duration; step += ScriptedInput::kPinchStepMs)
        place(time + step, Kind::move, from + (to - from) * double(step) / double(duration));
    place(time + duration, Kind::move, to);
    place(time + duration, Kind::up, to);
}

// One line into events; the reason of a failure otherwise.
std::string parseLine(const std::string& line, uint64_t& time, bool& stagePoints, std::vector<InputEvent>& out)
{
    LineReader reader(line);
    std::string timeText, verb;
    if (!reader.word(timeText) || !parseUnsigned(timeText, time))
        return "expected a time in milliseconds";
    if (!reader.word(verb))
        return "expected an event after the time";

    std::vector<std::string> words;
    std::string text;
    bool hasText = false;
    while (!reader.atEnd()) {
        std::string word;
        if (reader.word(word)) {
            words.push_back(word);
        } else if (!hasText && reader.quoted(text)) {
            hasText = true;
        } else {
            return "unterminated or misplaced quoted text";
        }
    }
    auto wantWords = [&](size_t count) { return words.size() == count && !hasText; };
    auto numbers = [&](size_t first, size_t count, double* values) {
        for (size_t i = 0; i < count; ++i) {
            if (!parseNumber(words[first + i], values[i]))
                return false;
        }
        return true;
    };

    InputEvent event;
    event.timeMs = time;
    if (verb == "points") {
        if (!wantWords(1) || (words[0] != "stage" && words[0] != "view"))
            return "points takes stage or view";
        stagePoints = words[0] == "stage";
        return {};
    }
    if (verb == "tap") {
        double point[2];
        if (!wantWords(2) || !numbers(0, 2, point))
            return "tap takes x y";
        out.push_back(touchEvent(time, Kind::down, 1, point[0], point[1]));
        out.push_back(touchEvent(time + ScriptedInput::kTapMs, Kind::up, 1, point[0], point[1]));
        return {};
    }
    if (verb == "down" || verb == "move" || verb == "up") {
        double point[2];
        int32_t touch = 0;
        if (!wantWords(3) || !parseInteger(words[0], touch) || touch < 1 || !numbers(1, 2, point))
            return verb + " takes a touch number (from 1) and x y";
        Kind kind = verb == "down" ? Kind::down : verb == "move" ? Kind::move : Kind::up;
        out.push_back(touchEvent(time, kind, touch, point[0], point[1]));
        return {};
    }
    if (verb == "pinch") {
        double values[4];
        uint64_t duration = 0;
        if (!wantWords(5) || !numbers(0, 4, values) || !parseUnsigned(words[4], duration) || values[2] < 0
            || values[3] < 0 || duration == 0)
            return "pinch takes centre x y, start and end distance, and a duration in ms above 0";
        expandPinch(time, values[0], values[1], values[2], values[3], duration, out);
        return {};
    }
    if (verb == "text") {
        if (!words.empty() || !hasText)
            return "text takes one quoted text";
        event.kind = Kind::text;
        event.text = text;
    } else if (verb == "key") {
        if (!wantWords(1) || !parseInteger(words[0], event.value))
            return "key takes a key code";
        event.kind = Kind::key;
    } else if (verb == "rotate") {
        if (!wantWords(1))
            return "rotate takes an orientation";
        auto found = std::find_if(std::begin(kOrientations), std::end(kOrientations),
                                  [&](const Orientation& o) { return words[0] == o.name; });
        if (found == std::end(kOrientations))
            return "unknown orientation '" + words[0] + "'";
        event.kind = Kind::rotate;
        event.value = found->value;
    } else if (verb == "background" || verb == "foreground" || verb == "memory-warning" || verb == "quit") {
        if (!wantWords(0))
            return verb + " takes no arguments";
        event.kind = verb == "background"   ? Kind::background
                     : verb == "foreground" ? Kind::foreground
                     : verb == "quit"       ? Kind::quit
                                            : Kind::memoryWarning;
    } else if (verb == "alert-button") {
        if (!wantWords(1) || !parseInteger(words[0], event.value) || event.value < 0)
            return "alert-button takes a button index";
        event.kind = Kind::alertButton;
    } else if (verb == "link") {
        if (!wantWords(1) || !parseInteger(words[0], event.value) || event.value < 0)
            return "link takes the number of a link of the web view shown (from 0)";
        event.kind = Kind::webLink;
    } else if (verb == "push-token") {
        if (!wantWords(1) || !parseHexBytes(words[0], event.text))
            return "push-token takes the device token as an even number of hex digits";
        event.kind = Kind::pushToken;
    } else if (verb == "push-error") {
        if (!wantWords(1) || !parseInteger(words[0], event.value))
            return "push-error takes an error code";
        event.kind = Kind::pushError;
    } else if (verb == "accel" || verb == "location" || verb == "heading") {
        const size_t count = verb == "accel" ? 3 : verb == "location" ? 6 : 1;
        event.readings.resize(count);
        if (!wantWords(count) || !numbers(0, count, event.readings.data()))
            return verb == "accel"      ? "accel takes x y z in g"
                   : verb == "location" ? "location takes latitude longitude altitude, horizontal and vertical accuracy and speed"
                                        : "heading takes the true heading in degrees";
        event.kind = verb == "accel" ? Kind::accel : verb == "location" ? Kind::location : Kind::heading;
    } else if (verb == "location-error") {
        if (!wantWords(1) || !parseInteger(words[0], event.value))
            return "location-error takes an error code";
        event.kind = Kind::locationError;
    } else if (verb == "location-auth") {
        if (!wantWords(1) || !parseInteger(words[0], event.value)
            || (event.value != 0 && event.value != 2 && event.value != 3 && event.value != 4))
            return "location-auth takes 0, 2, 3 or 4";
        event.kind = Kind::locationAuth;
    } else if (verb == "shot") {
        if (words.size() + (hasText ? 1 : 0) != 1)
            return "shot takes a file name";
        event.kind = Kind::shot;
        event.text = hasText ? text : words[0];
    } else {
        return "unknown event '" + verb + "'";
    }
    out.push_back(event);
    return {};
}

std::string quote(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

} // namespace

bool ScriptedInput::parse(const std::string& text, const std::string& name, std::string& error)
{
    std::vector<InputEvent> events;
    std::istringstream lines(text);
    std::string line;
    uint64_t previous = 0;
    bool stagePoints = false;
    for (int number = 1; std::getline(lines, line); ++number) {
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        uint64_t time = 0;
        const size_t made = events.size();
        std::string reason = parseLine(line, time, stagePoints, events);
        for (size_t i = made; i < events.size(); ++i) {
            const Kind kind = events[i].kind;
            events[i].stagePoint = stagePoints && (kind == Kind::down || kind == Kind::move || kind == Kind::up);
        }
        if (reason.empty() && time < previous)
            reason = "time " + std::to_string(time) + " is before the line above (" + std::to_string(previous) + ")";
        if (!reason.empty()) {
            error = name + ":" + std::to_string(number) + ": " + reason;
            return false;
        }
        previous = time;
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const InputEvent& a, const InputEvent& b) { return a.timeMs < b.timeMs; });
    events_ = std::move(events);
    return true;
}

bool ScriptedInput::load(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    std::stringstream content;
    content << in.rdbuf();
    return parse(content.str(), path, error);
}

bool ScriptedInput::schedule(Clock& clock, InputSink& sink)
{
    for (const InputEvent& event : events_) {
        const InputEvent* delivered = &event;
        uint64_t alarm = clock.scheduleAlarm(event.timeMs * 1000000u, [&sink, delivered] { sink.deliver(*delivered); });
        if (!alarm)
            return false;
        alarms_.push_back(alarm);
    }
    return true;
}

void ScriptedInput::cancel(Clock& clock)
{
    for (uint64_t alarm : alarms_)
        clock.cancelAlarm(alarm);
    alarms_.clear();
}

const char* ScriptedInput::orientationName(int32_t orientation)
{
    for (const Orientation& o : kOrientations) {
        if (o.value == orientation)
            return o.name;
    }
    return "portrait";
}

std::string ScriptedInput::formatLine(const InputEvent& event)
{
    std::string line = std::to_string(event.timeMs) + " ";
    auto touch = [&](const char* verb) {
        return line + verb + " " + std::to_string(event.touch) + " " + formatNumber(event.x) + " " + formatNumber(event.y);
    };
    switch (event.kind) {
    case Kind::down: return touch("down");
    case Kind::move: return touch("move");
    case Kind::up: return touch("up");
    case Kind::text: return line + "text " + quote(event.text);
    case Kind::key: return line + "key " + std::to_string(event.value);
    case Kind::rotate: return line + "rotate " + orientationName(event.value);
    case Kind::background: return line + "background";
    case Kind::foreground: return line + "foreground";
    case Kind::memoryWarning: return line + "memory-warning";
    case Kind::alertButton: return line + "alert-button " + std::to_string(event.value);
    case Kind::shot: return line + "shot " + quote(event.text);
    case Kind::quit: return line + "quit";
    case Kind::pushToken: return line + "push-token " + event.text;
    case Kind::pushError: return line + "push-error " + std::to_string(event.value);
    case Kind::webLink: return line + "link " + std::to_string(event.value);
    case Kind::accel: return readingsLine(line + "accel", event.readings);
    case Kind::location: return readingsLine(line + "location", event.readings);
    case Kind::heading: return readingsLine(line + "heading", event.readings);
    case Kind::locationError: return line + "location-error " + std::to_string(event.value);
    case Kind::locationAuth: return line + "location-auth " + std::to_string(event.value);
    }
    return line;
}

void InputRecorder::deliver(const InputEvent& event)
{
    InputEvent stamped = event;
    stamped.timeMs = clock_.monotonicNanoseconds() / 1000000u;
    out_ += ScriptedInput::formatLine(stamped) + "\n";
}

} // namespace platform::host
