#pragma once
// The Sections tab opened as the Song Editor opens it, over a model of its own: the one set-up
// the tab's window tests share.
#include "SelvyUI/WaveformPeaks.h"
#include "sections/views/SectionsTab.h"
#include "editor/views/SongEditorTabs.h"
#include "model/ModelHarness.h"

#include <QCoreApplication>
#include <QSize>
#include <QThreadPool>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kestrova::testing {

class SectionsTabFixture : public ::testing::Test {
protected:
    explicit SectionsTabFixture(const std::string& name) : harness(name) {}

    void SetUp() override { harness.start(); }
    void TearDown() override
    {
        host.reset();
        // Let workers the tab started come back to a tab that has gone.
        harness.model().backgroundWork().waitForDone();
        harness.model().workers().waitForDone();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

    ConverterModel& model() { return harness.model(); }
    const ConvertJob& job() { return *model().jobs().job(jobID); }

    /// The song as the model's only job, and its "Sections" tab made as the editor makes it,
    /// shown in a window of `size`.
    SectionsTab& open(ConvertJob song, QSize size = QSize(1000, 600))
    {
        jobID = song.id;
        model().jobs().setJobs({std::move(song)});
        const std::vector<SongEditorTab> tabs = songEditorTabs();
        const auto entry = std::find_if(tabs.begin(), tabs.end(), [](const SongEditorTab& listed) { return listed.title == "Sections"; });
        EXPECT_NE(entry, tabs.end());
        host = std::make_unique<QWidget>();
        host->resize(size);
        SongEditorTabContext context{harness.editorServices(), jobID, [] {}};
        context.peaks = peaks;
        QWidget* made = entry->make(context, host.get());
        made->resize(size);
        host->show();
        auto* tab = qobject_cast<SectionsTab*>(made);
        EXPECT_NE(tab, nullptr);
        return *tab;
    }

    ModelHarness harness;
    selvy::Uuid jobID;
    std::unique_ptr<QWidget> host;
    /// The peak cache the next `open` hands the tab, as the app hands it its own; null: the
    /// tab keeps one of its own.
    std::shared_ptr<selvy::ui::WaveformPeaks> peaks;
};

}  // namespace kestrova::testing
