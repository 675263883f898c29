#pragma once

namespace kestrova::testing {

/// Notes the file-system calls (open, list, look up) that the calling thread makes on paths
/// below the given folders, from any library in the process. Start and stop on the thread to
/// watch (the GUI thread); at most 256 calls are kept. Not available under the sanitizers, which
/// take those calls themselves.
struct GuiThreadFileCalls {
    /// Forgets earlier calls and starts noting; false when the watch is not available.
    static bool start(const char* const* roots, int count);
    /// `start`, noting the calls of every thread (the workers' too) until `stop`.
    static bool startOnEveryThread(const char* const* roots, int count);
    /// Stops noting; answers how many calls were noted.
    static int stop();
    /// The noted call at `index`, as "open /path"; empty when there is none.
    static const char* call(int index);
};

}  // namespace kestrova::testing
