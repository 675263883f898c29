#pragma once

#include <QObject>

#include "converter/ApplyEdits.h"
#include "job/ConvertJob.h"
#include "converter/SectionColors.h"
#include "foundation/Environment.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

class QThreadPool;

namespace selvy {
class ParsedSetCache;
}

namespace kestrova {

class JobListService;

/// Edits made to songs already built: whether a library song holds edits not yet written into
/// its set, writing them back off the main thread, and the track template's section colours
/// that decide both (a colour the template gives anyway is no edit). The colours are read on
/// the file queue and told through `sectionColorTableChanged`; the applies under way and the
/// last apply's warning are told through their own signals. Main thread.
class EditsService : public QObject {
    Q_OBJECT
public:
    /// What an apply of a job takes from the other services, taken on the main thread as it
    /// starts: the settings it lends, the guide pack to index, and a build environment whose
    /// User Library the worker fills with `findUserLibrary` (the look-up asks the file system).
    struct ApplyInputs {
        ApplySettings settings{};
        std::optional<std::filesystem::path> guidePack{};
        std::function<std::filesystem::path()> findUserLibrary{};
        selvy::Environment environment{};
    };
    using ApplyInputsOf = std::function<ApplyInputs(const ConvertJob& job)>;

    /// `jobs`, both pools and `templates` must outlive the service, and the pools must be
    /// joined before it goes. `templateSet` empty: the installed template, found on a worker.
    EditsService(JobListService& jobs, QThreadPool& fileWork, QThreadPool& workers, std::shared_ptr<selvy::ParsedSetCache> templates,
                 std::filesystem::path templateSet, ApplyInputsOf applyInputs, QObject* parent = nullptr);
    ~EditsService() override;

    /// The default colour the template gives a section name (hex); none for a name it has no
    /// colour for, and for every name until the template's colours are read (on the file queue
    /// at start, announced through `sectionColorTableChanged`). Never reads a file.
    std::optional<std::string> templateColorHex(std::string_view sectionName) const;
    /// `templateColorHex` as the job hashes take it, over the colours read so far: the answer
    /// holds the table it was made with, so it may be used on any thread.
    DefaultSectionColor defaultSectionColor() const;
    /// Whether the template's section colours are read; hashes of jobs with section colours
    /// (`needsSectionColors`) are only compared or kept as baselines once they are.
    bool sectionColorsKnown() const;
    /// Reads the template's section colours on the file queue unless they are read, and
    /// announces them through `sectionColorTableChanged`. Returns at once.
    void loadSectionColors();
    /// Keeps colours a worker read from the template (unless some are kept already) and
    /// announces them.
    void offerSectionColors(SectionColors::Table table);
    /// Tells the views waiting for the template's colours that a worker read them through
    /// `templateSectionColors`: nothing is read again.
    void announceSectionColors();
    /// The colours shared with the workers that read or use them.
    const std::shared_ptr<SectionColors>& sectionColors() const { return m_sectionColors; }
    /// For a worker: `defaultSectionColor` over the template's colours, read there from the
    /// template when they are not read yet, as an apply reads them. Baselines made with it are
    /// what an apply compares with, whenever the file queue's read of the colours ends. Any
    /// thread but the window's (it may read the template).
    std::function<DefaultSectionColor()> templateSectionColors() const;
    /// Whether a job's hashes depend on the template's section colours: it gives a section a
    /// colour, which counts as no colour when it is the template's own.
    static bool needsSectionColors(const ConvertJob& job);
    /// Whether the library job of that set holds edits not yet applied. False while the
    /// template's colours are still unread and the job's answer depends on them: a colour the
    /// template gives anyway must not count as an edit; the answer follows once they are read.
    bool hasUnappliedEdits(const std::filesystem::path& setFile) const;

    const std::set<selvy::Uuid>& applyingJobIDs() const { return m_applyingJobIDs; }
    /// The warning the last apply of edits left; none when it left none.
    const std::optional<std::string>& lastApplyWarning() const { return m_lastApplyWarning; }
    /// The views clear the warning once shown.
    void setLastApplyWarning(std::optional<std::string> warning);
    /// Writes the job's unapplied edits into its built song off the main thread (the guide
    /// pack, the template's colours and the set are read there too); returns at
    /// once. An apply of a job already applying, or of no job, does nothing. A successful apply
    /// moves the job's baselines to the values it wrote; `done` (optional) runs afterwards on
    /// the main thread with the report or the failure.
    void applyEditsToBuiltSong(const selvy::Uuid& id,
                               std::function<void(const std::variant<ApplyReport, ApplyFailure>&)> done = {});

signals:
    /// The template's section colours were read (also when a read found none).
    void sectionColorTableChanged();
    void applyingJobIDsChanged(const std::set<selvy::Uuid>& ids);
    void lastApplyWarningChanged(const std::optional<std::string>& warning);

private:
    void setApplyingJobIDs(std::set<selvy::Uuid> ids);
    /// The template in use: the chosen one, else the installed one (asks the file system).
    static std::filesystem::path templateIn(const std::filesystem::path& chosen);

    JobListService& m_jobs;
    QThreadPool& m_fileWork;
    QThreadPool& m_workers;
    std::shared_ptr<selvy::ParsedSetCache> m_templates;
    std::filesystem::path m_templateSet;
    ApplyInputsOf m_applyInputs;
    std::shared_ptr<SectionColors> m_sectionColors = std::make_shared<SectionColors>();
    std::set<selvy::Uuid> m_applyingJobIDs;
    std::optional<std::string> m_lastApplyWarning;
};

}  // namespace kestrova
