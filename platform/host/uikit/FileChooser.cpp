#include "platform/host/uikit/FileChooser.h"

#include "platform/host/core/Host.h"
#include "platform/host/foundation/RunLoop.h"

#include <algorithm>
#include <deque>
#include <map>

namespace platform::ui {

namespace {

struct Shown
{
    bool many = false;
    FileChooser::Answer answer;
};

std::map<uint64_t, Shown>& shownChoosers()
{
    static std::map<uint64_t, Shown> shown;
    return shown;
}

uint64_t lastChooserSerial = 0;

std::deque<std::string>& scriptedChoices()
{
    static std::deque<std::string> choices;
    return choices;
}

// The host's choices are taken in order over one host's life.
std::vector<std::string> nextChoice()
{
    static const host::Host* host = nullptr;
    static size_t next = 0;
    const host::Host* running = host::Host::current();
    if (running != host) {
        host = running;
        next = 0;
    }
    std::string choice;
    if (!scriptedChoices().empty()) {
        choice = scriptedChoices().front();
        scriptedChoices().pop_front();
    } else if (running && next < running->config().fileChoices.size()) {
        choice = running->config().fileChoices[next++];
    }
    std::vector<std::string> paths;
    size_t start = 0;
    while (start < choice.size()) {
        const size_t end = std::min(choice.find('\n', start), choice.size());
        if (end > start)
            paths.push_back(choice.substr(start, end - start));
        start = end + 1;
    }
    return paths;
}

} // namespace

void FileChooser::scriptNextChoice(const std::string& choice)
{
    scriptedChoices().push_back(choice);
}

FileChooser::~FileChooser()
{
    dismiss();
}

void FileChooser::present(bool, bool many, const std::string&, Answer answer)
{
    dismiss();
    serial_ = ++lastChooserSerial;
    shownChoosers()[serial_] = Shown {many, std::move(answer)};
    ns::RunLoop::main().perform([serial = serial_] {
        auto found = shownChoosers().find(serial);
        if (found == shownChoosers().end())
            return;
        Shown shown = std::move(found->second);
        shownChoosers().erase(found);
        std::vector<std::string> paths = nextChoice();
        if (!shown.many && paths.size() > 1)
            paths.resize(1);
        shown.answer(paths);
    });
}

bool FileChooser::isPresented() const
{
    return serial_ != 0 && shownChoosers().count(serial_) != 0;
}

void FileChooser::dismiss()
{
    if (serial_)
        shownChoosers().erase(serial_);
    serial_ = 0;
}

} // namespace platform::ui
