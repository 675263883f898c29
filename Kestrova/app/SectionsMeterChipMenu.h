#pragma once
// Qt first: moc cannot read the standard library headers the model headers bring in before
// Qt's own have been read.
#include <QToolButton>

#include "model/SectionsController.h"

namespace kestrova {

/// The purple chip of one meter change ("17.1 · 3/4"): its menu sets one of the common meters
/// in one write, or deletes the change. Main thread.
class SectionsMeterChipMenu : public QToolButton {
    Q_OBJECT
public:
    SectionsMeterChipMenu(sections::SectionsController& controller, const MeterChange& change, QWidget* parent = nullptr);
    const selvy::Uuid& changeID() const { return m_id; }

private:
    sections::SectionsController& m_controller;
    selvy::Uuid m_id;
};

/// The chips of every meter change of the song, in the song's order; rebuilt when the song
/// changes. Main thread.
class SectionsMeterChips : public QWidget {
    Q_OBJECT
public:
    explicit SectionsMeterChips(sections::SectionsController& controller, QWidget* parent = nullptr);
    void refresh();

private:
    sections::SectionsController& m_controller;
    uint64_t m_revision = ~uint64_t{0};
};

}  // namespace kestrova
