/*
 * Builds the context menus for clips, custom lanes and guide lane cues, and the dialog that
 * renames a clip. For clips and cues, lists of item kinds come from the sections code, and the
 * switches here turn each kind into an action or submenu. Actions keep ids, copies and a guarded
 * pointer to the tab rather than pointers into the song, because the song can change while a menu
 * is open. Their changes to the song go through the controller's edit(). Showing a returned menu
 * is left to the caller.
 */
#include "sections/views/SectionsClipMenus.h"

#include "SelvyUI/QtText.h"
#include "common/views/LivePalette.h"
#include "sections/views/SectionsLaneRows.h"
#include "sections/views/SectionsTab.h"
#include "common/views/ViewParts.h"
#include "defaults/LaneDefaultsService.h"
#include "sections/lanes/SectionsClips.h"
#include "sections/lanes/SectionsLaneCues.h"
#include "sections/lanes/SectionsPlacement.h"
#include "preview/StemMixPlayer.h"

#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrova {

using namespace sections;

namespace {

using selvy::ui::qs;

/// A note row's title: its name, two spaces and its number in brackets ("C3  (60)").
QString noteRowTitle(int64_t note)
{
    return qs(abletonNoteName(note) + "  (" + std::to_string(note) + ")");
}

// Returns a copy, and an empty list when the tab has no clip library, so callers need not treat
// that case separately.
std::vector<CommandDef> savedClips(const SectionsTab& tab)
{
    return tab.clipLibrary() ? tab.clipLibrary()->commandLibrary() : std::vector<CommandDef>{};
}

QIcon symbol(const QWidget& widget, std::string_view name)
{
    return selvy::ui::Symbols::icon(name, selvy::ui::Theme::primary(widget.palette()));
}

}  // namespace

// A lane id that matches nothing still gives a menu, with the fallback name, whereas the clip and
// cue menus return null. The menu is a child of the tab, so it is destroyed with the tab at the
// latest.
QMenu* makeCustomLaneMenu(SectionsTab& tab, const selvy::Uuid& lane)
{
    auto* menu = new QMenu(&tab);
    menu->setObjectName("sectionsCustomLaneMenu");
    QString name = "Lane";
    for (const CustomLaneModel& custom : tab.controller().job().customLanes)
        if (custom.id == lane && !custom.name.empty()) name = qs(custom.name);
    menu->setAccessibleName("Lane " + name);
    // Turns null when the tab is destroyed, so an action that fires later does nothing instead of
    // reaching a dead tab.
    QPointer<SectionsTab> guard(&tab);
    menu->addAction(symbol(tab, "cursorarrow.rays"), qs(std::string(selectThisLaneText)), &tab, [guard, lane] {
        if (guard) guard->controller().selectLane(LaneSel::custom(lane));
    });
    menu->addSeparator();
    // The lane rows append their cue items to this menu, so the place of this call puts them below
    // the separator.
    tab.laneRows().fillAddCueMenu(*menu, lane);
    return menu;
}

