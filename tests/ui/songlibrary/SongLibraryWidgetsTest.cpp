// The Song Library's painted pieces on their own: the arrangement map's rows and hover, the
// returns diagram's curves, and the song list's filtering and row layout.
#include "songlibrary/views/ArrangementMap.h"
#include "songlibrary/views/LibraryDetailPage.h"
#include "songlibrary/views/LibrarySongList.h"
#include "SelvyUI/PaintRecorder.h"
#include "SelvyUI/Theme.h"
#include "SelvyUI/ViewChecks.h"

#include <QLabel>
#include <QApplication>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

#include <algorithm>

namespace kestrova {

namespace {

namespace rules = selvy::ui::LibraryRules;

// Song end and width go together: the end is given in beats, and a beat takes seven points unless
// the minimum width of 320 is larger. For the empty map 24 * 7 = 168, so the minimum applies.
TEST(ArrangementMapWidget, AnEmptyMapIs24BeatsWideWithItsNoteAndALongSongWidensIt)
{
    ArrangementMap map;
    map.resize(600, 200);
    map.setContent({});
    EXPECT_EQ(map.songEnd(), 24);
    EXPECT_EQ(map.contentWidth(), 320);
    EXPECT_TRUE(map.showsEmptyNote());
    EXPECT_EQ(map.sectionLane()->width(), 320);

    ArrangementMap::Content content;
    content.peaks = {0.5f, 1.0f};
    map.setContent(content);
    EXPECT_TRUE(map.showsEmptyNote()) << "peaks alone still leave the note";

    content.sections = {{0, "Intro"}, {10, "Verse"}};
    // The last clip starts at 92 and lasts 8 beats, so it ends at 100. The map leaves 8 beats
    // after it, which gives 108, and 108 * 7 = 756 points. "Lights" has no clips but still gets a
    // row.
    content.lanes = {{"+GUIDE", {{92, "END", 8}}, false}, {"Lights", {}, true}};
    map.setContent(content);
    EXPECT_FALSE(map.showsEmptyNote());
    EXPECT_EQ(map.songEnd(), 108);
    EXPECT_EQ(map.contentWidth(), 756);
    ASSERT_EQ(map.cueLanes().size(), 2u);
    EXPECT_EQ(map.cueLanes()[0]->height(), 34);
    // Each lane adds 37 points: its own height of 34 and 3 more.
    EXPECT_GE(map.height(), 83 + 2 * 37);
}

TEST(ArrangementMapWidget, HoverPicksTheSectionLeftOfThePointerAndAClipStartWithin16Points)
{
    ArrangementMap map;
    ArrangementMap::Content content;
    // Given out of order on purpose. The hovered index counts sections from left to right, so 0 is
    // Verse at beat 8 and 1 is Chorus at beat 40.
    content.sections = {{40, "Chorus"}, {8, "Verse"}};
    content.lanes = {{"+GUIDE", {{20, "HIT", 0.25}}, false}};
    map.setContent(content);
    MapSectionLane* sections = map.sectionLane();
    sections->setHoverX(1);
    EXPECT_EQ(sections->hovered(), 0u) << "left of every section: the first";
    // Beat 8 starts at 56 points, so 57 is just inside Verse, whose index is 0 only once the
    // sections are sorted.
    sections->setHoverX(8 * 7 + 1);
    EXPECT_EQ(sections->hovered(), 0u);
    // Far past the last section still picks the last one; there is no right-hand limit.
    sections->setHoverX(9999);
    EXPECT_EQ(sections->hovered(), 1u);
    // No position means the pointer has left, and the hover must go with it.
    sections->setHoverX(std::nullopt);
    EXPECT_EQ(sections->hovered(), std::nullopt);

    MapCueLane* lane = map.cueLanes().at(0);
    // The clip starts at 20 * 7 = 140 points. 157 is 17 away and misses; 156 is exactly 16 away
    // and still counts.
    lane->setHoverX(20 * 7 + 17);
    EXPECT_EQ(lane->hovered(), std::nullopt);
    lane->setHoverX(20 * 7 + 16);
    EXPECT_EQ(lane->hovered(), 0u);
    QImage image(lane->size(), QImage::Format_ARGB32);
    lane->render(&image);  // the hover box draws without reaching past the row
}

/// The texts a widget paints, as drawn.
std::vector<selvy::ui::PaintRecorder::Mark> paintedTexts(QWidget* widget)
{
    // The marks keep the order they were painted in, and the label tests below rely on it.
    std::vector<selvy::ui::PaintRecorder::Mark> texts;
    for (auto& mark : selvy::ui::PaintRecorder::record(widget))
        if (mark.kind == selvy::ui::PaintRecorder::Mark::Kind::text) texts.push_back(std::move(mark));
    return texts;
}

bool paints(const std::vector<selvy::ui::PaintRecorder::Mark>& texts, const QString& text)
{
    // The whole text must match, so "VERSE" is not satisfied by "VERSE 2", and a name that was
    // shortened does not count as painted.
    return std::any_of(texts.begin(), texts.end(), [&](const auto& mark) { return mark.text == text; });
}

TEST(ArrangementMapWidget, AShortSongFillsThePaneAndNamesEverySectionThatFitsWhole)
{
    // The pane stands on the stack and takes the map over through its layout, so the map is
    // deleted with it.
    QWidget pane;
    auto* column = new QVBoxLayout(&pane);
    auto* map = new ArrangementMap;
    column->addWidget(map);
    pane.resize(900, 260);
    ArrangementMap::Content content;
    // Short sections: a count of characters would cut these names, the font has room for them.
    content.sections = {{0, "VERSE"}, {8, "CHORUS"}, {16, "VERSE 2"}, {24, "CHORUS 2"}, {32, "A VERY LONG BRIDGE NAME"}, {36, "END"}};
    map->setContent(content);
    pane.show();
    // The layout gives the map its final width only when events are processed; measuring sooner
    // would use the width from before it was shown.
    QApplication::processEvents();
    auto* scroll = map->findChild<QScrollArea*>("arrangementMapScroll");
    ASSERT_NE(scroll, nullptr);
    const QWidget* rows = map->sectionLane();
    // The right edge of the rows as seen from the viewport. One point of slack is allowed below
    // for rounding.
    const int rowsEnd = rows->mapTo(scroll->viewport(), QPoint(rows->width(), 0)).x();
    EXPECT_GE(rowsEnd, scroll->viewport()->width() - 1) << "the rows reach the pane's right edge";
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << "nothing to scroll to";
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << "so no scroll bar stands under the map";
    EXPECT_TRUE(selvy::ui::ViewChecks::idleScrollBars(&pane).empty());

    const auto texts = paintedTexts(map->sectionLane());
    for (const char* name : {"VERSE", "CHORUS", "VERSE 2", "CHORUS 2", "END"}) EXPECT_TRUE(paints(texts, name)) << name;
    // A name longer than its section is shortened at its end and stays inside it.
    const auto cut = std::find_if(texts.begin(), texts.end(), [](const auto& mark) { return mark.text.startsWith("A VERY"); });
    // Guards the uses of cut below: if no such name was painted, the iterator must not be read.
    ASSERT_NE(cut, texts.end());
    EXPECT_TRUE(cut->text.endsWith(QChar(0x2026))) << cut->text.toStdString();
    // The long name's section runs from beat 32 to beat 36, where END starts, so beat 36 is the
    // furthest its text may reach.
    const double bridgeEnd = rules::beatX(36, map->songEnd(), map->contentWidth());
    // Painted marks are placed in the window's coordinates while beatX counts from the start of
    // the row, so the row's offset in the pane is added.
    EXPECT_LE(cut->rect.right(), rows->mapTo(&pane, QPoint(0, 0)).x() + bridgeEnd);

    // A song longer than the pane keeps its scale and scrolls.
    content.sections.push_back({400, "OUTRO"});
    map->setContent(content);
    QApplication::processEvents();
    // At seven points a beat a song beyond 400 beats needs over 2800 points, far more than the 900
    // of the pane, so the stretching used for the short song must not apply.
    EXPECT_EQ(map->contentWidth(), rules::contentWidth(map->songEnd(), 7));
    EXPECT_GT(scroll->horizontalScrollBar()->maximum(), 0);
    EXPECT_TRUE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_GE(scroll->viewport()->height(), map->sectionLane()->parentWidget()->height()) << "the bar takes room of its own, not the rows'";
}

// A lane's clips are labelled left to right, each label more than 30 points past the last one
// and drawn whole, whatever the clips are called: a count word just before a section's callout
// keeps its label and the callout goes without; hovering it names it.
TEST(ArrangementMapWidget, ALanesClipsAreLabelledSparselyFromTheLeftAndTheHoverNamesEachClip)
{
    ArrangementMap map;
    ArrangementMap::Content content;
    content.sections = {{0, "Intro"}};
    // Seven points a beat: FOUR at 0, CHORUS at 24.5, PRE-CHORUS at 70, HITS at 105, END at 644.
    content.lanes = {{"+GUIDE", {{0, "FOUR", 0.25}, {3.5, "CHORUS", 0.25}, {10, "PRE-CHORUS", 0.25}, {15, "HITS", 0.25}, {92, "END", 0.25}}, false}};
    map.setContent(content);
    map.resize(400, 300);  // narrower than the song: it scrolls at its own scale
    map.show();
    QApplication::processEvents();
    // Checks the scale everything below is worked out from. Were the song stretched to the pane,
    // the distances between the clips would change and other labels could appear.
    ASSERT_DOUBLE_EQ(rules::beatX(10, map.songEnd(), map.contentWidth()), 70);
    MapCueLane* lane = map.cueLanes().at(0);
    // Paints the lane afresh on each call, so the result follows the hover set just before.
    const auto labels = [&] {
        QStringList shown;
        for (const auto& mark : paintedTexts(lane)) shown << mark.text;
        return shown;
    };
    // CHORUS starts 24.5 points after FOUR, which is not more than 30, so it gets no label.
    // PRE-CHORUS is 70 past FOUR, HITS 35 past PRE-CHORUS, and END far beyond, so those three are
    // drawn.
    EXPECT_EQ(labels(), (QStringList{"FOUR", "PRE-CHORUS", "HITS", "END"}));

    lane->setHoverX(24.5);
    ASSERT_EQ(lane->hovered(), 1u);
    // The hovered clip's name is painted last, over the labels, which themselves stay as they
    // were.
    EXPECT_EQ(labels(), (QStringList{"FOUR", "PRE-CHORUS", "HITS", "END", "CHORUS"}));
}

TEST(ArrangementMapWidget, ASongWhoseTempoChangesShowsEachTempoWhereItStarts)
{
    ArrangementMap map;
    map.resize(700, 200);
    ArrangementMap::Content content;
    content.sections = {{0, "VERSE"}, {32, "CHORUS"}, {64, "OUTRO"}};
    // The change at beat 48 falls inside CHORUS, so tempo labels cannot simply follow the section
    // starts.
    content.tempo = {{0, 120}, {32, 92.5}, {48, 140}};
    map.setContent(content);
    map.show();
    QApplication::processEvents();
    // The whole map is recorded, not just the section lane, so the tempo labels are found wherever
    // in the map they are painted.
    const auto texts = paintedTexts(&map);
    std::vector<std::string> tempi;
    std::vector<double> lefts;
    for (const auto& mark : texts)
        if (mark.text.endsWith(" BPM")) {
            tempi.push_back(mark.text.toStdString());
            lefts.push_back(mark.rect.left());
        }
    // A whole tempo is written without decimals, and 92.5 keeps its fraction.
    EXPECT_EQ(tempi, (std::vector<std::string>{"120 BPM", "92.5 BPM", "140 BPM"}));
    // Stops the test before the indexing below if a label is missing.
    ASSERT_EQ(lefts.size(), 3u);
    EXPECT_LT(lefts[0], lefts[1]);
    EXPECT_LT(lefts[1], lefts[2]);
    // Each change is labelled where it starts on the beat scale the sections use.
    const double chorus = map.sectionLane()->mapTo(&map, QPoint(0, 0)).x() + rules::beatX(32, map.songEnd(), map.contentWidth());
    // Beat 32 is where both CHORUS and the second tempo start. The four points leave room for a
    // small gap between that position and the text.
    EXPECT_NEAR(lefts[1], chorus, 4);

    // One tempo throughout is no change: nothing is marked.
    content.tempo = {{0, 120}};
    map.setContent(content);
    QApplication::processEvents();
    for (const auto& mark : paintedTexts(&map)) EXPECT_FALSE(mark.text.endsWith(" BPM")) << mark.text.toStdString();
}

TEST(ReturnsDiagramWidget, ATrackNoReturnListsIsDrawnWithoutACurve)
{
    ReturnsDiagram diagram;
    std::vector<selvy::songcard::TrackRec> tracks(3);
    tracks[0].name = "Keys";
    tracks[1].name = "Click";
    tracks[2].name = "Bass";
    std::vector<selvy::songcard::ReturnRec> returns(2);
    returns[0].name = "Band";
    returns[0].stems = {"Keys"};
    returns[1].name = "Low";
    returns[1].stems = {"Bass"};
    diagram.setRouting(tracks, returns);
    // Each pair is a track's index and a return's index: Keys (0) goes to Band (0) and Bass (2) to
    // Low (1). Click (1) is in neither list, so it has no pair, and the tracks after it keep their
    // own indices.
    EXPECT_EQ(diagram.curves(), (std::vector<std::pair<size_t, size_t>>{{0, 0}, {2, 1}}));
    diagram.resize(diagram.sizeHint());
    QImage image(diagram.size(), QImage::Format_ARGB32);
    // Painting must also cope with the track that has no curve.
    diagram.render(&image);
}

// Builds a list row for the tests below. The set's path comes from the title, so titles within one
// list must differ for rowOf to tell the rows apart.
LibraryRow row(std::string title, std::vector<rules::Badge> badges = {}, std::string extraTags = {}, bool unapplied = false)
{
    LibraryRow r;
    r.set = "/lib/" + title + "/" + title + ".als";
    r.title = {title, true};
    r.subtitle = "G · 72 BPM";
    r.badges = std::move(badges);
    r.extraTags = std::move(extraTags);
    r.unapplied = unapplied;
    return r;
}

TEST(LibrarySongRows, TheSearchAndTagFilterNarrowTheRowsAndFindTheSelectedSong)
{
    LibrarySongListModel model;
    std::vector<LibraryRow> rows{row("Alpha"), row("Beta"), row("Gamma")};
    // Entries belong to the rows by position: the first is Alpha's tags and search text, and so
    // on.
    std::vector<rules::SearchEntry> entries{{{"live"}, "alpha"}, {{"Acoustic"}, "beta"}, {{"live", "acoustic"}, "gamma"}};
    model.setRows(rows, entries);
    EXPECT_EQ(model.rowCount(), 3);
    // Tags that differ only in case count as one, under the spelling met first: "Acoustic" from
    // Beta stands for Gamma's "acoustic" too.
    EXPECT_EQ(model.allTags(), (std::vector<std::string>{"Acoustic", "live"}));
    model.setTagFilter({"live"});
    EXPECT_EQ(model.rowCount(), 2);
    // The search applies on top of the tag filter. "live" leaves Alpha and Gamma, and "gam" then
    // leaves Gamma alone.
    model.setSearch("gam");
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.shownRow(0).title.text, "Gamma");
    // rowOf answers in shown rows: -1 for a song the filter hides, and 0 for Gamma although it was
    // third in the list given.
    EXPECT_EQ(model.rowOf(rows[0].set), -1);
    EXPECT_EQ(model.rowOf(rows[2].set), 0);
    model.setRows(rows, entries);
    EXPECT_EQ(model.rowCount(), 1) << "new rows keep the filter";
}

TEST(LibrarySongRows, ARowGrowsForExtraTagsAndBadgesAndPlacesThePencilLast)
{
    LibrarySongListModel model;
    selvy::songcard::SongCard card;
    // A version for which cardBadge gives a badge; its result is dereferenced below without a
    // test.
    card.version = 16;
    const std::vector<rules::Badge> badges{rules::guideBadge(selvy::liveset::GuideLaneKind::drumRack), *rules::cardBadge(&card)};
    model.setRows({row("Plain"), row("Full", badges, "#acoustic", true)}, {{}, {}});
    LibrarySongDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 300, 80);
    // Both heights are asked for at the same width of 300, so the difference comes from the rows'
    // contents.
    const int plain = delegate.sizeHint(option, model.index(0)).height();
    const int full = delegate.sizeHint(option, model.index(1)).height();
    EXPECT_GT(full, plain);
    const auto rects = LibrarySongDelegate::badgeRects(option, model.shownRow(1));
    // Two badges and the pencil, which is there because the row is marked unapplied. It has no
    // badge of its own and takes the last rectangle.
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_LT(rects[0].right(), rects[1].left());
    EXPECT_GT(rects[2].left(), rects[1].right()) << "the pencil sits at the row's right end";
    QListView view;
    view.setModel(&model);
    view.setItemDelegate(&delegate);
    view.resize(300, 200);
    QImage image(view.size(), QImage::Format_ARGB32);
    view.render(&image);
    view.setItemDelegate(nullptr);
}

