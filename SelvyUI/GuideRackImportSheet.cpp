/*
 * Lays out the import dialog and keeps it in step with its model. Edits go straight into the
 * model's choices and followChoices then updates the few parts that depend on them, while the
 * model's `changed` signal leads to refresh, which fills in the whole sheet and has relayReport
 * build the list of pads anew. Typing does not read the preset again; Enter in a name field does.
 * File choosers and the file manager are reached through hooks, and a hook left empty makes its
 * action do nothing.
 */
#include "SelvyUI/GuideRackImportSheet.h"

#include "SelvyUI/FamNode.h"
#include "SelvyUI/FieldText.h"
#include "SelvyUI/QtText.h"
#include "SelvyUI/ResizableSheet.h"
#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace fs = std::filesystem;

namespace selvy::ui {

namespace {

// Makes a label with a colour readable on its parent's palette, or on the application's when there
// is no parent. Theme::text is not given the parent, so it is set afterwards and owns the label
// from then on.
QLabel* label(const QString& text, Theme::TextStyle style, const QColor& ink, QWidget* parent, bool wrap = false)
{
    // A tint (green, orange) as text is made readable on what the label sits on.
    QLabel* made = Theme::text(text, style, Theme::readable(ink, parent ? parent->palette() : QApplication::palette()), wrap);
    made->setParent(parent);
    return made;
}

QLabel* symbol(const char* name, const QColor& ink, int size, QWidget* parent)
{
    auto* made = new QLabel(parent);
    made->setPixmap(Symbols::pixmap(name, ink, size));
    return made;
}

}  // namespace

// The hooks for real use, built on Qt's file dialogs. A cancelled dialog gives an empty string,
// which becomes nullopt so that callers can tell it from a path.
GuideRackImportSheet::Hooks GuideRackImportSheet::Hooks::desktop()
{
    Hooks hooks;
    hooks.chooseRack = [](QWidget* parent) -> std::optional<fs::path> {
        const QString file =
            QFileDialog::getOpenFileName(parent, QObject::tr("Choose a guide Drum Rack"), QString(), QObject::tr("Drum Rack presets (*.adg)"));
        if (file.isEmpty()) return std::nullopt;
        return fs::path(file.toStdString());
    };
    hooks.chooseFolder = [](QWidget* parent) -> std::optional<fs::path> {
        const QString folder = QFileDialog::getExistingDirectory(parent, QObject::tr("Choose the folder holding this rack's samples"));
        if (folder.isEmpty()) return std::nullopt;
        return fs::path(folder.toStdString());
    };
    // Opens the folder that holds the file, since opening the file itself would start the program
    // registered for it.
    hooks.reveal = [](const fs::path& file) { QDesktopServices::openUrl(QUrl::fromLocalFile(qs(file.parent_path().string()))); };
    return hooks;
}

// Builds the widgets once, in the order they appear; later changes only fill, show or hide them,
// except for the report, which is made anew. The model is a child of the sheet and goes with it.
GuideRackImportSheet::GuideRackImportSheet(fs::path guideRoot, fs::path userLibrary, Hooks hooks, QThreadPool* worker, UserDefaults* defaults,
                                           QWidget* parent)
    : QDialog(parent), m_hooks(std::move(hooks))
{
    setWindowTitle(tr("Import a Guide Rack"));
    setMinimumSize(520, 420);
    resize(560, 520);
    // Without a defaults store the sheet simply opens at 560 × 520. The minimum size is written
    // here a second time, so change both together.
    if (defaults != nullptr) resizableSheet(this, "guideRackImport", QSize(520, 420), *defaults);
    m_model = new GuideRackImportModel(std::move(guideRoot), std::move(userLibrary), worker, this);
    const QColor secondary = Theme::secondary(palette());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);
    QLabel* title = label(tr("Import a Guide Rack"), Theme::TextStyle::title3, Theme::primary(palette()), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    column->addWidget(label(tr("Pick a guide Drum Rack (.adg). Its pads become a guide family, named after the rack, with each sample named "
                               "after the pad that plays it."),
                            Theme::TextStyle::callout, secondary, this, true));

    auto* rackRow = new QHBoxLayout;
    rackRow->setSpacing(8);
    m_choose = new QPushButton(tr("Choose Rack…"), this);
    // A push button in a dialog would otherwise become the default one while it has the focus, and
    // Enter would press it instead of Import.
    m_choose->setAutoDefault(false);
    connect(m_choose, &QPushButton::clicked, this, &GuideRackImportSheet::chooseRack);
    rackRow->addWidget(m_choose);
    // Groups the rack's name and folder so that refresh can hide both while no rack is chosen.
    m_rackBlock = new QWidget(this);
    auto* rackLines = new QVBoxLayout(m_rackBlock);
    rackLines->setContentsMargins(0, 0, 0, 0);
    rackLines->setSpacing(0);
    m_rackName = label(QString(), Theme::TextStyle::callout, Theme::primary(palette()), m_rackBlock);
    m_rackFolder = label(QString(), Theme::TextStyle::caption2, secondary, m_rackBlock);
    // A long folder wraps at its slashes rather than running out of the sheet.
    m_rackFolder->setWordWrap(true);
    rackLines->addWidget(m_rackName);
    rackLines->addWidget(m_rackFolder);
    rackRow->addWidget(m_rackBlock);
    auto* reveal = new QToolButton(m_rackBlock);
    reveal->setAutoRaise(true);
    reveal->setFocusPolicy(Qt::StrongFocus);
    reveal->setIcon(Symbols::icon("folder", secondary, 16));
    reveal->setToolTip(tr("Show this rack in the file manager"));
    reveal->setAccessibleName(tr("Show this rack in the file manager"));
    connect(reveal, &QToolButton::clicked, this, [this] {
        // Both are optional: the rack until one is chosen, and the hook when the caller gave none.
        if (m_model->choices().rack && m_hooks.reveal) m_hooks.reveal(*m_model->choices().rack);
    });
    rackRow->addWidget(reveal);
    rackRow->addStretch(1);
    column->addLayout(rackRow);

    // Holds the collection, the names and the resulting path, which refresh shows only once there
    // is a rack.
    m_destination = new QWidget(this);
    auto* destination = new QVBoxLayout(m_destination);
    destination->setContentsMargins(0, 0, 0, 0);
    destination->setSpacing(6);
    auto* goes = new QHBoxLayout;
    goes->setSpacing(8);
    QLabel* goesIn = label(tr("Goes in"), Theme::TextStyle::callout, secondary, m_destination);
    goes->addWidget(goesIn);
    m_collection = new QComboBox(m_destination);
    m_collection->setFixedWidth(210);
    m_collection->setAccessibleName(tr("Goes in"));
    goesIn->setBuddy(m_collection);
    // `activated` comes from the user's choice alone, so refilling the box in refresh does not
    // write to the choices.
    connect(m_collection, &QComboBox::activated, this, [this] {
        // The item's data, not its text, is stored: empty for the top level, the tag for a new
        // collection, else the folder's name. The shown texts may therefore be translated freely.
        m_model->choices().collection = m_collection->currentData().toString().toStdString();
        followChoices();
    });
    goes->addWidget(m_collection);
    m_newCollection = new QLineEdit(m_destination);
    m_newCollection->setPlaceholderText(tr("collection name"));
    m_newCollection->setAccessibleName(tr("Collection name"));
    m_newCollection->setFixedWidth(140);
    // Stored as typed; familyPath trims it when the path is made, so blanks and slashes in the
    // field do not disturb the typing.
    onFieldText(m_newCollection, this, [this](const QString& text) {
        m_model->choices().newCollection = text.toStdString();
        followChoices();
    });
    goes->addWidget(m_newCollection);
    goes->addWidget(label(QStringLiteral("/"), Theme::TextStyle::callout, Theme::tertiary(palette()), m_destination));
    m_leaf = new QLineEdit(m_destination);
    m_leaf->setPlaceholderText(tr("family name"));
    m_leaf->setAccessibleName(tr("Family name"));
    m_leaf->setFixedWidth(150);
    onFieldText(m_leaf, this, [this](const QString& text) {
        m_model->choices().leafName = text.toStdString();
        followChoices();
    });
    // Typing changes only the choices and the path shown below; Enter reads the preset again under
    // the new family name.
    connect(m_leaf, &QLineEdit::returnPressed, m_model, &GuideRackImportModel::reloadReport);
    goes->addWidget(m_leaf);
    goes->addStretch(1);
    destination->addLayout(goes);
    m_familyPath = label(QString(), Theme::TextStyle::caption, secondary, m_destination);
    destination->addWidget(m_familyPath);
    column->addWidget(m_destination);

    // Keeps the report's place between the destination and the failure line, so relayReport can
    // swap the widget without touching the rest. The stretch of 1 gives it the spare height.
    m_reportHolder = new QVBoxLayout;
    m_reportHolder->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_reportHolder, 1);
    m_failure = label(QString(), Theme::TextStyle::callout, Theme::red(), this, true);
    column->addWidget(m_failure);
    column->addStretch(0);

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    m_import = new QPushButton(this);
    m_import->setDefault(true);
    // The button is enabled by followChoices through canImport(); performImport makes its own
    // checks as well.
    connect(m_import, &QPushButton::clicked, m_model, &GuideRackImportModel::performImport);
    buttons->addWidget(m_import);
    column->addLayout(buttons);

