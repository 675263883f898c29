/*
 * Builds the song tab's widgets once and then keeps them in step with the model: an edit goes to a
 * model setter, and the model's change signal runs one refresh that reads the song back into the
 * widgets. Check boxes and guide buttons are set under signal blockers, so that this reading back
 * is not taken for an edit. The stem and pad check boxes are rebuilt only when their lists of
 * names change. The click audition runs through a previewer of the tab's own, which the tab also
 * stops when the song's tempo or meter is no longer playable.
 */
#include "songtab/views/SongTab.h"

#include "SelvyUI/ChoiceButtons.h"
#include "SelvyUI/FieldText.h"
#include "SelvyUI/QtText.h"
#include "SelvyUI/SongColorButton.h"
#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"
#include "SelvyUI/ViewChecks.h"
#include "songtab/views/ClickPreviewer.h"
#include "common/views/FolderPanel.h"
#include "common/views/ViewParts.h"
#include "job/ConvertJob.h"
#include "cuelibrary/SoundLibraryService.h"
#include "common/OffMainThread.h"
#include "common/TempoText.h"
#include "preview/output/SinkOutput.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace kestrova {

namespace {

using selvy::ui::Theme::TextStyle;
using ViewParts::Tone;

using selvy::ui::qs;

// Starts from zero margins, since the style's default margins would otherwise add up in nested
// columns; a caller that wants an inset sets it afterwards. The layout is installed on `owner`,
// which then becomes the parent of the widgets added to it.
QVBoxLayout* column(QWidget* owner, int spacing)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

/// A small label over a rounded field that shows the label as its placeholder.
QWidget* labeledField(const QString& label, QLineEdit* field, int width, const char* name)
{
    // Made without a parent: the holder gets one when the caller adds it to a row, and the field
    // gets the holder as its parent through the layout.
    auto* holder = new QWidget;
    auto* layout = column(holder, 2);
    layout->addWidget(ViewParts::label(label, TextStyle::caption2, Tone::secondary));
    field->setObjectName(name);
    field->setPlaceholderText(label);
    field->setAccessibleName(label);
    field->setFixedWidth(width);
    layout->addWidget(field);
    return holder;
}

/// Sets the text unless the field already shows it, so an edit in progress keeps its cursor.
void showText(QLineEdit* field, const QString& text)
{
    selvy::ui::showFieldText(field, text);
}

QCheckBox* smallCheck(const QString& text)
{
    auto* check = new QCheckBox(text);
    check->setFont(selvy::ui::Theme::font(TextStyle::caption));
    return check;
}

SongTabModel::Background backgroundOf(const SongTab::Services& services, const SongEditorTabContext& context)
{
    // The tab's own runner wins when it is set, otherwise the host's is used. The constructor
    // calls this twice, for the model and for the previewer, so the runner is copied and never
    // moved out of `services`.
    return services.background ? services.background : startsOn(context.services.backgroundWork);
}

}  // namespace

// The model exists before any box is built, because the boxes' handlers call it. `chooseFolder`
// and `output` are moved out of `services`, so neither may be read from there afterwards.
SongTab::SongTab(const SongEditorTabContext& context, Services services, QWidget* parent)
    : QWidget(parent),
      m_jobID(context.jobID),
      m_model(std::make_unique<SongTabModel>(context.services.jobs, context.services.templatePads, context.services.settings, context.jobID,
                                             backgroundOf(services, context))),
      m_chooseFolder(std::move(services.chooseFolder))
{
    setObjectName("songTab");
    if (!services.output) services.output = std::make_unique<preview::SinkOutput>();
    // A fresh previewer per tab: each editor of a song plays on its own output.
    m_previewer = new ClickPreviewer({context.services.jobs, context.services.templatePads, context.services.clickSounds,
                                      context.services.soundLibrary.libraryLookup()},
                                     std::move(services.output), {}, backgroundOf(services, context), this);

    auto* layout = column(this, 16);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(metadataBox());
    layout->addWidget(guideBox());
    // These two boxes are kept in members because refresh hides them as a whole: the pitch box
    // when no stems are listed, the click box when the model says it does not show.
    layout->addWidget(m_noShiftBox = noShiftBox());
    layout->addWidget(m_clickBox = clickBox());
    layout->addWidget(copyFolderBox());
    layout->addStretch(1);

    connect(m_model.get(), &SongTabModel::changed, this, &SongTab::refresh);
    // The guide choice tells its own changes, which `changed` does not carry, so its two signals
    // lead to the same refresh. Without them the guide buttons and caption would stay stale after
    // a stem check or a change on the main screen.
    connect(&m_model->guide(), &SongGuideChoice::hasGuideAudioChanged, this, &SongTab::refresh);
    connect(&m_model->guide(), &SongGuideChoice::mainScreenGuideModeChanged, this, &SongTab::refresh);
    // The widgets are still blank here. This call fills them and makes check boxes for the names
    // known so far; names that arrive later come in with `changed`.
    refresh();
}

