#include "platform/forms/form.h"

#include <QCloseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>

#include "platform/forms/application.h"
#include "platform/forms/filecontrols.h"
#include "platform/forms/savedialog.h"

namespace platform {

// A kept drawing: a bitmap's image above the controls it covers.
class Form::Picture : public QWidget {
  public:
    explicit Picture(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // Copies the bitmap's pixels, reusing the image while the size stays.
    void SetImage(const Bitmap& bitmap) {
        const int width = bitmap.Width();
        const int height = bitmap.Height();
        if (image_.width() != width || image_.height() != height) {
            image_ = QImage(width, height, QImage::Format_RGB32);
            resize(width, height);
        }
        row_.resize(static_cast<std::size_t>(width));
        for (int y = 0; y < height; ++y) {
            bitmap.ReadRow(0, y, row_);
            auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
            for (int x = 0; x < width; ++x) line[x] = ToQRgb(row_[static_cast<std::size_t>(x)]);
        }
        raise();
        show();
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(0, 0, image_);
    }

  private:
    QImage image_;
    std::vector<ColourValue> row_;
};

namespace {

QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

NotifyEvent Method(const Form::Methods& methods, std::string_view name) {
    if (name.empty()) return {};
    const auto found = methods.find(name);
    if (found == methods.end()) throw FormError("Method '" + std::string(name) + "' not found");
    return found->second;
}

}  // namespace

Form::Form() : QWidget(nullptr) {}

Form::~Form() = default;

void Form::Load(const FormDescription& form, const Methods& methods) {
    setObjectName(Q(form.name));
    setWindowTitle(Q(form.caption));
    if (Application* app = Application::Instance()) setWindowIconText(Q(app->Title()));

    Qt::WindowFlags flags =
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (form.systemMenu) flags |= Qt::WindowSystemMenuHint;
    if (form.minimizeButton) flags |= Qt::WindowMinimizeButtonHint;
    if (form.maximizeButton) flags |= Qt::WindowMaximizeButtonHint;
    setWindowFlags(flags);

    QFont font(Q(form.fontName));
    font.setStyleHint(QFont::SansSerif);
    // A negative height is the character height without internal leading.
    if (form.fontHeight != 0) font.setPixelSize(std::abs(form.fontHeight));
    setFont(font);

    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);

    designedSize_ = QSize(form.clientWidth, form.clientHeight);
    resize(designedSize_);
    fixedBorder_ = form.borderStyle == BorderStyle::kSingle;
    if (fixedBorder_) setMinimumSize(designedSize_);
    move(form.left, form.top);

