#include "platform/host/eagl/GLFunctions.h"

#include <EGL/egl.h>

#include <atomic>

namespace platform::eagl {

namespace {

template <typename Pointer> void lookUp(Pointer& slot, const char* name)
{
    slot = reinterpret_cast<Pointer>(eglGetProcAddress(name));
}

std::atomic<const GLFunctions*> active{nullptr};

} // namespace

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

const GLFunctions& gl()
{
    const GLFunctions* table = active.load(std::memory_order_acquire);
    return table ? *table : mesaGLFunctions();
}

const GLES1Functions& gles1()
{
    return mesaGLES1Functions();
}

void useGLFunctions(const GLFunctions* table)
{
    active.store(table, std::memory_order_release);
}

} // namespace platform::eagl
