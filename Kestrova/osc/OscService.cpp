/*
 * Keeps the OSC command, its offset and the lists of saved commands, source pages and fetched
 * commands in memory, backed by the user defaults, and gathers command addresses from web pages.
 * Setters change the member, signal a change, then store it. A refresh turns the page list into an
 * OSCScan and starts scanNextPage; each download's callback adds what it found and calls
 * scanNextPage again, until finishScan stores the result and reports. Nothing here locks, so it
 * all belongs on the main thread.
 */
#include "osc/OscService.h"

#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "osc/CommandCatalog.h"
#include "osc/PageFetcher.h"
#include "common/SettingsKeys.h"
#include "common/StoredValues.h"

#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <set>

namespace kestrova {

/// One refresh of the command list: the pages still to read and what they held so far.
struct OSCScan {
    std::vector<QUrl> urls;
    /// Each page's row as typed (trimmed), by the index of `urls`.
    std::vector<std::string> typed;
    // Index of the next page to fetch. It moves on before the download starts, so the callback
    // keeps its own copy of the index.
    size_t next = 0;
    std::set<std::string> found;
    size_t added = 0;
    /// Pages that gave no body (no network, a wrong address, a timeout), as typed.
    std::vector<std::string> unreached;
    std::function<void()> done;
};

namespace {

/// The rows named in the status, each in quotes: “a”, “b” and “c”.
std::string namedRows(const std::vector<std::string>& rows)
{
    std::string named;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) named += i + 1 == rows.size() ? " and " : ", ";
        named += "\u201c" + rows[i] + "\u201d";
    }
    return named;
}

}  // namespace

OscService::OscService(selvy::UserDefaults& defaults, PageFetcher* fetcher, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_fetcher(fetcher)
{
    // The default page stands only while no list is stored. Pages and fetched commands go straight
    // to the members; the three values below pass through their setters and are written back.
    m_oscSourceURLs = {std::string(defaultOSCDocumentationURL)};
    if (auto urls = stored::stringArray(m_defaults.object(SettingsKey::oscSourceURLs))) m_oscSourceURLs = *urls;
    if (auto fetched = stored::stringArray(m_defaults.object(SettingsKey::oscFetched))) m_oscFetchedCommands = *fetched;
    if (auto text = m_defaults.string(SettingsKey::osc)) setOscCommand(*text);
    if (auto offset = m_defaults.object(SettingsKey::oscOffset)) setOscOffset(stored::looseDouble(*offset));
    if (auto presets = stored::stringArray(m_defaults.object(SettingsKey::oscPresets))) setOscUserPresets(*presets);
}

OscService::~OscService() = default;

void OscService::setOscCommand(std::string text)
{
    // A slot on this signal runs before the new text is stored. The next line stores the member
    // because text has been moved from.
    if (stored::assign(m_oscCommand, std::move(text))) emit oscCommandChanged(m_oscCommand);
    m_defaults.set(SettingsKey::osc, m_oscCommand);
}

void OscService::setOscOffset(double offset)
{
    if (stored::assign(m_oscOffset, offset)) emit oscOffsetChanged(m_oscOffset);
    // JSON holds no NaN or infinity; such a value stays in memory only.
    if (std::isfinite(m_oscOffset)) m_defaults.set(SettingsKey::oscOffset, m_oscOffset);
}

void OscService::setOscUserPresets(std::vector<std::string> presets)
{
    if (stored::assign(m_oscUserPresets, std::move(presets))) emit oscUserPresetsChanged(m_oscUserPresets);
    m_defaults.set(SettingsKey::oscPresets, m_oscUserPresets);
}

void OscService::setOscSourceURLs(std::vector<std::string> urls)
{
    if (stored::assign(m_oscSourceURLs, std::move(urls))) emit oscSourceURLsChanged(m_oscSourceURLs);
    m_defaults.set(SettingsKey::oscSourceURLs, m_oscSourceURLs);
}

void OscService::setOscFetchedCommands(std::vector<std::string> commands)
{
    if (stored::assign(m_oscFetchedCommands, std::move(commands))) emit oscFetchedCommandsChanged(m_oscFetchedCommands);
    m_defaults.set(SettingsKey::oscFetched, m_oscFetchedCommands);
}

void OscService::setOSCRefreshStatus(std::string text)
{
    if (stored::assign(m_oscRefreshStatus, std::move(text))) emit oscRefreshStatusChanged(m_oscRefreshStatus);
}

void OscService::setRefreshing(bool on)
{
    if (stored::assign(m_oscRefreshing, on)) emit oscRefreshingChanged(m_oscRefreshing);
}

std::vector<std::string> OscService::oscCommandSuggestions() const
{
    std::vector<std::string> gathered;
    for (const OSCCommand& command : CommandCatalog::builtIn().front().commands) gathered.push_back(command.snippet);
    gathered.insert(gathered.end(), m_oscUserPresets.begin(), m_oscUserPresets.end());
    gathered.insert(gathered.end(), m_oscFetchedCommands.begin(), m_oscFetchedCommands.end());
    std::vector<std::string> out;
    std::set<std::string> seen;
    // The set compares exact text, so "/Play" and "/play" both stay; the stable sort finds them
    // equal and keeps them in the order catalog, saved, fetched.
    for (const std::string& entry : gathered) {
        std::string trimmed(selvy::Text::trimBlanks(entry));
        if (trimmed.empty() || !seen.insert(trimmed).second) continue;
        out.push_back(std::move(trimmed));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const std::string& a, const std::string& b) { return selvy::Text::caseInsensitiveCompare(a, b) < 0; });
    return out;
}

