// Options dialog: hint switch, registered editor, extension sets and the three fonts.
#include "ui/Option.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "files/FileSystem.h"
#include "settings/SettingsKeys.h"
#include "ui/ChildPage.h"
#include "ui/Ext_word.h"
#include "ui/FileDialogs.h"
#include "ui/MessageBoxes.h"
#include "ui/QtText.h"

namespace zk {

// Converts points to pixels at 72 points to the inch, cuts off the fraction and adds 2 pixels. At
// 96 dpi, 9 points give 12 + 2 = 14, and 10 points give 13.33, cut to 13, + 2 = 15.
int GridRowHeight(int pointSize, double dotsPerInch) {
  return static_cast<int>(pointSize * dotsPerInch / 72.0) + 2;
}

namespace {

// Programs carry no extension here, so the program filter shows every file.
QString ProgramFilter() {
#ifdef _WIN32
  return QStringLiteral("ﾌﾟﾛｸﾞﾗﾑﾌｧｲﾙ(*.exe)|*.exe|すべてのﾌｧｲﾙ(*.*)|*.*");
#else
  // Titles and patterns alternate between the bars, so a bar added or dropped would pair the later
  // titles with the wrong patterns.
  return QStringLiteral("ﾌﾟﾛｸﾞﾗﾑﾌｧｲﾙ|*|すべてのﾌｧｲﾙ(*.*)|*.*");
#endif
}

}  // namespace

// Builds the whole dialog in code. Changes go straight into the shared state as each button is
// used, so there is nothing to commit or roll back when the dialog closes. Child widgets are owned
// by the dialog through their parent.
TOptionBox::TOptionBox(ProgramState& state, QWidget* parent)
    : QDialog(parent), state_(state), dialogs_(&SystemDialogs()) {
  setWindowTitle(QStringLiteral("その他の設定"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  QFont font(FixedFontFamily());
  // The size is in pixels because the buttons below have fixed pixel sizes; a size in points would
  // grow with the screen's dpi and could outgrow them.
  font.setPixelSize(12);
  setFont(font);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(7, 8, 8, 11);
  layout->setSpacing(7);
  auto addButton = [&](const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QLatin1String(name));
    b->setFixedSize(137, 20);
    // Push buttons in a QDialog are auto-default unless told otherwise, and a focused one would
    // then take Enter away from Close.
    b->setAutoDefault(false);
    layout->addWidget(b, 0, Qt::AlignHCenter);
    return b;
  };
  QPushButton* b2 = addButton("Button2", QStringLiteral("ﾌｧｲﾙ 拡張子の設定"));
  // Kept as a member, unlike the other buttons, because its caption changes with the hint switch;
  // FormActivate fills it in.
  button3_ = addButton("Button3", QString());
  QPushButton* b4 = addButton("Button4", QStringLiteral("ｴﾃﾞｨﾀ 登録"));
  QPushButton* b7 = addButton("Button7", QStringLiteral("ｱﾄﾞﾚｽﾃﾞｰﾀ・ﾌｫﾝﾄ"));
  QPushButton* b6 = addButton("Button6", QStringLiteral("ﾃｷｽﾄﾃﾞｰﾀ・ﾌｫﾝﾄ"));
  QPushButton* b5 = addButton("Button5", QStringLiteral("ﾒﾓ・ﾌｫﾝﾄ"));
  layout->addSpacing(15);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName(QStringLiteral("CloseButton"));
  close->setFixedSize(65, 20);
  close->setDefault(true);
  layout->addWidget(close, 0, Qt::AlignHCenter);

  connect(b2, &QPushButton::clicked, this, &TOptionBox::Button2Click);
  connect(button3_, &QPushButton::clicked, this, &TOptionBox::Button3Click);
  connect(b4, &QPushButton::clicked, this, &TOptionBox::Button4Click);
  connect(b7, &QPushButton::clicked, this, [this] { FontButtonClick(settings::kDataFontSection); });
  connect(b6, &QPushButton::clicked, this, [this] { FontButtonClick(settings::kTextFontSection); });
  connect(b5, &QPushButton::clicked, this, [this] { FontButtonClick(settings::kMemoFontSection); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  FormActivate();
  adjustSize();
  // Centring uses the window's current size, so it has to follow adjustSize.
  CentreOnScreen(*this);
}

// The switch may have changed between construction and showing, so the caption is read from the
// state again.
void TOptionBox::showEvent(QShowEvent* event) {
  FormActivate();
  QDialog::showEvent(event);
}

void TOptionBox::FormActivate() {
  // The caption names the current state.
  if (state_.HintSwitch == QStringLiteral("on")) {
    button3_->setText(QStringLiteral("ヒントを表示する"));
  } else if (state_.HintSwitch == QStringLiteral("off")) {
    button3_->setText(QStringLiteral("ヒントを表示しない"));
  } else {
    button3_->setText(QString());
  }
}

// The box lives on the stack and exec blocks until it closes. Its signal is connected to this
// dialog's signal of the same name, which passes the new list on to whoever listens here.
void TOptionBox::Button2Click() {
  TExternalSetBox box(state_, this);
  connect(&box, &TExternalSetBox::FilterListChanged, this, &TOptionBox::FilterListChanged);
  box.exec();
}

// Flips "on" and "off" only. With another stored value the switch and the empty caption stay as
// they are, but the pages are still told to apply the switch.
void TOptionBox::Button3Click() {
  if (state_.HintSwitch == QStringLiteral("on")) {
    state_.HintSwitch = QStringLiteral("off");
    button3_->setText(QStringLiteral("ヒントを表示しない"));
  } else if (state_.HintSwitch == QStringLiteral("off")) {
    state_.HintSwitch = QStringLiteral("on");
    button3_->setText(QStringLiteral("ヒントを表示する"));
  }
  if (state_.Pages) state_.Pages->ApplyHintSwitch();
}

void TOptionBox::Button4Click() {
  FileDialogRequest request;
  request.Title = QStringLiteral("外部エディタの選択");
  request.Filters = ProgramFilter();
  const QFileInfo current(state_.RegisteredEditor);
  // The dialog opens on the registered editor only if that file still exists; otherwise it starts
  // in the home folder. The kNoEditor test keeps the placeholder text from being taken for a
  // relative file name.
  if (state_.RegisteredEditor != kNoEditor && !state_.RegisteredEditor.isEmpty() &&
      current.isFile()) {
    request.Folder = current.absolutePath();
    request.FileName = current.fileName();
  } else {
    request.Folder = QStringFromPath(HomeFolder());
  }
  const QString chosen = dialogs_->OpenFileName(this, request);
  // An empty name means nothing was chosen, and the earlier registration stays.
  if (chosen.isEmpty()) return;
  state_.RegisteredEditor = QFileInfo(chosen).absoluteFilePath();
}

// Runs one font section through ScratchFont: read from the settings file, offered in the font
// dialog, changed in place, shown on the open page and written back. Cancelling leaves ScratchFont
// as ReadFont left it and writes nothing.
void TOptionBox::FontButtonClick(std::string_view section) {
  SettingsFile settings(state_.SettingsPath);
  settings.ReadFont(section, state_.ScratchFont);
  FontDescription& scratch = state_.ScratchFont;
  std::optional<FontChoice> choice =
      dialogs_->ChooseFont(this, QFontFromDescription(scratch), QColorFromValue(scratch.color));
  if (!choice) return;
  SetDescriptionFromQFont(choice->Font, scratch);
  // A negative colour is displayed as the palette's text colour. Converting it back unasked would
  // turn, say, -1 shown as black into a fixed 0, so the stored value is replaced only when the
  // user changed the colour.
  if (choice->ColorChanged) scratch.color = ValueFromQColor(choice->Color);

  ChildPage* page = nullptr;
  if (section == settings::kMemoFontSection) {
    if (state_.MemoOpen) page = state_.Memo;
  } else if (state_.DataViewOpen) {
    page = state_.DataView;
  }
  // The cast yields null both for a closed page and for one without PageFonts, so this one test
  // covers both.
  if (auto* target = dynamic_cast<PageFonts*>(page)) target->ApplyChosenFont(section, scratch);

  // The page already shows the font at this point, so a failed write is reported but does not undo
  // the display.
  try {
    settings.WriteFont(section, scratch);
  } catch (const std::exception& e) {
    if (state_.Messages) ReportError(*state_.Messages, e);
  }
}

}  // namespace zk

ZK_REGISTER_FRAME_COMMAND(Options, [](zk::ProgramState& state) {
  zk::TOptionBox box(state, state.Frame);
  box.exec();
})
