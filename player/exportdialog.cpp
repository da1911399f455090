#include "player/exportdialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <utility>

#include "animation/framerenderer.h"
#include "gui/widgets/filechooser.h"
#include "gui/widgets/filenames.h"
#include "player/playerwindow.h"

namespace player {

namespace {

// The save dialog's filter: one entry a kind of output.
constexpr char kOutputFilter[] =
    "GIF animation (*.gif)|*.gif|MP4 video, H.264 (*.mp4)|*.mp4|WebM video, VP9 (*.webm)|*.webm|"
    "PNG image, or a series with %04d in the name (*.png)|*.png|C64 program (*.prg)|*.prg|"
    "EasyFlash cartridge for the C64 (*.crt)|*.crt||";

// `path` with its extension (if any) replaced by `extension`, as bytes.
std::string WithExtension(const std::string& path, const std::string& extension) {
    const std::size_t name = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
    const std::size_t dot = path.rfind('.');
    return (dot != std::string::npos && dot > name ? path.substr(0, dot) : path) + "." + extension;
}

QSpinBox* NewSpinBox(const char* name, int low, int high, int value, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(low, high);
    box->setValue(value);
    return box;
}

}  // namespace

ExportDialog::ExportDialog(std::shared_ptr<const animation::AniFile> animation, int fps,
                           std::int64_t current, QWidget* parent)
    : QDialog(parent), animation_(std::move(animation)), current_(current) {
    setWindowTitle(tr("Export"));
    const int last = static_cast<int>(animation_->FrameCount() - 1);

    auto* form = new QFormLayout;
    auto* fileRow = new QHBoxLayout;
    file_ = new QLineEdit(this);
    file_->setObjectName("file");
    file_->setText(platform::widgets::ShownName(
        WithExtension(platform::widgets::CleanAbsolute(animation_->Path()), "gif")));
    file_->setMinimumWidth(360);
    fileRow->addWidget(file_, 1);
    // A name for one PNG image proposes the frame shown as the range.
    connect(file_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (animation::ExportKindOf(text.toStdString()) != animation::ExportKind::kPng) return;
        from_->setValue(static_cast<int>(current_));
        to_->setValue(static_cast<int>(current_));
    });
    browse_ = new QPushButton(tr("&Browse..."), this);
    browse_->setObjectName("browse");
    connect(browse_, &QPushButton::clicked, this, &ExportDialog::Browse);
    fileRow->addWidget(browse_);
    auto* fileLabel = new QLabel(tr("&File:"), this);
    fileLabel->setBuddy(file_);
    form->addRow(fileLabel, fileRow);

    scale_ = NewSpinBox("scale", 1, animation::kMaxExportScale, 1, this);
    scale_->setSuffix(QStringLiteral(" \u00d7"));
    scale_->setToolTip(tr("Each 4 x 4 cell becomes 4·K x 4·K pixels: %1 x %2 at 1 \u00d7")
                           .arg(animation::kScreenWidth)
                           .arg(animation::kScreenHeight));
    form->addRow(tr("&Scale:"), scale_);
    fps_ = NewSpinBox("fps", animation::kMinExportFps, animation::kMaxExportFps, fps, this);
    fps_->setSuffix(tr(" fps"));
    form->addRow(tr("S&peed:"), fps_);
    from_ = NewSpinBox("from", 0, last, 0, this);
    form->addRow(tr("F&rom frame:"), from_);
    to_ = NewSpinBox("to", 0, last, last, this);
    form->addRow(tr("&To frame:"), to_);

    progress_ = new QProgressBar(this);
    progress_->setObjectName("progress");

