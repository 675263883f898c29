#pragma once

#include "editor/views/SongEditorTabs.h"
#include "editor/SongEditorModel.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QStackedLayout;
class QTabWidget;

namespace selvy::ui {
class Pulsing;
}

namespace kestrova {

class TimingWarningBanner;

/// The editor of one song: a loading view while the Song Library reads a reopened song, then the
/// header bar (title, "Apply changes" while there are unapplied edits, "Done" or "Close"), the
/// timing banner, the tabs listed in `songEditorTabs()` and, for a song waiting to be built, the
/// build bar. A thin view over `SongEditorModel`. Main thread only.
class SongEditor : public QWidget {
    Q_OBJECT
public:
    SongEditor(SongEditorServices services, selvy::Uuid jobID, SongEditorHooks hooks, std::vector<SongEditorTab> tabs,
               std::function<void()> dismiss, QWidget* parent = nullptr);
    ~SongEditor() override;

    SongEditorModel& editorModel() { return *m_editor; }
    const selvy::Uuid& jobID() const { return m_editor->jobID(); }
    /// The tags of the tabs shown, in order (a hint standing in for an absent tab not among them).
    std::vector<int> shownTabs() const { return m_shownTags; }
    /// The page that stands in for the absent tab `tag` and says how to turn it on; null while
    /// the tab is present or has no hint.
    QWidget* absentTabHint(int tag) const;
    QTabWidget* tabView() const { return m_tabs; }
    /// The alert "Some changes weren't written" while it shows; null otherwise.
    QMessageBox* applyAlert() const;
    TimingWarningBanner* timingBanner() const { return m_banner; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeLoadingView();
    QWidget* makeLayout();
    void refresh();
    void refreshTabs();
    QWidget* makeAbsentHint(const SongEditorTab& tab);
    void refreshAlert();
    void pressDefault();

    std::unique_ptr<SongEditorModel> m_editor;
    std::vector<SongEditorTab> m_tabList;
    QStackedLayout* m_stack;
    QWidget* m_loading;
    QLabel* m_loadingText;
    QWidget* m_layout = nullptr;
    QLabel* m_title = nullptr;
    QProgressBar* m_applySpinner = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_close = nullptr;
    TimingWarningBanner* m_banner = nullptr;
    QTabWidget* m_tabs = nullptr;
    std::vector<int> m_shownTags;
    /// Per tab index: a tab's tag, or for the hint standing in for an absent tab, -1 - its tag.
    std::vector<int> m_tabKeys;
    std::map<int, QWidget*> m_tabPages;
    QWidget* m_buildDivider = nullptr;
    QWidget* m_buildBar = nullptr;
    QLabel* m_buildCaption = nullptr;
    QWidget* m_building = nullptr;
    QPushButton* m_build = nullptr;
    selvy::ui::Pulsing* m_pulse = nullptr;
    QPointer<QMessageBox> m_alert;
    bool m_preRendered = false;
    /// The Return press that started in one of the editor's text fields, while it travels up to
    /// the editor: the field may give up its focus on the way, as a field that commits does.
    const QEvent* m_textReturn = nullptr;
};

/// The window "Song Editor": the editor of the song the job list's `editingJobID` names, or the
/// hint "Open “Song Editor” from a song to edit it here." when it names none that is listed.
/// Another song gives a new editor with fresh state; closing the window ends the editor (its
/// draft is saved) while a build or write-back it started goes on in its services.
class SongEditorWindow : public QWidget {
    Q_OBJECT
public:
    /// The hint's text.
    static const QString hintText;

    SongEditorWindow(SongEditorServices services, SongEditorHooks hooks = {}, std::vector<SongEditorTab> tabs = songEditorTabs(),
                     QWidget* parent = nullptr);
    ~SongEditorWindow() override;

    /// The editor shown; null while the hint shows.
    SongEditor* editor() const { return m_editor; }
    QLabel* hint() const { return m_hint; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void sync();
    void dropEditor();

    SongEditorServices m_services;
    SongEditorHooks m_hooks;
    std::vector<SongEditorTab> m_tabList;
    QStackedLayout* m_stack;
    QLabel* m_hint;
    SongEditor* m_editor = nullptr;
};

}  // namespace kestrova
