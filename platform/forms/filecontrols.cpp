#include "platform/forms/filecontrols.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QStorageInfo>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/filelist.h"

namespace platform::forms {

namespace {

std::u16string_view Utf16(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())};
}

QString CleanAbsolute(const QString& path) {
    return QDir::cleanPath(QDir(path).absolutePath());
}

// Path of a list item, and how deep it is drawn.
constexpr int kPathRole = Qt::UserRole;
constexpr int kLevelRole = Qt::UserRole + 1;
constexpr int kIndentPerLevel = 10;  // pixels

// Draws the directory list's items indented by their level.
class IndentDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem shifted = option;
        shifted.rect.setLeft(option.rect.left() + index.data(kLevelRole).toInt() * kIndentPerLevel);
        QStyledItemDelegate::paint(painter, shifted, index);
    }
};

}  // namespace

ListError::ListError(int index)
    : std::out_of_range("List index out of bounds (" + std::to_string(index) + ")") {}

bool MatchesMask(const QString& name, const QString& mask) {
    return platform::MatchesMask(Utf16(name), Utf16(mask));
}

bool NameLess(const QString& a, const QString& b) {
    return platform::NameLess(Utf16(a), Utf16(b));
}

std::vector<QString> MountedVolumeRoots() {
    std::vector<QString> roots{QStringLiteral("/")};
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady()) continue;
        const QString root = volume.rootPath();
        // Single files mounted over others are no volumes to browse.
        if (!QFileInfo(root).isDir()) continue;
        if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
    }
    std::sort(roots.begin(), roots.end(), NameLess);
    return roots;
}

QString VolumeRootOf(const QString& path, const std::vector<QString>& roots) {
    QString best = QStringLiteral("/");
    for (const QString& root : roots) {
        const bool holds =
            path == root || path.startsWith(root.endsWith(u'/') ? root : root + u'/');
        if (holds && root.size() > best.size()) best = root;
    }
    return best;
}

// ---------------------------------------------------------------- file list

FileListBox::FileListBox(std::string name, QWidget* parent)
    : QListWidget(parent), Component(std::move(name)), directory_(QDir::currentPath()) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemSelectionChanged, this, [this] { changedByUser_ = true; });
    connect(this, &QListWidget::currentRowChanged, this, [this] { changedByUser_ = true; });
}

void FileListBox::Loaded() {
    loaded_ = true;
    Read();
}

void FileListBox::SetDirectory(const QString& directory) {
    const QString cleaned = CleanAbsolute(directory);
    if (cleaned == directory_) return;
    directory_ = cleaned;
    if (loaded_) Read();
}

void FileListBox::SetMask(const QString& mask) {
    if (mask == mask_) return;
    mask_ = mask;
    if (loaded_) Read();
}

void FileListBox::SetItemHeight(int height) {
    itemHeight_ = height;
    for (int i = 0; i < count(); ++i) item(i)->setSizeHint(QSize(0, itemHeight_));
}

void FileListBox::SetMultiSelect(bool multiSelect) {
    setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection
                                 : QAbstractItemView::SingleSelection);
}

void FileListBox::SetFileEdit(Edit* edit) {
    fileEdit_ = edit;
}

void FileListBox::Read() {
    QStringList names;
    for (const std::string& name :
         ListFiles(QFile::encodeName(directory_).toStdString(), mask_.toStdString()))
        names.push_back(QFile::decodeName(name.c_str()));
    clear();
    addItems(names);
    for (int i = 0; i < count(); ++i) item(i)->setSizeHint(QSize(0, itemHeight_));
    RefreshFileEdit();
}

std::string FileListBox::Item(int index) const {
    if (index < 0 || index >= count()) throw ListError(index);
    return QFile::encodeName(item(index)->text()).toStdString();
}

bool FileListBox::Selected(int index) const {
    if (index < 0 || index >= count()) throw ListError(index);
    // The selection model by row: what the item would ask it, without the
    // item first looking up its own row.
    return selectionModel()->isSelected(model()->index(index, 0));
}

int FileListBox::SelCount() const {
    return static_cast<int>(selectedItems().size());
}

std::string FileListBox::FileName() const {
    const int current = currentRow();
    if (current >= 0 && item(current)->isSelected()) return Item(current);
    return QFile::encodeName(mask_).toStdString();
}

void FileListBox::RefreshFileEdit() {
    lastRefreshed_ = currentRow();
    if (fileEdit_ != nullptr) fileEdit_->SetText(FileName());
}

void FileListBox::Click() {
    Fire([this](Component* sender) {
        if (OnClick) OnClick(sender);
        // Only after a handler that returned normally, and only for another item.
        if (currentRow() != lastRefreshed_) RefreshFileEdit();
    });
}

bool FileListBox::viewportEvent(QEvent* event) {
    changedByUser_ = false;
    const bool handled = QListWidget::viewportEvent(event);
    if (std::exchange(changedByUser_, false)) Click();
    return handled;
}

void FileListBox::keyPressEvent(QKeyEvent* event) {
    changedByUser_ = false;
    QListWidget::keyPressEvent(event);
    if (std::exchange(changedByUser_, false)) Click();
}

