/*
 * Shows one checkbox per available file and reports each tick at once. A click goes through
 * setTicked() to store(), which keeps the new list, tells onChange and calls refresh() to bring
 * the checkboxes, the count and the All button in line with m_chosen. m_refreshing stops the
 * checkboxes that refresh() changes from being taken for clicks. Done only closes the sheet, since
 * there is nothing left to hand over.
 */
#include "SelvyUI/FilePickerSheet.h"

#include "SelvyUI/FilePicker.h"
#include "SelvyUI/Theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvy::ui {

FilePickerSheet::FilePickerSheet(QString title, QString noun, std::vector<std::string> available, std::vector<std::string> chosen,
                                 Note note, Change onChange, QWidget* parent)
    : QDialog(parent), m_available(std::move(available)), m_chosen(std::move(chosen)), m_onChange(std::move(onChange))
{
    setObjectName("filePicker");
    setWindowTitle(title);
    setModal(true);
    setFixedSize(420, 460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(10);
    QLabel* heading = Theme::text(title, Theme::TextStyle::title3, Theme::Ink::primary);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    column->addWidget(Theme::text("With none ticked, every " + noun + " is copied, including any you add to the template later.",
                           Theme::TextStyle::caption, Theme::Ink::secondary));
    auto* header = new QHBoxLayout;
    m_all = new QPushButton("All");
    m_all->setObjectName("pickAll");
    // Buttons in a dialog are auto-default, so Return with the focus here would press All instead
    // of Done.
    m_all->setAutoDefault(false);
    // The empty list means every file; it is reported even if the list was already empty.
    connect(m_all, &QPushButton::clicked, this, [this] { store({}); });
    header->addWidget(m_all);
    header->addStretch(1);
    m_count = Theme::text(QString(), Theme::TextStyle::caption, Theme::Ink::secondary);
    m_count->setObjectName("pickCount");
    m_count->setWordWrap(false);
    header->addWidget(m_count);
    column->addLayout(header);
    m_list = new QListWidget;
    m_list->setObjectName("pickList");
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    for (const std::string& name : m_available) {
        auto* item = new QListWidgetItem(m_list);
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(6, 3, 6, 3);
        line->setSpacing(6);
        auto* box = new QCheckBox(QString::fromStdString(FilePicker::displayName(name)));
        box->setObjectName(QString::fromStdString("pick:" + name));
        // toggled also fires for setChecked(), unlike clicked, so the flag tells the user's change
        // from one made by refresh().
        connect(box, &QCheckBox::toggled, this, [this, name](bool on) {
            if (!m_refreshing) setTicked(name, on);
        });
        line->addWidget(box);
        // Calling an empty std::function throws, so a sheet without notes is tested for first.
        if (const auto remark = note ? note(name) : std::nullopt) {
            QLabel* noteLabel = Theme::text(QString::fromStdString(*remark), Theme::TextStyle::caption, Theme::Ink::secondary);
            noteLabel->setWordWrap(false);
            noteLabel->setObjectName(QString::fromStdString("note:" + name));
            line->addWidget(noteLabel);
        }
        line->addStretch(1);
        // The list takes the row's height from the item, not from the widget laid over it.
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
    }
    column->addWidget(m_list, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* done = new QPushButton("Done");
    done->setObjectName("pickDone");
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(done);
    column->addLayout(bottom);
    // Last, as it needs the checkboxes, m_count and m_all to exist.
    refresh();
}

void FilePickerSheet::setTicked(const std::string& name, bool on) { store(FilePicker::setTicked(name, on, m_chosen, m_available)); }

void FilePickerSheet::store(std::vector<std::string> chosen)
{
    // Stored before the callback, so chosen() already gives the new list inside onChange.
    m_chosen = std::move(chosen);
    if (m_onChange) m_onChange(m_chosen);
    refresh();
}

void FilePickerSheet::refresh()
{
    m_refreshing = true;
    // The clicked box can change again here: unticking the last chosen name empties m_chosen, and
    // isTicked() then ticks every row.
    for (const std::string& name : m_available)
        if (auto* box = findChild<QCheckBox*>(QString::fromStdString("pick:" + name))) box->setChecked(FilePicker::isTicked(name, m_chosen));
    m_refreshing = false;
    m_count->setText(QString::fromStdString(FilePicker::headerCount(m_chosen, m_available)));
    // Prominent (the accent, filled) while every file is copied; plain once a selection is made.
    const bool all = m_chosen.empty();
    m_all->setProperty("prominent", all);
    m_all->setStyleSheet(all ? QStringLiteral("QPushButton { background: %1; color: black; border-radius: 5px; padding: 3px 12px; }")
                                   .arg(Theme::accent().name())
                             : QString());
}

}  // namespace selvy::ui
