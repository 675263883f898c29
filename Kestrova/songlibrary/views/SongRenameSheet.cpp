/*
 * Lets the user retype a song's title, artist, key, tempo and time signature, previews what
 * renaming its files would change, and carries the rename out. Each edit makes the awaited answer
 * stale and restarts a short timer; when that runs out, a worker plans the rename from the set's
 * path and the edited fields. The returned plan fills the preview and helps decide whether the
 * rename button is on. Starting the rename hands that same plan to a second job, which ends with
 * the sheet closing or with an error and a request for a fresh plan.
 */
#include "songlibrary/views/SongRenameSheet.h"

#include "SelvyUI/FieldText.h"
#include "SelvyUI/Theme.h"
#include "SelvyUI/WindowEdge.h"
#include "common/views/ViewParts.h"
#include "cards/LibraryOpTexts.h"
#include "batch/LibraryDialogTexts.h"
#include "common/OffMainThread.h"
#include "foundation/Text.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace kestrova {

namespace fs = std::filesystem;
namespace dialogs = librarydialogs;
namespace theme = selvy::ui::Theme;
using ViewParts::Tone;
using TextStyle = theme::TextStyle;

namespace {

std::string tempoText(double bpm)
{
    if (std::floor(bpm) == bpm) return std::to_string(static_cast<long long>(bpm));
    char text[32];
    std::snprintf(text, sizeof text, "%g", bpm);
    return text;
}

// The result is HTML for the rich-text preview, the old name struck through above the new one in
// bold. Names are escaped so that a "<" or "&" in a folder name shows as typed. All three values
// go into one `arg` call, which replaces them in a single pass, so a name containing "%1" is left
// alone.
QString oldToNew(const char* label, const std::string& from, const std::string& to)
{
    return QString("<span style='font-size:small'>%1</span><br><s>%2</s><br><b>%3</b>")
        .arg(QString(label).toHtmlEscaped(), QString::fromStdString(from).toHtmlEscaped(), QString::fromStdString(to).toHtmlEscaped());
}

}  // namespace

