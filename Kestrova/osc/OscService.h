#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {
class UserDefaults;
}

namespace kestrova {

class PageFetcher;
struct OSCScan;

/// The line a finished documentation scan of `pages` pages leaves: how many commands it added,
/// then the pages it could not reach, named as typed (all of them: the scan read nothing, which
/// is not "nothing new").
std::string oscScanStatus(size_t added, size_t pages, const std::vector<std::string>& unreached);

/// The OSC command a song's OSC lane fires, the user's saved commands and the documentation
/// pages commands are gathered from. Owns the "ks12.osc", "ks12.oscOffset", "ks12.oscPresets",
/// "ks12.oscSourceURLs" and "ks12.oscFetched" keys. Assigning stores at once (also when the
/// value is equal) and tells the value's signal only when it changed. Main thread.
class OscService : public QObject {
    Q_OBJECT
public:
    /// Reads the stored commands and pages; `defaults` must outlive the service. Without a
    /// fetcher every page fails.
    OscService(selvy::UserDefaults& defaults, PageFetcher* fetcher, QObject* parent = nullptr);
    ~OscService() override;

    const std::string& oscCommand() const { return m_oscCommand; }
    double oscOffset() const { return m_oscOffset; }
    const std::vector<std::string>& oscUserPresets() const { return m_oscUserPresets; }
    const std::vector<std::string>& oscSourceURLs() const { return m_oscSourceURLs; }
    const std::vector<std::string>& oscFetchedCommands() const { return m_oscFetchedCommands; }
    bool oscRefreshing() const { return m_oscRefreshing; }
    const std::string& oscRefreshStatus() const { return m_oscRefreshStatus; }
    void setOscCommand(std::string text);
    void setOscOffset(double offset);
    void setOscUserPresets(std::vector<std::string> presets);
    void setOscSourceURLs(std::vector<std::string> urls);
    void setOscFetchedCommands(std::vector<std::string> commands);
    void setOSCRefreshStatus(std::string text);
    /// Catalog snippets, saved and fetched commands: trimmed, blanks and repeats dropped,
    /// sorted ignoring case (stable).
    std::vector<std::string> oscCommandSuggestions() const;
    /// Appends a command to `oscCommand` after "; " (or replaces a blank command text).
    void appendOSCCommand(std::string_view snippet);
    /// Downloads the source pages (http and https only) one after another and adds the command
    /// addresses found in their text; a page that cannot be read or answers with no success
    /// counts as not reached. `done` (optional) runs on the main thread when the scan has ended.
    void refreshOSCCommands(std::function<void()> done = {});
    /// Saves a command of the user's own; false when it is blank or already saved.
    bool addOSCPreset(std::string_view text);
    /// Deletes every saved command equal to the snippet.
    void removeOSCPreset(std::string_view snippet);

signals:
    void oscCommandChanged(const std::string& command);
    void oscOffsetChanged(double offset);
    void oscUserPresetsChanged(const std::vector<std::string>& presets);
    void oscSourceURLsChanged(const std::vector<std::string>& urls);
    void oscFetchedCommandsChanged(const std::vector<std::string>& commands);
    void oscRefreshingChanged(bool refreshing);
    void oscRefreshStatusChanged(const std::string& status);

private:
    void setRefreshing(bool on);
    void scanNextPage(std::shared_ptr<OSCScan> scan);
    void finishScan(const OSCScan& scan);

    selvy::UserDefaults& m_defaults;
    PageFetcher* m_fetcher = nullptr;
    std::string m_oscCommand;
    double m_oscOffset = 0.125;
    std::vector<std::string> m_oscUserPresets;
    std::vector<std::string> m_oscSourceURLs;
    std::vector<std::string> m_oscFetchedCommands;
    bool m_oscRefreshing = false;
    std::string m_oscRefreshStatus;
};

/// The page listed as the OSC documentation source until the user changes the list.
inline constexpr std::string_view defaultOSCDocumentationURL = "https://ableset.app/docs/osc-api";

}  // namespace kestrova