// Returns null if the reference finds no clip, so the caller must test the result. Which items
// appear is settled now, from the clip as it stands; what an item acts on is looked up when it is
// clicked.
QMenu* makeClipMenu(SectionsTab& tab, const SpotRef& ref)
{
    const CustomSpot* found = findSpot(tab.controller().job(), ref);
    if (!found) return nullptr;
    // Copied so that building the menu does not depend on a pointer into the song's data.
    const CustomSpot spot = *found;
    const std::vector<CommandDef> saved = savedClips(tab);
    auto* menu = new QMenu(&tab);
    menu->setObjectName("sectionsClipMenu");
    menu->setAccessibleName("Clip " + qs(spotLabel(spot, [](int64_t note) { return abletonNoteName(note); })));
    QPointer<SectionsTab> guard(&tab);
    // Every item finds the clip again by its reference: the song may have changed meanwhile.
    const auto edit = [guard](const std::function<void(ConvertJob&)>& change) {
        // The items below pass lambdas that capture by reference, so this relies on edit() running
        // the change before it returns. A change kept for later would refer to values that no
        // longer exist.
        if (guard) guard->controller().edit(change);
    };
    for (const ClipMenuItem& item : clipMenu(spot, saved.empty())) {
        const QString text = qs(item.text);
        switch (item.kind) {
        case ClipMenuItem::Kind::rename:
            menu->addAction(text, &tab, [guard, ref] {
                if (guard) openRenameClip(*guard, ref);
            });
            break;
        case ClipMenuItem::Kind::setMenu: {
            QMenu* set = menu->addMenu(text);
            set->setObjectName("sectionsClipSet");
            for (const SetMenuItem& setItem : setClipMenu(spot)) {
                const QString setText = qs(setItem.text);
                switch (setItem.kind) {
                case SetMenuItem::Kind::note: {
                    QMenu* notes = set->addMenu(setText);
                    notes->setObjectName("sectionsClipSetNote");
                    // One row for each of the 128 MIDI notes. Every action has its own copy of the
                    // number, so the row for 60 sets 60 although the loop has long moved on to
                    // 127.
                    for (int64_t note = 0; note <= 127; ++note)
                        notes->addAction(noteRowTitle(note), &tab, [edit, ref, note] { edit([&](ConvertJob& job) { setSpotNote(job, ref, note); }); });
                    break;
                }
                case SetMenuItem::Kind::cc:
                    set->addAction(setText, &tab, [guard, edit, ref] {
                        // The clip is a CC clip before its sheet opens; a cancelled sheet keeps it so.
                        edit([&](ConvertJob& job) { setSpotCC(job, ref); });
                        // Needs its own test, as the one inside the edit helper covers only the
                        // helper's call.
                        if (guard) guard->openCCSheet(ref.laneID, ref.spotID);
                    });
                    break;
                case SetMenuItem::Kind::osc:
                    // Unlike the CC item, this one makes no change to the clip before its sheet
                    // opens.
                    set->addAction(setText, &tab, [guard, ref] {
                        if (guard) guard->openOscSheet(ref.laneID, ref.spotID, false);
                    });
                    break;
                case SetMenuItem::Kind::divider:
                    set->addSeparator();
                    break;
                case SetMenuItem::Kind::clearMidi:
                    set->addAction(setText, &tab, [edit, ref] { edit([&](ConvertJob& job) { clearSpotMidi(job, ref); }); });
                    break;
                }
            }
            break;
        }
        case ClipMenuItem::Kind::editCC:
            menu->addAction(text, &tab, [guard, ref] {
                if (guard) guard->openCCSheet(ref.laneID, ref.spotID);
            });
            break;
        case ClipMenuItem::Kind::changeTo: {
            QMenu* change = menu->addMenu(text);
            change->setObjectName("sectionsClipChangeTo");
            // Each action holds its own copy of the saved clip, so it applies the clip the user
            // saw listed even if the library changes while the menu is open.
            for (const CommandDef& clip : saved)
                change->addAction(qs(savedClipLabel(clip)), &tab, [edit, ref, clip] { edit([&](ConvertJob& job) { applySavedClip(job, ref, clip); }); });
            break;
        }
        case ClipMenuItem::Kind::saveToLibrary:
            menu->addAction(text, &tab, [guard, ref] {
                // The item is disabled when there is no library, but that was settled when the
                // menu was built, so the click tests again.
                if (!guard || !guard->clipLibrary()) return;
                const CustomSpot* current = findSpot(guard->controller().job(), ref);
                if (!current) return;
                // The library is read afresh, changed as a copy and written back whole. Using the
                // list from when the menu was built would lose clips saved since. It is written
                // only if saveSpotToLibrary() returns true.
                std::vector<CommandDef> library = guard->clipLibrary()->commandLibrary();
                if (saveSpotToLibrary(library, *current)) guard->clipLibrary()->setCommandLibrary(std::move(library));
            })->setEnabled(tab.clipLibrary() != nullptr);
            break;
        case ClipMenuItem::Kind::deleteClip:
            menu->addAction(selvy::ui::Symbols::icon("trash", selvy::ui::Theme::red()), text, &tab,
                            [edit, ref] { edit([&](ConvertJob& job) { deleteSpot(job, ref); }); });
            break;
        }
    }
    return menu;
}

// Adds a section for each group and an action for each of its names. The text shown is the name as
// spelled for the lane's language, while pick receives the unspelled name, so what is stored does
// not depend on the label. Name and callback are copied into each action and so outlast this call,
// but anything the callback itself refers to must still be there on the click. Destroying the
// context ends the connections.
void addGuideLaneNameItems(QMenu& menu, const std::vector<GuideLaneNameGroup>& groups, const std::string& laneLang, QObject* context,
                           const std::function<void(const std::string& name)>& pick)
{
    for (const GuideLaneNameGroup& group : groups) {
        menu.addSection(qs(std::string(group.header)));
        for (const std::string& name : group.names) menu.addAction(qs(spelledLabel(name, laneLang)), context, [pick, name] { pick(name); });
    }
}