    // First every component, then the links between them.
    std::vector<std::pair<int, QWidget*>> tabOrder;
    for (const ComponentDescription& c : form.components) {
        const std::string name(c.name);
        QWidget* widget = nullptr;
        Component* component = nullptr;
        switch (c.kind) {
            case ComponentKind::kButton: {
                auto* button = new Button(name, this);
                button->setText(Q(c.caption));
                button->OnClick = Method(methods, c.onClick);
                widget = button;
                component = button;
                break;
            }
            case ComponentKind::kEdit: {
                auto* edit = new Edit(name, this);
                edit->setText(Q(c.text));
                widget = edit;
                component = edit;
                break;
            }
            case ComponentKind::kProgressBar: {
                auto* bar = new ProgressBar(name, this);
                bar->setRange(c.min, c.max);
                bar->SetPosition(c.position);
                widget = bar;
                component = bar;
                break;
            }
            case ComponentKind::kShape: {
                auto* shape = new Shape(name, this);
                widget = shape;
                component = shape;
                break;
            }
            case ComponentKind::kScrollBar: {
                auto* bar = new ScrollBar(
                    name,
                    c.scrollKind == ScrollBarKind::kHorizontal ? Qt::Horizontal : Qt::Vertical,
                    this);
                bar->setRange(c.min, c.max);
                bar->setValue(c.position);
                // Page size 0: the page keys and the trough move one step.
                bar->setPageStep(std::max(1, c.pageSize));
                bar->OnChange = Method(methods, c.onChange);
                widget = bar;
                component = bar;
                break;
            }
            case ComponentKind::kFileListBox: {
                auto* list = new FileListBox(name, this);
                list->SetItemHeight(c.itemHeight);
                list->SetMultiSelect(c.multiSelect);
                list->SetMask(Q(c.mask));
                list->OnClick = Method(methods, c.onClick);
                widget = list;
                component = list;
                break;
            }
            case ComponentKind::kDirectoryListBox: {
                auto* list = new DirectoryListBox(name, this);
                list->SetItemHeight(c.itemHeight);
                widget = list;
                component = list;
                break;
            }
            case ComponentKind::kDriveComboBox: {
                auto* combo = new DriveComboBox(name, this);
                widget = combo;
                component = combo;
                break;
            }
            case ComponentKind::kFilterComboBox: {
                auto* combo = new FilterComboBox(name, this);
                combo->SetFilter(Q(c.filter));
                widget = combo;
                component = combo;
                break;
            }
            case ComponentKind::kSaveDialog: {
                auto dialog = std::make_unique<SaveDialog>(name);
                dialog->SetFilter(std::string(c.filter));
                dialog->SetDefaultExt(std::string(c.defaultExt));
                dialog->SetInitialDir(std::string(c.initialDir));
                dialog->SetOverwritePrompt(c.overwritePrompt);
                component = dialog.get();
                nonVisual_.push_back(std::move(dialog));
                break;
            }
        }
        components_.push_back(component);
        if (widget == nullptr) continue;
        widget->setObjectName(Q(c.name));
        widget->setGeometry(c.left, c.top, c.width, c.height);
        if (c.tabOrder == kNoTabOrder)
            widget->setFocusPolicy(Qt::NoFocus);
        else
            tabOrder.emplace_back(c.tabOrder, widget);
    }

    for (const ComponentDescription& c : form.components) {
        switch (c.kind) {
            case ComponentKind::kFileListBox:
                if (!c.fileEdit.empty())
                    Find<FileListBox>(c.name)->SetFileEdit(Find<Edit>(c.fileEdit));
                break;
            case ComponentKind::kDirectoryListBox:
                if (!c.fileList.empty())
                    Find<DirectoryListBox>(c.name)->SetFileList(Find<FileListBox>(c.fileList));
                break;
            case ComponentKind::kDriveComboBox:
                if (!c.dirList.empty())
                    Find<DriveComboBox>(c.name)->SetDirList(Find<DirectoryListBox>(c.dirList));
                break;
            case ComponentKind::kFilterComboBox:
                if (!c.fileList.empty())
                    Find<FilterComboBox>(c.name)->SetFileList(Find<FileListBox>(c.fileList));
                break;
            default:
                break;
        }
    }

    std::stable_sort(tabOrder.begin(), tabOrder.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder[i - 1].second, tabOrder[i].second);
    if (!tabOrder.empty()) tabOrder.front().second->setFocus(Qt::OtherFocusReason);

    // The lists read their folders once everything is linked.
    for (Component* component : components_) {
        if (auto* list = dynamic_cast<FileListBox*>(component)) list->Loaded();
    }
}

Component* Form::FindComponent(std::string_view name) const {
    for (Component* component : components_) {
        if (component->Name() == name) return component;
    }
    return nullptr;
}

void Form::Draw(const Bitmap& bitmap, int x, int y) {
    Picture*& picture = pictures_[{x, y}];
    if (picture == nullptr) {
        picture = new Picture(this);
        picture->move(x, y);
    }
    picture->SetImage(bitmap);
}

void Form::closeEvent(QCloseEvent* event) {
    Application* app = Application::Instance();
    if (app == nullptr || !app->InHandler()) {
        QWidget::closeEvent(event);
        return;
    }
    // A handler is processing messages (a conversion run): the window stays
    // until it is done, then closes.
    event->ignore();
    if (!closePending_) {
        closePending_ = true;
        app->DeferUntilIdle([this] {
            closePending_ = false;
            close();
        });
    }
}

void Form::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A single border does not size: only maximising (or full screen) may
    // enlarge the window, and no control moves then.
    if (fixedBorder_ && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) &&
        size() != designedSize_ && isVisible()) {
        QTimer::singleShot(0, this, [this] {
            if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
                resize(designedSize_);
        });
    }
}

}  // namespace platform