TEST(LibrarySongRows, EveryBadgeReadsOnItsPillInBothAppearancesOnAPlainOrASelectedRow)
{
    using selvy::liveset::GuideLaneKind;
    using selvy::racks::ClickLaneKind;
    // One strip becomes one row, and each holds a single badge, so a fault can be traced to the
    // badge that caused it.
    std::vector<std::vector<rules::Badge>> strips;
    for (const GuideLaneKind kind : {GuideLaneKind::audioEmpty, GuideLaneKind::audio, GuideLaneKind::drumRack, GuideLaneKind::ableSetCues})
        strips.push_back({rules::guideBadge(kind)});
    for (const ClickLaneKind kind : {ClickLaneKind::audioEmpty, ClickLaneKind::audio, ClickLaneKind::drumRack})
        strips.push_back({rules::clickBadge(kind)});
    selvy::songcard::SongCard old;
    old.version = 16;
    strips.push_back({*rules::cardBadge(&old)});
    // lockedBadge may give nothing, so its row is added only when there is a badge to paint.
    if (const auto locked = rules::lockedBadge(11)) strips.push_back({*locked});
    for (const bool dark : {false, true}) {
        QWidget window;
        window.setObjectName("libraryWindow");
        window.setPalette(selvy::ui::Theme::palette(dark));
        auto* column = new QVBoxLayout(&window);
        LibrarySongListModel model;
        std::vector<LibraryRow> rows;
        for (std::size_t i = 0; i < strips.size(); ++i) rows.push_back(row("Song " + std::to_string(i), strips[i]));
        // One blank entry for each row, as the two lists go by position.
        model.setRows(rows, std::vector<rules::SearchEntry>(rows.size()));
        LibrarySongDelegate delegate;
        auto* view = new QListView;
        view->setObjectName("songList");
        view->setModel(&model);
        view->setItemDelegate(&delegate);
        column->addWidget(view);
        // Allows 80 points a row so that the rows fit without scrolling; contrast is measured on
        // what is painted, and a row out of sight would go unchecked.
        window.resize(380, 80 * static_cast<int>(rows.size()));
        window.show();
        // One row is selected and the others stay plain, so a single painting covers both
        // backgrounds.
        view->setCurrentIndex(model.index(1));
        // A few turns let the layout, the selection and the repaints they cause settle before the
        // colours are measured.
        for (int turn = 0; turn < 3; ++turn) QApplication::processEvents();
        const std::vector<selvy::ui::ViewChecks::Fault> faults = selvy::ui::ViewChecks::paintedContrasts(&window);
        std::string listed;
        for (const auto& fault : faults) listed += "\n  " + fault.where + ": " + fault.detail;
        EXPECT_TRUE(faults.empty()) << (dark ? "dark" : "light") << listed;
        // The view does not own its delegate. The delegate is a local declared after the window
        // and so destroyed before it, so it is taken off the view first.
        view->setItemDelegate(nullptr);
    }
}

}  // namespace

}  // namespace kestrova
