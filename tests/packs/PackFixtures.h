#pragma once

#include "packs/GuidePackIndex.h"
#include "support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace selvy::test {

/// Points $HOME at a fresh temporary folder for the life of the object and restores it after.
class TemporaryHome {
public:
    TemporaryHome()
    {
        if (const char* old = std::getenv("HOME")) m_old = old;
        setenv("HOME", m_dir.path().c_str(), 1);
    }
    ~TemporaryHome()
    {
        if (m_old)
            setenv("HOME", m_old->c_str(), 1);
        else
            unsetenv("HOME");
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const std::filesystem::path& path() const { return m_dir.path(); }
    std::filesystem::path operator/(const std::string& name) const { return m_dir.path() / name; }

private:
    TempDir m_dir;
    std::optional<std::string> m_old;
};

/// A temporary home with a User Library at the default place; `packs()` is its Guide Samples.
class TemporaryLibrary {
public:
    const std::filesystem::path& home() const { return m_home.path(); }
    std::filesystem::path library() const { return m_home.path() / "Music/Ableton/User Library"; }
    std::filesystem::path system() const { return library() / "SelvyCore"; }
    std::filesystem::path packs() const { return system() / "Guide Samples"; }

    /// Creates a (fake) sound file below Guide Samples; its content names it.
    std::filesystem::path sample(const std::string& relative) const
    {
        const auto file = packs() / relative;
        writeBytes(file, relative);
        return file;
    }

private:
    TemporaryHome m_home;
};

/// A guide pack root in a temporary folder.
class PackRoot {
public:
    const std::filesystem::path& root() const { return m_dir.path(); }
    std::filesystem::path add(const std::string& relative, const std::string& content = "x") const
    {
        writeBytes(root() / relative, content);
        return root() / relative;
    }
    /// The index of the root; a root without one fails the test.
    GuidePackIndex index() const
    {
        auto built = GuidePackIndex::build(root());
        if (!built) throw std::runtime_error("no index for " + root().string());
        return *built;
    }

private:
    TempDir m_dir;
};

}  // namespace selvy::test
