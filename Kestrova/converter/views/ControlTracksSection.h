#pragma once

#include <QWidget>

#include <map>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QToolButton;

namespace kestrova {

class ControlTrackSettings;
class JobListService;
class PlacesService;
class SegmentedPicker;

/// The collapsible group of control-track choices every song of the next Convert is built
/// with. Every control writes straight into the control-track settings (the names into the
/// places), which store it; the section keeps no state. A name a track of a listed song has is
/// refused (`controlTrackNameProblem`). Rows flow into as many columns of at least 272 points
/// as the width allows.
class ControlTracksSection : public QWidget {
    Q_OBJECT
public:
    ControlTracksSection(ControlTrackSettings& settings, PlacesService& places, const JobListService& jobs, QWidget* parent = nullptr);
    /// Redraws every control from the services.
    void refresh();
    /// Columns a grid of this width gets.
    static int columnsFor(int width);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* fixedRow(const QString& label, const std::string& key);
    QLineEdit* nameField(const std::string& key);
    /// Names a refused track name under the rows; none hides it.
    void showNameProblem(const std::optional<std::string>& problem);
    void relayout();

    ControlTrackSettings& m_settings;
    PlacesService& m_places;
    const JobListService& m_jobs;
    QToolButton* m_disclosure;
    QWidget* m_content;
    QGridLayout* m_fixedGrid;
    QGridLayout* m_optionGrid;
    std::vector<QWidget*> m_fixedRows;
    std::vector<QWidget*> m_optionRows;
    std::vector<QLineEdit*> m_nameFields;
    QLabel* m_nameProblem;
    /// Each field's track name before the typing now under way.
    std::map<std::string, std::string> m_namesBeforeEdit;
    SegmentedPicker* m_click;
    SegmentedPicker* m_guide;
    QWidget* m_loopRow;
    QWidget* m_jumpRow;
    QCheckBox* m_loop;
    QCheckBox* m_jump;
    QCheckBox* m_lyrics;
    QLineEdit* m_loopName;
    QLineEdit* m_jumpName;
    int m_columns = 0;
    bool m_loopShown = false;
    bool m_jumpShown = false;
};

/// A row of exclusive segment buttons.
class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    SegmentedPicker(const QStringList& segments, int width, QWidget* parent = nullptr);
    int selected() const { return m_selected; }
    void setSelected(int index);
    /// The segment's button (for tests and screenshots).
    QToolButton* segment(int index) const { return m_buttons.at(static_cast<size_t>(index)); }

signals:
    void picked(int index);

private:
    std::vector<QToolButton*> m_buttons;
    int m_selected = -1;
};

}  // namespace kestrova
