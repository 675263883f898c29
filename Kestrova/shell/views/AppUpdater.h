#pragma once

#include <QObject>

class QWidget;

namespace kestrova {

/// The app's side of software updates. There is no update feed for this build: a check finds
/// nothing, the badge never claims an update, and a check the user starts says it cannot
/// check rather than that the version is the newest.
class AppUpdater : public QObject {
    Q_OBJECT
public:
    explicit AppUpdater(QObject* parent = nullptr);

    bool updateAvailable() const { return m_updateAvailable; }
    /// A check the user started: reports its outcome in a message over `parent`.
    void checkForUpdates(QWidget* parent);
    /// The silent check after launch.
    void checkForUpdatesInBackground();
    /// The two outcomes a check can report.
    void didFindValidUpdate();
    void didNotFindUpdate();
    /// The message a user-started check shows: that it cannot check.
    static QString cannotCheckMessage();

signals:
    void updateAvailableChanged(bool available);

private:
    void setUpdateAvailable(bool available);
    bool m_updateAvailable = false;
};

}  // namespace kestrova
