#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The guide and click packs that ship inside the core's resources ("GuidePacks.zip",
/// "ClickPacks.zip"), installed into the User Library so a new user has a voice and clicks
/// before importing anything. Nothing here throws; every failure leaves the disk as it was
/// and shows only in the answer.
namespace selvy::GuidePack {

/// The family whose presence marks the stock guides as installed.
inline constexpr std::string_view stockFamily = "Stock/English";

/// The resource `name`.zip; none when the resources lack it.
std::optional<std::filesystem::path> bundledArchiveURL(std::string_view name);

/// Installs the stock guides into Guide Samples unless "Stock/English" is installed already
/// (with `force`, whatever is there). Each top-level folder of the archive is copied in
/// whole when missing; one already present keeps everything it holds and gains only what it
/// lacks (with `force` it is replaced). Tidies the guide library after. Answers the archive's
/// top-level folders now present, in Finder order; empty when nothing was done.
std::vector<std::string> installStockGuides(const std::filesystem::path& userLibrary, bool force = false);

/// Installs the stock clicks into Click Samples unless a "Classic" "quarter" click is there
/// already; otherwise as `installStockGuides`, without the tidy.
std::vector<std::string> installStockClicks(const std::filesystem::path& userLibrary, bool force = false);

}  // namespace selvy::GuidePack
