#pragma once

#include "SelvyUI/ArrangementRules.h"
#include "arrange/ArrangementDraft.h"
#include "liveset/TempoMap.h"

#include <QAbstractButton>
#include <QColor>
#include <QScrollArea>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

class QMenu;

/// The arrangement editor's timeline: a strip of section cards, each as wide as the bars its
/// section plays, over the song's waveform, with insert dots and seam markers. The views own no
/// data: they show the values they are given and hand every action back through a callback that
/// carries a section index or an insert position. Main thread only.
namespace selvy::ui {

/// The round add button: a white plus on a disc in the accent when armed, else on a faint disc.
class InsertDot : public QAbstractButton {
    Q_OBJECT
public:
    InsertDot(bool armed, QColor accent, std::function<void()> action, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {20, 20}; }
    bool armed() const { return m_armed; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_armed;
    QColor m_accent;
};

/// The round button on a join between two cards: filled in the accent when the seam crossfades.
class SeamMarker : public QAbstractButton {
    Q_OBJECT
public:
    SeamMarker(bool on, QColor accent, std::function<void()> action, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {18, 18}; }
    bool on() const { return m_on; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_on;
    QColor m_accent;
};

/// Faint bar lines and the part of the song's waveform a section plays. Takes no clicks.
class SectionWaveform : public QWidget {
    Q_OBJECT
public:
    struct Values {
        const std::vector<float>* peaks = nullptr;  ///< the song's peaks; must outlive the view
        double duration = 0;
        std::optional<std::pair<double, double>> range;
        TempoMap tempo;
        int64_t bars = 1;
    };
    explicit SectionWaveform(Values values, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Values m_values;
};

/// The bars a trim would cut, darkened, hatched and labelled over a card. Takes no clicks.
class TrimPreview : public QWidget {
    Q_OBJECT
public:
    TrimPreview(int64_t head, int64_t tail, int64_t total, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int64_t m_head;
    int64_t m_tail;
    int64_t m_total;
};

/// One arranged section: waveform, title, badges, loop control, the owner's menu, remove button
/// and the insert dot after it. Double-clicking it asks to play the section.
class SectionCard : public QWidget {
    Q_OBJECT
public:
    struct Values {
        QColor color;  ///< the palette colour of the section (gray without one)
        int64_t played = 0;
        int64_t loopCount = 0;
        bool trimmed = false;
        bool countIn = false;
        std::string displayName;
        int64_t fullBars = 0;
        std::optional<std::pair<int64_t, int64_t>> preview;
        double width = ArrangementLayout::minimumCardWidth;
        double height = ArrangementLayout::cardHeight;
        const std::vector<float>* peaks = nullptr;
        double duration = 0;
        std::optional<std::pair<double, double>> range;
        TempoMap tempo;
        QColor accent;
        std::optional<QColor> liveTint;
        bool addArmed = false;
        bool loopsEnabled = true;
        int64_t index = 0;  ///< names the card's controls for assistive technology
    };
    struct Actions {
        std::function<void()> onRemove;
        std::function<void()> onLoop;
        std::function<void(int64_t)> onSetLoop;  ///< empty: the plain loop button
        std::function<void()> onLoopCustom;      ///< empty: no "Other count…"
        std::function<void()> onPlay;
        std::function<void()> onAdd;
        std::function<QMenu*(QWidget* parent)> menu;  ///< the owner's section menu
    };
    SectionCard(Values values, Actions actions, QWidget* parent = nullptr);

    const Values& values() const { return m_values; }
    /// The title the card shows.
    QString title() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    Values m_values;
    Actions m_actions;
    QString m_title;
};

/// The scrollable strip of cards over one draft.
class ArrangementTimeline : public QScrollArea {
    Q_OBJECT
public:
    static constexpr double pointsPerBar = ArrangementLayout::pointsPerBar;
    static constexpr double cardHeight = ArrangementLayout::cardHeight;

    struct Values {
        const arrange::ArrangementDraft* draft = nullptr;  ///< must outlive the next `setValues`
        std::vector<float> peaks;
        double duration = 0;
        TempoMap tempo;
        double zoom = 1;
        std::optional<int64_t> addingAt;
        std::optional<std::tuple<int64_t, int64_t, int64_t>> pendingTrim;  ///< index, head, tail
        QColor accent;
        bool loopsEnabled = true;
        std::optional<int64_t> visibleCount;
        std::map<int64_t, QColor> liveTints;
        std::map<int64_t, bool> splices;
        std::function<QColor(int64_t)> colorOf;  ///< palette colour of a map colour index
    };
    struct Actions {
        std::function<void(int64_t)> onAdd;
        std::function<void(int64_t)> onRemove;
        std::function<void(int64_t)> onLoop;
        std::function<void(int64_t, int64_t)> onSetLoop;  ///< empty: plain loop buttons
        std::function<void(int64_t)> onLoopCustom;
        std::function<void(int64_t)> onSeam;  ///< empty: no seam markers
        std::function<void(int64_t)> onPlay;
        std::function<QMenu*(int64_t, QWidget* parent)> menu;
    };

    explicit ArrangementTimeline(QWidget* parent = nullptr);
    /// Rebuilds the strip from the values.
    void setValues(Values values, Actions actions);
    /// The cards shown, in order.
    std::vector<SectionCard*> cards() const;
    /// Card width for a section of the draft.
    static double cardWidth(const arrange::ArrangementDraft& draft, int64_t index, double zoom);

private:
    Values m_values;
    Actions m_actions;
};

}  // namespace selvy::ui
