// The shared widgets as a screen reader drives them, through Qt's accessibility interfaces: text
// set on a field reaches its handler however it arrives, and only the program's own write-back
// stays quiet; the chart's values are heard with their captions; and an open menu, with its
// submenu, is a window of the application with its items named.
#include "SelvyUI/AccessiblePopups.h"
#include "SelvyUI/ChartReview.h"
#include "SelvyUI/FieldText.h"
#include "charts/ParsedChart.h"
#include "model/ModelTestSupport.h"
#include "support/ParamNames.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace selvy::ui {

namespace {

using kestrova::testing::waitUntil;

/// One way text reaches a field that shows "Morning", and the text it must leave.
struct TextArrival {
    const char* label;
    // Acts on a field that already shows "Morning" and has its handler connected.
    std::function<void(QLineEdit&)> arrive;
    QString expected;
};

void PrintTo(const TextArrival& arrival, std::ostream* out) { *out << arrival.label; }

// Records a failure but still returns the node, since a fatal ASSERT cannot be used in a function
// that returns a value. Qt keeps ownership of the interface, so callers must not delete it.
QAccessibleInterface* accessible(QObject* object)
{
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(object);
    EXPECT_TRUE(node && node->isValid());
    return node;
}

class FieldTextArrivals : public ::testing::TestWithParam<TextArrival> {};

TEST_P(FieldTextArrivals, ReachTheHandlerWithTheFieldsText)
{
    QLineEdit field("Morning");
    // Every call is kept, because one arrival may reach the handler several times, as typing does
    // with each key. Only the last text has to be the full one.
    std::vector<QString> taken;
    onFieldText(&field, &field, [&taken](const QString& text) { taken.push_back(text); });
    GetParam().arrive(field);
    EXPECT_EQ(field.text(), GetParam().expected);
    // Has to stop the test, as back() on an empty vector is undefined.
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(taken.back(), GetParam().expected);
}

// Offsets count characters and the end is exclusive: inserting at 7 appends to "Morning", and
// deleting 0 to 4 leaves "ing". The plain setText case matters because QLineEdit does not emit
// textEdited for it, so a handler tied to that signal alone would miss it.
INSTANTIATE_TEST_SUITE_P(
    ScreenReader, FieldTextArrivals,
    ::testing::Values(
        TextArrival{"typed", [](QLineEdit& field) { QTest::keyClicks(&field, " Light"); }, "Morning Light"},
        TextArrival{"accessible value set", [](QLineEdit& field) { accessible(&field)->setText(QAccessible::Value, "Harbor Choir"); },
                    "Harbor Choir"},
        TextArrival{"accessible text inserted",
                    [](QLineEdit& field) { accessible(&field)->editableTextInterface()->insertText(7, " Light"); }, "Morning Light"},
        TextArrival{"accessible text replaced",
                    [](QLineEdit& field) { accessible(&field)->editableTextInterface()->replaceText(0, 7, "Evening"); }, "Evening"},
        TextArrival{"accessible text deleted",
                    [](QLineEdit& field) { accessible(&field)->editableTextInterface()->deleteText(0, 4); }, "ing"},
        TextArrival{"set by another program part", [](QLineEdit& field) { field.setText("Dawn"); }, "Dawn"}),
    selvy::test::LabelName{});

TEST(FieldText, TheModelsOwnTextIsShownWithoutComingBackAndAWriteBackEndsTheLoop)
{
    QLineEdit field;
    std::string model;
    // Shows whether a write-back returns: the handler itself calls showFieldText, so a write that
    // came back would raise the count above one for a single change.
    int handled = 0;
    // The model trims what it is given and shows its value again, as a model's change signal does.
    onFieldText(&field, &field, [&](const QString& text) {
        ++handled;
        model = text.trimmed().toStdString();
        showFieldText(&field, QString::fromStdString(model));
    });
    showFieldText(&field, "Stored");
    EXPECT_EQ(field.text(), "Stored");
    EXPECT_EQ(handled, 0) << "the model's own value is not handed back";

    // The spaces make the model's value differ from the field's text, so the handler really has to
    // rewrite the field while it is still handling the change.
    accessible(&field)->setText(QAccessible::Value, "  Harbor Choir ");
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(model, "Harbor Choir");
    EXPECT_EQ(field.text(), "Harbor Choir");

    // The caret stays where the user left it when the model shows what the field holds.
    field.setCursorPosition(3);
    // QLineEdit::setText would move the caret to the end, position 12 here. The caret staying at 3
    // shows that equal text leaves the field's editing state alone.
    showFieldText(&field, "Harbor Choir");
    EXPECT_EQ(field.cursorPosition(), 3);
}

TEST(ChartMetaBox, EveryValueIsHeardWithItsCaption)
{
    charts::ParsedChart chart;
    chart.artist = "Harbor Choir";
    chart.key = "D";
    // The half beat is there on purpose: the tempo is heard as the whole number 72. The meter is
    // left unset, and its caption must still be heard, with "none".
    chart.bpm = 72.5;
    ChartMetaBox box(chart, std::string("Morning Light"));
    std::set<std::string> names;
    // Collected as a set, so neither the order of the labels nor additional ones affect the test.
    for (QLabel* label : box.findChildren<QLabel*>()) names.insert(accessible(label)->text(QAccessible::Name).toStdString());
    for (const char* heard : {"Title: Morning Light", "Artist: Harbor Choir", "Key: D", "Tempo: 72 bpm", "Time: none"})
        EXPECT_TRUE(names.contains(heard)) << heard << " among " << ::testing::PrintToString(names);
}

/// The open windows the application's interface lists, by object.
std::vector<QObject*> applicationWindows()
{
    std::vector<QObject*> windows;
    QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp);
    // The null check sits in the loop condition, so without an application interface the list is
    // simply empty.
    for (int i = 0; app && i < app->childCount(); ++i)
        if (QAccessibleInterface* child = app->child(i)) {
            windows.push_back(child->object());
            // A screen reader walks both ways, so looking a child up must give back the index it
            // was fetched from.
            EXPECT_EQ(app->indexOfChild(child), i);
        }
    return windows;
}

