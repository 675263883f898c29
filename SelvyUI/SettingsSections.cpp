/*
 * Builds two sections of the settings view and writes their choices through the shared defaults.
 * The skip-words field edits plain text and stores it when Return is pressed, focus leaves or the
 * view hides, then shows the text read back from the store. The title section loads the chosen
 * fields once into its own copy; each field switch changes that copy, saves it and calls
 * `refresh`, which recomputes the sample, the warning and the note. The wording and the rules come
 * from `SettingsText`, and the widgets here just show the results.
 */
#include "SelvyUI/SettingsSections.h"

#include "SelvyUI/FieldText.h"
#include "SelvyUI/SettingsText.h"
#include "SelvyUI/Theme.h"
#include "foundation/UserDefaults.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvy::ui {

namespace {

// Builds a label in the given text style, choosing between the primary and secondary ink.
QLabel* styled(const QString& text, Theme::TextStyle style, bool secondary)
{
    return Theme::text(text, style, secondary ? Theme::Ink::secondary : Theme::Ink::primary);
}

}  // namespace

// Lays out caption, field and reset button in one row with the explanation below. The field is
// filled before its signals are connected, so building the view stores nothing.
PreviewSkipWordsField::PreviewSkipWordsField(UserDefaults& defaults, QWidget* parent) : QWidget(parent), m_defaults(defaults)
{
    setObjectName("previewSkipWords");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    QLabel* caption = styled("Leave out of previews", Theme::TextStyle::caption, false);
    caption->setWordWrap(false);
    row->addWidget(caption);
    m_text = new QLineEdit(QString::fromStdString(SettingsText::skipWordsText(m_defaults)));
    m_text->setObjectName("skipWordsText");
    m_text->setPlaceholderText("click, guide");
    m_text->setAccessibleName("Leave out of previews");
    // Lets `eventFilter` see the field lose focus, which is one of the moments that store the
    // words.
    m_text->installEventFilter(this);
    // Escape puts back what the field held when entered, as in every other field.
    keepEnteredText(m_text);
    connect(m_text, &QLineEdit::returnPressed, this, &PreviewSkipWordsField::commit);
    // Typing only updates the reset button; nothing is written to the defaults until a commit.
    connect(m_text, &QLineEdit::textChanged, this, &PreviewSkipWordsField::refreshReset);
    row->addWidget(m_text, 1);
    m_reset = new QPushButton("Reset to default");
    m_reset->setObjectName("skipWordsReset");
    connect(m_reset, &QPushButton::clicked, this, &PreviewSkipWordsField::reset);
    row->addWidget(m_reset);
    column->addLayout(row);
    column->addWidget(styled("Tracks whose name contains any of these words are left out of the preview and waveform. Separate words "
                             "with commas. The built song is never affected.",
                             Theme::TextStyle::caption, true));
    // The initial text was set before `textChanged` was connected, so the button's state has to be
    // worked out once by hand. It must come after `m_reset` exists.
    refreshReset();
}

PreviewSkipWordsField::~PreviewSkipWordsField() = default;

// Stores the words and replaces the typed text with what the store gives back, so the field shows
// the stored form. It may run several times for one edit, for example on Return and again when
// focus leaves; the later runs parse the text the earlier one put back.
void PreviewSkipWordsField::commit()
{
    m_text->setText(QString::fromStdString(SettingsText::commitSkipWords(m_defaults, m_text->text().toStdString())));
    // What Return stored is what Escape comes back to: Escape never takes back stored words.
    restartEnteredText(m_text);
}

// Clears the stored words, then shows the text that results. When the text differs, `textChanged`
// fires and `refreshReset` updates the button. If the click takes focus from the field, `commit`
// has already run, and the reset removes what it stored.
void PreviewSkipWordsField::reset() { m_text->setText(QString::fromStdString(SettingsText::resetSkipWords(m_defaults))); }

// Judges the text in the field, stored or not, so the button follows each keystroke.
void PreviewSkipWordsField::refreshReset() { m_reset->setEnabled(SettingsText::skipWordsResetEnabled(m_text->text().toStdString())); }

bool PreviewSkipWordsField::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed: the base class result is returned, so the line edit still
    // handles its own focus change.
    if (watched == m_text && event->type() == QEvent::FocusOut) commit();
    return QWidget::eventFilter(watched, event);
}

void PreviewSkipWordsField::hideEvent(QHideEvent* event)
{
    // Closing the settings stores what was typed, Return or not.
    commit();
    QWidget::hideEvent(event);
}

