#include "platform/ui/OpenSavePanel.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>

#include "platform/ui/PanelFolderMemory.h"
#include "platform/ui/PlainText.h"
#include "platform/ui/Window.h"

namespace nw::platform {
namespace {
using Responder = std::function<std::optional<std::vector<std::filesystem::path>>(const SavePanel&)>;
Responder& savePanelResponder() {
  static Responder r;
  return r;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}
}  // namespace

// Names and icons of a panel's files told by their names alone. Qt's own provider reads a file
// whose name does not tell its type to find it out, on the main thread, for every file the panel
// lists or its name field completes: a file that blocks its reader (/proc/kmsg, a file of a share
// that no longer answers) would hold the program for good.
class FileNameIconProvider final : public QFileIconProvider {
 public:
  using QFileIconProvider::icon;
  QIcon icon(const QFileInfo& info) const override {
    if (info.isDir() || !info.exists()) return QFileIconProvider::icon(info);
    const QIcon themed = QIcon::fromTheme(typeOf(info).iconName());
    return themed.isNull() ? QFileIconProvider::icon(QAbstractFileIconProvider::File) : themed;
  }
  QString type(const QFileInfo& info) const override {
    if (info.isDir() || !info.exists()) return QFileIconProvider::type(info);
    const QMimeType mime = typeOf(info);
    return mime.comment().isEmpty() ? mime.name() : mime.comment();
  }

 private:
  QMimeType typeOf(const QFileInfo& info) const { return database_.mimeTypeForFile(info, QMimeDatabase::MatchExtension); }
  QMimeDatabase database_;
};

struct SavePanel::Dialog {
  FileNameIconProvider icons;  // outlives the dialog, which holds it
  QFileDialog dialog;
};

SavePanel::~SavePanel() { delete dialog_; }

void SavePanel::setTestResponder(Responder r) { savePanelResponder() = std::move(r); }

std::filesystem::path SavePanel::startDirectory() const {
  if (PanelFolderMemory::isBrowsable(directory_)) return directory_;
  if (auto last = PanelFolderMemory::shared().folder()) return *last;
  const std::filesystem::path documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
  if (PanelFolderMemory::isBrowsable(documents)) return documents;
  return QDir::homePath().toStdString();
}

ModalResponse SavePanel::accept(std::optional<std::vector<std::filesystem::path>> chosen) {
  urls_.clear();
  if (!chosen || chosen->empty()) return kModalResponseCancel;
  urls_ = *chosen;
  // Kept for the next runs when the user chose it (what a test's responder chose is this run's).
  PanelFolderMemory::shared().remember(urls_.front().parent_path(), !savePanelResponder());
  if (const auto* open = dynamic_cast<const OpenPanel*>(this)) {
    if (!open->allowsMultipleSelection() && urls_.size() > 1) urls_.resize(1);
  } else {
    urls_.resize(1);
    if (!types_.empty() && !otherTypes_) {
      std::string ext = lower(urls_[0].extension().string());
      bool known = std::any_of(types_.begin(), types_.end(), [&](const std::string& t) { return "." + lower(t) == ext; });
      if (!known) urls_[0] += "." + types_.front();
    }
  }
  return kModalResponseOK;
}

namespace {
void configure(QFileDialog& d, QAbstractFileIconProvider& icons, const SavePanel& p) {
  d.setOption(QFileDialog::DontUseNativeDialog, true);
  d.setIconProvider(&icons);
  d.setWindowTitle(QString::fromStdString(p.title()));
  d.setDirectory(QString::fromStdString(p.startDirectory().string()));
  if (!p.prompt().empty()) d.setLabelText(QFileDialog::Accept, QString::fromStdString(p.prompt()));
  if (!p.allowedFileTypes().empty()) {
    QStringList patterns;
    for (const auto& t : p.allowedFileTypes()) patterns << QString::fromStdString("*." + t);
    QStringList filters{patterns.join(' ')};
    if (p.allowsOtherFileTypes()) filters << QStringLiteral("*");
    d.setNameFilters(filters);
  }
  if (auto* open = dynamic_cast<const OpenPanel*>(&p)) {
    d.setAcceptMode(QFileDialog::AcceptOpen);
    if (open->canChooseDirectories() && !open->canChooseFiles()) {
      d.setFileMode(QFileDialog::Directory);
      d.setOption(QFileDialog::ShowDirsOnly, true);
    } else {
      d.setFileMode(open->allowsMultipleSelection() ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
  } else {
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    d.selectFile(QString::fromStdString(p.nameFieldStringValue()));
  }
  d.setOption(QFileDialog::ReadOnly, !p.canCreateDirectories());
  if (!p.message().empty()) {
    if (auto* grid = qobject_cast<QGridLayout*>(d.layout())) {
      auto* message = new QLabel(QString::fromStdString(p.message()));
      showPlainText(*message);
      grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
    }
  }
  // Above the program's raised windows too (the preferences that open it sit at a raised level):
  // at the normal level it would open beneath them, out of sight.
  const auto windows = Window::orderedWindows();
  const bool raisedWindowShown = !windows.empty() && windows.front()->level() > WindowLevel::normal;
  if (p.level() > WindowLevel::normal || raisedWindowShown) d.setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

std::vector<std::filesystem::path> chosenFiles(const QFileDialog& d) {
  std::vector<std::filesystem::path> out;
  for (const QString& f : d.selectedFiles()) out.emplace_back(f.toStdString());
  return out;
}
}  // namespace

ModalResponse SavePanel::runModal() {
  if (visible_) return kModalResponseCancel;
  if (auto& r = savePanelResponder()) return accept(r(*this));
  FileNameIconProvider icons;
  QFileDialog d;
  configure(d, icons, *this);
  visible_ = true;
  int result = d.exec();
  visible_ = false;
  return accept(result == QDialog::Accepted ? std::optional(chosenFiles(d)) : std::nullopt);
}

void SavePanel::begin(std::function<void(ModalResponse)> completion) {
  if (visible_) return;
  if (auto& r = savePanelResponder()) {
    ModalResponse response = accept(r(*this));
    if (completion) completion(response);
    return;
  }
  delete dialog_;
  dialog_ = new Dialog;
  configure(dialog_->dialog, dialog_->icons, *this);
  visible_ = true;
  QObject::connect(&dialog_->dialog, &QDialog::finished, [this, completion](int result) {
    if (!visible_) return;
    visible_ = false;
    // The name field's completion list outlives a dialog accepted while it shows.
    for (auto* completer : dialog_->dialog.findChildren<QCompleter*>())
      if (completer->popup()) completer->popup()->hide();
    ModalResponse response = accept(result == QDialog::Accepted ? std::optional(chosenFiles(dialog_->dialog)) : std::nullopt);
    if (completion) completion(response);
  });
  dialog_->dialog.open();
  dialog_->dialog.raise();
  dialog_->dialog.activateWindow();
}

void SavePanel::cancel() {
  if (visible_ && dialog_) dialog_->dialog.reject();
}

}  // namespace nw::platform
