#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <QString>

/// The chart text editor: a plain-text editor that colours "[chord]" tokens orange, the timing
/// markers "[>]" and "[<]" green and "{Section}" headers teal (semibold), reports the caret's line
/// and, when asked, the height its text needs; and the handle a host inserts text through.
/// Colouring never enters the undo history. Main thread only.
namespace selvy::ui {

class HighlightingTextEditor;

/// A host's handle on the editor it was last given to; inserting does nothing once that editor
/// is gone.
class EditorController {
public:
    /// Focuses the editor and puts `text` in place of its selection (or at the caret) as typed
    /// text: undoable, reported as an edit and coloured. Nothing without an editor.
    void insert(const QString& text);
    HighlightingTextEditor* textView() const { return m_textView; }

private:
    friend class HighlightingTextEditor;
    QPointer<HighlightingTextEditor> m_textView;
};

class HighlightingTextEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    struct Options {
        bool autosizes = false;  ///< report the needed height and show no vertical scroller
    };
    explicit HighlightingTextEditor(QWidget* parent = nullptr) : HighlightingTextEditor(Options{}, parent) {}
    explicit HighlightingTextEditor(Options options, QWidget* parent = nullptr);

    /// The host's text: replaces the editor's when it differs, keeping the selection (limited to
    /// the new text), and restyles. No edit is reported for it.
    void setText(const QString& text);
    QString text() const { return toPlainText(); }
    /// Points the controller at this editor.
    void attach(EditorController& controller);

    /// The monospaced system font at 13 points, regular and semibold.
    static const QFont& baseFont();
    static const QFont& boldFont();

signals:
    /// After every edit by the user or a controller, with the whole text.
    void textEdited(const QString& text);
    /// After every caret move, queued: the number of line feeds before the selection's start.
    void caretLineChanged(int line);
    /// Queued, when `autosizes` and the needed height changed by more than half a point.
    void heightNeeded(double height);

private:
    void restyle();
    void autosize();
    void reportCaretLine();

    Options m_options;
    double m_lastHeight = -1;
    bool m_settingText = false;
    bool m_restyling = false;
};

}  // namespace selvy::ui
