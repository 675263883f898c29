#pragma once
#include <QStringList>
#include <QWidget>

#include "sections/SectionsController.h"

#include <functional>

class QHBoxLayout;
class QToolButton;

namespace kestrova {

/// The Sections tab's time-signature and tempo row: the base meter, each meter change (a menu to
/// re-meter or delete it on a stem-folder song, a plain chip on a downloaded one), "Add time sig
/// at playhead", and the tempo: the base tempo with its changes (their count from seven on), or
/// a stem-folder song's click tempo map with "Remove click tempo map". Edits go through the
/// controller's job binding. Main thread.
class SectionsMeterRow : public QWidget {
    Q_OBJECT
public:
    /// `addMeter` adds a change at the playhead; `hasSongAudio` says whether one can be placed.
    SectionsMeterRow(sections::SectionsController& controller, std::function<void(int num, int den)> addMeter,
                     std::function<bool()> hasSongAudio, QWidget* parent = nullptr);

    /// Builds the chips again from the job and the timeline.
    void refresh();
    /// The song's audio came or went: a change can be added only while it is known.
    void setSongAudioKnown(bool known);
    /// The texts of the chips and menus in row order, for tests.
    QStringList texts() const;
    /// The menu of the `index`th meter change of a stem-folder song; null past them.
    QToolButton* meterChangeButton(int index) const;
    /// The import buttons a stem-folder song's row ends with, after a divider; the row keeps
    /// them across its rebuilds and shows them for such a song only.
    void setImportButtons(const std::vector<QWidget*>& buttons);

private:
    QWidget* chip(const QString& text, const QColor& color, float opacity, const QString& help = {});
    QToolButton* chipMenu(const QString& text, const QColor& color, float opacity, const char* name);
    /// What the chips would show now (texts, the changes they edit, colours), to tell a refresh
    /// that changes nothing.
    QStringList shownState() const;

    sections::SectionsController& m_controller;
    std::function<void(int, int)> m_addMeter;
    std::function<bool()> m_hasSongAudio;
    QHBoxLayout* m_row = nullptr;
    QToolButton* m_add = nullptr;
    QWidget* m_imports = nullptr;
    std::vector<QToolButton*> m_changeButtons;
    QStringList m_shown;
    bool m_built = false;
};

}  // namespace kestrova
