#pragma once
#include <QWidget>

#include "sections/SectionsController.h"

namespace selvy::ui {
class FlowBox;
}

namespace kestrova {

/// The Warp row of a stem-folder song with warp markers: "Set all…" and one chip per stem whose
/// menu picks the warp mode Live stretches that stem with, wrapped onto as many lines as the
/// width needs. Hidden for any other song. Main thread.
class SectionsWarpRow : public QWidget {
    Q_OBJECT
public:
    explicit SectionsWarpRow(sections::SectionsController& controller, QWidget* parent = nullptr);
    void refresh();

private:
    sections::SectionsController& m_controller;
    selvy::ui::FlowBox* m_chips = nullptr;
    uint64_t m_revision = ~uint64_t{0};
};

}  // namespace kestrova
