/*
 * Builds the controls for picking a guide family, importing more, showing their folder and asking
 * for a test set, and a separate small picker for the cue voice. What the user asks for leaves as
 * signals or through the hooks the host passes in, while imports run in a GuideFamilyImportModel.
 * The visible state is worked out in one place, refresh(), from the family list, the import model,
 * the test-set flag and the status text. Code that changes one of these has to call refresh()
 * afterwards.
 */
#include "SelvyUI/CueFamilyControls.h"

#include "SelvyUI/FolderOrZipPanel.h"
#include "SelvyUI/GuideFamilyImportModel.h"
#include "SelvyUI/GuideFamilyMenu.h"
#include "SelvyUI/MenuButton.h"
#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"
#include "foundation/HandedOver.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <system_error>

namespace fs = std::filesystem;

namespace selvy::ui {

namespace {

// A range of 0 to 0 makes the progress bar show endless activity instead of a share done. It
// starts hidden, and refresh() shows it while the work runs. With no text on it, the name is what
// a screen reader has to go by.
QProgressBar* smallSpinner(QWidget* parent, const QString& name)
{
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(48, 10);
    bar->setAccessibleName(name);
    bar->hide();
    return bar;
}

// The label is made first and then handed to the parent, which deletes it along with its other
// children.
QLabel* caption(const QString& text, const QColor& ink, QWidget* parent)
{
    QLabel* label = Theme::text(text, Theme::TextStyle::caption, ink, false);
    label->setParent(parent);
    return label;
}

}  // namespace

// Fills in the folder chooser and the file manager. The cue library and rack import hooks are left
// as Hooks makes them; the click handlers test a hook before calling it, so an empty one makes the
// click do nothing.
CueFamilyControls::Hooks CueFamilyControls::Hooks::desktop()
{
    Hooks hooks;
    hooks.chooseFolderOrZip = [](QWidget* parent, const QString& message) { return FolderOrZipPanel::ask(parent, message); };
    hooks.reveal = [](const fs::path& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string()))); };
    return hooks;
}