SongTab::~SongTab() = default;

SongEditorTab SongTab::entry()
{
    SongEditorTab tab;
    tab.tag = 0;
    tab.title = "Song";
    tab.symbol = "info.circle";
    tab.make = [](const SongEditorTabContext& context, QWidget* parent) -> QWidget* {
        auto* scroll = new QScrollArea(parent);
        scroll->setObjectName("songTabScroll");
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Created without a parent, because setWidget makes the scroll area its owner. The empty
        // services make the tab fall back to the host's background runner, the folder panel and a
        // sink output.
        scroll->setWidget(new SongTab(context, {}));
        return scroll;
    };
    return tab;
}

// Returns a group without a parent; the layout it is added to gives it one. An empty title leaves
// out the heading row and the symbol with it, which the pitch box uses because its toggle row
// serves as the heading.
QGroupBox* SongTab::box(const char* name, const QString& title, const char* symbol, QWidget* content)
{
    auto* group = new QGroupBox;
    group->setObjectName(name);
    auto* layout = column(group, 6);
    layout->setContentsMargins(6 + 6, 6 + 6, 6 + 6, 6 + 6);
    if (!title.isEmpty()) {
        auto* heading = new QWidget;
        auto* headingRow = ViewParts::row(heading, 6);
        auto* icon = new QLabel;
        icon->setPixmap(selvy::ui::Symbols::pixmap(symbol, selvy::ui::Theme::primary(palette()), 16));
        headingRow->addWidget(icon);
        headingRow->addWidget(ViewParts::label(title, TextStyle::headline, Tone::primary));
        headingRow->addStretch(1);
        layout->addWidget(heading);
    }
    layout->addWidget(content);
    return group;
}

