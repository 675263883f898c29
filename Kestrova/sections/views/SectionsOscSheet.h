#pragma once

#include <QDialog>
#include <QString>

#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;

namespace kestrova {

/// The sheet in which an OSC clip's command text is typed, with suggestions from the catalog.
class SectionsOscSheet : public QDialog {
    Q_OBJECT
public:
    SectionsOscSheet(QString text, std::vector<std::string> suggestions, QWidget* parent = nullptr);
    QString text() const;

private:
    void refresh();
    std::vector<std::string> m_suggestions;
    QLineEdit* m_field = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_none = nullptr;
};

}  // namespace kestrova
