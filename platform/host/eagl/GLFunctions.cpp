#include "platform/host/eagl/GLFunctions.h"

#include <EGL/egl.h>

namespace platform::eagl {

namespace {

template <typename Pointer> void lookUp(Pointer& slot, const char* name)
{
    slot = reinterpret_cast<Pointer>(eglGetProcAddress(name));
}

} // namespace

std::atomic<const GLFunctions*> activeGLFunctions{nullptr};

#define RAVELMOOR_GL_LOOKUP(name, result, parameters) lookUp(table.name, "gl" #name);

const GLFunctions& mesaGLFunctions()
{
    static const GLFunctions functions = [] {
        GLFunctions table;
        RAVELMOOR_GL_FUNCTIONS(RAVELMOOR_GL_LOOKUP)
        return table;
    }();
    return functions;
}

const GLES1Functions& mesaGLES1Functions()
{
    static const GLES1Functions functions = [] {
        GLES1Functions table;
        RAVELMOOR_GLES1_FUNCTIONS(RAVELMOOR_GL_LOOKUP)
        return table;
    }();
    return functions;
}

#undef RAVELMOOR_GL_LOOKUP

const GLFunctions& firstGLFunctions()
{
    // A test's table put in meanwhile stays; otherwise Mesa's answers from now on without this call.
    const GLFunctions* expected = nullptr;
    if (activeGLFunctions.compare_exchange_strong(expected, &mesaGLFunctions(), std::memory_order_acq_rel))
        return mesaGLFunctions();
    return *expected;
}

const GLES1Functions& gles1()
{
    return mesaGLES1Functions();
}

void useGLFunctions(const GLFunctions* table)
{
    activeGLFunctions.store(table, std::memory_order_release);
}

} // namespace platform::eagl
