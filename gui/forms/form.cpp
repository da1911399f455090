#include "gui/forms/form.h"

#include <QBackingStore>
#include <QCloseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <type_traits>

#include "gui/forms/application.h"
#include "gui/forms/filecontrols.h"
#include "gui/forms/rgbrow.h"
#include "gui/forms/savedialog.h"
#include "gui/widgets/onscreen.h"

namespace platform::forms {

// Bitmap rows are read straight into a QImage's scan lines.
static_assert(std::is_same_v<QRgb, ColourValue>);

// A kept drawing: a bitmap's image above the controls it covers.
class Form::Picture : public QWidget {
  public:
    explicit Picture(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // Copies the bitmap's pixels, reusing the image while the size stays: the
    // rows are read straight into the image's scan lines (4 bytes a pixel, so
    // they follow each other without a gap) and turned into Qt's 0xffRRGGBB
    // in one pass.
    void SetImage(const Bitmap& bitmap) {
        const int width = bitmap.Width();
        const int height = bitmap.Height();
        if (image_.width() != width || image_.height() != height) {
            image_ = QImage(width, height, QImage::Format_RGB32);
            resize(width, height);
        }
        // A null image (empty, or too large for memory) has nothing to copy.
        if (!image_.isNull()) {
            auto* const pixels = reinterpret_cast<QRgb*>(image_.bits());
            const auto rowLength = static_cast<std::size_t>(width);
            for (int y = 0; y < height; ++y)
                bitmap.ReadRow(0, y, std::span(pixels + std::size_t(y) * rowLength, rowLength));
            ToQRgbRow(pixels, rowLength * static_cast<std::size_t>(height));
        }
        raise();
        show();
        // On screen at once, as a canvas draws: straight into the window's
        // backing store where that can be done exactly, else by repainting this
        // widget now. Either way no repaint request waits in the queue.
        if (!CopyToWindow()) repaint();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(0, 0, image_);
    }

  private:
    // Puts the image into the window's backing store where this widget lies and
    // flushes that rectangle to the screen: the pixels a repaint of this
    // topmost, opaque widget would leave there, without the widget painting
    // round. Done only where the copy is exact: a child of a raster window
    // that is on screen at scale 1 and whose store is a 32-bit RGB image.
    // False, with nothing shown, otherwise.
    bool CopyToWindow() const {
        QWidget* const top = window();
        // Raised among the window's own children, nothing else covers it.
        if (image_.isNull() || !isVisible() || parentWidget() != top) return false;
        QWindow* const handle = top->windowHandle();
        QBackingStore* const store = top->backingStore();
        if (handle == nullptr || store == nullptr || !handle->isExposed() ||
            handle->surfaceType() != QSurface::RasterSurface || handle->devicePixelRatio() != 1.0)
            return false;
        const QRect area(mapTo(top, QPoint(0, 0)), image_.size());
        const QRegion region(area);
        store->beginPaint(region);
        auto* const target = dynamic_cast<QImage*>(store->paintDevice());
        const bool exact = target != nullptr && target->devicePixelRatio() == 1.0 &&
                           (target->format() == QImage::Format_RGB32 ||
                            target->format() == QImage::Format_ARGB32_Premultiplied);
        const QRect inside = exact ? area & top->rect() & target->rect() : QRect();
        if (!inside.isEmpty()) {
            // Opaque pixels are the same in both formats.
            const qsizetype targetStride = target->bytesPerLine();
            const qsizetype sourceStride = image_.bytesPerLine();
            uchar* to = target->bits() + inside.top() * targetStride + inside.left() * 4;
            const uchar* from = image_.constBits() + (inside.top() - area.top()) * sourceStride +
                                (inside.left() - area.left()) * 4;
            const auto rowBytes = static_cast<std::size_t>(inside.width()) * 4;
            for (int y = 0; y < inside.height(); ++y, to += targetStride, from += sourceStride)
                std::memcpy(to, from, rowBytes);
        }
        store->endPaint();
        if (!exact) return false;
        if (!inside.isEmpty()) store->flush(region, handle);
        return true;
    }

    QImage image_;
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

// What a component's description and the form's handler methods give its builder.
struct BuildContext {
    Form& form;
    const ComponentDescription& description;
    const Form::Methods& methods;

    std::string Name() const { return std::string(description.name); }
};

// A built component: a control is a Qt child of the form; a component without
// a window (the save dialog) is owned by the form through `nonVisual`.
struct Built {
    QWidget* widget = nullptr;
    Component* component = nullptr;
    std::unique_ptr<Component> nonVisual;
};

template <typename Control>
Built Visual(Control* control) {
    return {control, control, nullptr};
}

Built BuildButton(const BuildContext& x) {
    auto* button = new Button(x.Name(), &x.form);
    button->setText(Q(x.description.caption));
    button->OnClick = Method(x.methods, x.description.onClick);
    return Visual(button);
}

Built BuildEdit(const BuildContext& x) {
    auto* edit = new Edit(x.Name(), &x.form);
    edit->setText(Q(x.description.text));
    return Visual(edit);
}

Built BuildProgressBar(const BuildContext& x) {
    auto* bar = new ProgressBar(x.Name(), &x.form);
    bar->setRange(x.description.min, x.description.max);
    bar->SetPosition(x.description.position);
    return Visual(bar);
}

Built BuildShape(const BuildContext& x) {
    return Visual(new Shape(x.Name(), &x.form));
}

Built BuildScrollBar(const BuildContext& x) {
    const ComponentDescription& c = x.description;
    auto* bar = new ScrollBar(
        x.Name(), c.scrollKind == ScrollBarKind::kHorizontal ? Qt::Horizontal : Qt::Vertical,
        &x.form);
    bar->setRange(c.min, c.max);
    bar->setValue(c.position);
    // Page size 0: the page keys and the trough move one step.
    bar->setPageStep(std::max(1, c.pageSize));
    bar->OnChange = Method(x.methods, c.onChange);
    return Visual(bar);
}

Built BuildFileListBox(const BuildContext& x) {
    auto* list = new FileListBox(x.Name(), &x.form);
    list->SetItemHeight(x.description.itemHeight);
    list->SetMultiSelect(x.description.multiSelect);
    list->SetMask(Q(x.description.mask));
    list->OnClick = Method(x.methods, x.description.onClick);
    return Visual(list);
}

Built BuildDirectoryListBox(const BuildContext& x) {
    auto* list = new DirectoryListBox(x.Name(), &x.form);
    list->SetItemHeight(x.description.itemHeight);
    return Visual(list);
}

Built BuildDriveComboBox(const BuildContext& x) {
    return Visual(new DriveComboBox(x.Name(), &x.form));
}

Built BuildFilterComboBox(const BuildContext& x) {
    auto* combo = new FilterComboBox(x.Name(), &x.form);
    combo->SetFilter(Q(x.description.filter));
    return Visual(combo);
}

Built BuildSaveDialog(const BuildContext& x) {
    auto dialog = std::make_unique<SaveDialog>(x.Name());
    dialog->SetFilter(std::string(x.description.filter));
    dialog->SetDefaultExt(std::string(x.description.defaultExt));
    dialog->SetInitialDir(std::string(x.description.initialDir));
    dialog->SetOverwritePrompt(x.description.overwritePrompt);
    Component* component = dialog.get();
    return {nullptr, component, std::move(dialog)};
}

// The links of the file-browsing controls, made once every component exists:
// the component named by the description's `link` property becomes the
// target of `set`.
void LinkNothing(const Form&, const ComponentDescription&) {}

template <typename Control, typename Target, std::string_view ComponentDescription::*link,
          void (Control::*set)(Target*)>
void Link(const Form& form, const ComponentDescription& c) {
    if (!(c.*link).empty()) (form.Find<Control>(c.name)->*set)(form.Find<Target>(c.*link));
}

struct KindEntry {
    ComponentKind kind;
    Built (*build)(const BuildContext&);
    void (*link)(const Form&, const ComponentDescription&);
};

// One row per component kind, in the order of ComponentKind.
constexpr KindEntry kKinds[] = {
    {ComponentKind::kButton, BuildButton, LinkNothing},
    {ComponentKind::kEdit, BuildEdit, LinkNothing},
    {ComponentKind::kProgressBar, BuildProgressBar, LinkNothing},
    {ComponentKind::kShape, BuildShape, LinkNothing},
    {ComponentKind::kScrollBar, BuildScrollBar, LinkNothing},
    {ComponentKind::kFileListBox, BuildFileListBox,
     Link<FileListBox, Edit, &ComponentDescription::fileEdit, &FileListBox::SetFileEdit>},
    {ComponentKind::kDirectoryListBox, BuildDirectoryListBox,
     Link<DirectoryListBox, FileListBox, &ComponentDescription::fileList,
          &DirectoryListBox::SetFileList>},
    {ComponentKind::kDriveComboBox, BuildDriveComboBox,
     Link<DriveComboBox, DirectoryListBox, &ComponentDescription::dirList,
          &DriveComboBox::SetDirList>},
    {ComponentKind::kFilterComboBox, BuildFilterComboBox,
     Link<FilterComboBox, FileListBox, &ComponentDescription::fileList,
          &FilterComboBox::SetFileList>},
    {ComponentKind::kSaveDialog, BuildSaveDialog, LinkNothing},
};

constexpr bool EveryKindInItsRow() {
    for (std::size_t i = 0; i < std::size(kKinds); ++i)
        if (static_cast<std::size_t>(kKinds[i].kind) != i) return false;
    return std::size(kKinds) == static_cast<std::size_t>(ComponentKind::kSaveDialog) + 1;
}
static_assert(EveryKindInItsRow(), "kKinds has one row per ComponentKind, in its order");

const KindEntry& EntryOf(ComponentKind kind) {
    return kKinds[static_cast<std::size_t>(kind)];
}

}  // namespace

Form::Form() : QWidget(nullptr) {}

Form::~Form() = default;

void Form::Load(const FormDescription& form, const Methods& methods) {
    SetUpWindow(form);
    // First every component, then the links between them.
    std::vector<std::pair<int, QWidget*>> tabOrder;
    for (const ComponentDescription& c : form.components) {
        Built built = EntryOf(c.kind).build({*this, c, methods});
        components_.push_back(built.component);
        if (built.nonVisual) nonVisual_.push_back(std::move(built.nonVisual));
        if (built.widget == nullptr) continue;
        built.widget->setObjectName(Q(c.name));
        built.widget->setGeometry(c.left, c.top, c.width, c.height);
        if (c.tabOrder == kNoTabOrder)
            built.widget->setFocusPolicy(Qt::NoFocus);
        else
            tabOrder.emplace_back(c.tabOrder, built.widget);
    }
    for (const ComponentDescription& c : form.components) EntryOf(c.kind).link(*this, c);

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

void Form::SetUpWindow(const FormDescription& form) {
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
    // At the designed place where the window fits on the screen there, else
    // just inside the screen's free area.
    widgets::PlaceOnScreen(*this, QPoint(form.left, form.top));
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

}  // namespace platform::forms