void OscService::appendOSCCommand(std::string_view snippet)
{
    const std::string command(selvy::Text::trimBlanks(snippet));
    if (command.empty()) return;
    // With "/a" held, appending "/b" gives "/a; /b". A held text of blanks is replaced, so that
    // the result does not start with a separator.
    if (!selvy::Text::trimBlanks(m_oscCommand).empty()) setOscCommand(m_oscCommand + "; " + command);
    else setOscCommand(command);
}

bool OscService::addOSCPreset(std::string_view text)
{
    auto presets = OSCLibrary::addingPreset(m_oscUserPresets, text);
    if (!presets) return false;
    setOscUserPresets(std::move(*presets));
    return true;
}

void OscService::removeOSCPreset(std::string_view snippet) { setOscUserPresets(OSCLibrary::removingPreset(m_oscUserPresets, snippet)); }

void OscService::refreshOSCCommands(std::function<void()> done)
{
    auto scan = std::make_shared<OSCScan>();
    for (const std::string& entry : m_oscSourceURLs) {
        std::string text(selvy::Text::trimBlanks(entry));
        if (text.empty()) continue;
        // Every text that forms an address is read; one that forms none is passed over.
        const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
        if (!url.isValid()) continue;
        scan->urls.push_back(url);
        scan->typed.push_back(std::move(text));
    }
    // With no usable page, done runs before this function returns and the refreshing flag is not
    // touched.
    if (scan->urls.empty()) {
        setOSCRefreshStatus("Add a URL first.");
        if (done) done();
        return;
    }
    setRefreshing(true);
    const size_t count = scan->urls.size();
    setOSCRefreshStatus("Fetching " + std::to_string(count) + " source" + (count == 1 ? "" : "s") + "\u2026");
    // Commands already fetched go in first, so meeting them again on a page does not count as
    // added.
    scan->found.insert(m_oscFetchedCommands.begin(), m_oscFetchedCommands.end());
    // done must be in place before the scan starts, since without a fetcher scanNextPage finishes
    // within this call.
    scan->done = std::move(done);
    scanNextPage(scan);
}

void OscService::scanNextPage(std::shared_ptr<OSCScan> scan)
{
    if (scan->next >= scan->urls.size() || !m_fetcher) {
        // Without a fetcher no page can be read, which is not the same as nothing new on them.
        for (; scan->next < scan->urls.size(); ++scan->next) scan->unreached.push_back(scan->typed[scan->next]);
        finishScan(*scan);
        return;
    }
    const size_t page = scan->next++;
    // The download may end after the service is gone; the guarded pointer is null then and the
    // scan stops without calling done.
    QPointer<OscService> self(this);
    m_fetcher->fetch(scan->urls[page], [self, scan, page](std::optional<QByteArray> body) {
        if (!self) return;
        if (!body) scan->unreached.push_back(scan->typed[page]);
        // A body that is not valid UTF-8 is skipped but still counts as reached, so the status
        // does not name its page.
        if (body && selvy::Text::isValidUtf8(std::string_view(body->constData(), static_cast<size_t>(body->size())))) {
            // A match is a slash, a letter and at least two more characters, so "/go" is too short
            // and "/play" fits. A full stop ends it: "/loop/on." yields "/loop/on".
            static const QRegularExpression pattern(QStringLiteral("/[A-Za-z][A-Za-z0-9_/-]{2,}"));
            const QString text = QString::fromUtf8(*body);
            for (auto matches = pattern.globalMatch(text); matches.hasNext();) {
                const QString match = matches.next().captured(0);
                if (match.contains(QStringLiteral("//"))) continue;
                const QString lowered = match.toLower();
                if (lowered.endsWith(QStringLiteral(".js")) || lowered.endsWith(QStringLiteral(".css")) ||
                    lowered.endsWith(QStringLiteral(".png")) || lowered.endsWith(QStringLiteral(".svg")))
                    continue;
                // With "/play" known, a page holding "/play" once and "/stop" twice raises added
                // by 1.
                if (scan->found.insert(match.toStdString()).second) ++scan->added;
            }
        }
        // The fetcher's contract is to call back later, so pages follow one another without
        // nesting calls on the stack.
        self->scanNextPage(scan);
    });
}

// With 1 command added and “a” unreached out of 3 pages, the result is: Added 1 command. Couldn’t
// reach 1 of the 3 pages: “a”. The test for pages above 0 keeps an empty scan from counting as
// wholly unreached.
std::string oscScanStatus(size_t added, size_t pages, const std::vector<std::string>& unreached)
{
    const auto count = [](size_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); };
    // "No new commands" would claim the pages were read: a scan that reached none says so.
    if (pages > 0 && unreached.size() == pages) {
        return pages == 1 ? "Couldn\u2019t reach the page " + namedRows(unreached) +
                                ". Check the address and the network connection, then Refresh again."
                          : "Couldn\u2019t reach any of the " + count(pages, "page") + ": " + namedRows(unreached) +
                                ". Check the addresses and the network connection, then Refresh again.";
    }
    std::string status = added > 0 ? "Added " + count(added, "command") + "." : "No new commands found.";
    if (!unreached.empty())
        status += " Couldn\u2019t reach " + std::to_string(unreached.size()) + " of the " + count(pages, "page") + ": " + namedRows(unreached) + ".";
    return status;
}

void OscService::finishScan(const OSCScan& scan)
{
    // The set comes out sorted by byte value and still holds the commands known at the start, so
    // an unreached page removes none.
    setOscFetchedCommands(std::vector<std::string>(scan.found.begin(), scan.found.end()));
    // The flag and the status are settled before done runs, so the caller sees the finished state.
    setRefreshing(false);
    setOSCRefreshStatus(oscScanStatus(scan.added, scan.urls.size(), scan.unreached));
    if (scan.done) scan.done();
}

}  // namespace kestrova
