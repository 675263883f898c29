#pragma once

#include "editor/views/SongEditorTabs.h"

#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace kestrova {

class JobListService;

/// One note per section of a song, each written into the job at once (`SectionNotesEdits`).
/// Embedded it fills the Song Editor's "Section Notes" tab; stand-alone it has its own title
/// row and a "Done" button that emits `done`. Main thread.
class SectionNotesSheet : public QWidget {
    Q_OBJECT
public:
    SectionNotesSheet(JobListService& jobs, selvy::Uuid jobID, bool embedded, QWidget* parent = nullptr);

    /// The tab as the editor lists it: tag 5, "Section Notes", "quote.bubble", embedded.
    static SongEditorTab entry();
    /// The stand-alone sheet in a window of its own (at least 480 × 440), closed by "Done".
    static QWidget* present(JobListService& jobs, selvy::Uuid jobID, QWidget* parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void done();

private:
    void refresh();

    JobListService& m_jobs;
    selvy::Uuid m_jobID;
    bool m_embedded;
    std::vector<std::string> m_names;
    std::vector<QLineEdit*> m_fields;
    QLabel* m_title = nullptr;
    QLabel* m_empty = nullptr;
    QScrollArea* m_scroll = nullptr;
};

}  // namespace kestrova