// Creates the naming, tag and colour widgets blank and wires them to the model. The song's values,
// and whether the naming fields are read-only, are set by refresh alone, so a new field needs a
// line there as well.
QWidget* SongTab::metadataBox()
{
    auto* content = new QWidget;
    auto* layout = column(content, 10);

    auto* names = new QWidget;
    auto* namesRow = ViewParts::row(names, 10);
    namesRow->addWidget(labeledField("Title", m_title = new QLineEdit, 220, "title"));
    namesRow->addWidget(labeledField("Artist", m_artist = new QLineEdit, 180, "artist"));
    namesRow->addStretch(1);
    layout->addWidget(names);

    auto* timing = new QWidget;
    auto* timingRow = ViewParts::row(timing, 10);
    timingRow->addWidget(labeledField("Key", m_key = new QLineEdit, 70, "key"));
    timingRow->addWidget(labeledField("BPM", m_bpm = new QLineEdit, 70, "bpm"));
    timingRow->addWidget(labeledField("Time", m_timeSig = new QLineEdit, 60, "timeSig"));
    timingRow->addStretch(1);
    layout->addWidget(timing);
    // The sentence BUILD would stop with, shown while the song is named with it.
    m_namingProblem = ViewParts::label("", TextStyle::caption, Tone::orange);
    m_namingProblem->setObjectName("namingProblem");
    m_namingProblem->setWordWrap(true);
    layout->addWidget(m_namingProblem);
    m_namingNote = ViewParts::label("", TextStyle::caption, Tone::secondary);
    m_namingNote->setObjectName("namingNote");
    m_namingNote->setWordWrap(true);
    layout->addWidget(m_namingNote);

    // An edit makes a full round: setter, job, `changed`, refresh. When the naming takes no edits
    // the setter only tells `changed`, and the same round puts the song's own value back in the
    // field.
    selvy::ui::onFieldText(m_title, this, [this](const QString& text) { m_model->setTitle(text.toStdString()); });
    selvy::ui::onFieldText(m_artist, this, [this](const QString& text) { m_model->setArtist(text.toStdString()); });
    selvy::ui::onFieldText(m_key, this, [this](const QString& text) { m_model->setKey(text.toStdString()); });
    selvy::ui::onFieldText(m_timeSig, this, [this](const QString& text) { m_model->setTimeSig(text.toStdString()); });
    // The tempo is passed on as text and not as a number, because the model tells a number from
    // refused text and keeps the refused text for its message.
    selvy::ui::onFieldText(m_bpm, this, [this](const QString& text) { m_model->setBpmText(text.toStdString()); });
    // Leaving the field shows the tempo the song holds, so text that is no number is not left
    // behind; the tab still says it was refused.
    connect(m_bpm, &QLineEdit::editingFinished, this, [this] {
        // Needed because refresh leaves refused text alone while it stands in the field. With 120
        // in the job and "fast" typed, leaving the field shows 120 again. When the job is gone the
        // field keeps its text.
        if (const ConvertJob* job = m_model->job()) selvy::ui::showFieldText(m_bpm, TempoText::shown(job->meta.bpm));
    });

    auto* tags = new QWidget;
    auto* tagsColumn = column(tags, 2);
    tagsColumn->addWidget(ViewParts::label("Tags", TextStyle::caption2, Tone::secondary));
    auto* tagsLine = new QWidget;
    auto* tagsRow = ViewParts::row(tagsLine, 10);
    m_tags = new QLineEdit;
    m_tags->setObjectName("tags");
    m_tags->setPlaceholderText("#Worship #Fast");
    m_tags->setAccessibleName("Tags");
    m_tags->setFixedWidth(320);
    tagsRow->addWidget(m_tags);
    m_tagsInTitle = smallCheck("Tags in the title locator");
    m_tagsInTitle->setObjectName("tagsInTitle");
    m_tagsInTitle->setToolTip("On, #tags typed into the title go in the song's title locator, the way AbleSet shows them. "
                              "Off, the title locator leaves them out. The folder and file names keep the title as typed either way.");
    tagsRow->addWidget(m_tagsInTitle);
    auto* colorHolder = new QWidget;
    auto* colorRow = ViewParts::row(colorHolder, 2);
    colorRow->addWidget(ViewParts::label("Color", TextStyle::caption, Tone::secondary));
    // The button starts without a colour and gets the song's from refresh. A cleared pick arrives
    // as nullopt and is passed on as such: the model stores it as the empty text, which also keeps
    // a colour named in the title from showing.
    m_color = new selvy::ui::SongColorButton(std::nullopt, [this](const std::optional<std::string>& color) { m_model->pickColor(color); });
    m_color->setObjectName("songColor");
    colorRow->addWidget(m_color);
    colorHolder->setToolTip("The song's color in AbleSet. It goes in the title locator, and the sets merged from the song carry it.");
    tagsRow->addWidget(colorHolder);
    tagsRow->addStretch(1);
    tagsColumn->addWidget(tagsLine);
    tagsColumn->addWidget(ViewParts::label("AbleSet tags. Separate them with spaces or commas, the # is optional.", TextStyle::caption2,
                                           Tone::tertiary));
    layout->addWidget(tags);

    selvy::ui::onFieldText(m_tags, this, [this](const QString& text) { m_model->setTagsText(text.toStdString()); });
    // Return is what tidies the field. Typing only stores the cleaned tags and leaves the text
    // alone, since rewriting it on each keystroke would change it under the cursor.
    connect(m_tags, &QLineEdit::returnPressed, this, [this] { m_model->showJobTags(); });
    connect(m_tagsInTitle, &QCheckBox::toggled, this, [this](bool on) { m_model->setTagsInTitle(on); });

    return box("metadata", "Metadata", "music.note", content);
}

