/*
 * Builds the AbleSet part of the settings and keeps its widgets in step with one record of
 * options. A user's change goes through update, which alters the record, reports it to the owner
 * and then refreshes. A refresh asks the listing model to read the folders again, and redraw sets
 * the widgets from the record and the listing kept last. When an answer arrives, the model's
 * signal leads to another redraw. Setting a checkbox from code also fires its signal, so a flag
 * held during redraw keeps that from counting as a user's change.
 */
#include "SelvyUI/AbleSetTransferSection.h"

#include "foundation/FileNames.h"
#include "SelvyUI/FamNode.h"
#include "SelvyUI/FilePicker.h"
#include "SelvyUI/FilePickerSheet.h"
#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace selvy::ui {

namespace fs = std::filesystem;

namespace {

using TextStyle = Theme::TextStyle;
// The first three tones map to inks of the theme; orange is a plain colour and takes a different
// overload of Theme::text.
enum class Tone { primary, secondary, tertiary, orange };

QLabel* sectionText(const QString& content, TextStyle style, Tone tone, bool wrap = true)
{
    if (tone == Tone::orange) return Theme::text(content, style, Theme::orange(), wrap);
    const Theme::Ink ink = tone == Tone::primary ? Theme::Ink::primary : tone == Tone::secondary ? Theme::Ink::secondary : Theme::Ink::tertiary;
    return Theme::text(content, style, ink, wrap);
}

QPushButton* smallButton(const QString& title, const char* name)
{
    auto* button = new QPushButton(title);
    button->setObjectName(name);
    button->setFont(Theme::font(TextStyle::caption));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // An auto-default button inside a dialog can be triggered by Return, which would open a
    // chooser the user did not ask for.
    button->setAutoDefault(false);
    return button;
}

QToolButton* revertButton(const QString& help, const QPalette& palette)
{
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setIcon(Symbols::icon("xmark.circle.fill", Theme::tertiary(palette), 14));
    button->setIconSize({14, 14});
    button->setToolTip(help);
    // The button shows only an icon, so the tooltip's words are also what a screen reader
    // announces.
    button->setAccessibleName(help);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Gives a part's label for use in the middle of a sentence: only the first character is lowered
// and an empty label stays empty.
std::string lowerLabel(SoundLibrary::AbleSetTransfer::Part part)
{
    std::string text(label(part));
    // std::tolower is undefined for negative values other than EOF, and a plain char may be
    // negative, hence the step through unsigned char.
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

QString lastComponent(const fs::path& folder) { return QString::fromStdString(FileNames::lastComponent(folder)); }

// Lays the leading widgets out from the left. The stretch after them takes the spare width, which
// pushes the trailing widget to the right edge; without a trailing widget it just keeps the others
// together.
QWidget* row(std::initializer_list<QWidget*> leading, QWidget* trailing = nullptr)
{
    auto* holder = new QWidget;
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    for (QWidget* item : leading) line->addWidget(item, 0, Qt::AlignVCenter);
    line->addStretch(1);
    if (trailing) line->addWidget(trailing, 0, Qt::AlignVCenter);
    return holder;
}

}  // namespace

AbleSetTransferSection::AbleSetTransferSection(std::optional<fs::path> templateFolder, std::string guideFamily, Transfer options,
                                               std::function<void(const Transfer&)> onChange, ChooseFolder chooseFolder,
                                               QThreadPool* fileQueue, QWidget* parent)
    : QWidget(parent),
      m_template(std::move(templateFolder)),
      m_guideFamily(std::move(guideFamily)),
      m_options(std::move(options)),
      m_onChange(std::move(onChange)),
      m_chooseFolder(std::move(chooseFolder)),
      m_listing(new AbleSetListingModel(fileQueue, this))
{
    setObjectName("ableSetTransfer");
    // Connected before the refresh at the end of the constructor: without a file queue the model
    // emits listed inside that very call, and the first drawing depends on this slot.
    connect(m_listing, &AbleSetListingModel::listed, this, [this] {
        redraw();
        emit listed();
    });
    // The fallback dialog is made on each call, so window() gives the window the section sits in
    // at that moment, not the one at construction.
    if (!m_chooseFolder)
        m_chooseFolder = [this](const QString& message) -> std::optional<fs::path> {
            QFileDialog dialog(window(), message);
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly);
            dialog.setLabelText(QFileDialog::LookIn, message);
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
            return fs::path(dialog.selectedFiles().front().toStdString());
        };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(sectionText("AbleSet", TextStyle::headline, Tone::primary));
    column->addWidget(sectionText("Each song and set gets an AbleSet folder built from the pieces below, taken from the source folder, or "
                                  "from a folder of their own if you give one. AbleSet's file cache and its saved script state are never "
                                  "included: the cache would be stale, and the shared variables would start every song where your last "
                                  "show stopped.",
                                  TextStyle::caption, Tone::secondary));

    // The source row.
    QLabel* sourceCaption = sectionText("Source", TextStyle::caption, Tone::secondary, false);
    m_sourceName = sectionText(QString(), TextStyle::callout, Tone::primary, false);
    m_sourceName->setObjectName("sourceName");
    m_sourceName->setMinimumWidth(40);
    // With the Ignored policy a long folder name does not widen the section. The label takes the
    // width its stretch factor gives it, down to the 40 pixels set above.
    m_sourceName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_sourceRevert = revertButton("Go back to the app's template", palette());
    m_sourceRevert->setObjectName("sourceRevert");
    connect(m_sourceRevert, &QToolButton::clicked, this, [this] {
        // With no source of its own in the record, mainSource() falls back to the template.
        update([](Transfer& changed) { changed.source.reset(); });
    });
    QPushButton* chooseSource = smallButton("Choose\u2026", "chooseSource");
    chooseSource->setAccessibleName("Choose the AbleSet source");
    connect(chooseSource, &QPushButton::clicked, this, &AbleSetTransferSection::chooseMainSource);
    {
        // Built by hand instead of with row(), because here the name label itself has to take the
        // spare width; row() gives its items no stretch.
        auto* holder = new QWidget;
        auto* line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(sourceCaption, 0, Qt::AlignVCenter);
        line->addWidget(m_sourceName, 1, Qt::AlignVCenter);
        line->addWidget(m_sourceRevert, 0, Qt::AlignVCenter);
        line->addWidget(chooseSource, 0, Qt::AlignVCenter);
        column->addWidget(holder);
    }
    m_warning = sectionText(QString(), TextStyle::caption, Tone::orange);
    m_warning->setObjectName("sourceWarning");
    column->addWidget(m_warning);

    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addWidget(line);

    // Spoken cues: the checkbox with its explanation beneath.
    m_cues = new QCheckBox("Spoken cues");
    m_cues->setObjectName("spokenCues");
    connect(m_cues, &QCheckBox::toggled, this, [this](bool on) {
        // redraw() sets this box through setChecked, which emits toggled when the state changes.
        // Without this check a redraw would report a change to the owner and start another
        // refresh.
        if (m_refreshing) return;
        update([on](Transfer& changed) { changed.cues = on; });
    });
    // The checkbox's label: its name over the explanation, 1 point apart.
    auto* cuesLabel = new QVBoxLayout;
    cuesLabel->setSpacing(1);
    cuesLabel->addWidget(m_cues);
    m_cuesDetail = sectionText(QString(), TextStyle::caption, Tone::secondary);
    m_cuesDetail->setObjectName("spokenCuesDetail");
    m_cuesDetail->setContentsMargins(22, 0, 0, 0);
    cuesLabel->addWidget(m_cuesDetail);
    column->addLayout(cuesLabel);
    m_cuesOff = sectionText(QString(), TextStyle::caption2, Tone::tertiary);
    m_cuesOff->setObjectName("spokenCuesOff");
    column->addWidget(m_cuesOff);

    // Makes the checkbox for one part. The pointer to member says which bool of the record the box
    // writes, so one handler serves the four parts. The object name is built from the part's raw
    // value, not from its visible label.
    const auto flagBox = [this](Part part, bool Transfer::*flag) {
        auto* box = new QCheckBox(QString::fromStdString(std::string(label(part))));
        box->setObjectName(QString::fromStdString("copy:" + std::string(rawValue(part))));
        connect(box, &QCheckBox::toggled, this, [this, flag](bool on) {
            if (m_refreshing) return;
            update([flag, on](Transfer& changed) { changed.*flag = on; });
        });
        return box;
    };
    m_canvases = flagBox(Part::canvases, &Transfer::canvases);
    m_chooseCanvases = smallButton("Choose\u2026", "chooseCanvases");
    m_chooseCanvases->setAccessibleName("Choose canvases");
    connect(m_chooseCanvases, &QPushButton::clicked, this, [this] { openPicker(Part::canvases); });
    m_canvasSummary = sectionText(QString(), TextStyle::caption, Tone::secondary, false);
    m_canvasSummary->setObjectName("canvasSummary");
    // partSourceControl() also fills the part's entry in m_partControls. Each part needs that call
    // before the first refresh, since redraw() uses the stored pointers without checking them.
    column->addWidget(row({m_canvases, m_chooseCanvases, m_canvasSummary}, partSourceControl(Part::canvases)));
    m_noCanvases = sectionText("This template has no canvases.", TextStyle::caption2, Tone::tertiary);
    m_noCanvases->setObjectName("noCanvases");
    column->addWidget(m_noCanvases);
    m_customStyles = flagBox(Part::customStyles, &Transfer::customStyles);
    column->addWidget(row({m_customStyles}, partSourceControl(Part::customStyles)));
    m_scripting = flagBox(Part::scripting, &Transfer::scripting);
    column->addWidget(row({m_scripting}, partSourceControl(Part::scripting)));
    m_settings = flagBox(Part::settings, &Transfer::settings);
    m_chooseSettings = smallButton("Choose\u2026", "chooseSettings");
    m_chooseSettings->setAccessibleName("Choose settings files");
    connect(m_chooseSettings, &QPushButton::clicked, this, [this] { openPicker(Part::settings); });
    m_settingsSummary = sectionText(QString(), TextStyle::caption, Tone::secondary, false);
    m_settingsSummary->setObjectName("settingsSummary");
    column->addWidget(row({m_settings, m_chooseSettings, m_settingsSummary}, partSourceControl(Part::settings)));
    // The parts' check boxes take one width, so the "Choose…" buttons beside two of them stand
    // in one column.
    int widest = 0;
    // The widest size hint becomes the minimum for all four: hints of 80, 110, 90 and 70 would
    // give each box at least 110.
    for (QCheckBox* box : {m_canvases, m_customStyles, m_scripting, m_settings}) widest = std::max(widest, box->sizeHint().width());
    for (QCheckBox* box : {m_canvases, m_customStyles, m_scripting, m_settings}) box->setMinimumWidth(widest);
    column->addWidget(sectionText("AbleSet's own Settings: OSC connections and their On Create commands, project settings and password, "
                                  "device views, MIDI mappings.",
                                  TextStyle::caption2, Tone::tertiary));
    // Comes last because the drawing it leads to touches every widget made above; without a file
    // queue that happens before this call returns.
    refresh();
}

// Builds the "from" label, the revert button and the folder button of one part, and keeps them in
// m_partControls at the part's enum value. That value must therefore stay below the array's size
// of 4. The label and the revert button get their visibility from redraw().
QWidget* AbleSetTransferSection::partSourceControl(Part part)
{
    PartSourceControl& control = m_partControls[static_cast<size_t>(part)];
    const std::string raw(rawValue(part));
    control.from = sectionText(QString(), TextStyle::caption, Tone::secondary, false);
    control.from->setObjectName(QString::fromStdString("from:" + raw));
    control.revert = revertButton(QString::fromStdString("Take " + lowerLabel(part) + " from the main source again"), palette());
    control.revert->setObjectName(QString::fromStdString("revert:" + raw));
    connect(control.revert, &QToolButton::clicked, this, [this, raw] {
        // Erasing the entry removes the part's own folder from the record; erasing a key that is
        // absent changes nothing. The raw value is captured as a copy because the handler runs
        // long after this method has returned.
        update([raw](Transfer& changed) { changed.partSources.erase(raw); });
    });
    control.folder = smallButton("Folder\u2026", "folder");
    // Replaces the plain name smallButton() gave it, since there is one such button per part and
    // each needs a name of its own.
    control.folder->setObjectName(QString::fromStdString("folder:" + raw));
    control.folder->setAccessibleName(QString::fromStdString("Folder for " + lowerLabel(part)));
    connect(control.folder, &QPushButton::clicked, this, [this, part] { choosePartSource(part); });
    auto* holder = new QWidget;
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(control.from);
    line->addWidget(control.revert);
    line->addWidget(control.folder);
    return holder;
}

void AbleSetTransferSection::setOptions(Transfer options)
{
    // Ends the round trip of a change. update() has already altered m_options when it calls the
    // owner, so an owner that hands the same record straight back stops here instead of causing a
    // second refresh.
    if (options == m_options) return;
    m_options = std::move(options);
    refresh();
}

void AbleSetTransferSection::setTemplate(std::optional<fs::path> templateFolder)
{
    // There is no check for an equal value here, so passing the same template again still reads
    // the folders anew.
    m_template = std::move(templateFolder);
    refresh();
}

void AbleSetTransferSection::setGuideFamily(std::string guideFamily)
{
    m_guideFamily = std::move(guideFamily);
    refresh();
}

std::optional<fs::path> AbleSetTransferSection::mainSource() const
{
    // An empty string counts as no source: a record whose source is "" gives the template, just
    // like one with no source at all.
    if (m_options.source && !m_options.source->empty()) return fs::path(*m_options.source);
    return m_template;
}

std::optional<fs::path> AbleSetTransferSection::partSource(Part part) const
{
    // The record is asked first; the template serves only when it yields no folder for this part.
    if (auto own = m_options.sourceURL(part)) return own;
    return m_template;
}

AbleSetTransferSection::ListingFolders AbleSetTransferSection::listingFolders() const
{
    // The order must match the fields of Folders: main, canvases, settings. redraw() compares a
    // fresh result of this with the folders last listed, so both sides have to be built here in
    // the same way.
    return {mainSource(), partSource(Part::canvases), partSource(Part::settings)};
}

// The order matters. The record changes first, so the owner receives the finished state and a
// record handed back unchanged is recognised as equal. The refresh comes after the callback, so if
// the owner answers with a different record through setOptions, that one is what gets drawn.
void AbleSetTransferSection::update(const std::function<void(Transfer&)>& change)
{
    change(m_options);
    if (m_onChange) m_onChange(m_options);
    refresh();
}

void AbleSetTransferSection::chooseMainSource()
{
    const auto chosen = m_chooseFolder("Choose the folder holding your AbleSet canvases, styles and scripting");
    // A cancelled chooser leaves the record untouched, and the owner is not called.
    if (!chosen) return;
    update([&](Transfer& changed) { changed.source = chosen->string(); });
}

void AbleSetTransferSection::choosePartSource(Part part)
{
    const auto chosen = m_chooseFolder(QString::fromStdString("Choose the folder to take " + lowerLabel(part) + " from"));
    if (!chosen) return;
    // The subscript adds an entry for the part or overwrites the one it had, so a part has at most
    // one folder of its own. The key is the same raw value that the revert button erases.
    update([&](Transfer& changed) { changed.partSources[std::string(rawValue(part))] = chosen->string(); });
}

FilePickerSheet* AbleSetTransferSection::openPicker(Part part)
{
    // Only these two parts have lists of files to pick from.
    if (part != Part::canvases && part != Part::settings) return nullptr;
    // Keeps to one picker at a time: an earlier one that still exists is closed before its pointer
    // is replaced.
    if (m_picker) m_picker->close();
    const bool canvases = part == Part::canvases;
    FilePickerSheet::Note note;
    // Only settings files get a note beside their names; for canvases the function stays empty.
    if (!canvases) note = [](const std::string& name) { return FilePicker::settingsNote(name); };
    // The lists offered are those of the listing kept when the picker opens. The callback captures
    // which list it edits by value, because that local is gone once this method returns.
    m_picker = new FilePickerSheet(canvases ? "Canvases to copy" : "Settings to copy", canvases ? "canvas" : "settings file",
                                   canvases ? availableCanvases() : availableSettings(),
                                   canvases ? m_options.canvasNames : m_options.settingsNames, note,
                                   [this, canvases](const std::vector<std::string>& chosen) {
                                       // Replaces the whole list of names in the record, either
                                       // canvasNames or settingsNames, and takes the same path as
                                       // any other change, so the owner hears of it and the
                                       // summaries are redrawn.
                                       update([&](Transfer& changed) {
                                           (canvases ? changed.canvasNames : changed.settingsNames) = chosen;
                                       });
                                   },
                                   this);
    // The sheet is deleted after it closes. m_picker is a QPointer, so it then turns null by
    // itself and picker() reports that none is open.
    m_picker->setAttribute(Qt::WA_DeleteOnClose);
    m_picker->open();
    return m_picker;
}

FilePickerSheet* AbleSetTransferSection::picker() const { return m_picker.data(); }

void AbleSetTransferSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A file added to or removed from a source shows the next time the section is seen.
    refresh();
}

