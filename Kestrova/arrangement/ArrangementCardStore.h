#pragma once

#include "arrange/ArrangementDraft.h"
#include "foundation/Environment.h"
#include "liveset/TempoMap.h"
#include "songcard/ArrangementRecords.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

/// What loading a song for the arrangement sheet gives: the default draft of its card, the
/// arrangements saved on the card, the set's tempo map, and why it cannot be arranged (empty
/// when it can).
struct ArrangementLoad {
    std::optional<selvy::arrange::ArrangementDraft> draft;
    std::vector<selvy::songcard::NamedArrangement> saved;
    selvy::TempoMap tempo;
    std::string error;
};

/// Where the arrangement sheet reads and writes a song's card. Every call may run on any
/// thread and does file work; none is made on the window's thread.
class ArrangementCardStore {
public:
    virtual ~ArrangementCardStore() = default;
    /// The song's card and tempo; never fails (a problem is the load's `error`).
    virtual ArrangementLoad load(const std::filesystem::path& set) = 0;
    /// Stores the arrangement (replacing one of the same name); the card's arrangements after
    /// the write, or none when the card could not be read or written.
    virtual std::optional<std::vector<selvy::songcard::NamedArrangement>> save(const std::filesystem::path& set,
                                                                              const selvy::songcard::NamedArrangement& arrangement) = 0;
    /// Removes every arrangement of that exact name; the arrangements after the write, or none
    /// when there was none of that name or the card could not be read or written.
    virtual std::optional<std::vector<selvy::songcard::NamedArrangement>> remove(const std::filesystem::path& set,
                                                                                const std::string& name) = 0;
};

/// The store over the song cards the environment finds. Writes to one song's card run one after
/// another across every store of the process, so a save and a delete started together both
/// land.
std::shared_ptr<ArrangementCardStore> songCardStore(selvy::Environment environment);
/// The same over an environment made when a call needs it, on the call's (worker) thread:
/// finding the User Library asks the file system.
std::shared_ptr<ArrangementCardStore> songCardStore(std::function<selvy::Environment()> environment);

}  // namespace kestrova