CueFamilyControls::CueFamilyControls(fs::path userLibrary, fs::path guideFamilies, std::optional<fs::path> libraryRoot, Hooks hooks,
                                     QThreadPool* worker, QWidget* parent)
    : QWidget(parent), m_userLibrary(std::move(userLibrary)), m_guideFamilies(std::move(guideFamilies)), m_libraryRoot(std::move(libraryRoot)),
      m_hooks(std::move(hooks)), m_worker(worker)
{
    // Takes the member, since the parameter of the same purpose has already been moved from. The
    // model has to exist before the refresh() at the end, which asks it about a running import.
    m_importModel = new GuideFamilyImportModel(m_userLibrary, worker, this);
    const QColor secondary = Theme::secondary(palette());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    QLabel* familyLabel = caption(tr("Family"), secondary, this);
    top->addWidget(familyLabel);
    m_installing = caption(tr("Installing the bundled family…"), secondary, this);
    top->addWidget(m_installing);
    m_menu = new GuideFamilyMenu(this);
    familyLabel->setBuddy(m_menu);
    connect(m_menu, &GuideFamilyMenu::familyChosen, this, &CueFamilyControls::familyChanged);
    top->addWidget(m_menu);
    m_cueLibrary = new QPushButton(tr("Cue Library…"), this);
    m_cueLibrary->setAccessibleName(tr("Cue Library"));
    // The selection is read at the click, so the library opens on the family chosen then. The
    // library root may be empty and is passed on as it is.
    connect(m_cueLibrary, &QPushButton::clicked, this, [this] {
        if (m_hooks.openCueLibrary) {
            m_hooks.openCueLibrary(this, m_libraryRoot, m_menu->selection());
        }
    });
    top->addWidget(m_cueLibrary);
    m_orderCues = new QPushButton(tr("Order Cues…"), this);
    m_orderCues->setAccessibleName(tr("Order Cues"));
    connect(m_orderCues, &QPushButton::clicked, this, &CueFamilyControls::orderCuesRequested);
    top->addWidget(m_orderCues);
    m_folder = new QToolButton(this);
    m_folder->setAutoRaise(true);
    // A tool button takes focus by Tab alone unless told otherwise; this adds clicking.
    m_folder->setFocusPolicy(Qt::StrongFocus);
    m_folder->setIcon(Symbols::icon("folder", secondary, 16));
    m_folder->setAccessibleName(tr("Show the guide families"));
    connect(m_folder, &QToolButton::clicked, this, &CueFamilyControls::showFamiliesInFinder);
    top->addWidget(m_folder);
    m_import = new MenuButton(this);
    m_import->setText(tr("Import Family…"));
    m_import->setIcon(Symbols::icon("square.and.arrow.down", Theme::primary(palette()), 14));
    m_import->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The menu opens on the press itself, as the button has no action of its own apart from the
    // menu.
    m_import->setPopupMode(QToolButton::InstantPopup);
    m_import->setFocusPolicy(Qt::StrongFocus);
    m_import->setAccessibleName(tr("Import Family"));
    m_import->setToolTip(tr("Bring in a folder or .zip of guide cues: a MultiTracks Click and Guide Samples pack, a Loop Community "
                            "download, or your own. Adds families; nothing installed is replaced."));
    auto* importMenu = new QMenu(m_import);
    connect(importMenu->addAction(tr("From a Folder or Zip…")), &QAction::triggered, this, &CueFamilyControls::importFromFolderOrZip);
    // The hook gets the folder to import into and a callback to report the new family by name,
    // which goes out as familiesChanged. The callback holds this widget's address, so it may be
    // called only while the widget lives.
    connect(importMenu->addAction(tr("From a Drum Rack…")), &QAction::triggered, this, [this] {
        if (m_hooks.openRackImport) {
            m_hooks.openRackImport(this, guideFamiliesFolder(), [this](const QString& family) { emit familiesChanged(family); });
        }
    });
    m_import->setMenu(importMenu);
    top->addWidget(m_import);
    m_importing = smallSpinner(this, tr("Importing"));
    top->addWidget(m_importing);
    top->addStretch(1);
    column->addLayout(top);

    m_importError = caption(QString(), Theme::red(), this);
    m_importError->setWordWrap(true);
    column->addWidget(m_importError);

    auto* test = new QHBoxLayout;
    test->setSpacing(8);
    m_buildTest = new QPushButton(Symbols::icon("checkmark.seal", Theme::primary(palette()), 14), tr("Build Test Set"), this);
    m_buildTest->setToolTip(tr("Make a Live set that plays every cue in order: open it in Ableton to verify the whole rack"));
    connect(m_buildTest, &QPushButton::clicked, this, &CueFamilyControls::buildTestSetRequested);
    test->addWidget(m_buildTest);
    m_building = smallSpinner(this, tr("Building the test set"));
    test->addWidget(m_building);
    test->addWidget(caption(tr("plays every pad in order to verify them"), secondary, this));
    test->addStretch(1);
    column->addLayout(test);

    m_status = caption(QString(), secondary, this);
    m_status->setWordWrap(true);
    column->addWidget(m_status);

    // Progress and errors are read from the model in refresh(), while the news of added families
    // is passed straight on to the owner.
    connect(m_importModel, &GuideFamilyImportModel::changed, this, &CueFamilyControls::refresh);
    connect(m_importModel, &GuideFamilyImportModel::familiesChanged, this, &CueFamilyControls::familiesChanged);
    // Sets the starting look: with no families yet, the installing note stands in for the menu and
    // the buttons that need a family are disabled.
    refresh();
}

// The list is copied for refresh() before the argument is moved into the menu; the other way round
// the copy would be taken from a moved-from list. An empty list brings back the installing note.
void CueFamilyControls::setFamilies(std::vector<std::string> families)
{
    m_families = families;
    m_menu->setFamilies(std::move(families));
    refresh();
}

// Needs no refresh(), since nothing there depends on which family is selected.
void CueFamilyControls::setFamily(std::string family)
{
    m_menu->setSelection(std::move(family));
}

// The menu holds the choice; no second copy is kept here that could drift from it.
const std::string& CueFamilyControls::family() const
{
    return m_menu->selection();
}

// Swaps the button for the spinner and back. The widget only emits the request and doesn't follow
// the build, so the owner has to call this with true at the start and false at the end, failures
// included.
void CueFamilyControls::setBuildingTest(bool building)
{
    m_buildingTest = building;
    refresh();
}

// An empty text hides the status line, through refresh().
void CueFamilyControls::setStatus(const QString& status)
{
    m_status->setText(status);
    refresh();
}