// Keeps only children with the menu item role, in menu order. A separator has another role, so the
// test's main menu gives three names for its four entries.
std::vector<std::string> itemNames(QMenu* menu)
{
    std::vector<std::string> names;
    QAccessibleInterface* node = accessible(menu);
    for (int i = 0; node && i < node->childCount(); ++i)
        if (QAccessibleInterface* item = node->child(i); item && item->role() == QAccessible::MenuItem)
            names.push_back(item->text(QAccessible::Name).toStdString());
    return names;
}

TEST(OpenPopups, AreWindowsOfTheApplicationWithTheirItemsWhileOpen)
{
    exposeOpenPopups();
    QWidget window;
    window.resize(300, 200);
    window.show();
    QMenu menu(&window);
    menu.addAction("Edit");
    // The submenu belongs to the main menu, which deletes it, so the test holds only a plain
    // pointer.
    QMenu* family = menu.addMenu("Guide Family");
    family->addAction("Default (Nora)");
    family->addAction("Anna");
    menu.addSeparator();
    menu.addAction("Delete Song\u2026");

    // Asks for the window list afresh on each call, since opening and closing menus changes it.
    const auto listed = [](QObject* object) {
        const std::vector<QObject*> windows = applicationWindows();
        return std::find(windows.begin(), windows.end(), object) != windows.end();
    };
    EXPECT_TRUE(listed(&window));
    EXPECT_FALSE(listed(&menu)) << "a closed menu is no window";

    // popup() returns at once, unlike exec(), which would block the test until the menu closed;
    // hence the wait for the menu to be visible.
    menu.popup(window.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(waitUntil([&] { return menu.isVisible(); }));
    ASSERT_TRUE(listed(&menu));
    EXPECT_EQ(accessible(&menu)->role(), QAccessible::PopupMenu);
    EXPECT_EQ(itemNames(&menu), (std::vector<std::string>{"Edit", "Guide Family", "Delete Song\u2026"}));

    // Opened directly at a point instead of through its parent's entry, so the test does not
    // depend on pointer movement or the submenu delay.
    family->popup(window.mapToGlobal(QPoint(120, 10)));
    ASSERT_TRUE(waitUntil([&] { return family->isVisible(); }));
    EXPECT_TRUE(listed(family)) << "an open submenu too";
    EXPECT_EQ(itemNames(family), (std::vector<std::string>{"Default (Nora)", "Anna"}));

    family->close();
    menu.close();
    // Both menus must be hidden before the list is read again; the window itself has to outlast
    // them in it.
    ASSERT_TRUE(waitUntil([&] { return !menu.isVisible() && !family->isVisible(); }));
    EXPECT_FALSE(listed(&menu));
    EXPECT_FALSE(listed(family));
    EXPECT_TRUE(listed(&window));
}

}  // namespace

}  // namespace selvy::ui
