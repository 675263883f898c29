#pragma once

#ifndef Q_MOC_RUN
#include "SelvyUI/GuideRackImportChoices.h"
#endif

#include <QObject>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QThreadPool;

namespace selvy::ui {

/// The guide rack import sheet's state and actions without any drawing: the user's choices, the
/// last preset read, the collections offered and the import. Reading the preset, listing the
/// collections and importing run on `worker` (at once on the calling thread without one); each
/// read carries a generation, so a slower read of an older choice never replaces a newer one.
/// Lives on the main thread; `changed` follows every change.
class GuideRackImportModel : public QObject {
    Q_OBJECT
public:
    /// `guideRoot` is the folder the family is written below; `userLibrary` is where a rack's
    /// relative sample paths are tried. `worker` (optional) must outlive the model.
    GuideRackImportModel(std::filesystem::path guideRoot, std::filesystem::path userLibrary, QThreadPool* worker = nullptr,
                         QObject* parent = nullptr);

    const GuideRackImportChoices& choices() const { return m_choices; }
    /// The choices the fields edit (collection, names, typed cue names, left-out cues); a read
    /// follows only through `reloadReport`.
    GuideRackImportChoices& choices() { return m_choices; }
    const std::filesystem::path& guideRoot() const { return m_guideRoot; }
    /// The text of the last read or import that failed.
    const std::optional<std::string>& failure() const { return m_failure; }
    bool reading() const { return m_reading; }
    bool working() const { return m_working; }
    /// The collection folders directly in the guide root, in plain text order, as last listed.
    const std::vector<std::string>& collectionNames() const { return m_collections; }
    /// Import is offered: a report with a pad to import, and no import running.
    bool canImport() const;

    /// A newly chosen preset: the per-rack choices start again and the preset is read.
    void chooseRack(const std::filesystem::path& preset);
    /// Reads the preset again with the current choices; nothing without a rack.
    void reloadReport();
    /// Adds a folder to search for samples (again when it is there already), then reads.
    void locateSamples(const std::filesystem::path& folder);
    /// Lists the collections again.
    void refreshCollections();
    /// Imports the family. Success: `imported` once with the family's path, then `finished`.
    /// A failure, or cues whose recordings could not be written, go to `failure` by name and
    /// the sheet stays with every choice.
    void performImport();

    /// The collections of a guide root: its folders that hold families, in plain text order.
    static std::vector<std::string> listCollections(const std::filesystem::path& guideRoot);

signals:
    void changed();
    void imported(const QString& family);
    void finished();

private:
    template <class Work, class Then>
    void onWorker(Work work, Then then);
    GuideRackImport::ReadOptions readOptions() const;

    std::filesystem::path m_guideRoot;
    std::filesystem::path m_userLibrary;
    QThreadPool* m_worker = nullptr;
    GuideRackImportChoices m_choices;
    std::optional<std::string> m_failure;
    std::vector<std::string> m_collections;
    bool m_reading = false;
    bool m_working = false;
    uint64_t m_readGeneration = 0;
};

}  // namespace selvy::ui
