#pragma once

#include <QLabel>

#include <optional>
#include <string>
#include <vector>

namespace selvy::ui {

/// A song's title followed by its AbleSet tags ("#live #acoustic") in the tag colour, and
/// optionally its AbleSet colour dot between them. The title keeps the label's font and colour;
/// the tag colour follows the light or dark appearance. Main thread only.
class SongTitleText : public QLabel {
    Q_OBJECT
public:
    SongTitleText(std::string title, std::vector<std::string> nameTags, QWidget* parent = nullptr);

    void setTitle(std::string title, std::vector<std::string> nameTags, std::optional<std::string> colorName = std::nullopt);

    /// The rich text of a title: the title escaped, " ●" in the song colour when the name is one
    /// of the 18, " " + the joined tags in the tag colour when there are tags.
    static QString titleText(const std::string& title, const std::vector<std::string>& nameTags,
                             const std::optional<std::string>& colorName, bool dark);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    std::string m_title;
    std::vector<std::string> m_tags;
    std::optional<std::string> m_colorName;
};

}  // namespace selvy::ui
