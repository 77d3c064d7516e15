// The platform's file and font dialogs.
#include "ui/FileDialogs.h"

#include <algorithm>

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTreeView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QSplitter>
#include <QVBoxLayout>

namespace zk {

namespace {

// A title that ends by naming its own patterns, "ﾃｷｽﾄﾌｧｲﾙ(*.txt)", loses that part: the
// dialog shows the patterns once, after the title.
QString TitleWithoutItsPatterns(const QString& title, const QStringList& written) {
  const qsizetype open = title.lastIndexOf(QLatin1Char('('));
  if (open < 0 || !title.endsWith(QLatin1Char(')'))) return title;
  const QString inside = title.mid(open + 1, title.size() - open - 2);
  QStringList named;
  for (const QString& p : inside.split(QRegularExpression(QStringLiteral("[;, ]")),
                                       Qt::SkipEmptyParts)) {
    named << p.trimmed().toLower();
  }
  QStringList lowered;
  for (const QString& p : written) lowered << p.toLower();
  named.sort();
  lowered.sort();
  if (named != lowered) return title;
  const QString rest = title.left(open).trimmed();
  return rest.isEmpty() ? title : rest;
}

}  // namespace

QStringList QtNameFilters(const QString& filterList) {
  const QStringList parts = filterList.split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList written;
    QStringList patterns;
    for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      QString trimmed = p.trimmed();
      if (trimmed.isEmpty()) continue;
      written << trimmed;
      patterns << (trimmed == QStringLiteral("*.*") ? QStringLiteral("*") : trimmed);
    }
    if (patterns.isEmpty()) continue;
    filters << TitleWithoutItsPatterns(parts[i], written) + QStringLiteral(" (") +
                   patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return filters;
}

namespace {

// Qt's font dialog as a part of another dialog: its own ways to end (Enter in its lists
// or its size box, Escape) would hide it alone and leave the outer dialog empty; here
// they end the outer dialog, Enter as OK and Escape as Cancel.
class EmbeddedFontDialog : public QFontDialog {
 public:
  EmbeddedFontDialog(const QFont& font, QDialog* outer) : QFontDialog(font, outer), outer_(outer) {}

  void done(int result) override { outer_->done(result); }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      done(QDialog::Accepted);
      return;
    }
    QFontDialog::keyPressEvent(event);
  }

 private:
  QDialog* outer_;
};

// The font dialog with a colour button: Qt's font dialog has no colour of its own, so it
// is embedded without its buttons and the colour is chosen beside it.
class FontColorDialog : public QDialog {
 public:
  FontColorDialog(QWidget* parent, const QFont& font, const QColor& color)
      : QDialog(parent), color_(color) {
    setWindowTitle(QStringLiteral("フォント"));
    fonts_ = new EmbeddedFontDialog(font, this);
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

constexpr int kFileDialogWidth = 820;
constexpr int kFileDialogHeight = 480;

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
    // Wide enough for the name, size, type and date columns of the detail view.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QSize room = screen ? screen->availableGeometry().size() : QSize(1024, 768);
    dialog.resize(QSize(std::max(dialog.sizeHint().width(), kFileDialogWidth),
                        std::max(dialog.sizeHint().height(), kFileDialogHeight))
                      .boundedTo(room));
    // The name takes the room the size, type and date leave; those show whole. Their texts
    // arrive after the names, from a background thread, and the header does not always size
    // itself again when they change: widen each column to its widest text as they come.
    if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
      QHeaderView* header = details->header();
      header->setStretchLastSection(false);
      header->setSectionResizeMode(QHeaderView::Interactive);
      header->setSectionResizeMode(0, QHeaderView::Stretch);
      // Widens the columns to the texts of rows first..last (only those changed, so a folder
      // of many files costs one pass in all).
      const auto fit = [details, header](const QModelIndex& folder, int first, int last) {
        if (folder != details->rootIndex()) return;
        const QAbstractItemModel* model = details->model();
        const QFontMetrics metrics = details->fontMetrics();
        const int pad = 2 * details->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 8;
        for (int column = 1; column < model->columnCount(folder); ++column) {
          int width = header->sectionSize(column);
          for (int row = first; row <= last; ++row)
            width = std::max(width, metrics.horizontalAdvance(
                                        model->index(row, column, folder).data().toString()) + pad);
          if (width > header->sectionSize(column)) header->resizeSection(column, width);
        }
      };
      QObject::connect(details->model(), &QAbstractItemModel::dataChanged, header,
                       [fit](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                         fit(topLeft.parent(), topLeft.row(), bottomRight.row());
                       });
      QObject::connect(details->model(), &QAbstractItemModel::rowsInserted, header, fit);
      const QModelIndex root = details->rootIndex();
      if (details->model()->rowCount(root) > 0) fit(root, 0, details->model()->rowCount(root) - 1);
    }
    // The places list wide enough for its names ("コンピュータ", the home folder).
    if (auto* split = dialog.findChild<QSplitter*>(QStringLiteral("splitter"))) {
      const int places = std::min(160, dialog.width() / 5);
      split->setSizes({places, dialog.width() - places});
    }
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
