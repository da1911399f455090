#pragma once
// The application object of a dialog-based program, and its start-up.
#include <QString>

namespace platform::dialogs {

class Dialog;

// Where the window system has no help engine (as here) there is nothing to
// start: false.
bool WinHelp(const QString& helpFile, unsigned topic);

class WinApp {
  public:
    WinApp();  // one per program: the one that Current() returns
    virtual ~WinApp();
    WinApp(const WinApp&) = delete;
    WinApp& operator=(const WinApp&) = delete;

    static WinApp* Current();

    // Starts the program; false ends it without entering the message loop.
    virtual bool InitInstance() = 0;

    // The standard Help command (F1 in a dialog), when the application routes
    // it to OnHelp; otherwise F1 does nothing.
    void OnHelp();
    bool RoutesHelp() const { return routesHelp_; }

    // The program's main window; dialogs without a parent are owned by it.
    Dialog* m_pMainWnd = nullptr;

  protected:
    // Routes the Help command to the default handler, OnHelp.
    void RouteHelpToDefaultHandler() { routesHelp_ = true; }

  private:
    bool routesHelp_ = false;
};

// The base of the help topic of a dialog: plus its resource number.
inline constexpr unsigned kHelpResourceBase = 0x20000;

// The help file: the executable's path with its extension replaced by ".HLP".
QString HelpFilePath();

// The program's entry: creates the Qt application and runs app.InitInstance(),
// then the message loop if it returned true.
int RunApplication(WinApp& app, int argc, char** argv);

}  // namespace platform::dialogs
