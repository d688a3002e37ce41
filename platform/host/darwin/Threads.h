#pragma once

#include <pthread.h>
#include <ctime>

namespace platform::darwin {

// pthread_get_stackaddr_np: the highest address of the thread's stack (stacks grow down).
void* pthreadGetStackAddr(pthread_t thread);

// pthread_setname_np for the calling thread; Linux keeps 15 bytes of the name.
int pthreadSetName(const char* name);

// A condition variable whose timed waits count on the monotonic clock, as Darwin's relative waits do.
int pthreadCondInit(pthread_cond_t* condition);
// pthread_cond_timedwait_relative_np: waits at most the relative time; ETIMEDOUT when it passed.
int pthreadCondTimedwaitRelative(pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* relative);

} // namespace platform::darwin
