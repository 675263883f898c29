#pragma once

#include "foundation/Progress.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The guide and click packs that ship inside the core's resources ("GuidePacks.zip",
/// "ClickPacks.zip"), installed into the User Library so a new user has a voice and clicks
/// before importing anything. Nothing here throws but `Cancelled`: every failure leaves the
/// disk as it was and shows only in the answer. An install reports its progress and, when its
/// token is cancelled, stops with `Cancelled` having taken back what it added.
namespace selvy::GuidePack {

/// The family whose presence marks the stock guides as installed.
inline constexpr std::string_view stockFamily = "Stock/English";

/// The resource `name`.zip; none when the resources lack it.
std::optional<std::filesystem::path> bundledArchiveURL(std::string_view name);

/// What a stock install did: the archive's top-level folders now present, in Finder order
/// (empty when nothing was done), and, when something could not be installed, why: the
/// archive's refusal naming the entry, or the folder that could not be written and the
/// system's reason (a full disk).
struct StockInstall {
    std::vector<std::string> folders;
    std::optional<std::string> problem;
};

/// `installStockGuides` with its reason. Installs into one User Library are serialized (a
/// lock file in that folder): the check for the stock family and the install that follows
/// see no other install half-way. When the family is there already, a recording left twice
/// by an earlier install (with and without its language word, same bytes) loses the copy
/// with the word.
StockInstall stockGuidesInstall(const std::filesystem::path& userLibrary, bool force = false, const Progress& progress = {});

/// `installStockClicks` with its reason; serialized as `stockGuidesInstall`.
StockInstall stockClicksInstall(const std::filesystem::path& userLibrary, bool force = false, const Progress& progress = {});

/// Installs the stock guides into Guide Samples unless "Stock/English" is installed already
/// (with `force`, whatever is there). Each top-level folder of the archive is copied in
/// whole when missing; one already present keeps everything it holds and gains only what it
/// lacks (with `force` it is replaced). Tidies the guide library after. Answers the archive's
/// top-level folders now present, in Finder order; empty when nothing was done.
std::vector<std::string> installStockGuides(const std::filesystem::path& userLibrary, bool force = false, const Progress& progress = {});

/// Installs the stock clicks into Click Samples unless a "Classic" "quarter" click is there
/// already; otherwise as `installStockGuides`, without the tidy.
std::vector<std::string> installStockClicks(const std::filesystem::path& userLibrary, bool force = false, const Progress& progress = {});

}  // namespace selvy::GuidePack
