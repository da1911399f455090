#pragma once
// Answers the modal windows that the code under test opens, the way a user
// would, without blocking: message boxes are recorded and confirmed with OK;
// template dialogs, the file dialog and the window menu go to the handlers a
// test registers. A modal window without a handler is counted and cancelled.
#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <functional>
#include <map>
#include <vector>

#include "gui/dialogs/dialog.h"
#include "gui/widgets/filechooser.h"

class QMenu;

namespace testing_support {

// The application object of a GUI test binary: the one that exists, else one
// made on first use.
QApplication& TestApp();

// Sends a key press and release to the widget that has the focus in `window`.
void Key(QWidget& window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Types `text` into the file dialog's name field over what it holds, as a
// person does, and presses Enter.
void TypeName(platform::widgets::FileChooser& dialog, const QString& text);

// The names the file dialog lists now, folders first.
std::vector<QString> ShownNames(const platform::widgets::FileChooser& dialog);

struct ShownBox {
    QString caption;
    QString text;
    QMessageBox::Icon icon;
    int width;   // of the box as shown
    bool probe;  // what ModalDriver::probeAtBox said while the box was shown
};

class ModalDriver {
  public:
    using DialogHandler = std::function<void(platform::dialogs::Dialog& dialog, QWidget& window)>;

    ModalDriver();   // installs the modal hook
    ~ModalDriver();  // removes it
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    void OnDialog(int templateId, DialogHandler handler) {
        dialogs_[templateId] = std::move(handler);
    }
    void OnFileDialog(std::function<void(platform::widgets::FileChooser&)> handler) {
        fileDialog_ = std::move(handler);
    }
    void OnMenu(std::function<void(QMenu&)> handler) { menu_ = std::move(handler); }

    std::function<bool()> probeAtBox;  // optional: asked as each box is shown
    // Optional: answers each box (after it is recorded) instead of OK.
    std::function<void(QMessageBox&)> answerBox;
    std::vector<ShownBox> boxes;    // every message box, in order
    std::vector<int> dialogsShown;  // template identifiers, in order
    int unanswered = 0;             // modal windows that had no handler

  private:
    void Answer(QWidget& modal);

    std::map<int, DialogHandler> dialogs_;
    std::function<void(platform::widgets::FileChooser&)> fileDialog_;
    std::function<void(QMenu&)> menu_;
};

}  // namespace testing_support