QItemSelectionModel::SelectionFlags FileListBox::selectionCommand(const QModelIndex& index,
                                                                  const QEvent* event) const {
    QItemSelectionModel::SelectionFlags flags = QListWidget::selectionCommand(index, event);
    // Shift without Ctrl, by mouse or key, selects the range from the anchor
    // and nothing else; Qt would keep what Ctrl+click selected before.
    if (selectionMode() == ExtendedSelection && event != nullptr &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) &&
        (flags & QItemSelectionModel::Current)) {
        const Qt::KeyboardModifiers modifiers = static_cast<const QInputEvent*>(event)->modifiers();
        if ((modifiers & Qt::ShiftModifier) && !(modifiers & Qt::ControlModifier))
            flags |= QItemSelectionModel::Clear;
    }
    return flags;
}

// ----------------------------------------------------------- directory list

DirectoryListBox::DirectoryListBox(std::string name, QWidget* parent)
    : QListWidget(parent), Component(std::move(name)) {
    setItemDelegate(new IndentDelegate(this));
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { Fire([this, item](Component*) { Choose(item); }); });
    SetDirectory(QDir::currentPath());
}

void DirectoryListBox::SetDrive(const QString& root) {
    if (root == drive_) return;
    SetDirectory(root);
}

void DirectoryListBox::SetDirectory(const QString& directory) {
    const QString cleaned = CleanAbsolute(directory);
    if (cleaned == directory_ && count() > 0) return;
    directory_ = cleaned;
    drive_ = VolumeRootOf(directory_, MountedVolumeRoots());
    Read();
    if (fileList_ != nullptr) fileList_->SetDirectory(directory_);
}

void DirectoryListBox::SetFileList(FileListBox* fileList) {
    fileList_ = fileList;
    if (fileList_ != nullptr) fileList_->SetDirectory(directory_);
}

void DirectoryListBox::SetItemHeight(int height) {
    itemHeight_ = height;
    for (int i = 0; i < count(); ++i) item(i)->setSizeHint(QSize(0, itemHeight_));
}

void DirectoryListBox::Read() {
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    auto add = [this](const QIcon& icon, const QString& text, const QString& path, int level) {
        auto* entry = new QListWidgetItem(icon, text, this);
        entry->setData(kPathRole, path);
        entry->setData(kLevelRole, level);
        entry->setSizeHint(QSize(0, itemHeight_));
    };

    // The drive's root, then each folder down to the chosen one.
    add(open, drive_, drive_, 0);
    int level = 0;
    QString path = drive_;
    const QString rest = directory_.mid(drive_.size());
    for (const QString& folder : rest.split(u'/', Qt::SkipEmptyParts)) {
        path = path.endsWith(u'/') ? path + folder : path + u'/' + folder;
        add(open, folder, path, ++level);
    }
    setCurrentRow(count() - 1);

    QStringList subfolders =
        QDir(directory_).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    std::sort(subfolders.begin(), subfolders.end(), NameLess);
    const QString prefix = directory_.endsWith(u'/') ? directory_ : directory_ + u'/';
    for (const QString& folder : subfolders) add(closed, folder, prefix + folder, level + 1);
}

void DirectoryListBox::Choose(QListWidgetItem* item) {
    if (item != nullptr) SetDirectory(item->data(kPathRole).toString());
}

void DirectoryListBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QListWidgetItem* chosen = currentItem();
        Fire([this, chosen](Component*) { Choose(chosen); });
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

// ------------------------------------------------------------- drive combo

DriveComboBox::DriveComboBox(std::string name, QWidget* parent)
    : QComboBox(parent), Component(std::move(name)) {
    const std::vector<QString> roots = MountedVolumeRoots();
    for (const QString& root : roots) addItem(root);
    setCurrentIndex(findText(VolumeRootOf(CleanAbsolute(QDir::currentPath()), roots)));
    connect(this, &QComboBox::activated, this, [this](int index) {
        Fire([this, index](Component*) {
            if (dirList_ != nullptr && itemText(index) != dirList_->Drive())
                dirList_->SetDrive(itemText(index));
        });
    });
}

void DriveComboBox::SetDirList(DirectoryListBox* dirList) {
    dirList_ = dirList;
}

// ------------------------------------------------------------ filter combo

FilterComboBox::FilterComboBox(std::string name, QWidget* parent)
    : QComboBox(parent), Component(std::move(name)) {
    connect(this, &QComboBox::activated, this, [this](int index) {
        Fire([this, index](Component*) {
            if (fileList_ != nullptr && index >= 0 && index < static_cast<int>(masks_.size()))
                fileList_->SetMask(masks_[index]);
        });
    });
}

void FilterComboBox::SetFilter(const QString& filter) {
    clear();
    masks_.clear();
    const QStringList parts = filter.split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        addItem(parts[i]);
        masks_.push_back(parts[i + 1]);
    }
}

void FilterComboBox::SetFileList(FileListBox* fileList) {
    fileList_ = fileList;
}

QString FilterComboBox::Mask() const {
    const int index = currentIndex();
    return index >= 0 && index < static_cast<int>(masks_.size()) ? masks_[index] : QString();
}

}  // namespace platform::forms
