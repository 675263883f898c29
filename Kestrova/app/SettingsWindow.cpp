/*
 * Builds the settings window as one scrolling column: a frameless scroll area fills the window,
 * and its page stacks framed groups and headed cards separated by dividers. The constructor does
 * all the work, and afterwards the window only reacts to signals. AbleSet options travel both
 * ways: edits in the section go to the sound library service through a callback, while changes to
 * the options, guide voice or template elsewhere come back through signals. The add-ons, preview
 * and song title sections get the shared defaults object directly.
 */
#include "app/SettingsWindow.h"

#include "model/ConverterModel.h"

#include "SelvyUI/AbleSetTransferSection.h"
#include "SelvyUI/AddOnsSettings.h"
#include "SelvyUI/SettingsSections.h"
#include "app/AppShell.h"
#include "app/ViewParts.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestrova {

namespace {

using selvy::ui::Theme::TextStyle;

// Takes a content widget without a parent: adding it to the box's layout reparents it, so the box
// deletes it. The heading sits 6 points above the content.
QWidget* card(const QString& title, QWidget* content)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(ViewParts::label(title, TextStyle::headline, ViewParts::Tone::primary));
    column->addWidget(content);
    return box;
}

/// A framed group around a section, padded by 6 points inside the frame; a titled one when
/// `title` is not empty.
QGroupBox* group(const QString& title, QWidget* content, const char* name)
{
    auto* box = new QGroupBox(title);
    box->setObjectName(name);
    // The title reads as a heading like the other sections'; the content keeps the body font.
    box->setFont(selvy::ui::Theme::font(TextStyle::headline));
    QFont body = QApplication::font();
    // Set each attribute, so none of the heading's resolves into the content.
    body.setPointSizeF(body.pointSizeF());
    body.setWeight(QFont::Normal);
    // Qt passes a widget's font down to its children, so setting it here also covers the controls
    // inside the content, apart from attributes they set themselves.
    content->setFont(body);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(6 + 6, 6 + 6, 6 + 6, 6 + 6);
    column->addWidget(content);
    return box;
}

}  // namespace

// Qt::Window keeps this a separate top-level window even when a parent is given; the parent then
// still owns it. The lambdas below hold references to the shell and its sound library service, so
// both must outlive the window's controls.
SettingsWindow::SettingsWindow(AppShell& shell, selvy::UserDefaults& defaults, QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle("Settings");
    ConverterModel& model = shell.model();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);

    SoundLibraryService& sounds = model.soundLibrary();
    m_ableSet = new selvy::ui::AbleSetTransferSection(model.settings().ableSetTemplate(), sounds.guideVoice(), sounds.ableSetTransfer(),
                                                      [&sounds](const selvy::SoundLibrary::AbleSetTransfer& transfer) {
                                                          sounds.setAbleSetTransfer(transfer);
                                                      },
                                                      {}, &model.fileWork());
    // The section is the context object of these three connections, so Qt drops them when it is
    // destroyed and no lambda can reach it afterwards.
    connect(&sounds, &SoundLibraryService::ableSetTransferChanged, m_ableSet,
            [this](const selvy::SoundLibrary::AbleSetTransfer& transfer) { m_ableSet->setOptions(transfer); });
    connect(&sounds, &SoundLibraryService::guideVoiceChanged, m_ableSet,
            [this](const std::string& voice) { m_ableSet->setGuideFamily(voice); });
    connect(&model.settings(), &SettingsService::ableSetTemplateChanged, m_ableSet,
            [this](const std::optional<std::filesystem::path>& folder) { m_ableSet->setTemplate(folder); });
    column->addWidget(group(QString(), m_ableSet, "ableSetCard"));
    column->addWidget(group("Add-ons", new selvy::ui::AddOnsSettings(defaults, selvy::ui::Theme::accent()), "addOnsCard"));
    column->addWidget(card("Previews", new selvy::ui::PreviewSkipWordsField(defaults)));
    column->addWidget(ViewParts::divider());
    column->addWidget(card("Song titles", new selvy::ui::SongTitleSettings(defaults, "the next time a song is built", std::nullopt)));
    column->addWidget(ViewParts::divider());
    auto* osc = new QPushButton("OSC Command Library\u2026");
    osc->setObjectName("openOSCLibrary");
    connect(osc, &QPushButton::clicked, this, [&shell] { shell.openWindow("oscLibrary"); });
    // The fixed size policy and the stretch after the button keep it at its natural width on the
    // left instead of filling the row.
    osc->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* oscRow = new QWidget;
    auto* oscLayout = new QHBoxLayout(oscRow);
    oscLayout->setContentsMargins(0, 0, 0, 0);
    oscLayout->addWidget(osc);
    oscLayout->addStretch(1);
    column->addWidget(card("OSC", oscRow));
    // The resizable scroll area grows the page to at least the viewport's height; this stretch
    // takes the spare height, so the sections stay packed at the top.
    column->addStretch(1);
    scroll->setWidget(page);
    outer->addWidget(scroll);
    resize(640, 760);
}

}  // namespace kestrova
