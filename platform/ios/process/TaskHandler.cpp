#include "platform/ios/process/TaskHandler.h"

#include <mutex>

namespace platform {

namespace {

struct TaskHandlerNode {
    TaskHandlerNode* next;
    const TaskHandler* handler;
};

std::mutex& registryLock()
{
    static std::mutex lock;
    return lock;
}

TaskHandlerNode*& registryHead()
{
    static TaskHandlerNode* head = nullptr;
    return head;
}

} // namespace

void addTaskHandler(const TaskHandler* handler)
{
    std::lock_guard<std::mutex> hold(registryLock());
    TaskHandlerNode** link = &registryHead();
    while (*link)
        link = &(*link)->next;
    *link = new TaskHandlerNode{nullptr, handler};
}

void removeTaskHandler(const TaskHandler* handler)
{
    std::lock_guard<std::mutex> hold(registryLock());
    for (TaskHandlerNode** link = &registryHead(); *link; link = &(*link)->next) {
        if ((*link)->handler == handler) {
            TaskHandlerNode* node = *link;
            *link = node->next;
            delete node;
            return;
        }
    }
}

const TaskHandler* findTaskHandler(const char* launchPath)
{
    std::lock_guard<std::mutex> hold(registryLock());
    for (TaskHandlerNode* node = registryHead(); node; node = node->next) {
        if (node->handler->accepts(launchPath))
            return node->handler;
    }
    return nullptr;
}

} // namespace platform