    // Connected before the first request below: without a worker, refreshCollections emits
    // `changed` before it returns, and refresh then needs all the widgets made above.
    connect(m_model, &GuideRackImportModel::changed, this, &GuideRackImportSheet::refresh);
    connect(m_model, &GuideRackImportModel::imported, this, &GuideRackImportSheet::imported);
    // The model emits `imported` before `finished`, so listeners hear the family's path before the
    // dialog closes.
    connect(m_model, &GuideRackImportModel::finished, this, &QDialog::accept);
    m_model->refreshCollections();
    // With a worker the list of collections arrives later, so the sheet is filled once now for its
    // empty state.
    refresh();
}

void GuideRackImportSheet::chooseRack()
{
    if (!m_hooks.chooseRack) return;
    // A cancelled chooser leaves the present rack and its choices as they are.
    if (const std::optional<fs::path> preset = m_hooks.chooseRack(this)) m_model->chooseRack(*preset);
}

void GuideRackImportSheet::locateSamples()
{
    if (!m_hooks.chooseFolder) return;
    // The model adds the folder and reads the preset again, so samples found there show up through
    // `changed`.
    if (const std::optional<fs::path> folder = m_hooks.chooseFolder(this)) m_model->locateSamples(*folder);
}

// Updates what depends on the choices alone: the new-collection field, the path and the Import
// button. It runs as the user types, so it must not rebuild the rows or set the text of a field
// being edited.
void GuideRackImportSheet::followChoices()
{
    const GuideRackImportChoices& choices = m_model->choices();
    m_newCollection->setVisible(choices.collection == GuideRackImportChoices::newCollectionTag);
    m_familyPath->setText(qs(choices.familyPath()));
    // familyPath has no slash at its start, so the join lands below the guide root; an absolute
    // right side would replace the root. Root "/guides" and path "Live/Pop" give
    // "/guides/Live/Pop".
    m_familyPath->setToolTip(tr("Written to %1").arg(qs((m_model->guideRoot() / choices.familyPath()).string())));
    m_import->setText(qs(choices.importButtonTitle()));
    // Needed here as well as the title, since leaving out the last cue that has a sample must also
    // disable the button.
    m_import->setEnabled(m_model->canImport());
}