// Creates the folder first so there is something to open, then shows it. A failed creation is
// ignored and the reveal is tried all the same. With a worker the disk access stays off the GUI
// thread, and the reveal is posted back to it.
void CueFamilyControls::showFamiliesInFinder()
{
    // Captures a copy of the path and not the widget, because it may run on the worker after the
    // widget is gone.
    const auto make = [folder = m_guideFamilies] {
        std::error_code ignored;
        fs::create_directories(folder, ignored);
    };
    // Uses the widget directly, so it may run only on the GUI thread and while the widget exists.
    const auto show = [this] {
        if (m_hooks.reveal) m_hooks.reveal(m_guideFamilies);
    };
    if (m_worker == nullptr) {
        make();
        show();
        return;
    }
    QPointer<CueFamilyControls> self(this);
    selvy::startHandedOver(*m_worker, [make, show, self] {
        make();
        // The pointer travels through the worker but is tested only here, on the GUI thread where
        // widgets are deleted, so the widget can't go away between the test and the call.
        QMetaObject::invokeMethod(QCoreApplication::instance(), selvy::HandedOver([show, self] {
            if (self) show();
        }), Qt::QueuedConnection);
    });
}

// Does nothing while an import runs, so a second can't start on top of it, or when the host gave
// no chooser. A cancelled dialog comes back as no path and leaves the state untouched. The outcome
// arrives later through the model's signals.
void CueFamilyControls::importFromFolderOrZip()
{
    if (m_importModel->importing() || !m_hooks.chooseFolderOrZip) {
        return;
    }
    const std::optional<fs::path> chosen = m_hooks.chooseFolderOrZip(this, tr("Choose a guide-cue folder or a .zip download"));
    if (!chosen) {
        return;
    }
    m_importModel->importFromFolderOrZip(*chosen);
}

// Sets each control from the current state rather than toggling it, so calling it more often than
// needed does no harm.
void CueFamilyControls::refresh()
{
    const bool none = m_families.empty();
    m_installing->setVisible(none);
    m_menu->setVisible(!none);
    m_cueLibrary->setEnabled(!none);
    m_orderCues->setEnabled(!none);
    m_buildTest->setEnabled(!none);
    m_folder->setToolTip(tr("Show the guide families in the file manager: %1").arg(QString::fromStdString(guideFamiliesFolder().string())));
    const bool importing = m_importModel->importing();
    m_import->setVisible(!importing);
    m_importing->setVisible(importing);
    const std::optional<std::string>& error = m_importModel->importError();
    // Without an error the old text is cleared as well as hidden, so it can't show up again later.
    m_importError->setText(error ? QString::fromStdString(*error) : QString());
    m_importError->setVisible(error.has_value());
    // Visibility follows the running build, while whether the button can be clicked was set above
    // from the family list.
    m_buildTest->setVisible(!m_buildingTest);
    m_building->setVisible(m_buildingTest);
    m_status->setVisible(!m_status->text().isEmpty());
}

CuesVoicePicker::CuesVoicePicker(bool generate, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    QLabel* label = caption(tr("AbleSet Cues voice"), Theme::secondary(palette()), this);
    row->addWidget(label);
    m_combo = new QComboBox(this);
    // The answer is stored as each item's data, which generate() reads back, so the wording can
    // change freely. The order can't: setGenerate() counts on Generate being item 0 and the
    // recordings item 1.
    m_combo->addItem(tr("Generate (AbleSet voice)"), true);
    m_combo->addItem(tr("This family's recordings"), false);
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_combo->setAccessibleName(tr("AbleSet Cues voice"));
    m_combo->setToolTip(tr("Generate: the AbleSet Cues plugin speaks every cue in its own voice. This family's recordings: they're "
                           "copied into the project's AbleSet/Cues/Custom folder so the plugin uses that voice; any phrase without a "
                           "recording falls back to the generated voice."));
    label->setBuddy(m_combo);
    setGenerate(generate);
    // The activated signal comes from the user's picks and not from setCurrentIndex(), so
    // setGenerate() can be called by the owner without generateChanged coming back at it.
    connect(m_combo, &QComboBox::activated, this, [this] { emit generateChanged(this->generate()); });
    row->addWidget(m_combo);
    row->addStretch(1);
}

bool CuesVoicePicker::generate() const
{
    return m_combo->currentData().toBool();
}

void CuesVoicePicker::setGenerate(bool generate)
{
    m_combo->setCurrentIndex(generate ? 0 : 1);
}

}  // namespace selvy::ui
