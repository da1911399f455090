#include "gui/widgets/desktopstart.h"

#include <langinfo.h>
#include <strings.h>

#include <QCoreApplication>
#include <QString>
#include <QtGlobal>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::widgets {

namespace {

// Qt's last message when no window system could be reached; it aborts after it.
constexpr char kNoPlatform[] = "no Qt platform plugin could be initialized";

// A message Qt gave while the application object was being made, with the
// strings of its context, which the message's caller owns.
struct HeldMessage {
    QtMsgType type;
    std::string file;
    int line;
    std::string function;
    std::string category;
    QString text;
};

const char* programName = "";
QtMessageHandler previousHandler = nullptr;
std::mutex heldMutex;
std::vector<HeldMessage> held;

const char* OrNull(const std::string& text) {
    return text.empty() ? nullptr : text.c_str();
}

// Gives the held messages to the handler they were meant for, which is again
// the one that takes every message.
void ReleaseHeld() {
    qInstallMessageHandler(previousHandler);
    std::vector<HeldMessage> messages;
    {
        const std::lock_guard lock(heldMutex);
        messages.swap(held);
    }
    for (const HeldMessage& message : messages) {
        const QMessageLogContext context(OrNull(message.file), message.line,
                                         OrNull(message.function), OrNull(message.category));
        previousHandler(message.type, context, message.text);
    }
}

// What stopped the window system from starting, from what Qt was told to use.
std::string NoDisplayCause() {
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    const std::string_view platform = chosen ? chosen : "";
    if (!platform.empty() && !platform.starts_with("xcb"))
        return "cannot start the window system \"" + std::string(platform) + "\" (QT_QPA_PLATFORM)";
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return "no display (DISPLAY is not set)";
    return std::string("cannot open display ") + display;
}

void HoldWhileStarting(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg && text.contains(QLatin1String(kNoPlatform))) {
        std::fprintf(stderr, "%s: %s\n", programName, NoDisplayCause().c_str());
        std::fflush(stderr);
        // Nothing of the half-made application is worth tearing down.
        std::_Exit(1);
    }
    if (type == QtFatalMsg) {
        // Another fatal error: Qt's own words, after those that led to it.
        ReleaseHeld();
        previousHandler(type, context, text);
        return;
    }
    const std::lock_guard lock(heldMutex);
    held.push_back({type, context.file ? context.file : "", context.line,
                    context.function ? context.function : "",
                    context.category ? context.category : "", text});
}

bool IsUtf8(const char* codeset) {
    return strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0;
}

// Qt has set the locale from the environment by now.
void UseUtf8Characters() {
    if (IsUtf8(nl_langinfo(CODESET))) return;
    // The locale's name without its character set and variant: "de_DE" of
    // "de_DE.ISO-8859-1" and of "de_DE@euro".
    std::string name = std::setlocale(LC_CTYPE, nullptr);
    name = name.substr(0, name.find_first_of(".@"));
    if (name != "C" && name != "POSIX" && std::setlocale(LC_CTYPE, (name + ".UTF-8").c_str()))
        return;
    std::setlocale(LC_CTYPE, "C.UTF-8");
}

// Runs inside the constructor of the application object, once its window
// system is up.
void Started() {
    ReleaseHeld();
    UseUtf8Characters();
}

}  // namespace

void PrepareDesktopStart(const char* program) {
    programName = program;
    previousHandler = qInstallMessageHandler(HoldWhileStarting);
    qAddPreRoutine(Started);
}

}  // namespace platform::widgets
