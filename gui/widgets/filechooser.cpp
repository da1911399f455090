#include "gui/widgets/filechooser.h"

#include <sys/stat.h>

#include <QComboBox>
#include <QGridLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include "gui/widgets/filenames.h"
#include "gui/widgets/modal.h"
#include "io/file.h"
#include "io/filelist.h"

namespace platform::widgets {

namespace {

// A list entry's name as bytes, and whether it is a folder.
constexpr int kNameRole = Qt::UserRole;
constexpr int kFolderRole = Qt::UserRole + 1;

// The dialog's size when it opens, in pixels.
constexpr int kWidth = 560;
constexpr int kHeight = 380;

std::string NameOf(const QListWidgetItem* item) {
    return item->data(kNameRole).toByteArray().toStdString();
}

bool Exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// The last component of a path.
std::string_view BaseName(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
}

}  // namespace

FileChooser::FileChooser(Mode mode, QWidget* parent)
    : QDialog(parent),
      mode_(mode),
      lookIn_(new QComboBox(this)),
      up_(new QToolButton(this)),
      list_(new QListWidget(this)),
      nameField_(new QLineEdit(this)),
      filterBox_(new QComboBox(this)),
      acceptButton_(new QPushButton(
          mode == Mode::kOpen ? QStringLiteral("&Open") : QStringLiteral("&Save"), this)) {
    setWindowTitle(mode == Mode::kOpen ? QStringLiteral("Open") : QStringLiteral("Save As"));
    lookIn_->setObjectName(QStringLiteral("lookInCombo"));
    up_->setObjectName(QStringLiteral("upButton"));
    list_->setObjectName(QStringLiteral("fileList"));
    nameField_->setObjectName(QStringLiteral("fileNameEdit"));
    filterBox_->setObjectName(QStringLiteral("fileTypeCombo"));
    acceptButton_->setObjectName(QStringLiteral("acceptButton"));

    up_->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    up_->setToolTip(QStringLiteral("Up one level"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    acceptButton_->setDefault(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->installEventFilter(this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Look in:"), this), 0, 0);
    grid->addWidget(lookIn_, 0, 1);
    grid->addWidget(up_, 0, 2);
    grid->addWidget(list_, 1, 0, 1, 3);
    auto* nameLabel = new QLabel(QStringLiteral("File &name:"), this);
    nameLabel->setBuddy(nameField_);
    grid->addWidget(nameLabel, 2, 0);
    grid->addWidget(nameField_, 2, 1);
    grid->addWidget(acceptButton_, 2, 2);
    auto* typeLabel = new QLabel(QStringLiteral("Files of &type:"), this);
    typeLabel->setBuddy(filterBox_);
    grid->addWidget(typeLabel, 3, 0);
    grid->addWidget(filterBox_, 3, 1);
    grid->addWidget(cancel, 3, 2);
    resize(kWidth, kHeight);

    connect(acceptButton_, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(up_, &QToolButton::clicked, this, [this] { SetFolder(ParentFolder(folder_)); });
    connect(lookIn_, &QComboBox::activated, this,
            [this](int index) { SetFolder(lookIn_->itemData(index).toByteArray().toStdString()); });
    connect(filterBox_, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    connect(list_, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* item) { Picked(item); });
    connect(list_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { Activate(item); });

    folder_ = CurrentFolder();
    nameField_->setFocus(Qt::OtherFocusReason);
    Refresh();
}

FileChooser::~FileChooser() = default;

void FileChooser::SetFilter(std::string_view filter) {
    filters_.clear();
    const QStringList parts =
        QString::fromUtf8(filter.data(), static_cast<qsizetype>(filter.size())).split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size() && !parts[i].isEmpty(); i += 2)
        filters_.push_back({parts[i], parts[i + 1].toStdString()});
    const QSignalBlocker quiet(filterBox_);
    filterBox_->clear();
    for (const Filter& f : filters_) filterBox_->addItem(f.description);
    Refresh();
}

void FileChooser::SetDefaultExtension(std::string extension) {
    defaultExtension_ = std::move(extension);
}

void FileChooser::SetOverwritePrompt(bool prompt) {
    overwritePrompt_ = prompt;
}

void FileChooser::SetFolder(const std::string& folder) {
    folder_ = CleanAbsolute(folder);
    Refresh();
}

void FileChooser::SetFileName(std::string_view name) {
    nameField_->setText(ShownName(name));
}

void FileChooser::Refresh() {
    // The folder and every folder above it, the one shown first.
    {
        const QSignalBlocker quiet(lookIn_);
        lookIn_->clear();
        for (std::string folder = folder_;; folder = ParentFolder(folder)) {
            lookIn_->addItem(ShownName(folder), QByteArray::fromStdString(folder));
            if (folder == "/") break;
        }
        lookIn_->setCurrentIndex(0);
    }
    up_->setEnabled(folder_ != "/");

    list_->clear();
    pickedName_.clear();
    pickedShown_.clear();
    // The style makes a new icon, read from its image files, at every call:
    // taken once for the whole list, not once an entry.
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
    const auto add = [&](const std::string& name, bool folder) {
        auto* item = new QListWidgetItem(folder ? folderIcon : fileIcon, ShownName(name), list_);
        item->setData(kNameRole, QByteArray::fromStdString(name));
        item->setData(kFolderRole, folder);
    };
    for (const std::string& name : platform::ListFolders(folder_)) add(name, true);
    const int filter = filterBox_->currentIndex();
    const std::string mask =
        filter >= 0 && filter < static_cast<int>(filters_.size()) ? filters_[filter].mask : "*.*";
    for (const std::string& name : platform::ListFiles(folder_, mask)) add(name, false);
}

void FileChooser::Picked(QListWidgetItem* item) {
    if (item == nullptr || item->data(kFolderRole).toBool()) return;
    pickedName_ = NameOf(item);
    pickedShown_ = item->text();
    nameField_->setText(pickedShown_);
}

void FileChooser::Activate(QListWidgetItem* item) {
    if (item == nullptr) return;
    if (item->data(kFolderRole).toBool()) {
        SetFolder(JoinPath(folder_, NameOf(item)));
        return;
    }
    Picked(item);
    accept();
}

bool FileChooser::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Activate(list_->currentItem());
            return true;
        }
        if (key == Qt::Key_Backspace) {
            SetFolder(ParentFolder(folder_));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FileChooser::accept() {
    const QString typed = nameField_->text();
    if (typed.isEmpty()) return;
    // The file picked in the list by its own bytes; anything typed by the text.
    std::string path = !pickedName_.empty() && typed == pickedShown_
                           ? JoinPath(folder_, pickedName_)
                           : CleanAbsolute(PathBytes(ExpandHome(typed), folder_), folder_);
    if (IsFolder(path)) {
        SetFolder(path);
        nameField_->clear();
        return;
    }
    if (!defaultExtension_.empty() && BaseName(path).find('.') == std::string_view::npos)
        path += '.' + defaultExtension_;
    if (mode_ == Mode::kSave && overwritePrompt_ && Exists(path) && !ConfirmReplace(path)) return;
    chosen_ = path;
    QDialog::accept();
}

bool FileChooser::ConfirmReplace(const std::string& path) {
    QMessageBox ask(
        QMessageBox::Warning, windowTitle(),
        QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(ShownName(path)),
        QMessageBox::Yes | QMessageBox::No, this);
    ask.setDefaultButton(QMessageBox::No);
    ask.setTextFormat(Qt::PlainText);
    return RunModal(ask) == QMessageBox::Yes;
}

}  // namespace platform::widgets
