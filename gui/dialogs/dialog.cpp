#include "gui/dialogs/dialog.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <exception>

#include "gui/dialogs/integertext.h"
#include "gui/dialogs/messagebox.h"
#include "gui/dialogs/winapp.h"
#include "gui/widgets/filenames.h"
#include "gui/widgets/modal.h"
#include "gui/widgets/onscreen.h"

namespace platform::dialogs {

namespace {

// The size of the big window icon, and of icon controls.
constexpr int kIconSize = 32;
// The size of the small window icon.
constexpr int kSmallIconSize = 16;
// How far one arrow key moves a window in keyboard move mode.
constexpr int kMoveStep = 8;

const char* const kIntegerMessage = "Please enter an integer.";

// Thrown by DataExchange::Fail and caught by UpdateData.
struct ExchangeFailed {};

// An edit's file path as bytes, and the text it was shown as.
const char* const kPathProperty = "platformPath";
const char* const kPathTextProperty = "platformPathText";

void SetPath(QLineEdit& edit, const std::string& path) {
    edit.setText(widgets::ShownName(path));
    edit.setProperty(kPathProperty, QByteArray::fromStdString(path));
    edit.setProperty(kPathTextProperty, edit.text());
}

std::string PathOf(const QLineEdit& edit) {
    const QVariant shownAs = edit.property(kPathTextProperty);
    if (shownAs.isValid() && shownAs.toString() == edit.text())
        return edit.property(kPathProperty).toByteArray().toStdString();
    return widgets::PathBytes(edit.text());
}

std::vector<Dialog*>& RunningDialogs() {
    static std::vector<Dialog*> running;
    return running;
}

// An edit that lets only digits be typed; pasted text is left to the data
// exchange to validate.
class NumberEdit : public QLineEdit {
  public:
    using QLineEdit::QLineEdit;

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        const QString text = event->text();
        const bool typed = !text.isEmpty() && text.at(0).isPrint() &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (typed && std::any_of(text.begin(), text.end(), [](QChar c) { return !c.isDigit(); })) {
            QApplication::beep();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

}  // namespace

int GetSystemMetrics(SystemMetric metric) {
    switch (metric) {
        case SystemMetric::IconWidth:
        case SystemMetric::IconHeight:
            return kIconSize;
    }
    return 0;
}

// --- Edit ---

QString Edit::GetWindowText() const {
    return edit_ ? edit_->text() : QString();
}

void Edit::SetWindowText(const QString& text) {
    if (edit_) edit_->setText(text);
}

std::string Edit::GetWindowPath() const {
    return edit_ ? PathOf(*edit_) : std::string();
}

void Edit::SetSel(int start, int end) {
    if (!edit_) return;
    if (end < 0) end = static_cast<int>(edit_->text().size());
    edit_->setSelection(start, end - start);
}

// --- DataExchange ---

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

// --- SystemMenu ---

void SystemMenu::AppendMenu(unsigned flags, unsigned id, const QString& text) {
    items_.push_back({(flags & kSeparator) != 0, id, text});
}

// --- PaintDC ---

PaintDC::PaintDC(Dialog& dialog) : painter_(std::make_unique<QPainter>(dialog.Widget())) {}

PaintDC::~PaintDC() = default;

void PaintDC::DrawIcon(int x, int y, const QIcon& icon) {
    painter_->drawPixmap(x, y, icon.pixmap(kIconSize, kIconSize));
}

// --- Metrics and resources ---

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(letters / 26 + 1) / 2, metrics.height()};
}

QRect MapDialogRect(const DialogBaseUnits& units, int x, int y, int cx, int cy) {
    // Rounded to the nearest pixel, as the window system's own conversion does.
    const auto horizontal = [&](int du) { return (du * units.x + 2) / 4; };
    const auto vertical = [&](int du) { return (du * units.y + 4) / 8; };
    return {horizontal(x), vertical(y), horizontal(cx), vertical(cy)};
}

QFont DialogFont(const DialogTemplate& dialog) {
    QFont font(QString::fromStdString(dialog.fontName));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(dialog.pointSize);
    return font;
}

QIcon LoadIcon(const ResourceScript& resources, int id) {
    QIcon icon;
    if (const IconResource* resource = resources.FindIcon(id)) {
        if (resource->large) icon.addPixmap(QPixmap(resource->large));
        if (resource->small) icon.addPixmap(QPixmap(resource->small));
    }
    return icon;
}

// --- Dialog::Window ---

class Dialog::Window : public QDialog {
  public:
    Window(Dialog& owner, QWidget* parent, Qt::WindowFlags flags)
        : QDialog(parent, flags), owner_(owner) {}

