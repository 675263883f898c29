#pragma once

#include "charts/OriginalPDFPane.h"
#include "charts/ParsedChart.h"

#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QScrollArea>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QSplitter;
class QToolButton;

/// The pieces a chart review is made of: the header that names the detected format and switches
/// the original PDF on and off, the card that teaches the chart text format, what the parser
/// found and warned about, the original PDF following the review's caret, and the split that
/// holds a sidebar, the editor and that PDF. Main thread only; the PDF is opened, drawn and
/// searched on a worker.
namespace selvy::ui {

class ToggleSwitch;

/// Runs a task on a worker thread of the host's (a pool the host joins as it quits); every
/// view that takes one must be given one.
using ChartBackground = std::function<void(std::function<void()>)>;

/// The card that shows how to write a chart by hand, with a sample.
class ChartFormatHelp : public QFrame {
    Q_OBJECT
public:
    explicit ChartFormatHelp(QWidget* parent = nullptr);
    /// The sample chart, six lines.
    static QString sample();
};

/// "Import Chart", the detected format, the "Original" switch (for a PDF only) and the
/// "Chart format" help.
class ChartImportHeader : public QWidget {
    Q_OBJECT
public:
    ChartImportHeader(charts::ChartFormat format, bool hasPDF, bool showOriginal, QWidget* parent = nullptr);
    /// The "Original" switch; null without a PDF.
    ToggleSwitch* originalSwitch() const { return m_original; }
    QToolButton* helpButton() const { return m_help; }
    /// The help card while it is shown; null otherwise.
    QWidget* helpPopup() const { return m_popup; }
    void showHelp();

signals:
    void showOriginalChanged(bool on);

private:
    ToggleSwitch* m_original = nullptr;
    QToolButton* m_help = nullptr;
    QWidget* m_popup = nullptr;
};

/// A label and its value ("—" when there is none).
QWidget* chartMetaRow(const QString& label, const std::optional<std::string>& value);

/// "From the chart": title, artist, key, tempo, time and the arrangement.
class ChartMetaBox : public QGroupBox {
    Q_OBJECT
public:
    ChartMetaBox(const charts::ParsedChart& chart, const std::optional<std::string>& title, QWidget* parent = nullptr);
    /// The tempo as shown: its whole number and " bpm"; absent without one.
    static std::optional<std::string> tempoText(const std::optional<double>& bpm);
};

/// The parser's warnings, one line each; hidden when there are none.
class ChartWarningsBox : public QGroupBox {
    Q_OBJECT
public:
    explicit ChartWarningsBox(const std::vector<std::string>& warnings, QWidget* parent = nullptr);
};

/// The chart's PDF, pages in one column scaled to the pane's width, moved to the page where the
/// review's caret line is printed. The document is opened, drawn and searched on a worker; a
/// search answered after a newer one is dropped, and so is everything once the pane is gone.
class OriginalPdfView : public QScrollArea {
    Q_OBJECT
public:
    OriginalPdfView(std::filesystem::path pdf, ChartBackground background, QWidget* parent = nullptr);
    ~OriginalPdfView() override;

    /// Moves to the page of the target's phrase (its match `occ`, or the last); nothing for no
    /// target, the same phrase and match as the last search, or a phrase found nowhere.
    void follow(const std::optional<OriginalPDFPane::Target>& target);
    /// True once the document has been read (whether or not it opened).
    bool isLoaded() const { return m_loaded; }
    int pageCount() const { return static_cast<int>(m_pages.size()); }
    /// The page (1-based) the pane last moved to; 0 before any.
    int shownPage() const { return m_shownPage; }
    /// The top of page `page` (1-based) in the scrolled content.
    int pageTop(int page) const;

signals:
    void loaded(int pages);
    void pageShown(int page);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Document;
    void pagesArrived(std::vector<QImage> pages);
    void layoutPages();
    void search(const OriginalPDFPane::Target& target);
    void showPage(int page, uint64_t ticket);

    std::shared_ptr<Document> m_document;
    ChartBackground m_background;
    class PagesWidget;
    PagesWidget* m_content = nullptr;
    std::vector<QImage> m_pages;
    bool m_loaded = false;
    std::optional<OriginalPDFPane::Target> m_pending;
    std::optional<OriginalPDFPane::Target> m_asked;
    uint64_t m_ticket = 0;
    int m_shownPage = 0;
};

/// The review split: the sidebar, the editor and, for a PDF source with the original on, the
/// PDF following `setTarget`. Turning the original off drops the PDF pane; on again makes a new
/// one, which searches again for the current target.
class ChartImportPanes : public QWidget {
    Q_OBJECT
public:
    ChartImportPanes(std::optional<std::filesystem::path> source, QWidget* sidebar, QWidget* editor, bool showOriginal,
                     ChartBackground background, QWidget* parent = nullptr);
    /// True for a source whose extension is "pdf" in any letter case.
    bool showsPDFSource() const;
    void setShowOriginal(bool on);
    void setTarget(const std::optional<OriginalPDFPane::Target>& target);
    /// The PDF pane while it is shown; null otherwise.
    OriginalPdfView* pdfPane() const { return m_pdf; }
    QSplitter* splitter() const { return m_splitter; }

private:
    std::optional<std::filesystem::path> m_source;
    ChartBackground m_background;
    QSplitter* m_splitter = nullptr;
    OriginalPdfView* m_pdf = nullptr;
    std::optional<OriginalPDFPane::Target> m_target;
};

}  // namespace selvy::ui