QWidget* SongTab::guideBox()
{
    auto* content = new QWidget;
    auto* layout = column(content, 8);
    auto* buttons = new QWidget;
    auto* buttonRow = ViewParts::row(buttons, 6);
    // Makes one checkable button for each option and files it under its mode. refresh walks the
    // same options and fetches the buttons with at(), which throws for a mode that has none, so
    // both loops must use the same list.
    for (const SongGuideChoice::GuideOption& option : SongGuideChoice::guideModeOptions()) {
        auto* button = new QPushButton(qs(option.title));
        button->setObjectName(qs("guide:" + option.title));
        button->setAccessibleName(qs(option.title));
        button->setCheckable(true);
        button->setMinimumWidth(110);
        button->setIcon(selvy::ui::Symbols::icon(option.icon, selvy::ui::Theme::primary(palette())));
        // The checked state shows the song's mode again after the pick, also when the pick
        // changed nothing (the song's own mode picked again, or a song that is gone).
        selvy::ui::onChosen(button, this, [this, mode = option.mode] {
            m_model->guide().chooseGuideMode(mode);
            refresh();
        });
        m_guideButtons[option.mode] = button;
        buttonRow->addWidget(button);
    }
    buttonRow->addStretch(1);
    layout->addWidget(buttons);
    m_guideCaption = ViewParts::label("", TextStyle::caption, Tone::secondary);
    m_guideCaption->setObjectName("guideCaption");
    layout->addWidget(m_guideCaption);
    // Hidden or shown by refresh, according to showsFollowMainScreen. The handler only tells the
    // guide choice; the buttons and the caption follow through the signals connected in the
    // constructor.
    m_follow = new QPushButton("Follow the main screen's setting");
    m_follow->setObjectName("followMainScreen");
    m_follow->setFlat(true);
    m_follow->setCursor(Qt::PointingHandCursor);
    m_follow->setFont(selvy::ui::Theme::font(TextStyle::caption));
    m_follow->setStyleSheet("QPushButton { color: rgb(245,166,35); border: none; padding: 0; text-align: left; }");
    connect(m_follow, &QPushButton::clicked, this, [this] { m_model->guide().followMainScreen(); });
    layout->addWidget(m_follow, 0, Qt::AlignLeft);
    return box("guide", "Guide", "waveform.badge.mic", content);
}

// A folding list: the header row stays in view, and refresh shows or hides `m_noShiftContent`
// below it from the model's open flag. The box gets no title of its own, as the toggle button
// already reads as one.
QWidget* SongTab::noShiftBox()
{
    auto* content = new QWidget;
    auto* layout = column(content, 0);
    auto* header = new QWidget;
    auto* headerRow = ViewParts::row(header, 6);
    m_noShiftToggle = new QToolButton;
    m_noShiftToggle->setObjectName("noShiftToggle");
    m_noShiftToggle->setText("Don't transpose");
    m_noShiftToggle->setAutoRaise(true);
    m_noShiftToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_noShiftToggle->setFont(selvy::ui::Theme::font(TextStyle::headline));
    m_noShiftToggle->setCursor(Qt::PointingHandCursor);
    // Flips the flag in the model and touches no widget. The arrow, the accessible text and the
    // content all follow in refresh, so they cannot disagree with each other.
    connect(m_noShiftToggle, &QToolButton::clicked, this, [this] { m_model->setNoShiftOpen(!m_model->noShiftOpen()); });
    headerRow->addWidget(m_noShiftToggle);
    m_noShiftCount = ViewParts::label("", TextStyle::caption, Tone::secondary);
    m_noShiftCount->setObjectName("noShiftCount");
    headerRow->addWidget(m_noShiftCount);
    headerRow->addStretch(1);
    // A click anywhere on the label row (the count too) opens or closes the list, as the button does.
    m_noShiftHeader = header;
    // The filter sees events sent to the header and also those its labels leave unhandled, which
    // Qt passes up to the parent. The tool button consumes its own left clicks, so one click on it
    // does not flip the list twice.
    header->installEventFilter(this);
    layout->addWidget(header);

    m_noShiftContent = new QWidget;
    auto* inner = column(m_noShiftContent, 6);
    inner->setContentsMargins(0, 4, 0, 0);
    inner->addWidget(ViewParts::label("Checked stems keep their pitch when a merge shifts this song's key (kestrova merge --transpose). "
                                      "Drums and percussion start checked.",
                                      TextStyle::caption, Tone::secondary));
    // Left empty here; rebuildNoShift fills the row once refresh finds stem names that differ from
    // the stored ones.
    m_noShiftColumns = new QWidget;
    ViewParts::row(m_noShiftColumns, 24);
    inner->addWidget(m_noShiftColumns);
    m_noShiftNote = ViewParts::label("", TextStyle::caption, Tone::secondary);
    m_noShiftNote->setObjectName("noShiftNote");
    m_noShiftNote->setWordWrap(true);
    inner->addWidget(m_noShiftNote);
    layout->addWidget(m_noShiftContent);
    return box("noShift", "", "", content);
}

