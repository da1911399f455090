#include "gui/forms/launcherprogress.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QVariantMap>
#include <cmath>

#include "gui/forms/controls.h"

namespace platform::forms {

namespace {

const char* const kInterface = "com.canonical.Unity.LauncherEntry";
const char* const kSignal = "Update";
const char* const kPathPrefix = "/com/canonical/unity/launcherentry/";

// An object path element: letters, digits and "_" only.
QString PathElement(const QString& text) {
    QString element;
    for (QChar c : text) element += (c.isLetterOrNumber() && c.unicode() < 0x80) ? c : QChar(u'_');
    return element;
}

}  // namespace

LauncherProgress::LauncherProgress(const ProgressBar& bar) {
    const QString desktopFile = QGuiApplication::desktopFileName();
    if (desktopFile.isEmpty() || !QDBusConnection::sessionBus().isConnected()) return;
    appUri_ = QStringLiteral("application://") + desktopFile + QStringLiteral(".desktop");
    path_ = QLatin1String(kPathPrefix) + PathElement(desktopFile);
    // A run starts at 0, whatever the bar still shows of the one before.
    shownPercent_ = 0;
    Send(0.0, true);
    following_ =
        QObject::connect(&bar, &QProgressBar::valueChanged, &bar, [this, &bar] { Show(bar); });
}

LauncherProgress::~LauncherProgress() {
    if (appUri_.isEmpty()) return;
    QObject::disconnect(following_);
    Send(0.0, false);
}

void LauncherProgress::Show(const ProgressBar& bar) {
    const double range = double(bar.maximum()) - bar.minimum();
    const double share = range > 0 ? (double(bar.value()) - bar.minimum()) / range : 0.0;
    // Whole percents: a run of many files sends at most a hundred updates.
    const int percent = static_cast<int>(std::lround(share * 100));
    if (percent == shownPercent_) return;
    shownPercent_ = percent;
    Send(percent / 100.0, true);
}

void LauncherProgress::Send(double progress, bool visible) const {
    QDBusMessage update =
        QDBusMessage::createSignal(path_, QLatin1String(kInterface), QLatin1String(kSignal));
    update << appUri_
           << QVariantMap{{QStringLiteral("progress"), progress},
                          {QStringLiteral("progress-visible"), visible}};
    QDBusConnection::sessionBus().send(update);
}

}  // namespace platform::forms
