#pragma once

#include "SelvyUI/GuideRackImportModel.h"

#include <QDialog>

#include <filesystem>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QThreadPool;
class QVBoxLayout;
class QWidget;

namespace selvy {
class UserDefaults;
}

namespace selvy::ui {

/// Turns a guide Drum Rack preset into a guide family: the rack chosen, where the family goes,
/// the pads with their samples and cue names, cues left out, samples located, then the import.
/// Lays out `model()`; reading and importing run on the model's worker. The open panels and the
/// file manager are hooks, so tests answer them. `imported` tells the family's path once, then
/// the sheet closes.
class GuideRackImportSheet : public QDialog {
    Q_OBJECT
public:
    struct Hooks {
        /// The preset chosen (parent); none when cancelled.
        std::function<std::optional<std::filesystem::path>(QWidget*)> chooseRack{};
        /// A folder of samples chosen (parent); none when cancelled.
        std::function<std::optional<std::filesystem::path>(QWidget*)> chooseFolder{};
        /// Shows a file in the file manager.
        std::function<void(const std::filesystem::path&)> reveal{};
        static Hooks desktop();
    };

    GuideRackImportSheet(std::filesystem::path guideRoot, std::filesystem::path userLibrary, Hooks hooks, QThreadPool* worker = nullptr,
                         UserDefaults* defaults = nullptr, QWidget* parent = nullptr);

    GuideRackImportModel& model() { return *m_model; }
    void chooseRack();
    void locateSamples();

    QPushButton* chooseButton() const { return m_choose; }
    QPushButton* importButton() const { return m_import; }
    QComboBox* collectionPicker() const { return m_collection; }
    QLineEdit* familyField() const { return m_leaf; }
    QLineEdit* newCollectionField() const { return m_newCollection; }
    QLabel* familyPathLabel() const { return m_familyPath; }
    QLabel* failureLabel() const { return m_failure; }
    /// The report's area as last laid out.
    QWidget* reportContent() const { return m_report; }

signals:
    void imported(const QString& family);

private:
    void refresh();
    void relayReport();
    void followChoices();

    GuideRackImportModel* m_model = nullptr;
    Hooks m_hooks;
    QPushButton* m_choose = nullptr;
    QWidget* m_rackBlock = nullptr;
    QLabel* m_rackName = nullptr;
    QLabel* m_rackFolder = nullptr;
    QWidget* m_destination = nullptr;
    QComboBox* m_collection = nullptr;
    QLineEdit* m_newCollection = nullptr;
    QLineEdit* m_leaf = nullptr;
    QLabel* m_familyPath = nullptr;
    QVBoxLayout* m_reportHolder = nullptr;
    QWidget* m_report = nullptr;
    QLabel* m_failure = nullptr;
    QPushButton* m_import = nullptr;
};

}  // namespace selvy::ui