    Dialog& Owner() const { return owner_; }

    // Escape and the close box.
    void reject() override { owner_.OnCommand(IDCANCEL); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (owner_.HandleKey(key->key(), key->modifiers())) return true;
        }
        return QDialog::eventFilter(watched, event);
    }

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (owner_.HandleKey(event->key(), event->modifiers())) return;
        QDialog::keyPressEvent(event);
    }

    void contextMenuEvent(QContextMenuEvent* event) override {
        if (event->reason() == QContextMenuEvent::Mouse && childAt(event->pos()) == nullptr &&
            owner_.systemMenu_) {
            owner_.PopupSystemMenu(event->globalPos());
            return;
        }
        QDialog::contextMenuEvent(event);
    }

    void mousePressEvent(QMouseEvent* event) override {
        owner_.moving_ = false;  // a click ends keyboard move mode where it is
        QDialog::mousePressEvent(event);
    }

    void paintEvent(QPaintEvent*) override { owner_.OnPaint(); }

  private:
    Dialog& owner_;
};

// --- Dialog ---

Dialog::Dialog(const ResourceScript& resources, int templateId, Dialog* parent)
    : resources_(resources),
      templateId_(templateId),
      template_(resources.FindDialog(templateId)),
      parent_(parent) {}

Dialog::~Dialog() = default;

QWidget* Dialog::Widget() const {
    return window_;
}

Dialog* Dialog::FromWidget(const QWidget* widget) {
    if (widget == nullptr) return nullptr;
    const auto* window = dynamic_cast<const Window*>(widget->window());
    return window ? &window->Owner() : nullptr;
}

Dialog* Dialog::ActiveDialog() {
    return RunningDialogs().empty() ? nullptr : RunningDialogs().back();
}

