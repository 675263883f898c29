#pragma once

#include "arrange/AbleSetPreview.h"

#include <QWidget>

#include <map>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QScrollArea;
class QToolButton;
class QPushButton;

namespace kestrova {

/// How AbleSet's lyrics display will show a lane: white words on near-black, banners, chords
/// over the words they fall on, wrapped at the display's width for the lane's size tag, with
/// a zoom of its own and the caret's line brought to the middle. Read-only; main thread.
class AbleSetPreviewView : public QWidget {
    Q_OBJECT
public:
    explicit AbleSetPreviewView(QWidget* parent = nullptr);

    /// The lane to show; the zoom stays.
    void setLane(const std::string& text, const std::string& trackName, bool stripChords);
    /// Brings the line at that index of the text to the middle when it changes to a value.
    void setActiveLine(std::optional<int> line);

    double zoom() const { return m_zoom; }
    void zoomIn();
    void zoomOut();
    void fit();
    /// The lyric font size (points) at the current width and zoom.
    double lyricFontSize() const;
    /// The width of the reference glyph per point of font size ("l" in Georgia, else the
    /// application font).
    static double glyphWidthPerPoint();
    /// The label that shows the zoom ("100%").
    QString zoomText() const;
    QScrollArea* scrollArea() const { return m_scroll; }
    /// The top of the line at that index in the scrolled content; absent when it is not shown.
    std::optional<double> lineTop(int line) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Canvas;
    void relayout();
    void setZoom(double zoom);

    std::string m_text;
    std::string m_trackName;
    bool m_strip = false;
    std::optional<int> m_activeLine;
    double m_zoom = 1.0;
    QScrollArea* m_scroll = nullptr;
    Canvas* m_canvas = nullptr;
    QWidget* m_controls = nullptr;
    QLabel* m_zoomLabel = nullptr;
};

}  // namespace kestrova