    // Every mnemonic of the dialog is its own: Alt and a letter press one thing.
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    exportButton_ = buttons_->addButton(tr("&Export"), QDialogButtonBox::AcceptRole);
    exportButton_->setObjectName("export");
    exportButton_->setDefault(true);
    connect(exportButton_, &QPushButton::clicked, this, &ExportDialog::Start);
    connect(buttons_, &QDialogButtonBox::rejected, this, &ExportDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(progress_);
    layout->addWidget(buttons_);
    SetRunning(false);
}

ExportDialog::~ExportDialog() {
    Stop();
    if (worker_.joinable()) worker_.join();
}

void ExportDialog::Browse() {
    using platform::widgets::FileChooser;
    auto* dialog = new FileChooser(FileChooser::Mode::kSave, this);
    dialog->setWindowTitle(tr("Export to"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->SetFilter(kOutputFilter);
    dialog->SetDefaultExtension("gif");
    dialog->SetOverwritePrompt(true);
    const std::string path = platform::widgets::CleanAbsolute(OutputPath());
    dialog->SetFolder(platform::widgets::ParentFolder(path));
    dialog->SetFileName(path.substr(path.rfind('/') + 1));
    connect(dialog, &QDialog::accepted, file_,
            [this, dialog] { file_->setText(platform::widgets::ShownName(dialog->ChosenPath())); });
    dialog->open();
}

std::string ExportDialog::OutputPath() const {
    return platform::widgets::PathBytes(platform::widgets::ExpandHome(file_->text()));
}

void ExportDialog::Start() {
    if (Running()) return;
    animation::ExportSettings settings;
    settings.scale = scale_->value();
    settings.fps = fps_->value();
    settings.first = from_->value();
    settings.last = to_->value();
    const std::string path = OutputPath();
    try {
        plan_ = animation::PlanExport(*animation_, path, settings);
    } catch (const animation::AnimationError& error) {
        ShowWarning(*this, platform::widgets::ShownName(error.what()));
        return;
    }
    path_ = platform::widgets::ShownName(path);
    stop_ = false;
    progress_->setRange(0, static_cast<int>(plan_.Frames()));
    progress_->setValue(0);
    SetRunning(true);
    worker_ = std::thread([this, animation = animation_, path, settings] {
        animation::ExportResult result;
        QString error;
        try {
            result = animation::Export(
                *animation, path, settings, [this](std::int64_t done, std::int64_t total) {
                    QMetaObject::invokeMethod(
                        this, [this, done, total] { Progress(done, total); }, Qt::QueuedConnection);
                    return !stop_;
                });
        } catch (const animation::AnimationError& failure) {
            error = platform::widgets::ShownName(failure.what());
        }
        QMetaObject::invokeMethod(
            this, [this, result, error] { Done(result, error); }, Qt::QueuedConnection);
    });
}

void ExportDialog::Stop() {
    stop_ = true;
}

void ExportDialog::Progress(std::int64_t done, std::int64_t) {
    progress_->setValue(static_cast<int>(done));
}

void ExportDialog::Done(const animation::ExportResult& result, const QString& error) {
    if (worker_.joinable()) worker_.join();
    SetRunning(false);
    if (!error.isEmpty()) {
        ShowWarning(*this, error);
        return;
    }
    const std::int64_t last = plan_.first + result.frames - 1;
    if (result.stopped) {
        emit Exported(
            tr("Export stopped: %1 holds frames %2 to %3.").arg(path_).arg(plan_.first).arg(last));
    } else {
        emit Exported(tr("Exported frames %1 to %2 to %3.").arg(plan_.first).arg(last).arg(path_));
    }
    accept();
}

void ExportDialog::SetRunning(bool running) {
    for (QWidget* field : std::initializer_list<QWidget*>{file_, browse_, scale_, fps_, from_, to_})
        field->setEnabled(!running);
    exportButton_->setEnabled(!running);
    progress_->setVisible(running);
    buttons_->button(QDialogButtonBox::Cancel)->setText(running ? tr("St&op") : tr("&Cancel"));
}

void ExportDialog::reject() {
    // While exporting, Cancel (and Escape) stop the export; the dialog closes
    // when it has ended its file.
    if (Running()) {
        Stop();
        return;
    }
    QDialog::reject();
}

}  // namespace player
