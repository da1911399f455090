#include "gui/dialogs/winapp.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include "gui/dialogs/dialog.h"
#include "gui/dialogs/messagebox.h"

namespace platform::dialogs {

namespace {

WinApp* current = nullptr;

}  // namespace

bool WinHelp(const QString&, unsigned) {
    return false;
}

WinApp::WinApp() {
    current = this;
}

WinApp::~WinApp() {
    if (current == this) current = nullptr;
}

WinApp* WinApp::Current() {
    return current;
}

QString HelpFilePath() {
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    return QDir(exe.path()).filePath(exe.completeBaseName() + QStringLiteral(".HLP"));
}

void WinApp::OnHelp() {
    if (!routesHelp_) return;
    const Dialog* dialog = Dialog::ActiveDialog();
    const unsigned topic =
        kHelpResourceBase + static_cast<unsigned>(dialog ? dialog->TemplateId() : 0);
    if (!WinHelp(HelpFilePath(), topic)) {
        MessageBox(QStringLiteral("Failed to launch help."), kMbOk | kMbIconExclamation);
    }
}

int RunApplication(WinApp& app, int argc, char** argv) {
    QApplication application(argc, argv);
    if (app.InitInstance()) return QApplication::exec();
    return 0;
}

}  // namespace platform::dialogs
