#pragma once

/// The steps that rewrite a copied song set for a plan, each a function over the set's root
/// element and the plan that edits the tree in place, never saves, never reports and never
/// throws. A render reads the source lanes first, then cuts and moves every track's clips,
/// then runs the steps in this order:
///
///  Before the clip rewrite (on the copied set, which they change where noted):
///   1. `sortedSectionClips` (section starts and names) and, when there are any,
///      `sectionClipTemplate`;
///   2. `takeGuideCallouts(root, plan.barMap)` (detaches the callouts) and `guideClipTemplate`;
///   3. `takeLyricPickups(root)` (detaches the pickups);
///   4. `lyricClipLists(root)`, only when some placed section has `restOfLyrics`.
///  After the clip rewrite:
///   5. `rewriteMasterAutomation(root, plan, "Tempo")`, then `(…, "TimeSignature")`;
///   6. `placeGuideCallouts(root, plan, callouts)`;
///   7. `rewriteAnnouncements(root, plan)`, only when some placed section has an `announce`;
///   8. `rewriteTempoClips(root, plan, guideTemplate)` (TIME SIG names, count-bar cues, TEMPO clips);
///   9. `insertLyricPickups(root, plan, pickups)`;
///  10. `writeRestOfLyrics(root, plan, laneClips, sectionClips)`, only when `laneClips` is not empty;
///  11. `writeLoopLyrics(root, plan)`;
///  12. `writeCountInCues(root, plan)`;
///  13. `writeClickLoopSectionClips(root, plan, sectionTemplate)`, then `renameSectionClips(root, plan)`;
///  14. `rebuildLocators(root, plan)`.

#include "arrange/LoopLyricsLanes.h"
#include "arrange/LyricClipWriter.h"
#include "arrange/LyricLines.h"
#include "arrange/RenderControlClips.h"
#include "arrange/RenderGuide.h"
#include "arrange/RenderLocators.h"
#include "arrange/RenderLyrics.h"
#include "arrange/RenderSections.h"
#include "arrange/RenderTempo.h"
#include "arrange/SourceLanes.h"
