// Every file-system call of the test process passes through here first: the calls that open,
// list or look up a path (from our code, the standard library, Qt, libarchive, libsndfile or
// zlib) are noted when they come from the watched thread and name a path below a watched
// folder, then handed on to the C library. This file includes no C library header that
// declares those functions, so its definitions cannot clash with the headers' own.
#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <cstring>

#include "GuiThreadFileCalls.h"

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// With 0 the definitions of open, stat and the rest drop out, and `start` answers false.
#define KESTROVA_WATCH_FILE_CALLS 1
#else
#define KESTROVA_WATCH_FILE_CALLS 0
#endif

struct _IO_FILE;

// Declared by hand, like _IO_FILE above, to keep the C headers out. It is not one of the functions
// defined below, so `note` can call it without coming back to itself.
extern "C" long readlink(const char* path, char* buffer, unsigned long size);

namespace {

constexpr int cwdDescriptor = -100;  // AT_FDCWD
constexpr int createFlag = 0100;     // O_CREAT
// Two bits, one of them shared with O_DIRECTORY, so modeArgument compares the whole value instead
// of testing for one bit.
constexpr int tmpFileFlag = 020200000;  // O_TMPFILE
constexpr int maxRoots = 8;
constexpr int maxCalls = 256;
constexpr int maxText = 512;

// Fixed arrays, so that noting a call needs no memory. `start` fills the roots before it sets `on`
// with release order; `note` reads `on` with acquire order, so a thread that sees it set sees the
// roots too.
struct Watch {
    std::atomic<bool> on{false};
    std::atomic<bool> everyThread{false};
    char roots[maxRoots][maxText]{};
    int rootCount = 0;
    char calls[maxCalls][maxText]{};
    // Counts every call that matched, also those past maxCalls whose text is not kept.
    std::atomic<int> callCount{0};
};

Watch& watch()
{
    static Watch state;
    return state;
}

// Set by `start` and cleared by `stop` for the calling thread only, so both must run on the same
// thread.
thread_local bool watchedThread = false;

// True for the root itself and what lies under it: "/tmp/song" takes "/tmp/song/a.wav" but not
// "/tmp/song2". Roots are given without a trailing slash, since the character after the root's
// length must be a slash or the end.
bool below(const char* path, const char* root)
{
    const size_t length = std::strlen(root);
    return length > 0 && std::strncmp(path, root, length) == 0 && (path[length] == '/' || path[length] == '\0');
}

// `out` must hold maxText bytes. Text that does not fit is cut, and the result is terminated
// either way.
void append(char* out, size_t& used, const char* text)
{
    while (*text && used + 1 < maxText) out[used++] = *text++;
    out[used] = '\0';
}

/// Notes a call when it is one to note; never allocates, so it is safe inside any call.
[[maybe_unused]] void note(const char* call, int directory, const char* path)
{
    Watch& state = watch();
    if (!state.on.load(std::memory_order_acquire) || !path) return;
    if (!watchedThread && !state.everyThread.load(std::memory_order_relaxed)) return;
    char full[maxText] = {};
    size_t used = 0;
    if (path[0] != '/' && directory != cwdDescriptor) {
        // A name relative to an open folder: the folder's own path comes from /proc.
        char link[64] = "/proc/self/fd/";
        size_t at = std::strlen(link);
        char digits[16];
        int count = 0;
        // The digits come out last first, 12 as '2' then '1', and the next loop copies them back
        // in reverse. Testing count == 0 gives descriptor 0 its one digit.
        for (int value = directory < 0 ? 0 : directory; count == 0 || value > 0; value /= 10) digits[count++] = char('0' + value % 10);
        while (count > 0) link[at++] = digits[--count];
        link[at] = '\0';
        // readlink writes no terminator; the two bytes kept back are for that and for the slash.
        const long length = readlink(link, full, maxText - 2);
        if (length <= 0) return;
        used = static_cast<size_t>(length);
        full[used] = '\0';
        append(full, used, "/");
    }
    append(full, used, path);
    bool watched = false;
    for (int i = 0; i < state.rootCount && !watched; ++i) watched = below(full, state.roots[i]);
    if (!watched) return;
    // fetch_add gives each thread a slot of its own. After 300 matching calls the count is 300,
    // with the first 256 texts kept.
    const int index = state.callCount.fetch_add(1);
    if (index >= maxCalls) return;
    size_t written = 0;
    append(state.calls[index], written, call);
    append(state.calls[index], written, " ");
    append(state.calls[index], written, full);
}

template <class Function>
[[maybe_unused]] Function real(const char* name)
{
    // RTLD_NEXT looks past this program's own definition to the next one; an ordinary lookup would
    // find the function here and call it for ever.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

/// Notes the call, then makes it in the C library.
template <class Result, class... Arguments>
[[maybe_unused]] Result handOn(const char* symbol, const char* call, int directory, const char* path, Arguments... arguments)
{
    // Noting comes first so that the C library's call is the last thing done and its errno reaches
    // the caller. `arguments` is the C function's whole parameter list, which is why callers pass
    // the path twice.
    note(call, directory, path);
    return real<Result (*)(Arguments...)>(symbol)(arguments...);
}

// Callers pass a mode only when the flags can create a file; reading one that was not passed would
// be undefined, so 0 stands in for it.
[[maybe_unused]] int modeArgument(int flags, va_list arguments)
{
    return (flags & createFlag) || (flags & tmpFileFlag) == tmpFileFlag ? va_arg(arguments, int) : 0;
}

}  // namespace

#if KESTROVA_WATCH_FILE_CALLS
extern "C" {

int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int mode = modeArgument(flags, arguments);
    va_end(arguments);
    note("open", cwdDescriptor, path);
    static const auto forward = real<int (*)(const char*, int, ...)>("open");
    return forward(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int mode = modeArgument(flags, arguments);
    va_end(arguments);
    note("open", cwdDescriptor, path);
    static const auto forward = real<int (*)(const char*, int, ...)>("open64");
    return forward(path, flags, mode);
}

// The name glibc's fortified headers call in place of a two-argument open.
int __open_2(const char* path, int flags) { return handOn<int>("__open_2", "open", cwdDescriptor, path, path, flags); }

int openat(int directory, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int mode = modeArgument(flags, arguments);
    va_end(arguments);
    note("open", directory, path);
    static const auto forward = real<int (*)(int, const char*, int, ...)>("openat");
    return forward(directory, path, flags, mode);
}

int openat64(int directory, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int mode = modeArgument(flags, arguments);
    va_end(arguments);
    note("open", directory, path);
    static const auto forward = real<int (*)(int, const char*, int, ...)>("openat64");
    return forward(directory, path, flags, mode);
}

_IO_FILE* fopen(const char* path, const char* mode)
{
    return handOn<_IO_FILE*>("fopen", "fopen", cwdDescriptor, path, path, mode);
}

_IO_FILE* fopen64(const char* path, const char* mode)
{
    return handOn<_IO_FILE*>("fopen64", "fopen", cwdDescriptor, path, path, mode);
}

void* opendir(const char* path) { return handOn<void*>("opendir", "opendir", cwdDescriptor, path, path); }
int stat(const char* path, void* result) { return handOn<int>("stat", "stat", cwdDescriptor, path, path, result); }
int stat64(const char* path, void* result) { return handOn<int>("stat64", "stat", cwdDescriptor, path, path, result); }
int lstat(const char* path, void* result) { return handOn<int>("lstat", "lstat", cwdDescriptor, path, path, result); }
int lstat64(const char* path, void* result) { return handOn<int>("lstat64", "lstat", cwdDescriptor, path, path, result); }
int access(const char* path, int mode) { return handOn<int>("access", "access", cwdDescriptor, path, path, mode); }

int fstatat(int directory, const char* path, void* result, int flags)
{
    return handOn<int>("fstatat", "stat", directory, path, directory, path, result, flags);
}

int statx(int directory, const char* path, int flags, unsigned int mask, void* result)
{
    return handOn<int>("statx", "stat", directory, path, directory, path, flags, mask, result);
}

}  // extern "C"
#endif

namespace kestrova::testing {

bool GuiThreadFileCalls::start(const char* const* roots, int count)
{
#if !KESTROVA_WATCH_FILE_CALLS
    (void)roots;
    (void)count;
    return false;
#else
    Watch& state = watch();
    // Noting goes off before the roots and the count change, and on again last.
    state.on.store(false);
    state.everyThread.store(false);
    state.rootCount = 0;
    for (int i = 0; i < count && i < maxRoots; ++i) {
        // The array starts zeroed and its last byte is never written, so a root cut at 511
        // characters still ends.
        std::strncpy(state.roots[i], roots[i], maxText - 1);
        ++state.rootCount;
    }
    state.callCount.store(0);
    watchedThread = true;
    state.on.store(true, std::memory_order_release);
    return true;
#endif
}

bool GuiThreadFileCalls::startOnEveryThread(const char* const* roots, int count)
{
    if (!start(roots, count)) return false;
    watch().everyThread.store(true);
    return true;
}

// Call it on the thread that called `start`. The answer can be above 256, and `call` gives an
// empty text for the indexes past that.
int GuiThreadFileCalls::stop()
{
    Watch& state = watch();
    state.on.store(false);
    state.everyThread.store(false);
    watchedThread = false;
    return state.callCount.load();
}

const char* GuiThreadFileCalls::call(int index)
{
    return index >= 0 && index < maxCalls && index < watch().callCount.load() ? watch().calls[index] : "";
}

}  // namespace kestrova::testing
