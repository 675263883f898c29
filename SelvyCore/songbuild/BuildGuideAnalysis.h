#pragma once

#include "songbuild/DownloadBuild.h"
#include "foundation/NamedFile.h"
#include "cues/GuideFingerprints.h"

#include <memory>

#include <vector>

/// The guide-stem analysis a song build runs: the build's request turned into a guide-stem
/// analysis with a guide family's cue samples, and its labelled cues handed back as rows.
namespace selvy::songbuild {

/// An analyzer for `BuildServices::analyzeGuideStem` that listens with the request's family
/// recordings (`familyCues`), or with `library` (a default family's cue samples) when the
/// request has none; the request's threshold, language and speech choice, no pack and no family.
/// Unlabelled phrases are left out: a guide lane clip needs a name.
/// With `fingerprints`, the guide stem's fingerprint is kept there for the job's later steps.
GuideStemAnalyzer guideStemAnalyzer(std::vector<GuidePack::NamedFile> library,
                                    std::shared_ptr<const cues::GuideFingerprints> fingerprints = {});

/// A preparer for `BuildServices::prepareGuideStem` that makes the guide stem's fingerprint
/// and phrases in `fingerprints`, side by side, for an analyzer sharing them; none without.
GuideStemPreparer guideStemPreparer(std::shared_ptr<const cues::GuideFingerprints> fingerprints);

}  // namespace selvy::songbuild