// Brings the whole sheet in line with the model and runs on each `changed` signal. It reads the
// model and does not alter the choices, so it can run any number of times.
void GuideRackImportSheet::refresh()
{
    const GuideRackImportChoices& choices = m_model->choices();
    const bool chosen = choices.rack.has_value();
    m_choose->setText(chosen ? tr("Choose a Different Rack…") : tr("Choose Rack…"));
    m_rackBlock->setVisible(chosen);
    m_destination->setVisible(chosen);
    // The rack may be dereferenced only inside this block.
    if (chosen) {
        m_rackName->setText(qs(choices.rack->filename().string()));
        const QString folder = qs(choices.rackFolderText(QDir::homePath().toStdString()));
        // The folder breaks only between its names: a space inside a name does not break, nor does
        // a hyphen (a word joiner holds it to what follows), and each slash offers a break.
        m_rackFolder->setText(QString(folder)
                                  .replace(QLatin1Char(' '), QChar(0x00A0))
                                  .replace(QLatin1Char('-'), QStringLiteral("-\u2060"))
                                  .replace(QLatin1Char('/'), QStringLiteral("/\u200B")));
        // Screen readers get the plain folder, without the joiners and break marks put into the
        // shown text.
        m_rackFolder->setAccessibleName(folder);
        m_rackBlock->setToolTip(qs(choices.rack->string()));
    }
    {
        // Clearing and refilling moves the current index several times; the box stays silent until
        // the chosen collection is selected again at the end of this block.
        const QSignalBlocker quiet(m_collection);
        m_collection->clear();
        m_collection->addItem(tr("Guide Samples (top level)"), QString());
        for (const std::string& name : m_model->collectionNames()) m_collection->addItem(qs(name), qs(name));
        m_collection->addItem(tr("New Collection…"), QString::fromLatin1(GuideRackImportChoices::newCollectionTag));
        // Looked up by data, as a collection's position shifts when the list changes. -1, for one
        // that is not in the list, shows the first item.
        const int index = m_collection->findData(qs(choices.collection));
        m_collection->setCurrentIndex(index >= 0 ? index : 0);
    }
    showFieldText(m_leaf, qs(choices.leafName));
    showFieldText(m_newCollection, qs(choices.newCollection));
    m_failure->setText(m_model->failure() ? qs(*m_model->failure()) : QString());
    // Hidden when there is nothing to say, so the empty line takes no room in the column.
    m_failure->setVisible(m_model->failure().has_value());
    // Comes after the fields are filled and also sets the new-collection field's visibility and
    // the Import button, which are not handled above.
    followChoices();
    relayReport();
}

