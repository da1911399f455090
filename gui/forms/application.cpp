#include "gui/forms/application.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <utility>

#include "gui/widgets/captionfit.h"
#include "gui/widgets/modal.h"

namespace platform::forms {

namespace {

Application* theApplication = nullptr;

// argc and argv must outlive the QApplication; a test that builds the
// application object without a command line gets these.
int noArgc = 1;
char noName[] = "tessaro";
char* noArgv[] = {noName, nullptr};

std::string MessageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown exception";
    }
}

}  // namespace

std::string ErrorBoxText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + '.';
    return message;
}

Application::Application(int& argc, char** argv) {
    if (QApplication::instance() == nullptr) {
        if (argv == nullptr)
            ownApp_ = std::make_unique<QApplication>(noArgc, noArgv);
        else
            ownApp_ = std::make_unique<QApplication>(argc, argv);
    }
    theApplication = this;
}

Application::~Application() {
    if (theApplication == this) theApplication = nullptr;
}

Application* Application::Instance() {
    return theApplication;
}

void Application::Initialize() {
    // The forms name the Windows face "MS Sans Serif"; the closest face here.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));
}

void Application::SetTitle(std::string title) {
    title_ = std::move(title);
}

int Application::Run() {
    return QApplication::exec();
}

void Application::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Application::Guard(const std::function<void()>& handler) noexcept {
    ++handlerDepth_;
    std::exception_ptr error;
    try {
        handler();
    } catch (...) {
        error = std::current_exception();
    }
    --handlerDepth_;
    if (error) HandleException(error);
    if (handlerDepth_ == 0) RunDeferred();
}

void Application::DeferUntilIdle(std::function<void()> action) {
    if (!InHandler()) {
        action();
        return;
    }
    deferred_.push_back(std::move(action));
}

void Application::RunDeferred() {
    while (!deferred_.empty() && !InHandler()) {
        std::function<void()> action = std::move(deferred_.front());
        deferred_.erase(deferred_.begin());
        // Outside any handler: the action sees the program idle.
        try {
            action();
        } catch (...) {
            HandleException(std::current_exception());
        }
    }
}

void Application::HandleException(std::exception_ptr error) noexcept {
    try {
        QMessageBox box(QMessageBox::Critical, QString::fromStdString(title_),
                        QString::fromStdString(ErrorBoxText(MessageOf(error))), QMessageBox::Ok,
                        QApplication::activeWindow());
        // A path is shown as it is, never read as markup.
        box.setTextFormat(Qt::PlainText);
        widgets::FitCaption(box);
        widgets::RunModal(box);
    } catch (...) {
        // Nothing more can be shown; the program goes on with its window.
    }
}

}  // namespace platform::forms
