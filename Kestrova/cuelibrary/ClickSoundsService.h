#pragma once

#include <QObject>

#include "cuelibrary/SoundLibraryReads.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QThreadPool;

namespace kestrova {

class TemplatePads;

/// The click sounds: the click families installed in the User Library and their folder tree,
/// the family chosen for each pad of the template's click rack (upper-cased pad name → family;
/// "my:" names one of the user's own clicks) and each pad's pitch. The values are kept in the
/// shared sound-library file by the sound library, which listens to `assigned`. Every pad left
/// without a family gets "Classic" when that family is installed. Main thread.
class ClickSoundsService : public QObject {
    Q_OBJECT
public:
    /// `pads` must outlive the service.
    ClickSoundsService(TemplatePads& pads, LibraryLookup lookup, QObject* parent = nullptr);

    const std::vector<std::string>& clickFamilies() const { return m_clickFamilies; }
    const selvy::GuidePack::ClickNode& clickTree() const { return m_clickTree; }
    const std::map<std::string, std::string>& clickPadFamilies() const { return m_clickPadFamilies; }
    const std::map<std::string, int64_t>& clickPitches() const { return m_clickPitches; }
    void setClickPadFamilies(std::map<std::string, std::string> families);
    void setClickPitches(std::map<std::string, int64_t> pitches);

    /// Reads the click folder of the User Library on `queue` and offers its families; with
    /// `prune`, pads whose family is gone lose it. `done` (optional) runs on the main thread once
    /// the families are offered. The owner of `queue` joins it before the service goes.
    void refreshClickFamilies(QThreadPool& queue, bool prune, std::function<void()> done = {});
    /// Offers the families read elsewhere; with `prune`, pads whose family is gone lose it
    /// (the user's own clicks stay).
    void takeFamilies(std::vector<std::string> families, selvy::GuidePack::ClickNode tree, bool prune);
    /// Offers no family (a guide pack folder that holds no pack).
    void clearFamilies();

signals:
    void clickFamiliesChanged(const std::vector<std::string>& families);
    /// Told after every read of the click folder, also when the tree is the same.
    void clickTreeChanged(const selvy::GuidePack::ClickNode& tree);
    void clickPadFamiliesChanged(const std::map<std::string, std::string>& families);
    void clickPitchesChanged(const std::map<std::string, int64_t>& pitches);
    /// Told after every assignment of a pad's family or pitch, equal or not, for the store to
    /// write; `samplesChanged`: the click samples to warm may differ.
    void assigned(bool samplesChanged);

private:
    TemplatePads& m_pads;
    LibraryLookup m_lookup;
    std::vector<std::string> m_clickFamilies;
    selvy::GuidePack::ClickNode m_clickTree;
    std::map<std::string, std::string> m_clickPadFamilies;
    std::map<std::string, int64_t> m_clickPitches;
};

}  // namespace kestrova
