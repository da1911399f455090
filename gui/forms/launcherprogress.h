#pragma once
// A progress bar's share shown on the program's launcher entry, the entry of
// its desktop file in a dock or task manager (KDE's task manager, Ubuntu's
// dock), through the com.canonical.Unity.LauncherEntry D-Bus signal that they
// read. The window itself does not change. Without a session bus, or when the
// program names no desktop file (QGuiApplication::desktopFileName), nothing is
// sent.
//
//   signal Update(app_uri "application://<desktop file name>.desktop",
//                 {"progress": 0.0-1.0, "progress-visible": true/false})
#include <QMetaObject>
#include <QString>

namespace platform::forms {

class ProgressBar;

class LauncherProgress {
  public:
    // Shows 0, then `bar`'s share at each change of its position.
    explicit LauncherProgress(const ProgressBar& bar);
    // Takes the progress off the entry again.
    ~LauncherProgress();
    LauncherProgress(const LauncherProgress&) = delete;
    LauncherProgress& operator=(const LauncherProgress&) = delete;

  private:
    void Show(const ProgressBar& bar);
    void Send(double progress, bool visible) const;

    QString appUri_;  // empty: nothing to send to
    QString path_;
    QMetaObject::Connection following_;
    int shownPercent_ = -1;
};

}  // namespace platform::forms
