#pragma once

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QThreadPool;

namespace selvy {
class ParsedSetCache;
}

namespace kestrova {

/// The pads of the track template's click and guide Drum Racks, read once and kept: the click
/// pads in the background for the windows (or at once for a caller that must have them), the
/// guide pads on first use. Main thread.
class TemplatePads : public QObject {
    Q_OBJECT
public:
    /// A pad of the template's guide Drum Rack.
    struct GuidePadInfo {
        std::string name;
        int64_t note = 0;
        std::string sample;
        bool operator==(const GuidePadInfo&) const = default;
    };

    /// `chosenTemplate` empty: the installed template. The cache and the pool must outlive the
    /// object, and the pool's owner joins it before the object goes.
    TemplatePads(std::filesystem::path chosenTemplate, std::shared_ptr<selvy::ParsedSetCache> templates, QThreadPool& workers,
                 QObject* parent = nullptr);

    /// The template the host chose; empty: the installed one (found where it is read).
    const std::filesystem::path& chosenTemplate() const { return m_chosen; }
    const std::optional<std::vector<std::string>>& clickPadsCache() const { return m_clickPadsCache; }
    /// Fills `clickPadsCache` with the template's click pads, read on a worker thread (an
    /// unreadable template gives an empty list); announced through `clickPadsCacheChanged`.
    /// `done` (optional) runs on the main thread once the cache is filled: at once when it was
    /// already.
    void loadClickPads(std::function<void()> done = {});
    /// Keeps pads another reader of the template found, unless the cache is filled already;
    /// tells nobody (the waiting callers of `loadClickPads` are answered by their own read).
    void offerClickPads(std::vector<std::string> pads);
    /// The template's click pads, read on the calling thread when the cache is still empty.
    const std::vector<std::string>& templateClickPads();
    /// A reader of the template's click pads for a worker: the cached pads when there are some
    /// now, else a read of the template on the thread that calls it. Any thread.
    std::function<std::vector<std::string>()> clickPadsReader() const;
    /// The template's guide pads, read on the first call.
    std::vector<GuidePadInfo> guidePads();
    /// The template's guide pads for the windows: read on a worker thread the first time; `done`
    /// gets them on the main thread (at once when they were read before).
    void loadGuidePads(std::function<void(const std::vector<GuidePadInfo>&)> done);

signals:
    void clickPadsCacheChanged(const std::optional<std::vector<std::string>>& pads);

private:
    std::filesystem::path m_chosen;
    std::shared_ptr<selvy::ParsedSetCache> m_templates;
    QThreadPool& m_workers;
    std::optional<std::vector<std::string>> m_clickPadsCache;
    /// Callers waiting for the template's click pads while they are read; empty when no read runs.
    std::vector<std::function<void()>> m_clickPadsWaiting;
    bool m_clickPadsReading = false;
    std::optional<std::vector<GuidePadInfo>> m_guidePadsCache;
};

}  // namespace kestrova
