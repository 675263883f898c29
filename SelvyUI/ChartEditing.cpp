/*
 * Keeps a plain-text editor coloured and tells its host about edits, the caret's line and the
 * height needed. Every text change reaches one handler, which restyles, reports the edit unless
 * the host set the text, then measures. One flag keeps that handler from re-entering while formats
 * are applied; another silences the report. Edits are emitted at once, while line and height are
 * queued and arrive after the current work.
 */
#include "SelvyUI/ChartEditing.h"

#include "SelvyUI/Theme.h"
#include "charts/ChartHighlight.h"

#include <QFontDatabase>
#include <QMetaObject>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace selvy::ui {

namespace {

QColor colorOf(charts::HighlightRange::Kind kind)
{
    switch (kind) {
    case charts::HighlightRange::Kind::chord: return QColor(255, 149, 0);
    case charts::HighlightRange::Kind::pickup: return QColor(52, 199, 89);
    // Sections share the final return, which also covers a value outside the enumeration.
    case charts::HighlightRange::Kind::section: break;
    }
    return QColor(48, 176, 199);
}

}  // namespace

void EditorController::insert(const QString& text)
{
    // The guarded pointer turns null when the editor is destroyed, so a controller may outlive it.
    if (!m_textView) return;
    m_textView->setFocus();
    // `textCursor()` returns a copy, but inserting through it changes the document itself and
    // replaces any selection.
    m_textView->textCursor().insertText(text);
    // A programmatic insertion is not a keystroke: the editor's change signal still reports it.
}

const QFont& HighlightingTextEditor::baseFont()
{
    static const QFont font = [] {
        QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setPointSizeF(13);
        f.setWeight(QFont::Normal);
        return f;
    }();
    return font;
}

const QFont& HighlightingTextEditor::boldFont()
{
    // Starts from the base font, so both share family and size and differ only in weight.
    static const QFont font = [] {
        QFont f = baseFont();
        f.setWeight(QFont::DemiBold);
        return f;
    }();
    return font;
}

HighlightingTextEditor::HighlightingTextEditor(Options options, QWidget* parent) : QPlainTextEdit(parent), m_options(options)
{
    setFont(baseFont());
    document()->setDefaultFont(baseFont());
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    document()->setDocumentMargin(4);
    if (m_options.autosizes) setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // Marking the restyled text dirty may report a change of its own.
        if (m_restyling) return;
        // Styling comes before measuring, because semibold text can wrap differently and change
        // the height.
        restyle();
        if (!m_settingText) emit textEdited(toPlainText());
        autosize();
    });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &HighlightingTextEditor::reportCaretLine);
    // Needed beside the caret signal: moving only the anchor changes the selection's start while
    // the position stays put.
    connect(this, &QPlainTextEdit::selectionChanged, this, &HighlightingTextEditor::reportCaretLine);
}

void HighlightingTextEditor::attach(EditorController& controller) { controller.m_textView = this; }

void HighlightingTextEditor::setText(const QString& text)
{
    // Equal text skips `setPlainText`, which would clear the undo history. The height is still
    // checked, since wrapping may have changed.
    if (text == toPlainText()) {
        autosize();
        return;
    }
    const QTextCursor old = textCursor();
    // Both ends are read before the text is replaced and limited to its length: anchor 3 and
    // position 9 in a new text of 5 become 3 and 5.
    const int anchor = std::min(old.anchor(), static_cast<int>(text.size()));
    const int position = std::min(old.position(), static_cast<int>(text.size()));
    // The change signal fires inside `setPlainText`, so the flag has to surround that call.
    m_settingText = true;
    setPlainText(text);
    m_settingText = false;
    QTextCursor restored(document());
    // The first call moves both ends, the second only the position, which keeps the selection's
    // direction.
    restored.setPosition(anchor);
    restored.setPosition(position, QTextCursor::KeepAnchor);
    setTextCursor(restored);
}

void HighlightingTextEditor::restyle()
{
    m_restyling = true;
    const QString text = toPlainText();
    const std::vector<charts::HighlightRange> ranges =
        charts::highlightRanges(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
    // Formats go on the blocks' layouts, beside the text: they are no edit and never undone.
    QTextDocument* doc = document();
    // One list for each block, empty at first, so a block without ranges loses its old colours
    // below.
    std::vector<QList<QTextLayout::FormatRange>> perBlock(static_cast<size_t>(doc->blockCount()));
    for (const charts::HighlightRange& range : ranges) {
        QTextCharFormat format;
        // The kind's tint as a text colour that reads on the editor's paper.
        format.setForeground(Theme::readable(colorOf(range.kind), palette().color(QPalette::Base)));
        format.setFont(boldFont());
        int start = static_cast<int>(range.start);
        const int end = static_cast<int>(range.start + range.length);
        // Splits a range at block ends, with offsets counted from each block's start. For range 8
        // to 14 and a first block of length 10, the pieces are 2 characters at offset 8, then 4 at
        // offset 0 of the next block.
        for (QTextBlock block = doc->findBlock(start); block.isValid() && start < end; block = block.next()) {
            const int blockEnd = block.position() + block.length();
            const int pieceEnd = std::min(end, blockEnd);
            perBlock[static_cast<size_t>(block.blockNumber())].append({start - block.position(), pieceEnd - start, format});
            start = pieceEnd;
        }
    }
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        block.layout()->setFormats(perBlock[static_cast<size_t>(block.blockNumber())]);
    // Makes the document lay out again with the new formats; the flag stays set until this
    // returns.
    doc->markContentsDirty(0, doc->characterCount());
    m_restyling = false;
}

void HighlightingTextEditor::autosize()
{
    if (!m_options.autosizes) return;
    double used = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) used += blockBoundingRect(block).height();
    // Heights adding up to 51.6 round up to 52, and 68 is reported.
    used = std::ceil(used);
    const double needed = used + 2 * 6 + 4;
    // The last height starts at -1, so the first measurement always gets through.
    if (std::abs(needed - m_lastHeight) <= 0.5) return;
    m_lastHeight = needed;
    QMetaObject::invokeMethod(this, [this, needed] { emit heightNeeded(needed); }, Qt::QueuedConnection);
}

void HighlightingTextEditor::reportCaretLine()
{
    const QString text = toPlainText();
    const int start = std::min(textCursor().selectionStart(), static_cast<int>(text.size()));
    const int line = static_cast<int>(QStringView(text).left(start).count(u'\n'));
    QMetaObject::invokeMethod(this, [this, line] { emit caretLineChanged(line); }, Qt::QueuedConnection);
}

}  // namespace selvy::ui
