#include "SelvyUI/FieldText.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>

namespace selvy::ui {

namespace {
const char* const showingProperty = "selvyShowingFieldText";

/// Puts `text` into the field as the model's own: no handler of the field's changes hears it.
void setQuietly(QLineEdit* field, const QString& text)
{
    // Nested calls (a handler that shows text while text is being shown) keep the mark set
    // until the outermost one ends.
    const bool outer = !showingFieldText(field);
    field->setProperty(showingProperty, true);
    field->setText(text);
    if (outer) field->setProperty(showingProperty, false);
}

bool isPlainEscape(const QEvent* event)
{
    const auto* key = static_cast<const QKeyEvent*>(event);
    return key->key() == Qt::Key_Escape && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

/// The text a field held when it was entered, watched on the field itself.
class EnteredText : public QObject {
public:
    explicit EnteredText(QLineEdit* field) : QObject(field), m_line(field) { setUp(field); }
    explicit EnteredText(QPlainTextEdit* box) : QObject(box), m_box(box) { setUp(box); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn: restart(); break;
        case QEvent::ShortcutOverride:
            // Escape is the window's too (a dialog's cancel, a sheet's close): while the field
            // has typing to put back, the key is the field's.
            if (isPlainEscape(event) && text() != m_entered) {
                event->accept();
                return true;
            }
            break;
        case QEvent::KeyPress:
            if (isPlainEscape(event) && text() != m_entered) {
                putBack();
                return true;
            }
            break;
        default: break;
        }
        return QObject::eventFilter(watched, event);
    }

    /// The text shown now is the entered one, its history gone.
    void restart()
    {
        m_entered = text();
        forgetHistory();
    }

private:
    void setUp(QWidget* widget)
    {
        setObjectName(QStringLiteral("selvyEnteredText"));
        m_entered = text();
        widget->installEventFilter(this);
    }

    QString text() const { return m_line ? m_line->text() : m_box ? m_box->toPlainText() : QString(); }

    /// Qt keeps a field's whole history and merges a visit's typing into the last one's: the
    /// history is dropped, leaving the caret and the selection where they were.
    void forgetHistory()
    {
        if (m_box) {
            m_box->document()->clearUndoRedoStacks();
            return;
        }
        if (!m_line || !(m_line->isUndoAvailable() || m_line->isRedoAvailable())) return;
        const bool selected = m_line->hasSelectedText();
        const int start = m_line->selectionStart();
        const int length = static_cast<int>(m_line->selectedText().size());
        const int caret = m_line->cursorPosition();
        // Setting the text is the one way a line field forgets its history.
        setQuietly(m_line, m_line->text());
        if (selected && caret == start)
            m_line->setSelection(start + length, -length);
        else if (selected)
            m_line->setSelection(start, length);
        else
            m_line->setCursorPosition(caret);
    }

    /// The entered text back, as an edit: the field's handlers hand it on as they hand on typing.
    void putBack()
    {
        if (m_line) {
            m_line->setText(m_entered);
            return;
        }
        if (m_box) {
            m_box->setPlainText(m_entered);
            m_box->moveCursor(QTextCursor::End);
        }
    }

    QPointer<QLineEdit> m_line;
    QPointer<QPlainTextEdit> m_box;
    QString m_entered;
};

template <class Field>
void keep(Field* field)
{
    if (!field || field->template findChild<QObject*>(QStringLiteral("selvyEnteredText"), Qt::FindDirectChildrenOnly)) return;
    new EnteredText(field);
}

}  // namespace

bool showingFieldText(const QLineEdit* field)
{
    return field && field->property(showingProperty).toBool();
}

void showFieldText(QLineEdit* field, const QString& text)
{
    if (!field || field->text() == text) return;
    setQuietly(field, text);
}

void keepEnteredText(QLineEdit* field) { keep(field); }

void keepEnteredText(QPlainTextEdit* box) { keep(box); }

void restartEnteredText(QLineEdit* field)
{
    if (!field) return;
    if (auto* kept = static_cast<EnteredText*>(field->findChild<QObject*>(QStringLiteral("selvyEnteredText"), Qt::FindDirectChildrenOnly)))
        kept->restart();
}

}  // namespace selvy::ui