// Replaces the report widget with one built from the present choices, or with nothing when there
// is no report. Building anew keeps the rows, warnings and counts in step, at the price of the
// rows' focus and scroll position.
void GuideRackImportSheet::relayReport()
{
    // The call may come from a button or field inside the old report, whose signal is still being
    // delivered, so the widget is hidden at once and deleted only when the event loop gets to it.
    // Deleting it here would destroy the sender in the middle of its own signal.
    QWidget* old = m_report;
    m_report = nullptr;
    if (old != nullptr) {
        old->hide();
        old->deleteLater();
    }
    const GuideRackImportChoices& choices = m_model->choices();
    if (!choices.report) return;
    const GuideRackImport::Report& report = *choices.report;
    const QColor secondary = Theme::secondary(palette());
    m_report = new QWidget(this);
    m_report->setObjectName(QStringLiteral("rackReport"));
    auto* column = new QVBoxLayout(m_report);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* summary = new QHBoxLayout;
    summary->setSpacing(8);
    // Counts the pads with a sample even if they are left out, so the icon and summary describe
    // the rack and not the user's selection.
    const int found = choices.foundCount();
    const int pads = static_cast<int>(report.pads.size());
    // Of 16 pads, 16 found gives the check mark, 9 the information sign and 0 the warning.
    if (found == pads) {
        summary->addWidget(symbol("checkmark.circle.fill", Theme::green(), 16, m_report));
    } else if (found > 0) {
        summary->addWidget(symbol("info.circle", QColor(10, 132, 255), 16, m_report));
    } else {
        summary->addWidget(symbol("exclamationmark.triangle.fill", Theme::orange(), 16, m_report));
    }
    QLabel* counts = label(qs(choices.summaryText()), Theme::TextStyle::callout, Theme::primary(palette()), m_report);
    counts->setObjectName(QStringLiteral("rackSummary"));
    QFont medium = counts->font();
    medium.setWeight(QFont::Medium);
    counts->setFont(medium);
    summary->addWidget(counts);
    summary->addStretch(1);
    // This is the family of the last read. A newly typed name shows in the path above at once, but
    // here only after the preset is read again.
    summary->addWidget(label(tr("family “%1”").arg(qs(familyDisplayName(report.family))), Theme::TextStyle::callout, secondary, m_report));
    column->addLayout(summary);

    // The hint and the button appear only while at least one pad lacks a sample.
    if (found < pads) {
        column->addWidget(label(tr("A rack stores where its samples live, not the samples themselves. These are not where the rack expects them. "
                                   "Direct it at the folder holding them, or drop the cues you do not need."),
                                Theme::TextStyle::caption, secondary, m_report, true));
        auto* locate = new QHBoxLayout;
        auto* button = new QPushButton(tr("Locate Samples…"), m_report);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, &GuideRackImportSheet::locateSamples);
        locate->addWidget(button);
        if (!choices.searchRoots.empty()) {
            QStringList names;
            // Only the last part of each folder is shown: "/audio/Guides" reads "Guides".
            for (const fs::path& root : choices.searchRoots) names << qs(root.filename().string());
            locate->addWidget(label(tr("searching %1").arg(names.join(QStringLiteral(", "))), Theme::TextStyle::caption, secondary, m_report));
        }
        locate->addStretch(1);
        column->addLayout(locate);
    }
    // Taken from the report, so a clash made or solved by typing shows after the next read.
    const std::vector<std::string> duplicates = report.duplicates();
    if (!duplicates.empty()) {
        QStringList names;
        for (const std::string& name : duplicates) names << qs(name);
        auto* warning = new QHBoxLayout;
        warning->setSpacing(6);
        warning->addWidget(symbol("exclamationmark.triangle", Theme::orange(), 12, m_report));
        QLabel* text = label(tr("Two pads share a cue name: %1. The later one wins.").arg(names.join(QStringLiteral(", "))), Theme::TextStyle::caption,
                             Theme::orange(), m_report, true);
        text->setObjectName(QStringLiteral("duplicateWarning"));
        warning->addWidget(text, 1);
        column->addLayout(warning);
    }

    auto* scroll = new QScrollArea(m_report);
    scroll->setWidgetResizable(true);
    // Has no parent yet; the scroll area takes it over in setWidget at the end. Its layout must be
    // in place before that call, or the contents would not show.
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(8, 8, 8, 8);
    rows->setSpacing(4);
    // Uses `list` and `rows` by reference, which is fine as it is called only within this
    // function.
    const auto heading = [&](const QString& text) {
        QLabel* made = label(text, Theme::TextStyle::caption, secondary, list, true);
        QFont font = made->font();
        font.setWeight(QFont::DemiBold);
        made->setFont(font);
        rows->addWidget(made);
    };
    // Pairs of pad name and cue name; the section, heading included, is left out when there are
    // none.
    const auto renamed = report.nameChanges();
    if (!renamed.empty()) {
        heading(tr("Renamed to match the cue names"));
        for (const auto& [pad, cue] : renamed) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            row->addWidget(label(qs(pad), Theme::TextStyle::callout, secondary, list));
            row->addWidget(symbol("arrow.right", secondary, 10, list));
            row->addWidget(label(qs(cue), Theme::TextStyle::callout, Theme::primary(palette()), list));
            row->addStretch(1);
            rows->addLayout(row);
        }
    }
    heading(tr("Cues: rename any of them; the left column is what the rack calls the pad"));
    // Counts from 1 over all pads of the report, left-out ones included, so a pad keeps its number
    // when another is dropped.
    int padNumber = 0;
    for (const GuideRackImport::Pad& pad : report.pads) {
        ++padNumber;
        auto* row = new QWidget(list);
        row->setObjectName(QStringLiteral("padRow"));
        row->setProperty("pad", qs(pad.padName));
        // Read once and used for the whole row; a toggle builds the rows again, so it cannot go
        // stale.
        const bool out = choices.isLeftOut(pad);
        row->setProperty("leftOut", out);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        // A sample the rack names that the audio library cannot read is found but cannot be a cue.
        const bool recording = pad.hasSource() && pad.frameCount > 0;
        QLabel* status = recording ? symbol("waveform", secondary, 14, row) : symbol("exclamationmark.triangle", Theme::orange(), 14, row);
        // The source is dereferenced only where hasSource() holds, which `recording` includes. A
        // pad with a file but a frameCount of 0 gets the second text, one without a file the
        // third.
        status->setToolTip(recording          ? qs(pad.source->string())
                           : pad.hasSource() ? tr("cannot be read as audio: %1").arg(qs(pad.source->string()))
                                             : tr("no sample found for this pad"));
        line->addWidget(status);
        QLabel* name = label(qs(pad.padName), Theme::TextStyle::callout, secondary, row);
        name->setFixedWidth(130);
        // The column is fixed at 130 pixels, so a longer name can be read in full here.
        name->setToolTip(qs(pad.padName));
        line->addWidget(name);
        line->addWidget(symbol("arrow.right", Theme::tertiary(palette()), 10, row));
        // Starts with the typed name if there is one, so text that has not been read yet survives
        // a rebuild of the rows.
        auto* cue = new QLineEdit(qs(choices.cueNameText(pad)), row);
        cue->setObjectName(QStringLiteral("cueName"));
        cue->setPlaceholderText(tr("cue name"));
        cue->setAccessibleName(tr("Cue name for %1").arg(qs(pad.padName)));
        cue->setFixedWidth(150);
        // The name of a left-out cue cannot be edited until the cue is taken back.
        cue->setEnabled(!out);
        // Captures a copy of the pad, because the next read replaces the report that `pad` refers
        // to. It only stores the text: laying the rows out again here would remove the field under
        // the user's cursor.
        onFieldText(cue, this, [this, pad](const QString& text) { m_model->choices().setCueNameText(pad, text.toStdString()); });
        // Enter reads the preset with the typed names, and the resulting `changed` replaces these
        // rows, this field included.
        connect(cue, &QLineEdit::returnPressed, m_model, &GuideRackImportModel::reloadReport);
        line->addWidget(cue);
        if (pad.needsCrop()) {
            QLabel* cropped = label(tr("cropped"), Theme::TextStyle::caption2, secondary, row);
            cropped->setStyleSheet(QStringLiteral("QLabel { background: rgba(128, 128, 128, 40); border-radius: 6px; padding: 1px 5px; }"));
            line->addWidget(cropped);
        }
        line->addStretch(1);
        // A left-out pad gets no warning text, as its missing sample no longer matters to the
        // import.
        if (!recording && !out)
            line->addWidget(label(pad.hasSource() ? tr("not a recording") : tr("sample not found"), Theme::TextStyle::caption, Theme::orange(), row));
        auto* toggle = new QToolButton(row);
        toggle->setObjectName(QStringLiteral("leaveOut"));
        toggle->setAutoRaise(true);
        toggle->setFocusPolicy(Qt::StrongFocus);
        // The icon shows what a click will do, not the present state: the arrow brings a left-out
        // cue back, the bin leaves one out.
        toggle->setIcon(Symbols::icon(out ? "arrow.uturn.backward" : "trash", secondary, 14));
        const QString help = out ? tr("Keep this cue") : tr("Leave this cue out of the import");
        toggle->setToolTip(help);
        // Two pads may share a name: the pad's place in the rack tells them apart.
        toggle->setAccessibleName(help + QStringLiteral(": ") + qs(pad.padName) + tr(", pad %1").arg(padNumber));
        // The choices are a plain value and send no signal, so the rows and the Import button are
        // updated by hand. If 5 cues were to be imported and this one has a sample and a cue name
        // of its own, the button goes from "Import 5 Cues" to "Import 4 Cues".
        connect(toggle, &QToolButton::clicked, this, [this, pad] {
            m_model->choices().toggleLeftOut(pad);
            relayReport();
            followChoices();
        });
        line->addWidget(toggle);
        if (out) {
            // Dims the whole row, its button too, which stays enabled so that the cue can be taken
            // back. The row owns the effect.
            auto* dim = new QGraphicsOpacityEffect(row);
            dim->setOpacity(0.5);
            row->setGraphicsEffect(dim);
        }
        rows->addWidget(row);
    }
    // Takes up the spare height, so a few rows stay together at the top instead of spreading out.
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    // Goes into the holder last, when it is complete. The old report may still be there awaiting
    // deletion, but it is hidden and takes no space.
    m_reportHolder->addWidget(m_report);
}

}  // namespace selvy::ui
