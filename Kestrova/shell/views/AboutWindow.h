#pragma once

#include <QWidget>

namespace kestrova {

/// The window "About Kestrova 12": the brand's About view with this app's name, tagline,
/// version line and blurb; it takes the view's size and cannot be resized.
class AboutWindow : public QWidget {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* parent = nullptr);
    /// The blurb: two lines broken after the comma.
    static QString blurb();
};

/// A window whose content is still to come (Settings, Song Editor): titled as the window table
/// says, with a short note.
class PendingWindow : public QWidget {
    Q_OBJECT
public:
    PendingWindow(const QString& title, const QString& note, QSize size, QWidget* parent = nullptr);
};

}  // namespace kestrova
