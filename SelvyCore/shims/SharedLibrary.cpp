#include "shims/SharedLibrary.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <utility>

namespace selvy::shims {

SharedLibrary::SharedLibrary(std::vector<const char*> sonames) : m_sonames(std::move(sonames)) {}

void SharedLibrary::open()
{
    for (const char* soname : m_sonames) {
        // Local binding, and never closed: the dynamic loader would keep them for the life of
        // the process anyway, and every caller on every thread shares the entry points.
        void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* reason = dlerror();
            m_failure = std::string(soname) + " is not installed or cannot be loaded (" + (reason ? reason : "unknown reason") + ")";
            m_handles.clear();
            return;
        }
        m_handles.push_back(handle);
    }
}

bool SharedLibrary::available()
{
    std::call_once(m_opened, [this] { open(); });
    return m_failure.empty();
}

const std::string& SharedLibrary::failure()
{
    available();
    return m_failure;
}

void* SharedLibrary::symbol(const char* name)
{
    if (!available()) {
        std::fprintf(stderr, "fatal: %s is needed for %s: %s\n", m_sonames.back(), name, m_failure.c_str());
        std::abort();
    }
    for (void* handle : m_handles)
        if (void* address = dlsym(handle, name)) return address;
    std::fprintf(stderr, "fatal: %s has no function %s: the installed library is damaged or too old\n", m_sonames.back(), name);
    std::abort();
}

}  // namespace selvy::shims
