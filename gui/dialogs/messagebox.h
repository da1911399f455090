#pragma once
// Message boxes, captioned with the executable's file name without its
// extension, over the window that is active.
#include <QString>

namespace platform::dialogs {

// Box types, combined with |.
enum MessageBoxType : unsigned {
    kMbOk = 0,                     // an OK button
    kMbIconExclamation = 1u << 4,  // a warning sign
    kMbIconStop = 1u << 5,         // a stop sign, for errors
};

// The caption of every box: "kelvado" for /usr/bin/kelvado.
QString MessageBoxCaption();

// Shows the box modally; returns the button pressed (IDOK).
int MessageBox(const QString& text, unsigned type = kMbOk | kMbIconExclamation);

}  // namespace platform::dialogs
