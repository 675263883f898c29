#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QPointer>

#include "songlibrary/CuePalette.h"

#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QPushButton;
class QScrollArea;
class QThreadPool;
class QToolButton;
class QVBoxLayout;

namespace kestrova {

class AbletonSwatchButton;
class SoundLibraryService;

/// "Cue Palette": the guide cue names in named, coloured groups. A box per group (colour,
/// name, up, down, delete, then its cues), "Add group", and "Ungrouped" for the cues of the
/// current voice's family that no group covers. A selected cue shows its up and down arrows
/// and "Move to". Moves, colours and new or deleted groups are stored at once; a name once its
/// field is left; "Reset to Default" only after the user confirmed it. Storing goes through the
/// sound library, which writes the file off the main thread; the family's cues are read on a
/// worker. Main thread.
class CuePaletteEditor : public QDialog {
    Q_OBJECT
public:
    struct Services {
        /// The cue groups, the voice and the guide pack; must outlive the sheet.
        SoundLibraryService* sounds = nullptr;
        /// Where the family's cues are read; none: no family cues are listed.
        QThreadPool* workers = nullptr;
    };

    explicit CuePaletteEditor(Services services, QWidget* parent = nullptr);
    ~CuePaletteEditor() override;

    const cuepalette::Editor& editor() const { return m_editor; }
    /// The family's cue names, upper-cased; empty until read.
    const std::vector<std::string>& familyCues() const { return m_familyCues; }
    bool familyCuesRead() const { return m_familyRead; }

    QPushButton* resetButton() const { return m_reset; }
    QPushButton* doneButton() const { return m_done; }
    QPushButton* addGroupButton() const { return m_addGroup; }
    /// The open "Reset to Default" question; null when none is open.
    QMessageBox* resetQuestion() const { return m_question; }
    /// A group's controls: the name field, the colour, and its "up", "down" and "delete".
    QLineEdit* nameField(const selvy::Uuid& group) const;
    AbletonSwatchButton* colorButton(const selvy::Uuid& group) const;
    QToolButton* groupButton(const selvy::Uuid& group, const char* which) const;
    /// The row of a cue in a group, or under "Ungrouped" for none; null when not shown.
    QWidget* cueRow(const std::string& cue, const std::optional<selvy::Uuid>& group) const;
    /// A shown cue row's control: "up", "down" or "move" (the "Move to" menu).
    QToolButton* cueButton(const std::string& cue, const std::optional<selvy::Uuid>& group, const char* which) const;
    /// The variants line under a group's cue; empty when it has none.
    QString variantsText(const std::string& cue, const selvy::Uuid& group) const;
    /// Whether "Ungrouped" is shown.
    bool showsUngrouped() const;

    void done(int result) override;

private:
    void scheduleRebuild();
    void rebuild();
    QWidget* makeGroup(size_t index);
    QWidget* makeCueRow(const std::string& cue, const std::optional<selvy::Uuid>& group, int64_t color);
    void askReset();
    void readFamilyCues();
    void tookStoredGroups(const cuepalette::Groups& groups);

    Services m_services;
    cuepalette::Editor m_editor;
    std::vector<std::string> m_familyCues;
    bool m_familyRead = false;
    bool m_rebuildPending = false;
    bool m_rebuilding = false;
    QPushButton* m_reset;
    QPushButton* m_done;
    QPushButton* m_addGroup;
    QScrollArea* m_scroll;
    QVBoxLayout* m_boxes;
    QPointer<QMessageBox> m_question;
};

}  // namespace kestrova
