// The template's section colours that edit detection compares against.
#include "model/ConverterModel.h"

#include "foundation/Fnv1a.h"

#include "foundation/AtomicFile.h"
#include "foundation/Resources.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "importer/MultiTracksImporter.h"
#include "liveset/ALSDocument.h"
#include "liveset/SetTracks.h"
#include "library/SectionsLane.h"
#include "library/SongLayoutMigrations.h"
#include "model/AppFolders.h"
#include "model/CommandCatalog.h"
#include "model/detail/OffMainThread.h"
#include "model/detail/StoredValues.h"
#include "model/PageFetcher.h"
#include "model/Palette.h"
#include "convert/TemplateSongBuilder.h"
#include "packs/AppFolderMigration.h"
#include "packs/FamilyRecordings.h"
#include "packs/GuideFamilies.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "packs/LegacyFamilies.h"
#include "packs/OwnRecordings.h"
#include "packs/SoundLibraryWatcher.h"
#include "packs/StockPacks.h"
#include "racks/ClickRack.h"
#include "racks/CueKeys.h"
#include "songbuild/FolderBuild.h"
#include "songbuild/GuideCueLanes.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QRegularExpression>
#include <QThreadPool>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

namespace kestrova {

namespace fs = std::filesystem;
using nlohmann::json;

// --- Edit detection -------------------------------------------------------------------------------

std::shared_ptr<const ConverterModel::SectionColors::Table> ConverterModel::SectionColors::table() const
{
    std::lock_guard lock(m_mutex);
    return m_table;
}

std::shared_ptr<const ConverterModel::SectionColors::Table> ConverterModel::SectionColors::offer(Table read)
{
    std::lock_guard lock(m_mutex);
    if (!m_table) m_table = std::make_shared<const Table>(std::move(read));
    return m_table;
}

std::shared_ptr<const ConverterModel::SectionColors::Table> ConverterModel::SectionColors::ensure(const fs::path& templateSet,
                                                                                                  selvy::ParsedSetCache* templates)
{
    if (auto known = table()) return known;
    if (!templates) return offer(readSectionColorTable(templateSet));
    try {
        return offer(sectionColorTableOf(templates->copyOf(templateSet).root()));
    } catch (const std::exception&) {
        // A template that cannot be read gives no default colours.
        return offer({});
    }
}

std::optional<std::string> ConverterModel::colorHexIn(const SectionColors::Table& table, std::string_view sectionName)
{
    const std::string cue = selvy::songbuild::cueName(sectionName);
    auto found = cue.empty() ? table.end() : table.find(cue);
    if (found == table.end()) found = table.find(selvy::Text::upper(sectionName));
    if (found == table.end()) return std::nullopt;
    const auto& palette = Palette::hexes();
    const int64_t index = std::clamp<int64_t>(found->second, 0, static_cast<int64_t>(palette.size()) - 1);
    return palette[static_cast<size_t>(index)];
}

DefaultSectionColor ConverterModel::colorLookup(std::shared_ptr<const SectionColors::Table> table)
{
    return [table = std::move(table)](std::string_view name) -> std::optional<std::string> {
        if (!table) return std::nullopt;
        return colorHexIn(*table, name);
    };
}

std::optional<std::string> ConverterModel::templateColorHex(std::string_view sectionName) const
{
    const auto table = m_sectionColors->table();
    return table ? colorHexIn(*table, sectionName) : std::nullopt;
}

std::map<std::string, int64_t> ConverterModel::readSectionColorTable(const fs::path& templateSet)
{
    try {
        return sectionColorTableOf(selvy::ALSDocument::load(templateSet).root());
    } catch (const std::exception&) {
        // A template that cannot be read gives no default colours.
        return {};
    }
}

std::map<std::string, int64_t> ConverterModel::sectionColorTableOf(pugi::xml_node root)
{
    return selvy::library::clipSlotColors(selvy::liveset::trackNamed(root, "SECTIONS"));
}

DefaultSectionColor ConverterModel::defaultSectionColor() const { return colorLookup(m_sectionColors->table()); }

bool ConverterModel::sectionColorsKnown() const { return m_sectionColors->table() != nullptr; }

bool ConverterModel::needsSectionColors(const ConvertJob& job)
{
    const size_t count = std::min({job.sectionNames.size(), job.sectionBeats.size(), job.sectionColors.size()});
    for (size_t i = 0; i < count; ++i)
        if (!selvy::Text::trimHorizontal(job.sectionColors[i]).empty()) return true;
    return false;
}

void ConverterModel::loadSectionColors()
{
    // Finding the installed template asks the file system too, so the worker does it.
    runOffMainThread(
        this, m_fileWork,
        [colors = m_sectionColors, chosen = m_services.templateSet, templates = m_templates] {
            return colors->ensure(chosen.empty() ? selvy::MultiTracksImporter::tracksTemplateURL() : chosen, templates.get()) != nullptr;
        },
        [this](bool) { emit changed(Property::sectionColorTable); });
}

void ConverterModel::setEditingJobID(std::optional<selvy::Uuid> id) { assign(m_editingJobID, id, Property::editingJobID); }

bool ConverterModel::hasUnappliedEdits(const fs::path& setFile) const
{
    const auto found = std::find_if(m_jobs.begin(), m_jobs.end(), [&](const ConvertJob& job) { return job.alsURL == setFile; });
    if (found == m_jobs.end() || !found->loadedFromLibrary) return false;
    if (!sectionColorsKnown() && needsSectionColors(*found)) return false;
    return found->editHash(defaultSectionColor()) != found->appliedHash;
}

}  // namespace kestrova
