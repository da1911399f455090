#include "gui/dialogs/dataexchange.h"

#include <QVariant>
#include <optional>

#include "gui/dialogs/dialog.h"
#include "gui/dialogs/integertext.h"
#include "gui/dialogs/messagebox.h"
#include "gui/widgets/filenames.h"

namespace platform::dialogs {

namespace {

const char* const kIntegerMessage = "Please enter an integer.";

// An edit's file path as bytes, and the text it was shown as.
const char* const kPathProperty = "platformPath";
const char* const kPathTextProperty = "platformPathText";

}  // namespace

QString Edit::GetWindowText() const {
    return edit_ ? edit_->text() : QString();
}

void Edit::SetWindowText(const QString& text) {
    if (edit_) edit_->setText(text);
}

std::string Edit::GetWindowPath() const {
    return edit_ ? EditPath(*edit_) : std::string();
}

void Edit::SetSel(int start, int end) {
    if (!edit_) return;
    if (end < 0) end = static_cast<int>(edit_->text().size());
    edit_->setSelection(start, end - start);
}

DataExchange::DataExchange(Dialog& dialog, bool saveAndValidate)
    : dialog_(dialog), saveAndValidate_(saveAndValidate) {}

QLineEdit* DataExchange::PrepareEdit(int id) {
    lastEdit_ = qobject_cast<QLineEdit*>(dialog_.GetDlgItem(id));
    return lastEdit_;
}

void DataExchange::Fail() {
    if (lastEdit_) {
        lastEdit_->setFocus(Qt::OtherFocusReason);
        lastEdit_->selectAll();
    }
    throw ExchangeFailed{};
}

void BindControl(DataExchange& dx, int id, Edit& edit) {
    edit.edit_ = qobject_cast<QLineEdit*>(dx.Owner().GetDlgItem(id));
}

void ExchangeInt(DataExchange& dx, int id, std::int32_t& value) {
    QLineEdit* edit = dx.PrepareEdit(id);
    if (edit == nullptr) return;
    if (!dx.SaveAndValidate()) {
        edit->setText(QString::number(value));
        return;
    }
    const std::optional<std::int32_t> parsed =
        ParseIntegerField(edit->text().left(kIntegerFieldChars).toStdString());
    if (!parsed) {
        MessageBox(QString::fromLatin1(kIntegerMessage), kMbOk | kMbIconExclamation);
        dx.Fail();
    }
    value = *parsed;
}

void SetEditPath(QLineEdit& edit, const std::string& path) {
    edit.setText(widgets::ShownName(path));
    edit.setProperty(kPathProperty, QByteArray::fromStdString(path));
    edit.setProperty(kPathTextProperty, edit.text());
}

std::string EditPath(const QLineEdit& edit) {
    const QVariant shownAs = edit.property(kPathTextProperty);
    if (shownAs.isValid() && shownAs.toString() == edit.text())
        return edit.property(kPathProperty).toByteArray().toStdString();
    return widgets::PathBytes(edit.text());
}

}  // namespace platform::dialogs
