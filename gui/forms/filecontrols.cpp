#include "gui/forms/filecontrols.h"

#include <QFile>
#include <QKeyEvent>
#include <QStorageInfo>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVariant>
#include <algorithm>
#include <string_view>
#include <utility>

#include "gui/widgets/filenames.h"
#include "io/file.h"
#include "io/filelist.h"

namespace platform::forms {

namespace {

std::string Bytes(const QVariant& data) {
    return data.toByteArray().toStdString();
}

// The bytes of a list item's name or path, and how deep it is drawn.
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

std::vector<std::string> MountedVolumeRoots() {
    std::vector<std::string> roots{"/"};
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady()) continue;
        const std::string root = QFile::encodeName(volume.rootPath()).toStdString();
        // Single files mounted over others are no volumes to browse.
        if (!platform::IsFolder(root)) continue;
        if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
    }
    std::sort(roots.begin(), roots.end(),
              [](const std::string& a, const std::string& b) { return platform::NameLess(a, b); });
    return roots;
}

std::string VolumeRootOf(const std::string& path, const std::vector<std::string>& roots) {
    std::string best = "/";
    for (const std::string& root : roots) {
        const bool holds = path == root || path.starts_with(widgets::JoinPath(root, ""));
        if (holds && root.size() > best.size()) best = root;
    }
    return best;
}

// ---------------------------------------------------------------- file list

FileListBox::FileListBox(std::string name, QWidget* parent)
    : QListWidget(parent), Component(std::move(name)), directory_(widgets::CurrentFolder()) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemSelectionChanged, this, [this] { changedByUser_ = true; });
    connect(this, &QListWidget::currentRowChanged, this, [this] { changedByUser_ = true; });
}

void FileListBox::Loaded() {
    loaded_ = true;
    Read();
}

void FileListBox::SetDirectory(const std::string& directory) {
    const std::string cleaned = widgets::CleanAbsolute(directory);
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
    clear();
    for (const std::string& name : ListFiles(directory_, mask_.toStdString())) {
        auto* entry = new QListWidgetItem(widgets::ShownName(name), this);
        entry->setData(kPathRole, QByteArray::fromStdString(name));
        entry->setSizeHint(QSize(0, itemHeight_));
    }
    RefreshFileEdit();
}

std::string FileListBox::Item(int index) const {
    if (index < 0 || index >= count()) throw ListError(index);
    return Bytes(item(index)->data(kPathRole));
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
    return mask_.toStdString();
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
    SetDirectory(widgets::CurrentFolder());
}

void DirectoryListBox::SetDrive(const std::string& root) {
    if (root == drive_) return;
    SetDirectory(root);
}

void DirectoryListBox::SetDirectory(const std::string& directory) {
    const std::string cleaned = widgets::CleanAbsolute(directory);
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
    auto add = [this](const QIcon& icon, std::string_view name, const std::string& path,
                      int level) {
        auto* entry = new QListWidgetItem(icon, widgets::ShownName(name), this);
        entry->setData(kPathRole, QByteArray::fromStdString(path));
        entry->setData(kLevelRole, level);
        entry->setSizeHint(QSize(0, itemHeight_));
    };

    // The drive's root, then each folder down to the chosen one.
    add(open, drive_, drive_, 0);
    int level = 0;
    std::string path = drive_;
    std::string_view rest = std::string_view(directory_).substr(drive_.size());
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view folder = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (folder.empty()) continue;
        path = widgets::JoinPath(path, folder);
        add(open, folder, path, ++level);
    }
    setCurrentRow(count() - 1);

    for (const std::string& folder : ListFolders(directory_))
        add(closed, folder, widgets::JoinPath(directory_, folder), level + 1);
}

void DirectoryListBox::Choose(QListWidgetItem* item) {
    if (item != nullptr) SetDirectory(Bytes(item->data(kPathRole)));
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
    const std::vector<std::string> roots = MountedVolumeRoots();
    for (const std::string& root : roots)
        addItem(widgets::ShownName(root), QByteArray::fromStdString(root));
    setCurrentIndex(findData(QByteArray::fromStdString(
        VolumeRootOf(widgets::CleanAbsolute(widgets::CurrentFolder()), roots))));
    connect(this, &QComboBox::activated, this, [this](int index) {
        Fire([this, index](Component*) {
            const std::string root = Bytes(itemData(index));
            if (dirList_ != nullptr && root != dirList_->Drive()) dirList_->SetDrive(root);
        });
    });
}

std::string DriveComboBox::Drive() const {
    return Bytes(currentData());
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