int Dialog::DoModal() {
    if (template_ == nullptr || window_ != nullptr) return -1;

    // The owner: the parent given, else the application's main window, unless
    // that is this dialog itself.
    Dialog* owner = parent_;
    if (owner == nullptr && WinApp::Current() != nullptr && WinApp::Current()->m_pMainWnd != this) {
        owner = WinApp::Current()->m_pMainWnd;
    }
    QWidget* ownerWidget = owner ? owner->Widget() : nullptr;

    Qt::WindowFlags flags =
        (template_->style & kAppWindow) && ownerWidget == nullptr ? Qt::Window : Qt::Dialog;
    flags |= Qt::CustomizeWindowHint;
    if (template_->style & kCaption) flags |= Qt::WindowTitleHint;
    if (template_->style & kSysMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

    Window window(*this, ownerWidget, flags);
    window_ = &window;
    RunningDialogs().push_back(this);
    systemMenu_ = (template_->style & kSysMenu) ? std::make_unique<SystemMenu>() : nullptr;

    window.setWindowTitle(QString::fromStdString(template_->caption));
    // The name a taskbar entry shows: the caption, as the window system shows
    // a dialog's own entry.
    window.setWindowIconText(window.windowTitle());
    ApplyIcons();
    window.setFont(DialogFont(*template_));
    const DialogBaseUnits units = BaseUnitsOf(window.font());
    const QRect client = MapDialogRect(units, 0, 0, template_->cx, template_->cy);
    window.setFixedSize(client.width(), client.height());
    CreateControls();

    bool focusFirst = true;
    Guarded([&] { focusFirst = OnInitDialog(); });
    if (focusFirst) {
        for (const auto& [id, control] : controls_) {
            if (control->focusPolicy() & Qt::TabFocus) {
                control->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }

    // Centred on the owner, or on the screen; kept on the screen.
    QScreen* screen = ownerWidget ? ownerWidget->screen() : QGuiApplication::primaryScreen();
    const QRect around = ownerWidget ? ownerWidget->frameGeometry()
                         : screen    ? screen->availableGeometry()
                                     : QRect();
    widgets::CentreOnScreen(window, around.center(), screen);

    const int result = widgets::RunModal(window);

    RunningDialogs().pop_back();
    controls_.clear();
    window_ = nullptr;
    moving_ = false;
    return result;
}

void Dialog::CreateControls() {
    const DialogBaseUnits units = BaseUnitsOf(window_->font());
    const std::vector<ControlTemplate>& templates = template_->controls;
    QWidget* previousStop = nullptr;
    for (std::size_t i = 0; i < templates.size(); ++i) {
        const ControlTemplate& t = templates[i];
        const QString text = QString::fromStdString(t.text);
        QRect rect = MapDialogRect(units, t.x, t.y, t.cx, t.cy);
        QWidget* control = nullptr;
        switch (t.kind) {
            case ControlKind::PushButton: {
                auto* button = new QPushButton(text, window_);
                button->setAutoDefault(true);
                button->setDefault((t.style & kDefaultButton) != 0);
                const int id = t.id;
                QObject::connect(button, &QPushButton::clicked, window_,
                                 [this, id] { OnCommand(id); });
                control = button;
                break;
            }
            case ControlKind::Edit:
                // Every edit here scrolls horizontally, with or without kAutoHScroll.
                control = (t.style & kNumber) ? new NumberEdit(window_) : new QLineEdit(window_);
                break;
            case ControlKind::Static: {
                auto* label = new QLabel(window_);
                label->setTextFormat(Qt::PlainText);
                label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                label->setWordWrap(true);
                label->setText(text);
                control = label;
                break;
            }
            case ControlKind::Icon: {
                auto* label = new QLabel(window_);
                label->setPixmap(LoadIcon(resources_, t.iconId).pixmap(kIconSize, kIconSize));
                rect.setSize({kIconSize, kIconSize});
                control = label;
                break;
            }
        }
        control->setGeometry(rect);
        if (t.kind == ControlKind::PushButton || t.kind == ControlKind::Edit) {
            control->setFocusPolicy((t.style & kTabStop) ? Qt::StrongFocus : Qt::ClickFocus);
        } else {
            control->setFocusPolicy(Qt::NoFocus);
        }
        control->installEventFilter(window_);
        controls_.emplace_back(t.id, control);

        if (control->focusPolicy() & Qt::TabFocus) {
            if (previousStop) QWidget::setTabOrder(previousStop, control);
            previousStop = control;
        }
    }

    // A static text's mnemonic moves the focus to the control after it; one
    // shown without mnemonic processing keeps its '&' as it is.
    for (std::size_t i = 0; i < templates.size(); ++i) {
        if (templates[i].kind != ControlKind::Static || (templates[i].style & kNoPrefix)) continue;
        for (std::size_t j = i + 1; j < templates.size(); ++j) {
            if (controls_[j].second->focusPolicy() & Qt::TabFocus) {
                static_cast<QLabel*>(controls_[i].second)->setBuddy(controls_[j].second);
                break;
            }
        }
    }
}

void Dialog::Guarded(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        MessageBox(QString::fromLocal8Bit(error.what()), kMbOk | kMbIconStop);
    }
}

void Dialog::EndDialog(int result) {
    moving_ = false;
    if (window_) window_->done(result);
}

bool Dialog::UpdateData(bool saveAndValidate) {
    DataExchange dx(*this, saveAndValidate);
    try {
        DoDataExchange(dx);
    } catch (const ExchangeFailed&) {
        return false;
    }
    return true;
}

QWidget* Dialog::GetDlgItem(int id) const {
    for (const auto& [controlId, control] : controls_) {
        if (controlId == id) return control;
    }
    return nullptr;
}

QString Dialog::GetDlgItemText(int id) const {
    QWidget* control = GetDlgItem(id);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
    if (auto* button = qobject_cast<QPushButton*>(control)) return button->text();
    if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
    return {};
}

void Dialog::SetDlgItemText(int id, const QString& text) {
    QWidget* control = GetDlgItem(id);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->setText(text);
    if (auto* button = qobject_cast<QPushButton*>(control)) button->setText(text);
    if (auto* label = qobject_cast<QLabel*>(control)) label->setText(text);
}

void Dialog::SetDlgItemPath(int id, const std::string& path) {
    if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(id))) SetPath(*edit, path);
}

