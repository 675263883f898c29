#pragma once
#include <QDialog>

#include "sections/SectionsClickImportRun.h"
#include "sections/SectionsController.h"

#include <functional>
#include <memory>

class QButtonGroup;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class QWidget;

namespace kestrova {

namespace preview {
class StemMixPlayer;
}

/// The click import's hold on the tab's player: the band from bar 1 with the preview's click,
/// and the timeline's lead-in, click and guide given back when it stops.
class SectionsClickPreviewPlayer : public sections::ClickPreviewPlayer {
public:
    SectionsClickPreviewPlayer(preview::StemMixPlayer& player, sections::SectionsController& controller)
        : m_player(player), m_controller(controller)
    {
    }
    double fileDuration() const override;
    void pause() override;
    void setLeadSeconds(double seconds) override;
    void setAudioOffset(double seconds) override;
    double audioOffset() const override;
    void clearGuide() override;
    void setClickFile(const std::optional<std::filesystem::path>& file, double offset) override;
    void setClickRender(std::shared_ptr<const preview::TemporaryRenderFile> render, double offset) override;
    void playFromSongStart() override;
    void restoreTimeline() override;

private:
    preview::StemMixPlayer& m_player;
    sections::SectionsController& m_controller;
};

/// The panel in which a tempo map is taken from a recording of the song's click: the file, what
/// one click is, the hits and tempo read, bar 1 placed on the recording, the tempo mode, the
/// preview against the band, Apply and Cancel. A view over `ClickImportRun`; it reads no file
/// itself. Main thread.
class SectionsClickImportPanel : public QDialog {
    Q_OBJECT
public:
    /// `chooseFile` asks the user for a recording (none when cancelled).
    SectionsClickImportPanel(sections::ClickImportRun& run, std::function<bool()> bandLoaded,
                             std::function<std::optional<std::filesystem::path>(QWidget*)> chooseFile, QWidget* parent = nullptr);
    ~SectionsClickImportPanel() override;

    /// The bar-1 picker while hits are shown; null otherwise.
    QWidget* picker() const;
    /// The sentence under the buttons after a refused Apply; empty otherwise.
    QString refusal() const;

protected:
    void reject() override;
    /// Keeps the panel as tall as its rows need at its width: the bar-1 picker comes and goes
    /// with the hits, and the wrapped help takes more lines than Qt's own least height counts.
    bool event(QEvent* event) override;

private:
    void refresh();
    void applyImport();
    bool pickerOutOfStep() const;

    sections::ClickImportRun& m_run;
    std::function<bool()> m_bandLoaded;
    std::function<std::optional<std::filesystem::path>(QWidget*)> m_chooseFile;
    QLabel* m_file = nullptr;
    QButtonGroup* m_subdivision = nullptr;
    QLabel* m_status = nullptr;
    QWidget* m_barOne = nullptr;
    QVBoxLayout* m_pickerHolder = nullptr;
    QWidget* m_picker = nullptr;
    QButtonGroup* m_mode = nullptr;
    QWidget* m_steady = nullptr;
    QDoubleSpinBox* m_bpm = nullptr;
    QWidget* m_previewBlock = nullptr;
    QPushButton* m_listen = nullptr;
    QButtonGroup* m_source = nullptr;
    QLabel* m_preparing = nullptr;
    QLabel* m_explain = nullptr;
    QLabel* m_refusal = nullptr;
    bool m_refusalIsBarOne = false;  ///< the refusal line says why Apply is off, not what a press refused
    QPushButton* m_apply = nullptr;
};

}  // namespace kestrova
