#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "support/TestSupport.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>

namespace kestrova::testing {

/// Runs the event loop until `done` holds or the time runs out; true when it holds. The time is
/// a guard against a wait that never ends, not a claim about speed: two minutes by default, far
/// beyond what a busy or small machine needs, and longer by `sanitizerSlowdown` in a sanitized
/// build.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 120000)
{
    const int64_t limit = int64_t{timeoutMs} * selvy::test::sanitizerSlowdown;
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

/// A fresh folder under the temporary folder (inside the test home), removed on destruction.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name)
    {
        static int counter = 0;
        m_path = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(++counter));
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
        std::filesystem::create_directories(m_path);
    }
    ~ScratchFolder()
    {
        std::error_code error;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
        std::filesystem::remove_all(m_path, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline std::string readFileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void writeFileBytes(const std::filesystem::path& file, const std::string& bytes)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

}  // namespace kestrova::testing