bool SongTab::eventFilter(QObject* watched, QEvent* event)
{
    // The event type is tested before the cast, since only a mouse event may be read as a
    // QMouseEvent. Returning true ends the handling of the release here, while other events take
    // the normal path.
    if (watched == m_noShiftHeader && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        m_model->setNoShiftOpen(!m_model->noShiftOpen());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* SongTab::clickBox()
{
    auto* content = new QWidget;
    auto* layout = column(content, 6);
    layout->addWidget(ViewParts::label("The click plays accent, quarter, eighth, and 16th notes. Uncheck any to leave it out of this song.",
                                       TextStyle::caption, Tone::secondary));
    // Stays empty until the template's pads have been read; rebuildPads then puts one check box
    // for each pad into this row.
    m_padRow = new QWidget;
    ViewParts::row(m_padRow, 12);
    layout->addWidget(m_padRow);

    auto* previewLine = new QWidget;
    auto* previewRow = ViewParts::row(previewLine, 8);
    previewRow->setContentsMargins(0, 2, 0, 0);
    // Created without a text, because the title depends on the song's tempo and is set on each
    // refresh.
    m_preview = new QPushButton;
    m_preview->setObjectName("previewClick");
    m_preview->setIcon(selvy::ui::Symbols::icon("play.circle", selvy::ui::Theme::primary(palette())));
    m_preview->setFont(selvy::ui::Theme::font(TextStyle::caption));
    // Passes only the job's id. The previewer looks the job up at the press, so it uses the tempo,
    // meter and left-out pads the song has by then.
    connect(m_preview, &QPushButton::clicked, this, [this] { m_previewer->previewClick(m_jobID); });
    previewRow->addWidget(m_preview);
    m_stop = ViewParts::symbolButton("stop.circle", "Stop the preview", Tone::primary);
    m_stop->setObjectName("stopClickPreview");
    // Strong focus makes the button reachable by Tab as well as by click, so the preview can be
    // stopped from the keyboard.
    m_stop->setFocusPolicy(Qt::StrongFocus);
    connect(m_stop, &QToolButton::clicked, this, [this] { m_previewer->stopClickPreview(); });
    previewRow->addWidget(m_stop);
    previewRow->addStretch(1);
    layout->addWidget(previewLine);
    layout->addWidget(ViewParts::label("Two bars at this song's BPM using your Settings click sounds, how it'll sound in this song.",
                                       TextStyle::caption2, Tone::tertiary));
    return box("clickSounds", "Click sounds", "metronome", content);
}

QWidget* SongTab::copyFolderBox()
{
    auto* content = new QWidget;
    auto* layout = column(content, 6);
    layout->addWidget(ViewParts::label("Copy this AbleSet folder into the built project (e.g. an existing AbleSet setup to bundle).",
                                       TextStyle::caption, Tone::secondary));
    auto* line = new QWidget;
    auto* folderRow = ViewParts::row(line, 8);
    m_copyChoose = new QPushButton("Choose Folder…");
    m_copyChoose->setObjectName("chooseCopyFolder");
    connect(m_copyChoose, &QPushButton::clicked, this, &SongTab::chooseCopyFolder);
    folderRow->addWidget(m_copyChoose);
    m_copyNone = ViewParts::label("none", TextStyle::callout, Tone::tertiary);
    m_copyNone->setObjectName("copyFolderNone");
    folderRow->addWidget(m_copyNone);
    // Shortens a long folder name to the width it has; the stretch factor of 1 below gives it the
    // row's free space. refresh casts `m_copyName` back to ElidedLabel to set the full text, so
    // the member must keep pointing to that type.
    auto* name = new ViewParts::ElidedLabel;
    name->setFont(selvy::ui::Theme::font(TextStyle::callout));
    m_copyName = name;
    m_copyName->setObjectName("copyFolderName");
    folderRow->addWidget(m_copyName, 1);
    m_copyClear = ViewParts::symbolButton("xmark.circle.fill", "Don't copy a folder", Tone::secondary);
    m_copyClear->setObjectName("clearCopyFolder");
    m_copyClear->setFocusPolicy(Qt::StrongFocus);
    connect(m_copyClear, &QToolButton::clicked, this, [this] { m_model->setCopyFolder(std::nullopt); });
    folderRow->addWidget(m_copyClear);
    folderRow->addStretch(0);
    layout->addWidget(line);
    m_copyNote = ViewParts::label("", TextStyle::caption, Tone::secondary);
    m_copyNote->setObjectName("copyFolderNote");
    m_copyNote->setWordWrap(true);
    layout->addWidget(m_copyNote);
    return box("copyFolder", "AbleSet folder", "folder.badge.plus", content);
}

void SongTab::chooseCopyFolder()
{
    // A press that reaches a button the song does not offer asks for no folder.
    if (!m_model->copyFolderEditable()) return;
    // A chooser handed in with the services takes the place of the folder panel, so the tab can
    // run without opening a dialog.
    const std::optional<std::filesystem::path> folder =
        m_chooseFolder ? m_chooseFolder() : FolderPanel::choose(this, "Choose the AbleSet folder to copy into the built project");
    // No folder returned means no change, which keeps a choice that was called off apart from
    // clearing: only the clear button passes nullopt to the model.
    if (folder) m_model->setCopyFolder(folder);
}

void SongTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shown again (another tab was in front): the tags read as the job holds them, and the song's
    // folder is asked again whether it holds a guide recording.
    if (!m_shownBefore) {
        // The first show needs neither step, because the model started the guide stem check when
        // it was made and the constructor has already run refresh.
        m_shownBefore = true;
        return;
    }
    // Qt also sends a show event when a minimised window is restored, so this path runs then too,
    // and tags still being typed are replaced by the job's.
    m_model->showJobTags();
    m_model->guide().checkGuideStem();
}

// Throws the old check boxes away and makes new ones. refresh calls it only when the names differ,
// so an ordinary refresh keeps the boxes and with them the keyboard focus. New boxes start
// unchecked and enabled; refresh sets both states right after this call.
void SongTab::rebuildNoShift(const std::vector<std::string>& names)
{
    m_noShiftNames = names;
    // The map holds plain pointers to the boxes, so it is emptied before the loop below deletes
    // them.
    m_noShiftChecks.clear();
    QLayout* layout = m_noShiftColumns->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        // takeAt hands over the layout item but not its widget, which still belongs to the row, so
        // both are deleted. Deleting a column takes its check boxes with it. The stretch at the
        // end has no widget: widget() returns null for it, and deleting null does nothing.
        delete item->widget();
        delete item;
    }
    int index = 0;
    // Nine names give (9 + 1) / 2 = 5 in the first column and 4 in the second, while eight stay in
    // a single column.
    for (const std::vector<std::string>& stems : SongTabModel::noShiftColumns(names)) {
        auto* holder = new QWidget;
        holder->setObjectName(QString("noShiftColumn%1").arg(index++));
        auto* stack = column(holder, 4);
        for (const std::string& stem : stems) {
            auto* check = new QCheckBox(qs(stem));
            check->setObjectName(qs("noShift:" + stem));
            // The name is captured by value, because the list the loop walks is a temporary that
            // is gone long before the box is clicked.
            connect(check, &QCheckBox::toggled, this, [this, stem](bool on) { m_model->setKeepsPitch(stem, on); });
            // Filed by name, which works because stemNames lists a repeated name once. A duplicate
            // would overwrite the entry and leave a box on screen that refresh no longer updates.
            m_noShiftChecks[stem] = check;
            stack->addWidget(check);
        }
        stack->addStretch(1);
        layout->addWidget(holder);
    }
    // The old stretch was removed with the other items, so it is added anew to keep the columns at
    // the left. The cast relies on the row being a horizontal box layout, since QLayout itself has
    // no addStretch.
    static_cast<QHBoxLayout*>(layout)->addStretch(1);
}