void AbleSetTransferSection::refresh()
{
    // Without a file queue the answer is already drawn when this returns, through the listed
    // signal, and pending() is false. With a queue the section is drawn twice: below with the old
    // lists, and again when the answer arrives.
    m_listing->request(listingFolders());
    // Until the answer comes the section keeps what it showed, so a quick answer never
    // flickers through an empty list.
    if (m_listing->pending()) redraw();
}

void AbleSetTransferSection::redraw()
{
    // Stays set until the last line, so that none of the setChecked calls between is taken for a
    // click. A return added in the middle would leave it set, and later clicks would be ignored.
    m_refreshing = true;
    const std::optional<fs::path> source = mainSource();
    // The lists describe the folders now chosen only once a listing of them came back.
    const bool known = m_listing->describes(listingFolders());
    // This may still be the listing of folders chosen before. The warning, the "no canvases" note
    // and the two picker buttons therefore also depend on known, while the summaries go on
    // counting against the old lists until the answer comes.
    const AbleSetListingModel::Listing& listing = m_listing->listing();
    const bool hasAbleSetFolder = source && listing.hasAbleSetFolder;
    const QString sourceName = source ? lastComponent(*source) : QString("none chosen");
    // A long name loses its middle beyond 280 pixels, so its start and end stay readable; the
    // tooltip carries the full path.
    m_sourceName->setText(m_sourceName->fontMetrics().elidedText(sourceName, Qt::ElideMiddle, 280));
    m_sourceName->setToolTip(source ? QString::fromStdString(source->string()) : QString());
    Theme::style(m_sourceName, TextStyle::callout, source ? Theme::primary(palette()) : Theme::secondary(palette()));
    m_sourceRevert->setVisible(m_options.source.has_value());
    // Right after a new folder is chosen known is false and the warning stays hidden. It appears
    // only once the answer for that folder says it has no AbleSet folder.
    m_warning->setVisible(known && source && !hasAbleSetFolder);
    if (source)
        m_warning->setText("\u26A0 No Canvases, Custom Styles or Scripting in \u201c" + lastComponent(*source) + "\u201d.");

    m_cues->setChecked(m_options.cues);
    // With no guide family set there is no name to quote, so a general sentence takes its place.
    m_cuesDetail->setText(m_guideFamily.empty()
                              ? QString("Copies your guide family's recordings so AbleSet speaks in that voice.")
                              : "Copies \u201c" + QString::fromStdString(familyDisplayName(m_guideFamily)) + "\u201d recordings so AbleSet speaks in that voice.");
    m_cuesOff->setText(m_options.cues ? QString() : QString("AbleSet will speak every cue in its own generated voice."));
    m_cuesOff->setVisible(!m_options.cues);

    const std::vector<std::string>& canvases = listing.canvases;
    const std::vector<std::string>& settings = listing.settings;
    m_canvases->setChecked(m_options.canvases);
    // Needs three things: a current listing, the part switched on, and at least one file. With
    // canvases on and a current but empty list the button is disabled and the note below can show
    // instead.
    m_chooseCanvases->setEnabled(known && m_options.canvases && !canvases.empty());
    m_canvasSummary->setText(QString::fromStdString(FilePicker::countSummary(m_options.canvases, m_options.canvasNames, canvases)));
    // Also needs a main source: with none chosen the note stays hidden, even though the list is
    // empty.
    m_noCanvases->setVisible(known && m_options.canvases && canvases.empty() && source.has_value());
    m_customStyles->setChecked(m_options.customStyles);
    m_scripting->setChecked(m_options.scripting);
    m_settings->setChecked(m_options.settings);
    m_chooseSettings->setEnabled(known && m_options.settings && !settings.empty());
    m_settingsSummary->setText(QString::fromStdString(FilePicker::countSummary(m_options.settings, m_options.settingsNames, settings)));

    for (Part part : Transfer::allParts) {
        PartSourceControl& control = m_partControls[static_cast<size_t>(part)];
        const bool own = m_options.hasOwnSource(part);
        control.from->setVisible(own);
        control.revert->setVisible(own);
        if (own) {
            // at() throws when the key is missing, so the path is read only for a part that
            // reports a source of its own.
            const std::string& path = m_options.partSources.at(std::string(rawValue(part)));
            control.from->setText("from " + lastComponent(fs::path(path)));
            control.from->setToolTip(QString::fromStdString(path));
        }
    }
    m_refreshing = false;
}

}  // namespace selvy::ui
