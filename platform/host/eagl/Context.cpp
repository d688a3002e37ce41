#include "platform/host/eagl/Context.h"

#include "platform/host/core/MutexLocker.h"

namespace platform::eagl {

namespace {

pthread_mutex_t recordLock = PTHREAD_MUTEX_INITIALIZER;
std::vector<int32_t> requested;
bool refused[4] = {};
uint64_t nextSharegroup = 1;
thread_local Context* currentContext = nullptr;

} // namespace

std::unique_ptr<Context> Context::create(RenderingApi api, const Context* shareWith)
{
    host::MutexLocker locked(recordLock);
    requested.push_back(api);
    if (api < kOpenGLES1 || api > kOpenGLES3 || refused[api])
        return nullptr;
    uint64_t group = shareWith ? shareWith->sharegroup_ : nextSharegroup++;
    return std::unique_ptr<Context>(new Context(api, group));
}

bool Context::setCurrent(Context* context)
{
    currentContext = context;
    return true;
}

Context* Context::current()
{
    return currentContext;
}

std::vector<int32_t> Context::requestedApis()
{
    host::MutexLocker locked(recordLock);
    return requested;
}

void Context::setApiRefused(RenderingApi api, bool refuse)
{
    host::MutexLocker locked(recordLock);
    if (api >= kOpenGLES1 && api <= kOpenGLES3)
        refused[api] = refuse;
}

void Context::resetRecord()
{
    host::MutexLocker locked(recordLock);
    requested.clear();
    for (bool& flag : refused)
        flag = false;
}

Context::~Context()
{
    if (currentContext == this)
        currentContext = nullptr;
}

} // namespace platform::eagl
