#include "SelvyUI/FieldText.h"

namespace selvy::ui {

namespace {
const char* const showingProperty = "selvyShowingFieldText";
}

bool showingFieldText(const QLineEdit* field)
{
    return field && field->property(showingProperty).toBool();
}

void showFieldText(QLineEdit* field, const QString& text)
{
    if (!field || field->text() == text) return;
    // Nested calls (a handler that shows text while text is being shown) keep the mark set
    // until the outermost one ends.
    const bool outer = !showingFieldText(field);
    field->setProperty(showingProperty, true);
    field->setText(text);
    if (outer) field->setProperty(showingProperty, false);
}

}  // namespace selvy::ui
