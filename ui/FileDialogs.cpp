// The platform's file and font dialogs.
#include "ui/FileDialogs.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zk {

QStringList QtNameFilters(const QString& filterList) {
  const QStringList parts = filterList.split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      QString trimmed = p.trimmed();
      patterns << (trimmed == QStringLiteral("*.*") ? QStringLiteral("*") : trimmed);
    }
    if (patterns.isEmpty()) continue;
    filters << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                   QLatin1Char(')');
  }
  return filters;
}

namespace {

// The font dialog with a colour button: Qt's font dialog has no colour of its own, so it
// is embedded without its buttons and the colour is chosen beside it.
class FontColorDialog : public QDialog {
 public:
  FontColorDialog(QWidget* parent, const QFont& font, const QColor& color)
      : QDialog(parent), color_(color) {
    setWindowTitle(QStringLiteral("フォント"));
    fonts_ = new QFontDialog(font, this);
    fonts_->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    fonts_->setWindowFlags(Qt::Widget);
    fonts_->setSizeGripEnabled(false);
    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(new QLabel(QStringLiteral("色:"), this));
    swatch_ = new QPushButton(this);
    swatch_->setFixedWidth(80);
    connect(swatch_, &QPushButton::clicked, this, [this] {
      QColor c = QColorDialog::getColor(color_, this, QStringLiteral("色の設定"));
      if (c.isValid()) {
        color_ = c;
        changed_ = true;
        ShowColor();
      }
    });
    colorRow->addWidget(swatch_);
    colorRow->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fonts_);
    layout->addLayout(colorRow);
    layout->addWidget(buttons);
    ShowColor();
  }

  FontChoice Choice() const { return {fonts_->currentFont(), color_, changed_}; }

 private:
  void ShowColor() {
    swatch_->setStyleSheet(QStringLiteral("background-color: %1").arg(color_.name()));
  }

  QFontDialog* fonts_;
  QPushButton* swatch_;
  QColor color_;
  bool changed_ = false;
};

class QtFileDialogs : public FileDialogs {
 public:
  QString OpenFileName(QWidget* parent, const FileDialogRequest& r) override {
    return Run(parent, r, QFileDialog::AcceptOpen);
  }
  QString SaveFileName(QWidget* parent, const FileDialogRequest& r) override {
    return Run(parent, r, QFileDialog::AcceptSave);
  }
  std::optional<FontChoice> ChooseFont(QWidget* parent, const QFont& font,
                                       const QColor& color) override {
    FontColorDialog dialog(parent, font, color);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Choice();
  }

 private:
  static QString Run(QWidget* parent, const FileDialogRequest& r, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent, r.Title, r.Folder);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                      : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = QtNameFilters(r.Filters);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    if (!r.FileName.isEmpty()) dialog.selectFile(r.FileName);
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
  }
};

}  // namespace

FileDialogs& SystemDialogs() {
  static QtFileDialogs dialogs;
  return dialogs;
}

}  // namespace zk
