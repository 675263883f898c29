#pragma once

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Programs built with AddressSanitizer map its shadow memory: their resident size and data
// segment say nothing about the program's own use, so memory bounds are checked without it.
#if defined(__SANITIZE_ADDRESS__)
#define SELVY_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SELVY_TEST_ADDRESS_SANITIZER 1
#endif
#endif
// ThreadSanitizer maps shadow memory too, and runs a program five to fifteen times slower.
#if defined(__SANITIZE_THREAD__)
#define SELVY_TEST_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SELVY_TEST_THREAD_SANITIZER 1
#endif
#endif

namespace selvy::test {

/// True when this build runs under AddressSanitizer.
inline constexpr bool addressSanitized =
#ifdef SELVY_TEST_ADDRESS_SANITIZER
    true;
#else
    false;
#endif

/// True when this build runs under ThreadSanitizer.
inline constexpr bool threadSanitized =
#ifdef SELVY_TEST_THREAD_SANITIZER
    true;
#else
    false;
#endif

/// True when a sanitizer's shadow memory counts with the program's own (resident size, data segment).
inline constexpr bool shadowMemory = addressSanitized || threadSanitized;

/// How many times longer than in a plain build a test may wait on real time for work on other
/// threads: AddressSanitizer runs two to three times slower, ThreadSanitizer five to fifteen.
inline constexpr int sanitizerSlowdown = threadSanitized ? 15 : addressSanitized ? 4 : 1;

/// The folder of real files written by Live; empty path when it is absent.
std::filesystem::path corpusDir();
/// Skips the current test when the corpus folder is absent.
#define SKIP_WITHOUT_CORPUS()                                                         \
    do {                                                                              \
        if (::selvy::test::corpusDir().empty()) GTEST_SKIP() << "corpus folder absent"; \
    } while (0)

/// The shared tools folder (livecheck.py and its models); empty when absent.
std::filesystem::path toolsDir();

/// A fresh temporary folder, removed when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

/// Writes bytes to a file (plain, not atomic), creating folders as needed.
void writeBytes(const std::filesystem::path& file, const std::string& bytes);
/// Makes the entries under `base`: a path ending in "/" is a folder, any other a file whose
/// content is its own path.
void makeTree(const std::filesystem::path& base, const std::vector<std::string>& entries);
/// Reads a whole file.
std::string readBytes(const std::filesystem::path& file);
/// Every path below the folder, relative and sorted; empty when the folder is missing.
std::vector<std::string> treeOf(const std::filesystem::path& folder);
/// Gunzips a whole file (for comparing set text).
std::string gunzipFile(const std::filesystem::path& file);

/// Result of running a program: exit code and captured stdout/stderr.
struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};
/// Runs a command line through /bin/sh; arguments must already be quoted.
RunResult run(const std::string& commandLine);
/// Shell-quotes one argument.
std::string shellQuote(const std::string& text);

/// Runs livecheck on a set against a model ("live11", or "live12-sets" for every Live 12 file); returns its output, or
/// an empty string when python3 or the tools folder is missing.
std::string livecheck(const std::filesystem::path& set, const std::string& model);
/// The distinct contexts ("parent path > child") livecheck reports as unknown, from its
/// verbose report (it lists up to 15); empty when the tools are missing.
std::vector<std::string> livecheckUnknownContexts(const std::filesystem::path& set, const std::string& model);

}  // namespace selvy::test
