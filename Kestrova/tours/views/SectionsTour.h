#pragma once

#include "editor/SongEditorServices.h"

#include <functional>
#include <string>

class QWidget;

namespace kestrova {

/// The Sections tab's steps of the screenshot tour: a ready download in AbleSet Cues mode, the
/// sample's plain stems with a count-in, a 6/8 change and a custom lane, the CC and OSC clip
/// sheets, and the alert of a drop on a taken spot. `then` adds a step (run once `ready` says
/// so), `save` writes a screenshot.
void addSectionsTourSteps(SongEditorServices services, const std::function<void(std::function<void()>, std::function<bool()>)>& then,
                          const std::function<void(QWidget*, const std::string&)>& save);
/// The click import panel with bar 1 on a nudged third hit and the cue crop sheet, over the
/// sample's plain stems and their guide recording.
void addSectionsToolsTourSteps(SongEditorServices services, const std::function<void(std::function<void()>, std::function<bool()>)>& then,
                               const std::function<void(QWidget*, const std::string&)>& save);

}  // namespace kestrova
