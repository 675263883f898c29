#pragma once
#include <QDialog>

#include "sections/lanes/SectionsClipMenu.h"
#include "sections/lanes/SectionsGuideLanes.h"

#include <functional>

class QLineEdit;
class QMenu;

namespace kestrova {

class SectionsTab;

/// The context menu of a custom-lane clip: "Rename…", "Set" (Note, CC…, OSC…, Clear MIDI),
/// "Edit CC…", "Change to", "Save to library" and "Delete clip", as `sections::clipMenu` lists
/// them for the clip. Every item edits the song through the tab's controller. Null when the
/// clip is gone. The caller owns the menu.
QMenu* makeClipMenu(SectionsTab& tab, const sections::SpotRef& clip);

/// The context menu of a custom lane's strip: "Select this lane", a divider, then the lane's
/// add items as its row's "Add cue" menu offers them (`SectionsLaneRows::fillAddCueMenu`). The
/// caller owns the menu.
QMenu* makeCustomLaneMenu(SectionsTab& tab, const selvy::Uuid& lane);

/// Adds headed groups of cue names to `menu` (a Loop or Jump Guide row's "Add cue" menu, a
/// tick's "Change to"): each item titled as the lane spells the name, and `pick` called with the
/// name as stored. The items live as long as `context`.
void addGuideLaneNameItems(QMenu& menu, const std::vector<sections::GuideLaneNameGroup>& groups, const std::string& laneLang,
                           QObject* context, const std::function<void(const std::string& name)>& pick);

/// The context menu of a stored Loop or Jump Guide cue's tick: "Change to" with the lane's
/// names, then "Delete cue". Null when the lane no longer holds the cue. The caller owns the menu.
QMenu* makeGuideLaneCueMenu(SectionsTab& tab, sections::LaneSel::Kind lane, const selvy::Uuid& cue);

/// The "Rename clip" alert: the clip's name in a field, "Cancel" and "Rename". Rename writes the
/// text exactly as typed, unless the clip or its lane has gone meanwhile; either way it closes.
class SectionsRenameClip : public QDialog {
    Q_OBJECT
public:
    SectionsRenameClip(SectionsTab& tab, const sections::SpotRef& clip, const QString& name);
    QLineEdit* field() const { return m_field; }

private:
    QLineEdit* m_field = nullptr;
};

/// Opens the rename alert on the clip, starting from its name as stored; null when the clip
/// is gone.
SectionsRenameClip* openRenameClip(SectionsTab& tab, const sections::SpotRef& clip);

}  // namespace kestrova