// The song is only read here: its set path and starting names are copied, and no reference to it
// is kept. The widgets are built first and the first plan is asked for last, because the button
// and plan methods use the fields and the button.
SongRenameSheet::SongRenameSheet(const LibrarySong& song, Services services, QWidget* parent)
    : QDialog(parent), m_services(std::move(services)), m_set(song.als)
{
    setObjectName("libraryRenameSheet");
    setWindowTitle(dialogs::renameTitle);
    // Shown over the song list, whose background it shares.
    selvy::ui::WindowEdge::add(this);
    const selvy::cards::RenameStart start = selvy::cards::renameStart(song.title, song.artist, song.key, song.bpm, song.timeSig);
    // These names fill the fields and later serve as the baseline that `editedNaming` passes along
    // with the typed texts.
    m_current = {start.title, start.artist, start.key, start.bpm.value_or(120), start.timeSig};

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Widgets created without a parent are owned by the sheet once a layout or the scroll area
    // takes them in.
    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 12, 12, 12);
    headerRow->addWidget(ViewParts::label(dialogs::renameTitle, TextStyle::headline, Tone::primary));
    headerRow->addStretch(1);
    auto* cancel = new QPushButton(dialogs::cancelButton);
    cancel->setObjectName("renameCancel");
    cancel->setAccessibleName(dialogs::cancelButton);
    // Return renames; Cancel is the Escape key's, never Return's, even with the focus on it.
    cancel->setAutoDefault(false);
    headerRow->addWidget(cancel);
    column->addWidget(header);
    column->addWidget(ViewParts::divider());

    auto* form = new QWidget;
    auto* fields = new QFormLayout(form);
    fields->setContentsMargins(16, 12, 16, 12);
    // The order of these two arrays fixes the field indexes: `editedNaming` reads 0 to 4 as title,
    // artist, key, tempo and time signature. Change them together.
    const char* const labels[] = {"Title", "Artist", "Key", "Tempo", "Time signature"};
    // A name that gives no tempo starts the field at the 120 the rename falls back to.
    const std::string values[] = {m_current.title, m_current.artist, m_current.key, tempoText(m_current.bpm), m_current.timeSig};
    for (int index = 0; index < 5; ++index) {
        m_fields[index] = new QLineEdit(QString::fromStdString(values[index]));
        m_fields[index]->setObjectName(QString("rename%1").arg(index));
        m_fields[index]->setAccessibleName(labels[index]);
        fields->addRow(labels[index], m_fields[index]);
        selvy::ui::onFieldText(m_fields[index], this, [this] {
            // A plan still being made is for texts that are gone: its answer is not shown.
            ++m_planRequest;
            // Marked pending at once, not when the timer fires, so that Return pressed right after
            // a keystroke cannot start a rename from the plan for the previous text.
            m_planPending = true;
            showRenameButton();
            m_typing.start();
        });
    }
    column->addWidget(form);
    column->addWidget(ViewParts::divider());

    auto* body = new QWidget;
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(12, 12, 12, 12);
    bodyColumn->setSpacing(8);
    m_preview = ViewParts::label({}, TextStyle::caption, Tone::primary);
    m_preview->setObjectName("renamePreview");
    // Rich text is set explicitly because the preview is made of spans and line breaks. Whatever
    // `showPlan` puts in it from names or messages must therefore be escaped.
    m_preview->setTextFormat(Qt::RichText);
    m_preview->setWordWrap(true);
    bodyColumn->addWidget(m_preview);
    m_everyChange = new QToolButton;
    m_everyChange->setObjectName("renameEveryChange");
    m_everyChange->setText("Every change");
    m_everyChange->setAccessibleName("Every change");
    m_everyChange->setCheckable(true);
    m_everyChange->setArrowType(Qt::RightArrow);
    m_everyChange->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_everyChange->setAutoRaise(true);
    m_everyChange->setFocusPolicy(Qt::StrongFocus);
    bodyColumn->addWidget(m_everyChange);
    m_changes = ViewParts::label({}, TextStyle::caption2, Tone::secondary);
    m_changes->setObjectName("renameChanges");
    m_changes->setVisible(false);
    bodyColumn->addWidget(m_changes);
    connect(m_everyChange, &QToolButton::toggled, this, [this](bool open) {
        m_everyChange->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        m_changes->setVisible(open);
    });
    auto* note = ViewParts::label(dialogs::renameNote, TextStyle::caption2, Tone::tertiary);
    note->setWordWrap(true);
    bodyColumn->addWidget(note);
    m_error = ViewParts::label({}, TextStyle::caption, Tone::red);
    m_error->setObjectName("renameError");
    m_error->setWordWrap(true);
    m_error->setVisible(false);
    bodyColumn->addWidget(m_error);
    bodyColumn->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidget(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(scroll, 1);
    column->addWidget(ViewParts::divider());

    auto* footer = new QWidget;
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(12, 12, 12, 12);
    m_spinner = ViewParts::busyBar("renameBusy");
    m_spinner->setVisible(false);
    footerRow->addWidget(m_spinner);
    footerRow->addStretch(1);
    m_rename = new QPushButton(dialogs::renameButton);
    m_rename->setObjectName("renameConfirm");
    m_rename->setAccessibleName(dialogs::renameButton);
    m_rename->setDefault(true);
    footerRow->addWidget(m_rename);
    column->addWidget(footer);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_rename, &QPushButton::clicked, this, &SongRenameSheet::startRename);
    m_typing.setSingleShot(true);
    // Each keystroke restarts the single-shot timer, so letters typed 100 ms apart lead to one
    // plan, 150 ms after the last of them.
    m_typing.setInterval(150);
    connect(&m_typing, &QTimer::timeout, this, &SongRenameSheet::askForPlan);
    resize(560, 560);
    // The sheet opens on the title, the field a rename most often changes.
    m_fields[0]->setFocus();
    m_fields[0]->selectAll();
    showRenameButton();
    askForPlan();
}

// The tempo is passed as typed text, not as a number. The result carries the names to use, the
// problems that block the rename and an optional note about the tempo.
RenameNaming SongRenameSheet::editedNaming() const
{
    const auto text = [this](int index) { return m_fields[index]->text().toStdString(); };
    return renameNaming({text(0), text(1), text(2), text(3), text(4)}, m_current);
}

selvy::LibraryConverter::Meta SongRenameSheet::editedMeta() const { return editedNaming().meta; }

// Runs once on opening, after typing pauses and after a failed rename. Without workers or a
// planner it does nothing.
void SongRenameSheet::askForPlan()
{
    if (!m_services.workers || !m_services.plan) return;
    // The job remembers its own number. If request 3 is still running when an edit raises the
    // counter to 4, its answer is dropped on return, and the timer then asks as request 5.
    const uint64_t request = ++m_planRequest;
    m_planPending = true;
    showRenameButton();
    // The job works on copies of the planner, the set path and the edited names, so typing on does
    // not change what it is planning.
    runOffMainThread(this, *m_services.workers, [plan = m_services.plan, set = m_set, meta = editedMeta()] { return plan(set, meta); },
                     [this, request](std::optional<selvy::SongRenamer::Plan> made) {
                         // Only the answer to the latest edit is shown.
                         if (request != m_planRequest) return;
                         m_plan = std::move(made);
                         m_planPending = false;
                         showPlan();
                     });
}

