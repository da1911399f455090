#pragma once
// The application object of the converter's class library, on QApplication:
// the title, the message loop, processing of pending window messages, and the
// default handler that shows an exception leaving an event handler in an
// error box and goes on.
//
// Every event handler of the form controls runs through Application::Guard, so
// no exception crosses into Qt's event dispatch.
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QApplication;

namespace platform::forms {

class Application {
  public:
    // Creates the QApplication unless one exists already (tests make their own).
    Application(int& argc, char** argv);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The one application object of the program; null before it exists.
    static Application* Instance();

    // Prepares the class library; the program calls it before anything else.
    void Initialize();

    // The program's title: the text of its taskbar entry and the caption of
    // its error boxes.
    void SetTitle(std::string title);
    const std::string& Title() const { return title_; }

    // Runs the message loop until the main window is closed.
    int Run();

    // Handles every pending window message, then returns.
    void ProcessMessages();

    // Runs `handler`; an exception leaving it goes to HandleException. After
    // the outermost handler has returned, the actions deferred meanwhile run.
    void Guard(const std::function<void()>& handler) noexcept;

    // True while an event handler runs (possibly processing messages).
    bool InHandler() const { return handlerDepth_ > 0; }

    // Runs `action` once no handler is running any more (at once when none is).
    void DeferUntilIdle(std::function<void()> action);

    // The default exception handler: shows the current exception's message in
    // an error box captioned with the title, then returns.
    void HandleException(std::exception_ptr error) noexcept;

  private:
    void RunDeferred();

    std::unique_ptr<QApplication> ownApp_;
    std::string title_;
    int handlerDepth_ = 0;
    std::vector<std::function<void()>> deferred_;
};

// The text an error box shows for an exception message: the message, with a
// full stop added when its last character sorts after "." ("File access
// denied" becomes "File access denied.", "List index out of bounds (3)" stays).
std::string ErrorBoxText(const std::string& message);

}  // namespace platform::forms
