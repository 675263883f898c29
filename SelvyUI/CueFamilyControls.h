#pragma once

#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QThreadPool;
class QToolButton;
class QComboBox;

namespace selvy::ui {

class GuideFamilyImportModel;
class GuideFamilyMenu;

/// The compact block through which the guide family songs speak with is chosen: the family menu,
/// "Cue Library…", "Order Cues…", the folder button, the import menu (folder or zip, Drum Rack),
/// the import's message line, "Build Test Set" and the host's status line. It owns no family data:
/// the host sets the list, the chosen family, the test-build flag and the status, and hears the
/// choice and the actions through signals. The folder or zip import runs on `worker`.
class CueFamilyControls : public QWidget {
    Q_OBJECT
public:
    /// What the controls ask of the desktop and of the sheets; tests hand in their own.
    struct Hooks {
        /// The open panel for a folder or .zip (parent, message); none when cancelled.
        std::function<std::optional<std::filesystem::path>(QWidget*, const QString&)> chooseFolderOrZip{};
        /// Shows a folder in the file manager.
        std::function<void(const std::filesystem::path&)> reveal{};
        /// Presents the Cue Library on (pack root, family).
        std::function<void(QWidget*, const std::optional<std::filesystem::path>&, const std::string&)> openCueLibrary{};
        /// Presents the rack import sheet writing below `guideRoot`; the sheet reports each imported
        /// family to `imported`.
        std::function<void(QWidget*, const std::filesystem::path&, std::function<void(const QString&)> imported)> openRackImport{};
        /// The platform's open panel and file manager; no sheets.
        static Hooks desktop();
    };

    /// `guideFamilies` is the User Library's Guide Samples folder as the host worked it out off the
    /// window's thread (finding the system folder may move a legacy one).
    CueFamilyControls(std::filesystem::path userLibrary, std::filesystem::path guideFamilies, std::optional<std::filesystem::path> libraryRoot, Hooks hooks,
                      QThreadPool* worker = nullptr, QWidget* parent = nullptr);

    void setFamilies(std::vector<std::string> families);
    void setFamily(std::string family);
    const std::string& family() const;
    void setBuildingTest(bool building);
    void setStatus(const QString& status);

    /// The folder the families live in: "Guide Samples" of the User Library's system folder.
    const std::filesystem::path& guideFamiliesFolder() const { return m_guideFamilies; }
    /// The folder button: makes the families folder on the worker (a failure is ignored), then
    /// shows it.
    void showFamiliesInFinder();
    /// "From a Folder or Zip…": asks for the item, then imports it on the worker.
    void importFromFolderOrZip();

    GuideFamilyMenu* familyMenu() const { return m_menu; }
    QPushButton* cueLibraryButton() const { return m_cueLibrary; }
    QPushButton* orderCuesButton() const { return m_orderCues; }
    QToolButton* folderButton() const { return m_folder; }
    QToolButton* importButton() const { return m_import; }
    QPushButton* buildTestButton() const { return m_buildTest; }
    QLabel* importErrorLabel() const { return m_importError; }
    QLabel* statusLabel() const { return m_status; }
    const GuideFamilyImportModel& importModel() const { return *m_importModel; }

signals:
    void familyChanged(const QString& family);
    void orderCuesRequested();
    void buildTestSetRequested();
    /// A family was added (the first one of a folder or zip import, or a rack import's).
    void familiesChanged(const QString& family);

private:
    void refresh();

    std::filesystem::path m_userLibrary;
    std::filesystem::path m_guideFamilies;
    std::optional<std::filesystem::path> m_libraryRoot;
    Hooks m_hooks;
    QThreadPool* m_worker = nullptr;
    GuideFamilyImportModel* m_importModel = nullptr;
    std::vector<std::string> m_families;
    bool m_buildingTest = false;

    GuideFamilyMenu* m_menu = nullptr;
    QLabel* m_installing = nullptr;
    QPushButton* m_cueLibrary = nullptr;
    QPushButton* m_orderCues = nullptr;
    QToolButton* m_folder = nullptr;
    QToolButton* m_import = nullptr;
    QProgressBar* m_importing = nullptr;
    QLabel* m_importError = nullptr;
    QPushButton* m_buildTest = nullptr;
    QProgressBar* m_building = nullptr;
    QLabel* m_status = nullptr;
};

/// The one-line choice of the voice AbleSet's Cues plugin speaks cues in.
class CuesVoicePicker : public QWidget {
    Q_OBJECT
public:
    explicit CuesVoicePicker(bool generate, QWidget* parent = nullptr);
    bool generate() const;
    void setGenerate(bool generate);
    QComboBox* comboBox() const { return m_combo; }

signals:
    void generateChanged(bool generate);

private:
    QComboBox* m_combo = nullptr;
};

}  // namespace selvy::ui
