#pragma once
// The export dialog: output file, scale, speed and frame range, then the
// export itself on a worker thread, with its progress and a Stop button. The
// dialog is modeless: the window goes on playing beside it, also while the
// export runs.
#include <QDialog>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "animation/anifile.h"
#include "animation/exporter.h"

class QDialogButtonBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace player {

class ExportDialog : public QDialog {
    Q_OBJECT

  public:
    // For `animation`, proposing its whole length at `fps`; `current` is the
    // frame shown, which a PNG of one frame takes.
    ExportDialog(std::shared_ptr<const animation::AniFile> animation, int fps, std::int64_t current,
                 QWidget* parent);
    // Stops a running export and waits for it: its file keeps the frames written.
    ~ExportDialog() override;

    bool Running() const { return worker_.joinable(); }

  signals:
    // The export ended: a line for the status bar.
    void Exported(const QString& message);

  private:
    void Browse();
    // The bytes of the path the file field shows.
    std::string OutputPath() const;
    void Start();
    void Stop();
    void Progress(std::int64_t done, std::int64_t total);
    void Done(const animation::ExportResult& result, const QString& error);
    void SetRunning(bool running);
    void reject() override;

    std::shared_ptr<const animation::AniFile> animation_;
    std::int64_t current_;
    QLineEdit* file_ = nullptr;
    QPushButton* browse_ = nullptr;
    QSpinBox* scale_ = nullptr;
    QSpinBox* fps_ = nullptr;
    QSpinBox* from_ = nullptr;
    QSpinBox* to_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QString path_;  // of the running export, as shown
    animation::ExportPlan plan_;
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

}  // namespace player
