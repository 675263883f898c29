#pragma once

#include "library/LibraryConverter.h"

#include <optional>
#include <string>
#include <vector>

namespace kestrova {

/// The five texts of a library song's rename sheet, as typed.
struct RenameTexts {
    std::string title;
    std::string artist;
    std::string key;
    std::string tempo;
    std::string timeSig;
};

/// The naming data the rename sheet's texts give, and each of them a song folder cannot be named
/// with. The folder's name is the song's naming data that the library reads back, so every value
/// it would misread is refused rather than written: a title that shows nothing, a title, artist
/// or key the library would read back otherwise (`LibraryConverter::readBackProblems`), a typed
/// tempo that prints as 0 or below (the library reads a name's tempo without its sign, and 0 as
/// none), a meter Live does not play (no meter at all stays allowed: the name then gives none).
/// Any other typed tempo is taken as typed, one Live does not play included: the rename only
/// relabels. A tempo text that is no number refuses nothing: the song keeps its tempo.
struct RenameNaming {
    /// Title, artist, key and meter trimmed of blanks and tabs; the tempo as typed when the whole
    /// text is a number (a blank at either end is not read), else the song's current tempo.
    selvy::LibraryConverter::Meta meta;
    /// One sentence per refused value, in the order of the fields; empty when the song can be
    /// renamed to `meta`.
    std::vector<std::string> problems;
    /// Said when the tempo text is no number: the name keeps the current tempo.
    std::optional<std::string> tempoNote;
};

/// Reads the texts over the song's `current` naming data. A typed tempo equal to the current
/// one is never refused: a rename that leaves it relabels nothing. Pure; any thread.
RenameNaming renameNaming(const RenameTexts& texts, const selvy::LibraryConverter::Meta& current);

}  // namespace kestrova
