/*
 * Shows one text field per section name of a job and keeps the fields in step with the job list.
 * The constructor lays out the fixed parts, then `refresh` fills in the rest, once directly and
 * again on each `jobsChanged`. Typed text goes through `updateJob` to
 * `SectionNotesEdits::setNote`, and the shown text is read back with `noteAt`, so the job holds
 * the notes and the widget remembers just the names its rows were built from. `entry` wraps the
 * widget as an editor tab, `present` as a dialog.
 */
#include "tracks/views/SectionNotesSheet.h"

#include "SelvyUI/FieldText.h"
#include "SelvyUI/QtText.h"
#include "SelvyUI/Theme.h"
#include "common/views/ViewParts.h"
#include "converter/JobListService.h"
#include "tracks/ReturnsEdits.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestrova {

namespace {

using selvy::ui::Theme::TextStyle;
using ViewParts::Tone;

using selvy::ui::qs;

}  // namespace

// The job list is kept by reference, so it must outlive the widget.
SectionNotesSheet::SectionNotesSheet(JobListService& jobs, selvy::Uuid jobID, bool embedded, QWidget* parent)
    : QWidget(parent), m_jobs(jobs), m_jobID(jobID), m_embedded(embedded)
{
    setObjectName("sectionNotesSheet");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Embedded, this block is skipped and `m_title` stays null, which is why `refresh` tests it
    // before use.
    if (!embedded) {
        auto* header = new QWidget;
        auto* row = new QHBoxLayout(header);
        row->setContentsMargins(10, 10, 10, 10);
        m_title = ViewParts::label({}, TextStyle::headline, Tone::primary);
        // A QLabel guesses the format by default, so a title holding something like "<b>" would
        // otherwise be rendered as markup.
        m_title->setTextFormat(Qt::PlainText);
        row->addWidget(m_title);
        row->addStretch(1);
        auto* doneButton = new QPushButton("Done");
        doneButton->setObjectName("done");
        doneButton->setDefault(true);
        connect(doneButton, &QPushButton::clicked, this, &SectionNotesSheet::done);
        row->addWidget(doneButton);
        column->addWidget(header);
        column->addWidget(ViewParts::divider());
    }
    m_scroll = new QScrollArea;
    m_scroll->setObjectName("notesScroll");
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(m_scroll, 1);
    m_empty = ViewParts::label("No sections found in this download.", TextStyle::body, Tone::secondary);
    m_empty->setObjectName("noSections");
    m_empty->setAlignment(Qt::AlignCenter);
    // Both this label and the scroll area have stretch 1; `refresh` shows one and hides the other,
    // so the visible one takes all the spare height.
    column->addWidget(m_empty, 1);
    column->addWidget(ViewParts::divider());
    auto* footer = ViewParts::label("Appended to each SECTIONS clip as \u201cSECTION {note}\u201d. Leave blank for none.", TextStyle::caption2,
                                    Tone::secondary);
    footer->setContentsMargins(8, 8, 8, 8);
    footer->setWordWrap(true);
    column->addWidget(footer);

    connect(&m_jobs, &JobListService::jobsChanged, this, &SectionNotesSheet::refresh);
    // The signal reports later changes only, so the first fill needs a direct call.
    refresh();
}

SongEditorTab SectionNotesSheet::entry()
{
    SongEditorTab tab;
    tab.tag = 5;
    tab.title = "Section Notes";
    tab.symbol = "quote.bubble";
    tab.make = [](const SongEditorTabContext& context, QWidget* parent) -> QWidget* {
        return new SectionNotesSheet(context.services.jobs, context.jobID, true, parent);
    };
    return tab;
}

QWidget* SectionNotesSheet::present(JobListService& jobs, selvy::Uuid jobID, QWidget* parent)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName("sectionNotesDialog");
    // Closing destroys the dialog and the sheet inside it. `open` returns at once, so a caller
    // must not use the returned pointer after the window has closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* sheet = new SectionNotesSheet(jobs, jobID, false, dialog);
    layout->addWidget(sheet);
    dialog->setWindowTitle("Section Notes");
    dialog->setMinimumSize(480, 440);
    dialog->resize(560, 560);
    connect(sheet, &SectionNotesSheet::done, dialog, &QDialog::accept);
    dialog->open();
    return dialog;
}

QSize SectionNotesSheet::sizeHint() const { return m_embedded ? QWidget::sizeHint() : QSize(560, 560); }

QSize SectionNotesSheet::minimumSizeHint() const { return m_embedded ? QWidget::minimumSizeHint() : QSize(480, 440); }

void SectionNotesSheet::refresh()
{
    const ConvertJob* job = m_jobs.job(m_jobID);
    // When the job is no longer in the list, the last contents stay as they are.
    if (!job) return;
    if (m_title) m_title->setText(qs(SectionNotesEdits::sheetTitle(*job)));
    m_scroll->setVisible(!job->sectionNames.empty());
    m_empty->setVisible(job->sectionNames.empty());
    if (job->sectionNames != m_names) {
        // Rows are made again only when the sections change, so a field keeps its focus.
        m_names = job->sectionNames;
        // `setWidget` below deletes the old rows along with their fields, so these pointers must
        // be dropped or the last loop would write to dead widgets.
        m_fields.clear();
        auto* rows = new QWidget;
        auto* column = new QVBoxLayout(rows);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(6);
        for (size_t i = 0; i < m_names.size(); ++i) {
            auto* row = new QWidget;
            row->setObjectName(QString("noteRow:%1").arg(i));
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(8);
            QLabel* name = ViewParts::label(qs(m_names[i]), TextStyle::callout, Tone::primary);
            name->setTextFormat(Qt::PlainText);
            name->setFixedWidth(150);
            layout->addWidget(name);
            auto* field = new QLineEdit;
            field->setObjectName("note");
            field->setPlaceholderText("MD note (e.g. full band)");
            field->setAccessibleName(QString("Note for %1 %2").arg(qs(m_names[i])).arg(i + 1));
            // The index is captured by value and identifies the section, so with names Verse,
            // Chorus, Chorus the last two fields write to notes 1 and 2 separately.
            selvy::ui::onFieldText(field, this, [this, i](const QString& text) {
                m_jobs.updateJob(m_jobID, [&](ConvertJob& edited) { SectionNotesEdits::setNote(edited, i, text.toStdString()); });
            });
            layout->addWidget(field, 1);
            column->addWidget(row);
            m_fields.push_back(field);
        }
        // Takes up the spare height, so a few rows stay together at the top.
        column->addStretch(1);
        m_scroll->setWidget(rows);
    }
    // Runs on every refresh, which fills newly made fields and also brings in notes changed
    // elsewhere. `m_names` equals the job's section names by now, so each `i` is a valid section
    // position.
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const QString note = qs(SectionNotesEdits::noteAt(*job, i));
        selvy::ui::showFieldText(m_fields[i], note);
    }
}

}  // namespace kestrova
