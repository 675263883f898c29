#pragma once

#include <QObject>

#include "foundation/Uuid.h"

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace kestrova {

class LaneDefaultsService;
class PlacesService;

/// A list of the user's defaults as its sheet edits it: the custom-lane names of "Custom Lane
/// Defaults" (one text a row, the name) or the track-name rules of "Track Name Defaults" (two:
/// the pattern and the replacement). Every change goes straight into the service, which stores
/// the whole list at once (the rules: and lets every song's rule-made renames follow before the
/// call returns, a song's own renames kept). There is no working copy, no reordering and no
/// undo. Main thread.
class DefaultsList : public QObject {
    Q_OBJECT
public:
    /// One row: its id and its texts, in the sheet's column order.
    struct Row {
        selvy::Uuid id;
        std::vector<std::string> texts;
        bool operator==(const Row&) const = default;
    };

    /// The saved custom lanes; `lanes` must outlive the list.
    explicit DefaultsList(LaneDefaultsService& lanes, QObject* parent = nullptr);
    /// The track-name rules in the order they are tried; `places` must outlive the list.
    explicit DefaultsList(PlacesService& places, QObject* parent = nullptr);
    ~DefaultsList() override;

    /// The rows in list order.
    std::vector<Row> rows() const;
    /// True when there is no row: the rules' sheet shows its empty-state texts instead.
    bool isEmpty() const { return rows().empty(); }
    /// The name "Add" gives a custom lane when the list holds `count`: "Lane " and `count` + 1.
    /// It may equal a name already in the list.
    static std::string nextLaneName(size_t count);
    /// Appends a row with a fresh id (a lane named by `nextLaneName`, a rule with an empty
    /// pattern and replacement); answers its id.
    selvy::Uuid add();
    /// Sets text `column` of the row with that id, as typed; nothing happens when no row has it.
    void setText(const selvy::Uuid& id, size_t column, const std::string& text);
    /// Removes the rows at those positions, keeping the order of the others; positions past the
    /// end are ignored.
    void remove(const std::set<size_t>& positions);
    /// Removes the row with that id; nothing happens when no row has it.
    void removeRow(const selvy::Uuid& id);

signals:
    /// Rows were added or removed (here or by anyone else changing the list).
    void rowsChanged();
    /// The same rows in the same order, with a text changed.
    void textsChanged();

private:
    /// How the list reads and stores its service's rows.
    struct Store {
        std::function<std::vector<Row>()> read;
        std::function<void(std::vector<Row>)> write;
        /// The texts of a row added after `count` rows.
        std::function<std::vector<std::string>(size_t count)> fresh;
    };
    DefaultsList(Store store, QObject* parent);
    /// Tells the sheet whether the list changed its rows or only their texts.
    void follow();

    Store m_store;
    /// The rows' ids as last told, to tell a new row from an edited one.
    std::vector<selvy::Uuid> m_ids;
};

}  // namespace kestrova
