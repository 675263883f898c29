/*
 * Builds one pad's row of widgets and keeps it in step with the model's tables. User changes share
 * one path: the handler writes through the model, calls `refresh` to redraw the row from what was
 * stored, then emits `changed`, so the host hears of it once table and row agree. `refresh` itself
 * emits no `changed`, so it can also follow a change the host made. The family menu's items and
 * check marks are left to `rebuildMenu`, which runs before each opening.
 */
#include "SelvyUI/ClickPadControls.h"

#include "SelvyUI/AppStyle.h"
#include "SelvyUI/MenuButton.h"
#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QToolButton>

namespace selvy::ui {

PitchStepper::PitchStepper(QWidget* parent) : QSpinBox(parent)
{
    setRange(ClickPadModel::minPitch, ClickPadModel::maxPitch);
    setSingleStep(1);
    QFont digits = Theme::font(Theme::TextStyle::caption);
    digits.setStyleHint(QFont::Monospace);
    digits.setFamily(QStringLiteral("monospace"));
    setFont(digits);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setAccessibleName(tr("Pitch in semitones"));
}

QString PitchStepper::textFromValue(int value) const
{
    return QString::fromStdString(ClickPadModel::pitchLabel(value));
}

// Undoes `textFromValue`: "+3 st" loses its unit and plus sign and reads as 3, "-5 st" as -5. Text
// that holds no number reads as 0.
int PitchStepper::valueFromText(const QString& text) const
{
    QString digits = text;
    digits.remove(QStringLiteral("st")).remove(QLatin1Char('+'));
    return digits.trimmed().toInt();
}

QValidator::State PitchStepper::validate(QString& input, int&) const
{
    QString digits = input;
    digits.remove(QStringLiteral("st")).remove(QLatin1Char('+'));
    digits = digits.trimmed();
    // An empty field or a lone minus sign is a number still being typed, so it must not be
    // refused.
    if (digits.isEmpty() || digits == QLatin1String("-")) {
        return QValidator::Intermediate;
    }
    bool ok = false;
    const int value = digits.toInt(&ok);
    if (!ok) {
        return QValidator::Invalid;
    }
    // A number out of range, such as 30, counts as unfinished rather than wrong, so the keystroke
    // is let through.
    return value >= minimum() && value <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
}

ClickPadControls::ClickPadControls(ClickPadModel model, int nameWidth, QWidget* parent) : QWidget(parent), m_model(std::move(model))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const QString pad = QString::fromStdString(m_model.pad());
    // Without a mute table `m_mute` stays null, which `refresh` checks before touching it.
    if (m_model.hasMuteControl()) {
        m_mute = new QToolButton(this);
        m_mute->setAutoRaise(true);
        m_mute->setFixedWidth(18 + 6);
        m_mute->setFocusPolicy(Qt::StrongFocus);
        connect(m_mute, &QToolButton::clicked, this, [this] {
            m_model.toggleMute();
            refresh();
            emit changed();
        });
        row->addWidget(m_mute, 0, Qt::AlignVCenter);
    }
    m_name = new QLabel(pad, this);
    m_name->setFixedWidth(nameWidth);
    m_name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(m_name, 0, Qt::AlignVCenter);

    m_family = new MenuButton(this);
    m_family->setPopupMode(QToolButton::InstantPopup);
    m_family->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_family->setFocusPolicy(Qt::StrongFocus);
    m_family->setAccessibleName(tr("Click family for %1").arg(pad));
    m_menu = new QMenu(m_family);
    m_family->setMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, &ClickPadControls::rebuildMenu);
    row->addWidget(m_family, 0, Qt::AlignVCenter);

    m_pitch = new PitchStepper(this);
    m_pitch->setAccessibleName(tr("Pitch of %1 in semitones").arg(pad));
    connect(m_pitch, &QSpinBox::valueChanged, this, [this](int value) {
        m_model.setPitch(value);
        refresh();
        emit changed();
    });
    row->addWidget(m_pitch, 0, Qt::AlignVCenter);
    row->addStretch(1);
    rebuildMenu();
    // The handlers are connected by now, but `refresh` blocks the stepper's signal, so filling the
    // row emits no `changed`.
    refresh();
}

QMenu* ClickPadControls::familyMenu()
{
    // The menu object stays the same but its actions are replaced, so an action obtained earlier
    // must not be used after this call.
    rebuildMenu();
    return m_menu;
}

void ClickPadControls::refresh()
{
    const bool muted = m_model.isMuted();
    if (m_mute != nullptr) {
        const QColor ink = muted ? Theme::red() : Theme::secondary(palette());
        m_mute->setIcon(Symbols::icon(muted ? "speaker.slash.fill" : "speaker.wave.2.fill", ink, 16));
        const QString help = muted ? tr("Muted: click to unmute this pad") : tr("Playing: click to mute this pad");
        m_mute->setToolTip(help);
        m_mute->setAccessibleName(muted ? tr("Unmute %1").arg(QString::fromStdString(m_model.pad()))
                                        : tr("Mute %1").arg(QString::fromStdString(m_model.pad())));
        m_mute->setAccessibleDescription(help);
    }
    Theme::style(m_name, Theme::TextStyle::caption, muted ? Theme::secondary(palette()) : Theme::primary(palette()));
    m_family->setText(QString::fromStdString(m_model.menuLabel()));
    QPalette ink = m_family->palette();
    // The default sound is told in the quieter ink, still readable on the button's palest shade.
    ink.setColor(QPalette::ButtonText, m_model.usesDefault() ? Theme::readable(Theme::secondary(palette()), AppStyle::palestButtonFace(palette()))
                                                             : Theme::primary(palette()));
    m_family->setPalette(ink);
    // Without the blocker, showing a value would run the `valueChanged` handler, writing the table
    // again and emitting `changed`. A stored pitch beyond the range, say 30, shows as 24 while the
    // table keeps 30.
    const QSignalBlocker quiet(m_pitch);
    m_pitch->setValue(m_model.currentPitch());
}

void ClickPadControls::rebuildMenu()
{
    m_menu->clear();
    QAction* classic = m_menu->addAction(tr("Classic (default)"));
    // `isChecked` is false for every family while the default is in use, so this mark and one in
    // the tree never appear together.
    if (m_model.usesDefault()) {
        classic->setIcon(Symbols::icon("checkmark", Theme::primary(palette())));
    }
    connect(classic, &QAction::triggered, this, [this] {
        m_model.pickDefault();
        refresh();
        emit changed();
    });
    const GuidePack::ClickNode& tree = m_model.tree();
    if (!tree.families.empty() || !tree.children.empty()) {
        m_menu->addSeparator();
        addBranch(m_menu, tree);
    }
}

// Adds a node's children as submenus, each filled by recursion, and then its own families as
// items. The top node's name is not shown, as its contents go straight into the family menu.
void ClickPadControls::addBranch(QMenu* menu, const GuidePack::ClickNode& node)
{
    for (const GuidePack::ClickNode& child : node.children) {
        addBranch(menu->addMenu(QString::fromStdString(child.name)), child);
    }
    for (const std::string& family : node.families) {
        QAction* item = menu->addAction(QString::fromStdString(family));
        if (m_model.isChecked(family)) {
            item->setIcon(Symbols::icon("checkmark", Theme::primary(palette())));
        }
        connect(item, &QAction::triggered, this, [this, family] {
            m_model.pickFamily(family);
            refresh();
            emit changed();
        });
    }
}

}  // namespace selvy::ui