// Works as for the stems, but keeps the boxes in a vector: `m_padChecks[i]` belongs to
// `m_padNames[i]`. refresh indexes both with one counter, so they must be filled together, with
// the same length and order.
void SongTab::rebuildPads(const std::vector<std::string>& pads)
{
    m_padNames = pads;
    m_padChecks.clear();
    QLayout* layout = m_padRow->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const std::string& pad : pads) {
        QCheckBox* check = smallCheck(qs(pad));
        check->setObjectName(qs("pad:" + pad));
        connect(check, &QCheckBox::toggled, this, [this, pad](bool on) { m_model->setPadOn(pad, on); });
        m_padChecks.push_back(check);
        layout->addWidget(check);
    }
    static_cast<QHBoxLayout*>(layout)->addStretch(1);
}

// Reads the whole tab from the model again, whichever change caused it. It can run in the middle
// of typing and for changes to other songs, so each step has to be harmless when repeated and must
// not write to the job.
void SongTab::refresh()
{
    const ConvertJob* job = m_model->job();
    // A job that is gone greys out the tab and leaves the last values standing. Enabling comes
    // before the steps below, because the preview button's isEnabled, read further down, is false
    // while the tab is disabled.
    setEnabled(job != nullptr);
    if (!job) return;

    const bool namingEditable = m_model->namingEditable();
    // Read-only and not disabled, so the naming of a built song can still be selected and copied.
    for (QLineEdit* field : {m_title, m_artist, m_key, m_bpm, m_timeSig}) field->setReadOnly(!namingEditable);
    const std::string note = m_model->namingNote();
    m_namingNote->setText(qs(note));
    // Even an empty label would take up a line and its spacing in the column, so it is hidden; the
    // other notes follow the same pattern.
    m_namingNote->setVisible(!note.empty());
    const std::optional<std::string> problem = m_model->namingProblem();
    m_namingProblem->setText(problem ? qs(*problem) : QString());
    m_namingProblem->setVisible(problem.has_value());
    showText(m_title, qs(job->meta.title));
    showText(m_artist, qs(job->meta.artist));
    showText(m_key, qs(job->meta.key));
    showText(m_timeSig, qs(job->meta.timeSig));
    {
        // Refused text being typed stays under the cursor; the sentence above names it.
        const std::optional<double> shown = TempoText::typed(m_bpm->text());
        const std::optional<std::string>& refused = m_model->refusedBpmText();
        // Refused text is spared only while the field still holds exactly that text. If the field
        // has come to show something else that is no number, the song's tempo is put back.
        const bool typingRefused = !shown && refused && qs(*refused) == m_bpm->text();
        // Compares numbers and not texts, so another spelling of the same tempo stays as typed.
        // With 120 in the job, a field that reads as 120 differs by 0 and is left alone, while one
        // that reads as 118 differs by 2 and is rewritten. The tolerance of 1e-9 absorbs rounding.
        if (!typingRefused && (!shown || std::abs(*shown - job->meta.bpm) > 1e-9))
            selvy::ui::showFieldText(m_bpm, TempoText::shown(job->meta.bpm));
    }
    showText(m_tags, qs(m_model->tagsText()));
    {
        // setChecked emits toggled when the state changes, and the handler would pass that to the
        // model as a click. The blocker lasts until the closing brace.
        const QSignalBlocker quiet(m_tagsInTitle);
        m_tagsInTitle->setChecked(m_model->tagsInTitle());
    }
    m_color->setColor(m_model->shownColor());

    const QColor accent = selvy::ui::Theme::accent();
    for (const SongGuideChoice::GuideOption& option : SongGuideChoice::guideModeOptions()) {
        QPushButton* button = m_guideButtons.at(option.mode);
        const bool highlighted = m_model->guide().guideOptionHighlighted(option.mode);
        {
            // Showing the song's mode is no pick of it.
            const QSignalBlocker quiet(button);
            button->setChecked(highlighted);
        }
        button->setEnabled(m_model->guide().guideOptionEnabled(option.mode));
        button->setToolTip(qs(m_model->guide().guideOptionHelp(option)));
        // Every change of any song refreshes the tab: restyle only when the highlight moves.
        const QVariant styled = button->property("highlighted");
        // On the first pass the property is not set yet, so each button is styled once; later
        // passes go on only when the highlight has changed. The skip covers the icon too, as its
        // colour depends on the same state.
        if (styled.isValid() && styled.toBool() == highlighted) continue;
        button->setProperty("highlighted", highlighted);
        QColor tint = accent;
        // An alpha of 46 out of 255 is about 18 percent. The ink is chosen against this tint laid
        // over the window colour, the background the text stands on. The style sheet below repeats
        // the 46, so the two must change together.
        tint.setAlpha(46);
        const QColor ink = selvy::ui::Theme::readable(accent, selvy::ui::ViewChecks::over(tint, palette().color(QPalette::Window)));
        button->setStyleSheet(highlighted ? QString("QPushButton { color: %1; background: rgba(%2,%3,%4,46); border: 1px solid %1; "
                                                    "border-radius: 6px; padding: 4px 10px; }")
                                                .arg(ink.name())
                                                .arg(accent.red())
                                                .arg(accent.green())
                                                .arg(accent.blue())
                                          : QString("QPushButton { border: 1px solid rgba(128,128,128,140); border-radius: 6px; "
                                                    "padding: 4px 10px; background: transparent; }"));
        button->setIcon(selvy::ui::Symbols::icon(option.icon, highlighted ? ink : selvy::ui::Theme::primary(palette())));
    }
    m_guideCaption->setText(qs(m_model->guide().guideCaption()));
    m_follow->setVisible(m_model->guide().showsFollowMainScreen());

    const std::vector<std::string> stems = m_model->stemNames();
    m_noShiftBox->setVisible(!stems.empty());
    // The comparison includes the order, so the same stems in a new order also rebuild the
    // columns.
    if (stems != m_noShiftNames) rebuildNoShift(stems);
    const bool pitchEditable = m_model->noShiftEditable();
    for (const auto& [stem, check] : m_noShiftChecks) {
        // Without the blocker, setChecked would call setKeepsPitch, which writes the job and could
        // lead back into refresh while this loop still walks the map.
        const QSignalBlocker quiet(check);
        check->setChecked(m_model->keepsPitch(stem));
        check->setEnabled(pitchEditable);
    }
    const std::string pitchNote = m_model->noShiftNote();
    m_noShiftNote->setText(qs(pitchNote));
    m_noShiftNote->setVisible(!pitchNote.empty());
    const QString count = qs(m_model->noShiftCount());
    m_noShiftCount->setText(count);
    m_noShiftToggle->setAccessibleName("Don't transpose, " + count);
    // The arrow shows the state by its shape alone, so the same is given in words for screen
    // readers.
    m_noShiftToggle->setAccessibleDescription(m_model->noShiftOpen() ? "Expanded" : "Collapsed");
    m_noShiftToggle->setArrowType(m_model->noShiftOpen() ? Qt::DownArrow : Qt::RightArrow);
    m_noShiftContent->setVisible(m_model->noShiftOpen());

    m_clickBox->setVisible(m_model->showsClickSounds());
    const std::vector<std::string> pads = m_model->clickPads();
    // The pads are read on a worker and may be missing at the first refresh. The list is then
    // empty, and this comparison makes the boxes when a later `changed` brings the names.
    if (pads != m_padNames) rebuildPads(pads);
    for (std::size_t i = 0; i < m_padChecks.size(); ++i) {
        const QSignalBlocker quiet(m_padChecks[i]);
        m_padChecks[i]->setChecked(m_model->padIsOn(m_padNames[i]));
    }
    m_preview->setText(qs(m_model->previewTitle()));
    // A tempo or meter BUILD refuses is no tempo to audition either: what plays stops, and the
    // preview waits for one Live plays.
    const bool plays = m_model->previewPlays();
    // The button's enabled state remembers whether the last refresh found the preview playable, so
    // the stop is sent on the change to unplayable and not on each refresh after it. The test must
    // come before setEnabled, which overwrites that memory.
    if (!plays && m_preview->isEnabled()) m_previewer->stopClickPreview();
    m_preview->setEnabled(plays);

    // A built song's project holds whatever its build copied in, which its job does not know:
    // the box says where that is rather than "none".
    const bool folderEditable = m_model->copyFolderEditable();
    const std::optional<std::string> folder = m_model->copyFolderName();
    // A chosen folder shows its name, with the clear button only while it can be changed. Without
    // a folder, an unbuilt song shows "none", and a built one shows just the note below.
    m_copyChoose->setEnabled(folderEditable);
    m_copyNone->setVisible(!folder && folderEditable);
    static_cast<ViewParts::ElidedLabel*>(m_copyName)->setFullText(folder ? qs(*folder) : QString());
    m_copyName->setVisible(folder.has_value());
    m_copyClear->setVisible(folder.has_value() && folderEditable);
    const std::string folderNote = m_model->copyFolderNote();
    m_copyNote->setText(qs(folderNote));
    m_copyNote->setVisible(!folderNote.empty());
}

}  // namespace kestrova
