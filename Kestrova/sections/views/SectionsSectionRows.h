#pragma once
#include <QPointer>
#include <QWidget>

#include "defaults/SectionPreset.h"
#include "sections/SectionsController.h"
#include "sections/SectionsSectionList.h"
#include "sections/SectionsWaveform.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QVBoxLayout;

namespace kestrova {

/// What the section list asks of the app.
struct SectionRowsServices {
    /// Whether a name has a colour of its own (the template's or a My Sections entry's).
    sections::HasPresetColor hasPresetColor{};
    /// The sixteen standard names with their colours; the user's own sections (My Sections),
    /// read each time the menu is built; storing a name in My Sections.
    std::function<std::vector<SectionPreset>()> standardSections{};
    std::function<std::vector<SectionPreset>()> mySections{};
    std::function<void(const std::string& name, const std::string& hex)> saveToMySections{};
    /// The template's colour of a section name.
    sections::SectionColorLookup colorLookup{};
    /// A stored name as the lane's language writes it ("en": as stored).
    std::function<std::string(const std::string& name)> localized{};
    /// A name as the song's guide family spells it (the name itself when it has no own word).
    std::function<std::string(std::string_view name)> familySpelling{};
    /// Adds a section (at the playhead when the mix plays, else after the last) and moves the
    /// playhead to a beat.
    std::function<void()> addSection{};
    std::function<void(double beat)> seekToBeat{};
};

/// The section list of the Sections tab: the count-in row while the count-in is on, then one row
/// per section with its play button, bar, a beat stepper, the name menu, its colour, the name
/// field and star of a custom name, the announcement and delete. Reads the song afresh on every
/// change; every control edits through the controller. Main thread.
class SectionsSectionRows : public QWidget {
    Q_OBJECT
public:
    SectionsSectionRows(sections::SectionsController& controller, SectionRowsServices services, QWidget* parent = nullptr);

    /// The menu of names for section `index` (built afresh, owned by the caller).
    QMenu* nameMenu(std::size_t index, QWidget* parent);
    /// The rows shown now (the count-in row included).
    int rowCount() const;
    /// Rebuilds the rows from the song.
    void refresh();

private:
    /// "Custom…": names section `index` "Custom" with the next custom colour and opens its name
    /// field, focused with "Custom" selected, so the name is typed at once.
    void openCustomName(std::size_t index);
    QWidget* countInRow();
    QWidget* sectionRow(std::size_t index);
    /// The bar each row shows, the count-in's first: they move with the song's meters, which
    /// arrive after the rows were first made.
    std::vector<std::string> barLabels() const;

    sections::SectionsController& m_controller;
    SectionRowsServices m_services;
    QVBoxLayout* m_rows = nullptr;
    QLabel* m_empty = nullptr;
    std::vector<QWidget*> m_shown;
    uint64_t m_revision = ~uint64_t{0};
    uint64_t m_spellingRevision = 0;
    std::vector<std::string> m_barLabels;
    /// The section whose name "Custom…" opened for typing, shown with a field until it commits,
    /// and that field.
    std::optional<sections::SectionKey> m_nameOpened;
    QPointer<QLineEdit> m_openedField;
};

}  // namespace kestrova
