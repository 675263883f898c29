#pragma once

#include <QObject>

#include "batch/LibraryBatchRunner.h"
#include "batch/LibraryBatchTexts.h"

#include <optional>
#include <string>
#include <vector>

namespace kestrova {

class LibraryBatchFlows;

/// Which guide the library's songs play: conversions to the Cues plug-in and back to Drum
/// Racks, the options of the conversion to the Cues plug-in ("libCuesLoopGuide",
/// "libCuesJumpGuide" in the flows' defaults; none: both on), and whether the Cues songs are
/// behind settings changed since a conversion last ran through. Each launcher asks through the
/// flows' question and runs on their runner. Owned by `LibraryBatchFlows`. Main thread.
class LibraryGuideKindFlows : public QObject {
    Q_OBJECT
public:
    /// Reads the stored options; `flows` owns these and outlives them.
    explicit LibraryGuideKindFlows(LibraryBatchFlows& flows);
    ~LibraryGuideKindFlows() override;

    bool countInSections() const { return m_countInSections; }
    bool loopGuide() const { return m_loopGuide; }
    bool jumpGuide() const { return m_jumpGuide; }
    /// Each change makes the Cues settings dirty; the loop and jump guide are stored.
    void setCountInSections(bool on);
    void setLoopGuide(bool on);
    void setJumpGuide(bool on);

    // Launchers: each asks first; false when nothing was asked.
    /// Every unlocked song still on Drum Racks (`all`: every unlocked listed song).
    bool askCuesConversion(bool all = false);
    /// Every unlocked song on the Cues plug-in.
    bool askDrumRackConversion(bool all = false);

    /// The Cues options, the cue palette, the guide voice or AbleSet's own voice changed since
    /// a conversion to the Cues plug-in last ran through.
    bool cuesSettingsDirty() const { return m_cuesDirty; }
    void markCuesSettingsDirty();
    /// Asks to convert the unlocked songs on the Cues plug-in again with the settings now;
    /// false when nothing was asked (busy, a question pending, no such song).
    bool askCuesApply();

    /// Called by the flows as a run ends, before they tell its outcome: the voice report of a
    /// conversion to the Cues plug-in, none for any other run. A conversion that reached every
    /// song makes the Cues settings clean.
    std::optional<librarytexts::CuesReport> finishRun(const BatchOutcome& outcome);

    /// The first song a conversion to the Cues plug-in could not convert, as "“name”: why",
    /// shown by the "Couldn’t convert to Cues" alert until it is dismissed; while it shows, a
    /// later run's failures leave it as it is. None when nothing failed.
    const std::optional<std::string>& cuesConvertError() const { return m_cuesConvertError; }
    /// The alert was answered (OK or closed).
    void dismissCuesConvertError();

signals:
    void optionsChanged();
    void cuesSettingsDirtyChanged(bool dirty);
    void cuesConvertErrorChanged(const std::optional<std::string>& error);

private:
    /// Converts the songs to the Cues plug-in with the settings as they are now.
    void startCuesConversion(std::vector<BatchSong> songs, bool generate);

    LibraryBatchFlows& m_flows;
    bool m_countInSections = false;
    bool m_loopGuide = true;
    bool m_jumpGuide = true;
    bool m_cuesDirty = false;
    /// The report family and voice of the conversion under way.
    std::optional<CuesConversion> m_cuesRun;
    std::optional<std::string> m_cuesConvertError;
};

}  // namespace kestrova
