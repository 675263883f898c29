#pragma once

#include <QObject>
#include <QString>

#include <exception>
#include <filesystem>
#include <optional>
#include <string>

class QThreadPool;

namespace selvy::ui {

/// The guide family controls' import of a folder or .zip of guide cues, without any drawing:
/// the import runs on `worker` (at once on the calling thread without one) while `importing`
/// holds; the first family it adds is reported once, and an import that failed or added nothing
/// leaves one line of text, kept until the next import starts. Lives on the main thread.
class GuideFamilyImportModel : public QObject {
    Q_OBJECT
public:
    /// `worker` (optional) must outlive the model.
    explicit GuideFamilyImportModel(std::filesystem::path userLibrary, QThreadPool* worker = nullptr, QObject* parent = nullptr);

    bool importing() const { return m_importing; }
    const std::optional<std::string>& importError() const { return m_importError; }

    /// Imports the chosen folder or archive; nothing while an import runs.
    void importFromFolderOrZip(const std::filesystem::path& chosen);

    /// The line a failed import shows: a fixed sentence for each known case (an archive refused
    /// keeps the reason, which names the entry), else "Import failed: " and the error's text.
    static std::string importErrorMessage(const std::exception& error);
    /// The line of an import that added nothing.
    static constexpr const char* nothingFound = "No guide cues found in that folder or zip.";

signals:
    void changed();
    /// A family was added: the first one the import added.
    void familiesChanged(const QString& family);

private:
    std::filesystem::path m_userLibrary;
    QThreadPool* m_worker = nullptr;
    bool m_importing = false;
    std::optional<std::string> m_importError;
};

}  // namespace selvy::ui