// `m_fields` is read from the defaults once, here. From then on the switches edit this copy, so a
// change made to the defaults elsewhere does not reach an open view.
SongTitleSettings::SongTitleSettings(UserDefaults& defaults, QString takesEffect, std::optional<std::string> outdatedReader,
                                     QWidget* parent)
    : QWidget(parent), m_defaults(defaults), m_outdatedReader(std::move(outdatedReader)), m_fields(SongTitleFields::current(defaults))
{
    setObjectName("songTitleSettings");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_sample = new QLabel;
    m_sample->setObjectName("titleSample");
    m_sample->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono("monospace");
    mono.setStyleHint(QFont::Monospace);
    m_sample->setFont(mono);
    m_sample->setContentsMargins(8, 6, 8, 6);
    m_sample->setStyleSheet("QLabel { background: rgba(128,128,128,26); border-radius: 6px; }");
    column->addWidget(m_sample);
    column->addWidget(styled("What each song's title locator says after its name, which is what AbleSet shows with the song. Takes effect " +
                                 takesEffect + ".",
                             Theme::TextStyle::caption, true));
    // Pairs a switch's wording with a pointer to the member it controls, so one loop can build and
    // connect all the field switches.
    struct Switch {
        const char* title;
        const char* help;
        bool SongTitleFields::*field;
    };
    const Switch switches[] = {
        {"Artist", "The song's artist, from its folder name.", &SongTitleFields::artist},
        {"Key", "The key the song plays in, transposed with it. Click loops keep their key either way, since the title is the only place a loop's key is kept.",
         &SongTitleFields::key},
        {"BPM", "The tempo the song starts at, read off the tempo map.", &SongTitleFields::tempo},
        {"Time signature", "The meter the song starts in.", &SongTitleFields::time},
    };
    // Each switch: its title over its explanation, 2 points apart.
    const auto addSwitch = [column](const char* title, const char* help, bool on) {
        auto* pair = new QVBoxLayout;
        pair->setSpacing(2);
        auto* box = new QCheckBox(title);
        box->setObjectName(title);
        // Set before the caller connects `toggled`, so showing the stored state does not write it
        // back.
        box->setChecked(on);
        pair->addWidget(box);
        auto* helpLabel = styled(help, Theme::TextStyle::caption, true);
        // Indents the explanation by 22 so that it starts to the right of the check box's
        // indicator.
        helpLabel->setContentsMargins(22, 0, 0, 0);
        pair->addWidget(helpLabel);
        column->addLayout(pair);
        return box;
    };
    for (const Switch& entry : switches) {
        QCheckBox* box = addSwitch(entry.title, entry.help, m_fields.*(entry.field));
        // The member pointer is captured by value because `switches` is a local array that is gone
        // once the constructor returns. The whole set of fields is saved on each toggle, then the
        // dependent labels are refreshed.
        connect(box, &QCheckBox::toggled, this, [this, field = entry.field](bool on) {
            m_fields.*field = on;
            m_fields.save(m_defaults);
            refresh();
        });
    }
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    Theme::makeDivider(line);
    column->addWidget(line);
    // This choice is kept apart from `m_fields` and is written straight to its own key. It needs
    // no `refresh`, since the sample, warning and note depend on the fields alone.
    QCheckBox* lane = addSwitch("Song name lane matches the title",
                                "The SONG TITLE lane's name follows the title locator, #tags included or left out.",
                                SetTitles::laneMatchesTitle(defaults));
    connect(lane, &QCheckBox::toggled, this,
            [this](bool on) { m_defaults.set(SetTitles::kLaneMatchesTitleKey, on); });
    m_warning = styled(QString(), Theme::TextStyle::caption, false);
    m_warning->setObjectName("outdatedWarning");
    Theme::style(m_warning, Theme::TextStyle::caption, Theme::orange());
    column->addWidget(m_warning);
    m_emptyNote = styled("With everything off the title keeps an empty {}, so set lists read back from a set and the Live link still know "
                         "it's a song's title and not a section.",
                         Theme::TextStyle::caption, true);
    m_emptyNote->setObjectName("emptyTitleNote");
    column->addWidget(m_emptyNote);
    // Has to come last, because it writes to the sample, warning and note labels created above.
    refresh();
}

// Brings the three dependent labels in line with `m_fields`. A hidden label takes no room in the
// layout, so the section grows and shrinks as the warning and the note come and go.
void SongTitleSettings::refresh()
{
    m_sample->setText(QString::fromStdString(SettingsText::sampleTitle(m_fields)));
    const auto warning = SettingsText::outdatedWarning(m_outdatedReader, m_fields);
    m_warning->setText(warning ? "\u26A0 " + QString::fromStdString(*warning) : QString());
    m_warning->setVisible(warning.has_value());
    m_emptyNote->setVisible(SettingsText::showsEmptyTitleNote(m_fields));
}

}  // namespace selvy::ui
