#pragma once
// The simple controls of the converter's class library on Qt widgets: push
// button, display-only edit, progress bar, rectangle shape and scroll bar.
// Their events run through Application::Guard.
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

class QProxyStyle;

namespace platform::forms {

class Component;

// An event handler; `sender` is the component whose event it is.
using NotifyEvent = std::function<void(Component* sender)>;

// What every component of a form has: its name.
class Component {
  public:
    explicit Component(std::string name) : name_(std::move(name)) {}
    virtual ~Component() = default;
    const std::string& Name() const { return name_; }

  protected:
    // Runs `event` for this component under the application's guard.
    void Fire(const NotifyEvent& event);

  private:
    std::string name_;
};

class Button : public QPushButton, public Component {
  public:
    Button(std::string name, QWidget* parent);
    NotifyEvent OnClick;
};

// Shows a text; what the user types there changes nothing.
class Edit : public QLineEdit, public Component {
  public:
    Edit(std::string name, QWidget* parent);
    std::string Text() const { return text().toStdString(); }
    void SetText(const std::string& text) { setText(QString::fromStdString(text)); }
};

class ProgressBar : public QProgressBar, public Component {
  public:
    ProgressBar(std::string name, QWidget* parent);
    int Position() const { return value(); }
    // Values outside the range are clamped to it.
    void SetPosition(int position);

  protected:
    // A sunken frame around the share of the range reached, filled in the
    // highlight colour: a handful of rectangle fills, so that the many repaints
    // of a run stay cheap.
    void paintEvent(QPaintEvent* event) override;
};

// A rectangle with a white fill and a black one-pixel outline.
class Shape : public QWidget, public Component {
  public:
    Shape(std::string name, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// A scroll bar whose arrows, trough and keys move it by one, Home to its
// minimum and End to its maximum; the middle button does what the left one
// does. OnChange runs whenever the position really changes, also while the
// thumb is dragged.
class ScrollBar : public QScrollBar, public Component {
  public:
    ScrollBar(std::string name, Qt::Orientation orientation, QWidget* parent);
    ~ScrollBar() override;
    int Position() const { return value(); }
    void SetPosition(int position) { setValue(position); }
    NotifyEvent OnChange;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::unique_ptr<QProxyStyle> style_;  // a trough click steps, never jumps
};

}  // namespace platform::forms
