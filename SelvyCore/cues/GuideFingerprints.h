#pragma once

#include "cues/GuideCueMatcher.h"
#include "cues/GuideSlicer.h"
#include "foundation/Progress.h"

#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace selvy::cues {

/// Guide-stem fingerprints made once for one job. A build listens to the download's guide
/// stem for cues, copies the stem into the song folder, and then confirms the cues of the set
/// it wrote against that copy: both ask here, and the second question is about the same
/// bytes, so the stem is decoded and analysed once. Files are known by their content (length
/// and a 64-bit digest), so a copy finds its original's fingerprint and a changed file does
/// not. Safe to share between threads; a fingerprint asked for twice at once is made once.
/// The stem's spoken stretches (phrases) are kept the same way, so a build can start both
/// early and the analysis later finds them made.
///
/// A question asked with a token decodes with that token: once it is cancelled the decode
/// stops at its next chunk and the question ends in `Cancelled`, and nothing is kept, so a
/// later question (or one waiting meanwhile whose own token still runs) makes it afresh.
class GuideFingerprints {
public:
    using Fingerprint = GuideCueMatcher::GuideFingerprint;
    using Phrases = std::vector<GuideSlicer::Phrase>;

    /// `GuideCueMatcher::fingerprint(guide)`, made on the first question about these bytes;
    /// null when the file does not load or is too short.
    std::shared_ptr<const Fingerprint> of(const std::filesystem::path& guide, const CancelToken& cancel = {}) const;

    /// `GuideSlicer::phrases(guide)` with the default settings, made on the first question
    /// about these bytes; never null.
    std::shared_ptr<const Phrases> phrasesOf(const std::filesystem::path& guide, const CancelToken& cancel = {}) const;

    /// The length and digest a file is known by; absent when it cannot be read.
    static std::optional<std::pair<uint64_t, uint64_t>> contentKey(const std::filesystem::path& file);

private:
    template <typename Value>
    using Made = std::map<std::pair<uint64_t, uint64_t>, std::shared_future<std::shared_ptr<const Value>>>;
    /// The value under the file's content key in `made`, made by `make` on the first question
    /// that is not cancelled.
    template <typename Value, typename Make>
    std::shared_ptr<const Value> madeOnce(Made<Value>& made, const std::filesystem::path& file, const CancelToken& cancel,
                                          const Make& make) const;

    mutable std::mutex m_mutex;
    mutable Made<Fingerprint> m_made;
    mutable Made<Phrases> m_phrases;
};

}  // namespace selvy::cues