// Shows the first case that applies: problems in the typed values, no plan, nothing to change,
// then the plan itself. The fields can be read again here because an edit made since the request
// would have discarded the plan.
void SongRenameSheet::showPlan()
{
    QString text;
    QStringList changes;
    const auto orange = [](const std::string& line) {
        return QString("<span style='color:%1'>%2</span>").arg(theme::orange().name(), QString::fromStdString(line).toHtmlEscaped());
    };
    // A value the folder's name cannot carry is named in place of the plan: the library would
    // read the renamed song otherwise than it was typed.
    const RenameNaming naming = editedNaming();
    if (!naming.problems.empty()) {
        QStringList lines;
        for (const std::string& problem : naming.problems) lines << orange(problem);
        text = lines.join("<br>");
    } else if (!m_plan) {
        text = orange(dialogs::renameNotASong);
    } else if (m_plan->isNoOp()) {
        text = QString(dialogs::renameNothing).toHtmlEscaped();
    } else {
        text = oldToNew("Folder", m_plan->oldFolderName, m_plan->newFolderName);
        // The short name gets its own block only when it changes; a rename can alter the folder
        // name and leave it as it was.
        if (m_plan->oldShort != m_plan->newShort) text += "<br><br>" + oldToNew("Short name", m_plan->oldShort, m_plan->newShort);
        text += "<br><br>" + QString::fromStdString(dialogs::renameSummary(m_plan->moves.size(), m_plan->sampleRefs)).toHtmlEscaped();
        if (!m_plan->collisions.empty()) text += "<br>" + orange("\u26A0 " + collisionText());
        if (const std::optional<std::string> refused = selvy::SongRenamer::refusal(*m_plan, naming.meta))
            text += "<br>" + orange("\u26A0 " + *refused);
        for (const selvy::SongRenamer::Move& move : m_plan->moves)
            changes << QString::fromStdString(move.kind + ": " + move.from.filename().string() + "  \u2192  " + move.to.filename().string());
    }
    // A tempo that does not read blocks nothing, but the name keeps the old one: said so.
    if (naming.tempoNote) text += "<br><br>" + orange(*naming.tempoNote);
    m_preview->setText(text);
    m_changes->setText(changes.join('\n'));
    // Only a real plan fills the list of moves, so in the other cases the toggle is hidden.
    m_everyChange->setVisible(!changes.isEmpty());
    showRenameButton();
}

// Needs a plan, since it reads `m_plan` unchecked; both callers test for one first. Only the file
// names are listed, not their full paths.
std::string SongRenameSheet::collisionText() const
{
    std::vector<std::string> names;
    for (const fs::path& taken : m_plan->collisions) names.push_back(taken.filename().string());
    return dialogs::renameCollisions(names);
}

// Empty means the rename may start. The first reason found wins, and the pending check comes
// before those that read the plan, so an outdated plan is not judged against newer text. Both the
// button and `startRename` rely on this answer.
std::optional<std::string> SongRenameSheet::renameOffReason() const
{
    if (m_working) return std::string("A rename is under way.");
    if (m_planPending) return std::string("Working out what the rename would change\u2026");
    const std::vector<std::string> problems = editedNaming().problems;
    if (!problems.empty()) return selvy::Text::join(problems, " ");
    if (!m_plan) return std::string(dialogs::renameNotASong);
    if (m_plan->isNoOp()) return std::string(dialogs::renameNothing);
    if (!m_plan->collisions.empty()) return collisionText() + ": move or rename what is there first.";
    // A plan that would leave the set behind, or name a file longer than a file name can be,
    // is never started: it would stop part way.
    if (std::optional<std::string> refused = selvy::SongRenamer::refusal(*m_plan, editedMeta())) return refused;
    return std::nullopt;
}

void SongRenameSheet::showRenameButton()
{
    // A button that stays off says why, to the pointer and to a screen reader alike.
    const std::optional<std::string> off = renameOffReason();
    const QString help = off ? QString::fromStdString(*off) : QString(dialogs::renameHelp);
    m_rename->setEnabled(!off);
    m_rename->setToolTip(help);
    m_rename->setAccessibleDescription(help);
}

void SongRenameSheet::startRename()
{
    // The conditions are tested again here, not left to the button's state. Passing them also
    // means no edit is waiting for a plan, so the plan and the names captured below belong
    // together.
    if (!m_plan || m_working || !m_services.workers || !m_services.apply || renameOffReason()) return;
    m_working = true;
    m_spinner->setVisible(true);
    m_error->setVisible(false);
    showRenameButton();
    runOffMainThread(this, *m_services.workers, [apply = m_services.apply, plan = *m_plan, meta = editedMeta()] { return apply(plan, meta); },
                     [this](Renamed done) {
                         m_working = false;
                         m_spinner->setVisible(false);
                         if (done.set) {
                             // Listeners get the new set path before the sheet closes.
                             emit renamed(*done.set);
                             accept();
                             return;
                         }
                         // The files moved before the stop: the set is at its new place now, and a
                         // new plan from there repairs its links.
                         if (done.movedSet) m_set = *done.movedSet;
                         // The message stays up while the new plan is made and shown; the next
                         // start of a rename hides it.
                         m_error->setText(QString("\u26A0 ") + QString::fromStdString(done.error));
                         m_error->setVisible(true);
                         askForPlan();
                     });
}

}  // namespace kestrova
