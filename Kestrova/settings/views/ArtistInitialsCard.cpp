/*
 * Shows the stored initials overrides and lets the user add or remove them, without touching the
 * disk on the UI thread. Adding, removing and reloading all go through one path: ask the sound
 * library service for the library's place, run the optional write and then a read on the file
 * queue, and bring the rows back through the card's event loop. The rows on screen are therefore
 * what was read back from the store, not what was typed. A count of requests under way tells
 * whether the card is still loading.
 */
#include "settings/views/ArtistInitialsCard.h"

#include "SelvyUI/Symbols.h"
#include "common/views/ViewParts.h"
#include "cuelibrary/SoundLibraryService.h"

#include "foundation/HandedOver.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrova {

namespace fs = std::filesystem;
using selvy::ui::Theme::TextStyle;
using ViewParts::Tone;

ArtistInitialsCard::ArtistInitialsCard(SoundLibraryService& sounds, QThreadPool& fileWork, QWidget* parent)
    : QGroupBox(parent), m_sounds(sounds), m_fileWork(fileWork)
{
    auto* content = new QWidget;
    ViewParts::dressCard(*this, "Artist initials", "artistInitialsCard", content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    QLabel* about = ViewParts::label("The short name on a song's files is \u201cTitle - Initials\u201d, taken from the first letter of each word. "
                                     "Set an artist here when that reads wrong.",
                                     TextStyle::caption, Tone::secondary);
    about->setWordWrap(true);
    column->addWidget(about);
    m_empty = ViewParts::label("No overrides: every artist uses the usual rule.", TextStyle::caption, Tone::tertiary);
    m_empty->setObjectName("noOverrides");
    column->addWidget(m_empty);
    // The override rows get a layout of their own, so `redraw` can empty it completely without
    // touching the explanation above or the add row below.
    auto* rows = new QWidget;
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(4);
    column->addWidget(rows);
    column->addWidget(ViewParts::divider());
    auto* add = new QHBoxLayout;
    add->setSpacing(8);
    m_artist = new QLineEdit;
    m_artist->setObjectName("newArtist");
    m_artist->setPlaceholderText("Artist");
    m_artist->setAccessibleName("Artist");
    m_artist->setFixedWidth(170);
    m_initials = new QLineEdit;
    m_initials->setObjectName("newInitials");
    m_initials->setPlaceholderText("Initials");
    m_initials->setAccessibleName("Initials");
    m_initials->setFixedWidth(80);
    m_rule = ViewParts::label(QString(), TextStyle::caption2, Tone::tertiary);
    m_rule->setObjectName("ruleHint");
    m_add = new QPushButton("Add");
    m_add->setObjectName("addInitials");
    m_add->setAccessibleName("Add");
    add->addWidget(m_artist);
    add->addWidget(m_initials);
    add->addWidget(m_rule);
    add->addWidget(m_add);
    add->addStretch(1);
    column->addLayout(add);
    QLabel* later = ViewParts::label("Renaming a song that already exists is a separate step: this changes what NEW conversions are named, and "
                                     "what the Library proposes when you rename one.",
                                     TextStyle::caption2, Tone::tertiary);
    later->setWordWrap(true);
    column->addWidget(later);
    // Both fields feed the same refresh, because whether Add is allowed depends on the artist and
    // the initials together.
    connect(m_artist, &QLineEdit::textChanged, this, [this] { refreshAddRow(); });
    connect(m_initials, &QLineEdit::textChanged, this, [this] { refreshAddRow(); });
    connect(m_add, &QPushButton::clicked, this, [this] { addOverride(); });
    // Return in the initials field does not pass through the Add button, so its disabled state
    // does not stop it. `addOverride` makes the check itself for that reason.
    connect(m_initials, &QLineEdit::returnPressed, this, [this] { addOverride(); });
    refreshAddRow();
    redraw();
    // The first read finishes later through the event loop. Until then the card stands as the
    // `redraw` above left it, with no rows and the empty text.
    reload();
}

void ArtistInitialsCard::reload()
{
    writeThenRead({});
}

void ArtistInitialsCard::addOverride()
{
    // The same test that enables the button in `refreshAddRow`, so both ways of adding accept the
    // same input.
    if (!ArtistInitialsList::canAdd(m_artist->text().toStdString(), m_initials->text().toStdString())) return;
    // The texts are copied into the closure here, before the fields are cleared below, and the
    // write on the file queue never has to read a widget.
    writeThenRead([artist = m_artist->text().toStdString(), initials = m_initials->text().toStdString()](const fs::path& library) {
        ArtistInitialsList::store(artist, initials, library);
    });
    // Clearing a filled field emits `textChanged`, which runs `refreshAddRow` and brings the hint
    // and the button in line with the empty fields.
    m_artist->clear();
    m_initials->clear();
}

void ArtistInitialsCard::removeOverride(const std::string& artist)
{
    // Storing no initials, as `std::nullopt`, is how an override is taken away; the row itself
    // goes when the list has been read again.
    writeThenRead([artist](const fs::path& library) { ArtistInitialsList::store(artist, std::nullopt, library); });
}

void ArtistInitialsCard::writeThenRead(std::function<void(const fs::path&)> write)
{
    // A count rather than a flag, because requests can overlap. Two quick adds make it 2, the
    // first result brings it to 1 and `loading()` stays true until the second has arrived.
    ++m_pending;
    // The card can be destroyed while a request is under way. The guarded pointer turns null then,
    // and the callbacks that run for the card test it before using a member.
    QPointer<ArtistInitialsCard> self(this);
    m_sounds.readUserLibraryPlace([self, write = std::move(write)](const SoundLibraryService::UserLibraryPlace& place) {
        if (!self) return;
        // Writes and reads go in order on the file queue, so each read sees the writes before it.
        selvy::startHandedOver(self->m_fileWork, [self, write, library = place.library] {
            // `reload` passes an empty function, and calling an empty `std::function` would throw.
            if (write) write(library);
            std::vector<ArtistInitialsList::Row> rows = ArtistInitialsList::read(library);
            QMetaObject::invokeMethod(
                self.data(),
                selvy::HandedOver([self, rows = std::move(rows)]() mutable {
                    // Tested again, since the card may have gone between the posting of this call
                    // and its turn in the event loop.
                    if (!self) return;
                    --self->m_pending;
                    self->m_entries = std::move(rows);
                    self->redraw();
                }),
                Qt::QueuedConnection);
        });
    });
}

void ArtistInitialsCard::redraw()
{
    // `takeAt` gives null once the layout is empty, which ends the loop. A layout item does not
    // own its widget, so both are deleted. A click on a remove button does not delete that button
    // during its own signal, because the redraw it leads to arrives by a queued call.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_empty->setVisible(m_entries.empty());
    for (const ArtistInitialsList::Row& entry : m_entries) {
        auto* row = new QWidget;
        row->setObjectName("initialsRow");
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        QLabel* artist = ViewParts::label(QString::fromStdString(entry.artist), TextStyle::callout, Tone::primary);
        artist->setFixedWidth(170);
        artist->setToolTip(artist->text());
        line->addWidget(artist);
        auto* arrow = new QLabel;
        arrow->setPixmap(selvy::ui::Symbols::pixmap("arrow.right", selvy::ui::Theme::secondary(palette()), 10));
        line->addWidget(arrow);
        QLabel* initials = ViewParts::label(QString::fromStdString(entry.initials), TextStyle::callout, Tone::primary);
        QFont mono = initials->font();
        mono.setFamily("monospace");
        mono.setStyleHint(QFont::Monospace);
        initials->setFont(mono);
        line->addWidget(initials);
        // The rule's own initials are present only for some rows; the others get no remark at all.
        if (entry.ruleSays) {
            QLabel* rule = ViewParts::label("\u00b7 rule says " + QString::fromStdString(*entry.ruleSays), TextStyle::caption2, Tone::tertiary);
            rule->setObjectName("ruleSays");
            line->addWidget(rule);
        }
        line->addStretch(1);
        QToolButton* remove = ViewParts::symbolButton("minus.circle", "Back to the usual rule", Tone::secondary);
        remove->setAccessibleName("Back to the usual rule");
        line->addWidget(remove);
        // The name is captured by value, since the next read replaces `m_entries` and a reference
        // to `entry` would dangle.
        connect(remove, &QToolButton::clicked, this, [this, artistName = entry.artist] { removeOverride(artistName); });
        m_rows->addWidget(row);
    }
}

void ArtistInitialsCard::refreshAddRow()
{
    // The hint depends on the artist alone, and its label is hidden when there is nothing to say.
    const std::string hint = ArtistInitialsList::ruleHint(m_artist->text().toStdString());
    m_rule->setText(QString::fromStdString(hint));
    m_rule->setVisible(!hint.empty());
    m_add->setEnabled(ArtistInitialsList::canAdd(m_artist->text().toStdString(), m_initials->text().toStdString()));
}

}  // namespace kestrova
