#pragma once
// Modal dialogs built from templates, on Qt Widgets.
//
// A Dialog object outlives its window: DoModal creates the window and its
// controls from the template, runs OnInitDialog, shows it centred (a dialog
// without owner on the screen, the others over their owner) and destroys the
// window when the dialog ends; members exchanged with the controls stay.
//
// Keys the dialog handles itself: Enter presses the default button (or the
// focused push button), Escape and the close box cancel, Tab and Shift+Tab walk
// the controls in template order, F1 asks the application for help, and in a
// dialog with a window menu Alt+Space opens it, as does a right-click on the
// dialog's background.
//
// Handlers run inside Qt's event dispatch; an exception that leaves one is
// caught there and reported in a message box with a stop sign, and the dialog
// goes on.
#include <QIcon>
#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/dialogs/dataexchange.h"
#include "gui/dialogs/dialogmetrics.h"
#include "gui/dialogs/dialogtemplate.h"
#include "gui/dialogs/paintdc.h"
#include "gui/dialogs/systemmenu.h"

class QWidget;

namespace platform::dialogs {

// Command identifiers of the standard buttons.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

class Dialog {
  public:
    Dialog(const ResourceScript& resources, int templateId, Dialog* parent = nullptr);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Runs the dialog; returns the code that ended it (IDOK, IDCANCEL).
    int DoModal();
    void EndDialog(int result);
    // Exchanges data through DoDataExchange; false when a field was refused.
    bool UpdateData(bool saveAndValidate = true);

    QWidget* GetDlgItem(int id) const;
    QString GetDlgItemText(int id) const;
    void SetDlgItemText(int id, const QString& text);
    // An edit holding a file path. Set: the edit shows the path (a "�" for
    // each byte that is no UTF-8) and keeps its bytes. Get: those bytes while
    // the text is unchanged, else the bytes the text stands for
    // (gui/widgets/filenames.h, PathBytes).
    void SetDlgItemPath(int id, const std::string& path);
    std::string GetDlgItemPath(int id) const;

    // The window menu, or null when the template has none.
    SystemMenu* GetSystemMenu();
    // Sets the big (32 x 32) or the small (16 x 16) window icon.
    void SetIcon(const QIcon& icon, bool big);
    bool IsIconic() const;
    QRect GetClientRect() const;

    int TemplateId() const { return templateId_; }
    const ResourceScript& GetResources() const { return resources_; }
    // The window while the dialog runs, else null.
    QWidget* Widget() const;

    // The dialog that runs `widget`'s window, or null.
    static Dialog* FromWidget(const QWidget* widget);
    // The innermost dialog that is running: the one that holds the focus.
    static Dialog* ActiveDialog();

    // Dispatches a command as a click on the control `id` would.
    void OnCommand(int id);
    // Dispatches a window-menu command.
    void SendSysCommand(unsigned id);

  protected:
    // Runs the data exchange towards the controls. True: the focus goes to
    // the first tab stop.
    virtual bool OnInitDialog();
    virtual void DoDataExchange(DataExchange& dx);
    // Default: UpdateData(true), then EndDialog(IDOK) when it succeeded.
    virtual void OnOK();
    // Default: EndDialog(IDCANCEL).
    virtual void OnCancel();
    // Default: Move starts moving the window with the arrow keys (Enter ends,
    // Escape puts it back), Close cancels.
    virtual void OnSysCommand(unsigned id, std::intptr_t param);
    // Default: the background alone, as the window system paints it.
    virtual void OnPaint();
    // Fills the client area with the background colour behind a minimised
    // window's icon.
    void EraseIconBackground(PaintDC& dc);

    // Binds a click on the push button `id` to `handler`.
    void OnClicked(int id, std::function<void()> handler);

  private:
    class Window;
    friend class Window;

    // The steps of DoModal.
    QWidget* OwnerWidget() const;
    Qt::WindowFlags WindowFlags(bool owned) const;
    void SetUpWindow();
    void CreateControls();
    void InitDialog();
    void Centre(QWidget* ownerWidget);
    // A control of the template, placed, with its focus policy.
    QWidget* CreateControl(const ControlTemplate& t, const DialogBaseUnits& units);
    void SetMnemonicBuddies();
    void ApplyIcons();
    void Guarded(const std::function<void()>& action);
    bool HandleKey(int key, Qt::KeyboardModifiers modifiers);
    void PopupSystemMenu(const QPoint& globalPos);

    const ResourceScript& resources_;
    int templateId_;
    const DialogTemplate* template_;
    Dialog* parent_;
    std::map<int, std::function<void()>> clickHandlers_;
    std::unique_ptr<SystemMenu> systemMenu_;
    QIcon bigIcon_;
    QIcon smallIcon_;
    Window* window_ = nullptr;
    std::vector<std::pair<int, QWidget*>> controls_;
    bool moving_ = false;
    QPoint moveStart_;
};

}  // namespace platform::dialogs
