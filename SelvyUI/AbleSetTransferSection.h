#pragma once

#ifndef Q_MOC_RUN
#include "packs/SoundLibrary.h"
#endif

#include "SelvyUI/AbleSetListingModel.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QThreadPool;
class QToolButton;

namespace selvy::ui {

class FilePickerSheet;

/// The settings section that decides what goes into the AbleSet folder of every built song:
/// which pieces are copied, where each comes from (the app's template, a main source folder,
/// or a folder of the piece's own), which canvases and settings files, and whether AbleSet
/// speaks the cues in the guide family's voice. It copies nothing itself. Each control writes
/// the whole record at once through `onChange`; the owner stores it and hands it back through
/// `setOptions`. What the folders hold is read from disk each time the section refreshes
/// (on every change and whenever it is shown) by its `AbleSetListingModel`: on `fileQueue` when
/// one is given, the answer shown when it comes back (the newest refresh wins); on the calling
/// thread otherwise. Main thread only.
class AbleSetTransferSection : public QWidget {
    Q_OBJECT
public:
    using Transfer = SoundLibrary::AbleSetTransfer;
    using Part = Transfer::Part;
    /// Runs a folder chooser with the message; none when the user cancels.
    using ChooseFolder = std::function<std::optional<std::filesystem::path>(const QString& message)>;

    /// The folders a listing reads.
    using ListingFolders = AbleSetListingModel::Folders;

    /// `chooseFolder` defaults to the platform's folder dialog; `fileQueue` (optional, must
    /// outlive the section's pending listings) is a serial queue for the folder listings.
    AbleSetTransferSection(std::optional<std::filesystem::path> templateFolder, std::string guideFamily, Transfer options,
                           std::function<void(const Transfer&)> onChange, ChooseFolder chooseFolder = {},
                           QThreadPool* fileQueue = nullptr, QWidget* parent = nullptr);

    void setOptions(Transfer options);
    const Transfer& options() const { return m_options; }
    void setTemplate(std::optional<std::filesystem::path> templateFolder);
    void setGuideFamily(std::string guideFamily);

    /// `source` when present and not empty, else the template; none when neither.
    std::optional<std::filesystem::path> mainSource() const;
    /// The folder a piece is taken from: its own, else `source`, else the template.
    std::optional<std::filesystem::path> partSource(Part part) const;
    /// The canvases and settings files of the last listing shown.
    const std::vector<std::string>& availableCanvases() const { return m_listing->listing().canvases; }
    const std::vector<std::string>& availableSettings() const { return m_listing->listing().settings; }
    /// Whether a listing asked for is still on its way.
    bool listingPending() const { return m_listing->pending(); }

    /// Opens the picker of the canvases or of the settings files; returns it (null for other
    /// pieces). It closes itself with "Done".
    FilePickerSheet* openPicker(Part part);
    /// The open picker; null when none is open.
    FilePickerSheet* picker() const;
    /// Runs the main source's "Choose…".
    void chooseMainSource();
    /// Runs a piece's "Folder…".
    void choosePartSource(Part part);
    /// Redraws and reads the folders again; the lists follow when the reading comes back.
    void refresh();

signals:
    /// A listing came back and is shown.
    void listed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    /// Changes the record in place, reports the whole record and redraws.
    void update(const std::function<void(Transfer&)>& change);
    /// The piece-source control at the end of a piece's row.
    struct PartSourceControl {
        QLabel* from = nullptr;
        QToolButton* revert = nullptr;
        QPushButton* folder = nullptr;
    };
    QWidget* partSourceControl(Part part);
    ListingFolders listingFolders() const;
    /// Draws everything the record decides, and what the listing decides from `m_listing`.
    void redraw();
    std::optional<std::filesystem::path> m_template;
    std::string m_guideFamily;
    Transfer m_options;
    std::function<void(const Transfer&)> m_onChange;
    ChooseFolder m_chooseFolder;
    QPointer<FilePickerSheet> m_picker;
    bool m_refreshing = false;
    /// What the folders hold, read off the main thread; a child of the section.
    AbleSetListingModel* m_listing;

    QLabel* m_sourceName;
    QToolButton* m_sourceRevert;
    QLabel* m_warning;
    QCheckBox* m_cues;
    QLabel* m_cuesDetail;
    QLabel* m_cuesOff;
    QCheckBox* m_canvases;
    QPushButton* m_chooseCanvases;
    QLabel* m_canvasSummary;
    QLabel* m_noCanvases;
    QCheckBox* m_customStyles;
    QCheckBox* m_scripting;
    QCheckBox* m_settings;
    QPushButton* m_chooseSettings;
    QLabel* m_settingsSummary;
    std::array<PartSourceControl, 4> m_partControls{};
};

}  // namespace selvy::ui
