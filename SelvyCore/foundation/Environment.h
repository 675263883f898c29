#pragma once

#include "foundation/Executor.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace selvy {

class GuideTranscriber;
class UserDefaults;

/// What the core takes from its surroundings, built once by the command line or the app and
/// passed to the work that needs it, instead of process-wide settings. Copies are cheap and
/// share the defaults store and the executor, which must outlive every copy.
struct Environment {
    /// The user's Ableton User Library; stock clicks, guide packs and the cards folder live in
    /// its system folder.
    std::filesystem::path userLibrary;
    /// Where song cards are kept; none: "Cards" in the User Library's system folder.
    std::optional<std::filesystem::path> cardsFolder;
    /// The built-in resources (track template, skeleton sets, cue vocabulary); empty: the
    /// installed ones (`Resources`).
    std::filesystem::path resources;
    /// The settings store; none: every setting has its default.
    const UserDefaults* defaults = nullptr;
    /// Makes the speech recogniser for guide stems; none (or an answer of none): the built-in one.
    std::function<std::unique_ptr<GuideTranscriber>()> makeTranscriber;
    /// Runs background work (a guide analysis beside a build); none: the work runs inline.
    const Executor* executor = nullptr;

    /// The executor to use: the one given, else one that runs work at once.
    const Executor& background() const;
    /// The settings to read: the store given, else an empty one where every setting has its
    /// default (functions that read settings take a store, never a null one).
    const UserDefaults& settings() const;
};

}  // namespace selvy
