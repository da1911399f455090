#pragma once
// The data exchange of a template dialog: edits bound to the dialog's members,
// integers read and validated from edits, and edits that hold file paths as
// the file system's bytes.
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <string>

namespace platform::dialogs {

class Dialog;

// An edit control bound to a member; empty while its dialog is not shown.
class Edit {
  public:
    QString GetWindowText() const;
    void SetWindowText(const QString& text);
    // The text as a file path: the file system's bytes (see Dialog::GetDlgItemPath).
    std::string GetWindowPath() const;
    void SetSel(int start, int end);  // end -1: to the end of the text
    QLineEdit* Widget() const { return edit_; }

  private:
    friend void BindControl(class DataExchange& dx, int id, Edit& edit);
    QPointer<QLineEdit> edit_;
};

// The data exchange between a dialog's controls and its members.
class DataExchange {
  public:
    DataExchange(Dialog& dialog, bool saveAndValidate);

    // True when controls are read into members (and validated), false when
    // members are shown in the controls.
    bool SaveAndValidate() const { return saveAndValidate_; }
    Dialog& Owner() const { return dialog_; }

    // The edit `id`, remembered as the one that Fail() puts the focus on.
    QLineEdit* PrepareEdit(int id);
    // Gives the prepared edit the focus with all its text selected and ends
    // the exchange; UpdateData then returns false.
    [[noreturn]] void Fail();

  private:
    Dialog& dialog_;
    bool saveAndValidate_;
    QPointer<QLineEdit> lastEdit_;
};

// Attaches `edit` to the control `id` (control binding only, no text).
void BindControl(DataExchange& dx, int id, Edit& edit);

// Exchanges the edit `id` with `value` as a decimal integer. On saving, a text
// that ParseIntegerField refuses shows "Please enter an integer." and fails.
void ExchangeInt(DataExchange& dx, int id, std::int32_t& value);

// Thrown by DataExchange::Fail and caught by Dialog::UpdateData.
struct ExchangeFailed {};

// An edit holding a file path. Set: the edit shows the path (a "�" for each
// byte that is no UTF-8) and keeps its bytes. Get: those bytes while the text
// is unchanged, else the bytes the text stands for (gui/widgets/filenames.h,
// PathBytes).
void SetEditPath(QLineEdit& edit, const std::string& path);
std::string EditPath(const QLineEdit& edit);

}  // namespace platform::dialogs
