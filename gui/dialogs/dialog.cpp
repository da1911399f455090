#include "gui/dialogs/dialog.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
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

// How far one arrow key moves a window in keyboard move mode.
constexpr int kMoveStep = 8;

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

// The window's flags: a top-level window for an application window without
// owner, else a dialog; a caption and a close box as the template asks.
Qt::WindowFlags Dialog::WindowFlags(bool owned) const {
    Qt::WindowFlags flags = (template_->style & kAppWindow) && !owned ? Qt::Window : Qt::Dialog;
    flags |= Qt::CustomizeWindowHint;
    if (template_->style & kCaption) flags |= Qt::WindowTitleHint;
    if (template_->style & kSysMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    return flags;
}

QWidget* Dialog::OwnerWidget() const {
    // The owner: the parent given, else the application's main window, unless
    // that is this dialog itself.
    Dialog* owner = parent_;
    if (owner == nullptr && WinApp::Current() != nullptr && WinApp::Current()->m_pMainWnd != this) {
        owner = WinApp::Current()->m_pMainWnd;
    }
    return owner ? owner->Widget() : nullptr;
}

void Dialog::SetUpWindow() {
    window_->setWindowTitle(QString::fromStdString(template_->caption));
    // The name a taskbar entry shows: the caption, as the window system shows
    // a dialog's own entry.
    window_->setWindowIconText(window_->windowTitle());
    ApplyIcons();
    window_->setFont(DialogFont(*template_));
    const DialogBaseUnits units = BaseUnitsOf(window_->font());
    const QRect client = MapDialogRect(units, 0, 0, template_->cx, template_->cy);
    window_->setFixedSize(client.width(), client.height());
}

void Dialog::InitDialog() {
    bool focusFirst = true;
    Guarded([&] { focusFirst = OnInitDialog(); });
    if (!focusFirst) return;
    for (const auto& [id, control] : controls_) {
        if (control->focusPolicy() & Qt::TabFocus) {
            control->setFocus(Qt::TabFocusReason);
            break;
        }
    }
}

void Dialog::Centre(QWidget* ownerWidget) {
    // Centred on the owner, or on the screen; kept on the screen.
    QScreen* screen = ownerWidget ? ownerWidget->screen() : QGuiApplication::primaryScreen();
    const QRect around = ownerWidget ? ownerWidget->frameGeometry()
                         : screen    ? screen->availableGeometry()
                                     : QRect();
    widgets::CentreOnScreen(*window_, around.center(), screen);
}

int Dialog::DoModal() {
    if (template_ == nullptr || window_ != nullptr) return -1;
    QWidget* ownerWidget = OwnerWidget();
    Window window(*this, ownerWidget, WindowFlags(ownerWidget != nullptr));
    window_ = &window;
    RunningDialogs().push_back(this);
    systemMenu_ = (template_->style & kSysMenu) ? std::make_unique<SystemMenu>() : nullptr;

    SetUpWindow();
    CreateControls();
    InitDialog();
    Centre(ownerWidget);
    const int result = widgets::RunModal(window);

    RunningDialogs().pop_back();
    controls_.clear();
    window_ = nullptr;
    moving_ = false;
    return result;
}

QWidget* Dialog::CreateControl(const ControlTemplate& t, const DialogBaseUnits& units) {
    const QString text = QString::fromStdString(t.text);
    QRect rect = MapDialogRect(units, t.x, t.y, t.cx, t.cy);
    QWidget* control = nullptr;
    switch (t.kind) {
        case ControlKind::PushButton: {
            auto* button = new QPushButton(text, window_);
            button->setAutoDefault(true);
            button->setDefault((t.style & kDefaultButton) != 0);
            const int id = t.id;
            QObject::connect(button, &QPushButton::clicked, window_, [this, id] { OnCommand(id); });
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
    return control;
}

void Dialog::CreateControls() {
    const DialogBaseUnits units = BaseUnitsOf(window_->font());
    QWidget* previousStop = nullptr;
    for (const ControlTemplate& t : template_->controls) {
        QWidget* control = CreateControl(t, units);
        controls_.emplace_back(t.id, control);
        // Tab walks the tab stops in template order.
        if (control->focusPolicy() & Qt::TabFocus) {
            if (previousStop) QWidget::setTabOrder(previousStop, control);
            previousStop = control;
        }
    }
    SetMnemonicBuddies();
}

void Dialog::SetMnemonicBuddies() {
    // A static text's mnemonic moves the focus to the control after it; one
    // shown without mnemonic processing keeps its '&' as it is.
    const std::vector<ControlTemplate>& templates = template_->controls;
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
    if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(id))) SetEditPath(*edit, path);
}

std::string Dialog::GetDlgItemPath(int id) const {
    const auto* edit = qobject_cast<const QLineEdit*>(GetDlgItem(id));
    return edit ? EditPath(*edit) : std::string();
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