// Only the loop and jump guide lanes have this menu. Any other lane kind, or a cue id that is not
// in the lane, gives null, so the caller must test the result.
QMenu* makeGuideLaneCueMenu(SectionsTab& tab, LaneSel::Kind lane, const selvy::Uuid& cue)
{
    if (lane != LaneSel::Kind::loopGuide && lane != LaneSel::Kind::jumpGuide) return nullptr;
    const std::vector<ManualCue>& cues = guideLaneCues(tab.controller().job(), lane);
    const auto found = std::find_if(cues.begin(), cues.end(), [&](const ManualCue& stored) { return stored.id == cue; });
    if (found == cues.end()) return nullptr;
    const std::string& laneLang = tab.controller().laneContext().laneLang;
    auto* menu = new QMenu(&tab);
    menu->setObjectName("sectionsGuideLaneCueMenu");
    menu->setAccessibleName(qs(std::string(guideLaneLook(lane).title)) + " cue " + qs(spelledLabel(found->label, laneLang)));
    QPointer<SectionsTab> guard(&tab);
    // Every item finds the cue again by its id: the song may have changed while the menu was open.
    for (const GuideLaneCueMenuItem& item : guideLaneCueMenu()) {
        const QString text = qs(std::string(item.text));
        switch (item.kind) {
        case GuideLaneCueMenuItem::Kind::changeTo: {
            QMenu* change = menu->addMenu(text);
            change->setObjectName("sectionsGuideLaneCueChangeTo");
            // The names offered depend on the lane, the guide samples and the language, and are
            // worked out once, while the menu is being built. A click then carries only the chosen
            // name, the lane and the cue's id.
            addGuideLaneNameItems(*change, guideLaneCueNames(lane, GuideLaneNamesUse::changeTo, tab.controller().guideSamples(), laneLang), laneLang,
                                  &tab, [guard, lane, cue](const std::string& name) {
                                      if (guard) guard->controller().edit([&](ConvertJob& job) { relabelGuideLaneCue(job, lane, cue, name); });
                                  });
            break;
        }
        case GuideLaneCueMenuItem::Kind::deleteCue:
            menu->addAction(selvy::ui::Symbols::icon("trash", selvy::ui::Theme::red()), text, &tab, [guard, lane, cue] {
                if (guard) guard->controller().edit([&](ConvertJob& job) { deleteGuideLaneCue(job, lane, cue); });
            });
            break;
        }
    }
    return menu;
}

// The name passed in only fills the field; the clip itself is known by its reference. Nothing is
// written to the song until Rename is pressed, so Cancel and Escape have nothing to undo.
SectionsRenameClip::SectionsRenameClip(SectionsTab& tab, const SpotRef& clip, const QString& name) : QDialog(&tab)
{
    setObjectName("sectionsRenameClip");
    setWindowTitle(qs(std::string(renameClipTitle)));
    setAccessibleName(windowTitle());
    setMinimumWidth(360);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addWidget(ViewParts::label(windowTitle(), selvy::ui::Theme::TextStyle::headline, ViewParts::Tone::primary));
    auto* message = ViewParts::label(qs(std::string(renameClipMessage)), selvy::ui::Theme::TextStyle::caption, ViewParts::Tone::secondary);
    message->setWordWrap(true);
    column->addWidget(message);
    m_field = new QLineEdit(name);
    m_field->setObjectName("renameClipField");
    m_field->setPlaceholderText(qs(std::string(renameClipPrompt)));
    m_field->setAccessibleName(qs(std::string(renameClipPrompt)));
    column->addWidget(m_field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton("Cancel");
    cancel->setObjectName("renameClipCancel");
    cancel->setAccessibleName("Cancel");
    auto* rename = new QPushButton("Rename");
    rename->setObjectName("renameClipRename");
    rename->setAccessibleName("Rename");
    // Lets the user type a name and press Return to commit it.
    rename->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(rename);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    QPointer<SectionsTab> guard(&tab);
    // The clip reference is copied into the lambda, because the constructor's parameter may be
    // gone by the time the button is pressed.
    connect(rename, &QPushButton::clicked, this, [this, guard, clip] {
        // Exactly as typed: an OSC command keeps its spaces, and an empty name is a name.
        const std::string text = m_field->text().toStdString();
        // The name is committed before the dialog closes. If the tab has gone, the commit is
        // skipped and the dialog still closes.
        if (guard) guard->controller().edit([&](ConvertJob& job) { commitRename(job, clip, text); });
        accept();
    });
}

// Returns null if the clip is no longer there, which also covers a menu item clicked after its
// clip was deleted. open() comes back at once without waiting for an answer, and the dialog
// deletes itself when closed, so a caller must not use the returned pointer after that.
SectionsRenameClip* openRenameClip(SectionsTab& tab, const SpotRef& clip)
{
    const CustomSpot* spot = findSpot(tab.controller().job(), clip);
    if (!spot) return nullptr;
    // The clip's name is turned into a separate string here, so spot is not needed once the dialog
    // is open and edits may move the song's data.
    auto* alert = new SectionsRenameClip(tab, clip, qs(spot->name));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->open();
    return alert;
}

}  // namespace kestrova
