#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace selvy::shims {

/// A shared library opened on first use rather than at program start. The functions of the
/// libraries the core calls only for some commands (archives, audio files, resampling, speech)
/// are defined in this folder with the libraries' own signatures; each opens its library the
/// first time it is called and forwards to it. A program that never calls them never loads
/// the libraries, nor the dozens they pull in.
///
/// A library that cannot be opened makes the functions that start work (open a file, create
/// a reader or a resampler) fail as the library itself reports failure, with a reason naming
/// the missing library; the caller's error then names the file it was reading.
class SharedLibrary {
public:
    /// `sonames` in the order they are opened (a library after those it needs).
    explicit SharedLibrary(std::vector<const char*> sonames);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    /// Opens the libraries once; true when all of them are open.
    bool available();
    /// Why the libraries cannot be used, e.g. "libsndfile.so.1 is not installed (...)";
    /// empty when they can.
    const std::string& failure();
    /// The address of `name` in the libraries. For functions that only run on objects the
    /// library made, so the library is open: a missing function then is a broken install, and
    /// the process stops with a message naming the library and the function.
    void* symbol(const char* name);

private:
    void open();

    std::vector<const char*> m_sonames;
    std::vector<void*> m_handles;
    std::string m_failure;
    std::once_flag m_opened;
};

}  // namespace selvy::shims

/// Declares the forwarding of `name` inside a shim function: `real` is the library's function,
/// of the very type the header declares.
#define SELVY_SHIM_REAL(library, name) \
    static const auto real = reinterpret_cast<decltype(&::name)>((library).symbol(#name))

/// Defines the library function `name` (parameters `params`, called with `args`) as a forward
/// to the library opened by `library`.
#define SELVY_SHIM(library, result, name, params, args) \
    extern "C" result name params                       \
    {                                                   \
        SELVY_SHIM_REAL(library, name);                 \
        return real args;                               \
    }
