#pragma once

#ifndef Q_MOC_RUN
#include "packs/SoundLibrary.h"
#endif

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QThreadPool;

namespace selvy::ui {

/// What the AbleSet folders chosen in Settings hold, read off the main thread: the section's
/// lists of canvases and settings files and whether the main source has an AbleSet folder. Each
/// `request` reads the folders again, on `fileQueue` when there is one (the newest request's
/// answer is the one kept, an older one coming back later is dropped), at once otherwise. No
/// widget: `AbleSetTransferSection` draws what it holds. Lives on the main thread.
class AbleSetListingModel : public QObject {
    Q_OBJECT
public:
    /// What the chosen folders hold.
    struct Listing {
        bool hasAbleSetFolder = false;
        std::vector<std::string> canvases{};
        std::vector<std::string> settings{};
        bool operator==(const Listing&) const = default;
    };
    /// The folders a listing reads: the main source and the folders of the canvases and the
    /// settings.
    struct Folders {
        std::optional<std::filesystem::path> main{};
        std::optional<std::filesystem::path> canvases{};
        std::optional<std::filesystem::path> settings{};
        bool operator==(const Folders&) const = default;
    };
    /// Reads what the folders hold; empty lists for folders that are missing or unreadable.
    /// Any thread.
    static Listing list(const Folders& folders);

    /// `fileQueue` (optional) must outlive the requests on it.
    explicit AbleSetListingModel(QThreadPool* fileQueue = nullptr, QObject* parent = nullptr);

    /// Reads `folders`; `listed` follows when the answer is kept (before this returns when
    /// there is no queue).
    void request(const Folders& folders);
    /// The listing kept last; empty before the first answer.
    const Listing& listing() const { return m_listing; }
    /// Whether the listing kept was read from `folders`.
    bool describes(const Folders& folders) const { return m_listedFolders && *m_listedFolders == folders; }
    /// Whether a requested listing is still on its way.
    bool pending() const { return m_pending; }

signals:
    /// A listing came back and is kept.
    void listed();

private:
    void keep(const Folders& folders, Listing listing);

    QThreadPool* m_fileQueue = nullptr;
    Listing m_listing;
    std::optional<Folders> m_listedFolders;
    uint64_t m_ticket = 0;
    bool m_pending = false;
};

}  // namespace selvy::ui