std::string Dialog::GetDlgItemPath(int id) const {
    const auto* edit = qobject_cast<const QLineEdit*>(GetDlgItem(id));
    return edit ? PathOf(*edit) : std::string();
}

SystemMenu* Dialog::GetSystemMenu() {
    return systemMenu_.get();
}

void Dialog::SetIcon(const QIcon& icon, bool big) {
    (big ? bigIcon_ : smallIcon_) = icon;
    ApplyIcons();
}

void Dialog::ApplyIcons() {
    if (bigIcon_.isNull() && smallIcon_.isNull()) return;
    QIcon windowIcon;
    if (!bigIcon_.isNull()) windowIcon.addPixmap(bigIcon_.pixmap(kIconSize, kIconSize));
    if (!smallIcon_.isNull())
        windowIcon.addPixmap(smallIcon_.pixmap(kSmallIconSize, kSmallIconSize));
    if (window_) window_->setWindowIcon(windowIcon);
}

bool Dialog::IsIconic() const {
    return window_ && window_->isMinimized();
}

QRect Dialog::GetClientRect() const {
    return window_ ? window_->rect() : QRect();
}

void Dialog::OnCommand(int id) {
    Guarded([&] {
        if (id == IDOK) {
            OnOK();
        } else if (id == IDCANCEL) {
            OnCancel();
        } else if (const auto it = clickHandlers_.find(id); it != clickHandlers_.end()) {
            it->second();
        }
    });
}

void Dialog::SendSysCommand(unsigned id) {
    Guarded([&] { OnSysCommand(id, 0); });
}

bool Dialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void Dialog::DoDataExchange(DataExchange&) {}

void Dialog::OnOK() {
    if (!UpdateData(true)) return;
    EndDialog(IDOK);
}

void Dialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void Dialog::OnSysCommand(unsigned id, std::intptr_t) {
    switch (id & 0xFFF0) {
        case kScMove:
            if (window_) {
                moving_ = true;
                moveStart_ = window_->pos();
            }
            break;
        case kScClose:
            OnCommand(IDCANCEL);
            break;
        default:
            break;
    }
}

void Dialog::OnPaint() {}

void Dialog::EraseIconBackground(PaintDC& dc) {
    dc.Painter().fillRect(GetClientRect(), window_->palette().window());
}

void Dialog::OnClicked(int id, std::function<void()> handler) {
    clickHandlers_[id] = std::move(handler);
}

bool Dialog::HandleKey(int key, Qt::KeyboardModifiers modifiers) {
    if (moving_) {
        QPoint offset;
        switch (key) {
            case Qt::Key_Left:
                offset = {-kMoveStep, 0};
                break;
            case Qt::Key_Right:
                offset = {kMoveStep, 0};
                break;
            case Qt::Key_Up:
                offset = {0, -kMoveStep};
                break;
            case Qt::Key_Down:
                offset = {0, kMoveStep};
                break;
            case Qt::Key_Escape:
                window_->move(moveStart_);
                moving_ = false;
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                moving_ = false;
                return true;
            default:
                return true;  // every other key is swallowed while moving
        }
        window_->move(window_->pos() + offset);
        return true;
    }
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (key == Qt::Key_F1 && held == Qt::NoModifier) {
        if (WinApp* app = WinApp::Current()) Guarded([&] { app->OnHelp(); });
        return true;
    }
    if (key == Qt::Key_Space && held == Qt::AltModifier && systemMenu_) {
        PopupSystemMenu(window_->mapToGlobal(QPoint(0, 0)));
        return true;
    }
    return false;
}

void Dialog::PopupSystemMenu(const QPoint& globalPos) {
    QMenu menu(window_);
    menu.addAction(QStringLiteral("&Move"))->setData(kScMove);
    menu.addAction(QStringLiteral("&Close"))->setData(kScClose);
    for (const SystemMenu::Item& item : systemMenu_->Items()) {
        if (item.separator) {
            menu.addSeparator();
        } else {
            menu.addAction(item.text)->setData(item.id);
        }
    }
    QAction* chosen = widgets::RunPopupMenu(menu, globalPos);
    if (chosen != nullptr) SendSysCommand(chosen->data().toUInt());
}

}  // namespace platform::dialogs
