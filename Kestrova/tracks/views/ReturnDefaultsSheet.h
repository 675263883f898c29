#pragma once

#include <QDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>

#include "tracks/ReturnsEdits.h"

#include <functional>
#include <string>
#include <vector>

class QGroupBox;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace kestrova {

class PlacesService;

/// The places sheet ("Return Rules"): choose the active place, add, rename or delete places,
/// and edit the active place's returns and routing rules. Every edit is a `PlacesEdits`
/// function; the places service stores it at once, so there is nothing to save or cancel.
/// Main thread.
class ReturnDefaultsSheet : public QDialog {
    Q_OBJECT
public:
    enum class Naming { newPlace, rename };

    explicit ReturnDefaultsSheet(PlacesService& places, QWidget* parent = nullptr);
    ~ReturnDefaultsSheet() override;

    QSize sizeHint() const override { return {640, 560}; }

    /// Opens the name prompt ("Add a place you play" or "Rename"); it closes by itself.
    void askName(Naming naming);
    /// Opens "Delete “…”?" for the active place.
    void askDelete();
    QInputDialog* namePrompt() const { return m_prompt; }
    QMessageBox* deletePrompt() const { return m_confirm; }

private:
    void refresh();
    void rebuild();

    PlacesService& m_places;
    std::string m_structure;
    std::vector<std::function<void()>> m_updaters;
    QToolButton* m_placeMenu = nullptr;
    QLabel* m_caption = nullptr;
    QGroupBox* m_returnsBox = nullptr;
    QGroupBox* m_rulesBox = nullptr;
    QVBoxLayout* m_returns = nullptr;
    QVBoxLayout* m_rules = nullptr;
    QPointer<QInputDialog> m_prompt;
    QPointer<QMessageBox> m_confirm;
};

}  // namespace kestrova
