// Options dialog: hint switch, registered editor and its arguments, extension sets and the
// three fonts.
#include "ui/OptionsDialog.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "files/EditorArguments.h"
#include "files/FileSystem.h"
#include "settings/SettingsKeys.h"
#include "ui/ChildPage.h"
#include "ui/ExtensionSetDialog.h"
#include "ui/FileDialogs.h"
#include "ui/MessageBoxes.h"
#include "ui/QtText.h"

namespace zk {

// The product is computed in floating point and truncated, not rounded: 11 points at 96 dpi are
// 14.67 pixels, cut to 14, and the result is 16.
int GridRowHeight(int pointSize, double dotsPerInch) {
  return static_cast<int>(pointSize * dotsPerInch / 72.0) + 2;
}

namespace {

// Programs carry no extension here, so the program filter shows every file.
QString ProgramFilter() {
#ifdef _WIN32
  return QStringLiteral("ﾌﾟﾛｸﾞﾗﾑﾌｧｲﾙ(*.exe)|*.exe|すべてのﾌｧｲﾙ(*.*)|*.*");
#else
  return QStringLiteral("ﾌﾟﾛｸﾞﾗﾑﾌｧｲﾙ|*|すべてのﾌｧｲﾙ(*.*)|*.*");
#endif
}

}  // namespace

// Lays out the dialog from top to bottom in the order of the addButton calls, fills the controls
// from the shared state and only then connects them. Each handler writes its change to the state
// at once, so Close merely ends the dialog.
OptionsDialog::OptionsDialog(ProgramState& state, QWidget* parent)
    : QDialog(parent), state_(state), dialogs_(&SystemDialogs()) {
  setWindowTitle(QStringLiteral("その他の設定"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  QFont font(FixedFontFamily());
  font.setPixelSize(12);
  setFont(font);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(7, 8, 8, 11);
  layout->setSpacing(7);
  // Captures by reference, which is fine because the lambda is used only inside this constructor.
  // Each call appends to the layout, so moving a call moves the button on screen.
  auto addButton = [&](const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QLatin1String(name));
    b->setFixedSize(137, 20);
    // Leaves closeButton as the button Enter presses, whichever of these has the focus.
    b->setAutoDefault(false);
    layout->addWidget(b, 0, Qt::AlignHCenter);
    return b;
  };
  QPushButton* extensionSetButton =
      addButton("extensionSetButton", QStringLiteral("ﾌｧｲﾙ 拡張子の設定"));
  hintButton_ = addButton("hintButton", QString());
  QPushButton* editorButton = addButton("editorButton", QStringLiteral("ｴﾃﾞｨﾀ 登録"));
  // The editor's arguments, right under its registration: the presets cover the editors
  // that take a line number; any other template can be typed.
  editorArgumentsBox_ = new QComboBox(this);
  editorArgumentsBox_->setObjectName(QStringLiteral("editorArgumentsBox"));
  editorArgumentsBox_->setEditable(true);
  // Typed templates go to the state through editTextChanged; pressing Enter must not also add them
  // to the list of presets.
  editorArgumentsBox_->setInsertPolicy(QComboBox::NoInsert);
  // The presets are string views, which need not end in a null character, so the length is passed
  // along.
  for (std::string_view preset : kEditorArgumentPresets)
    editorArgumentsBox_->addItem(QString::fromLatin1(preset.data(), preset.size()));
  editorArgumentsBox_->setFixedSize(137, 20);
  editorArgumentsBox_->setStatusTip(
      QStringLiteral("　ｴﾃﾞｨﾀに渡す引数  %f: ﾌｧｲﾙ名  %l: 行番号"));
  // Taken from the status tip so that the two texts cannot drift apart.
  editorArgumentsBox_->setToolTip(editorArgumentsBox_->statusTip());
  // Has to come after the presets, because adding the first item to an empty combo box selects it
  // and puts its text in the edit field. It also comes before the connect below, so showing the
  // stored template does not count as an edit.
  editorArgumentsBox_->setEditText(state_.EditorArguments);
  layout->addWidget(editorArgumentsBox_, 0, Qt::AlignHCenter);
  QPushButton* dataFontButton = addButton("dataFontButton", QStringLiteral("ｱﾄﾞﾚｽﾃﾞｰﾀ・ﾌｫﾝﾄ"));
  QPushButton* textFontButton = addButton("textFontButton", QStringLiteral("ﾃｷｽﾄﾃﾞｰﾀ・ﾌｫﾝﾄ"));
  QPushButton* memoFontButton = addButton("memoFontButton", QStringLiteral("ﾒﾓ・ﾌｫﾝﾄ"));
  layout->addSpacing(15);
  auto* closeButton = new QPushButton(QStringLiteral("Close"), this);
  closeButton->setObjectName(QStringLiteral("closeButton"));
  closeButton->setFixedSize(65, 20);
  closeButton->setDefault(true);
  layout->addWidget(closeButton, 0, Qt::AlignHCenter);

  connect(extensionSetButton, &QPushButton::clicked, this, &OptionsDialog::onExtensionSetClicked);
  connect(hintButton_, &QPushButton::clicked, this, &OptionsDialog::onHintClicked);
  connect(editorButton, &QPushButton::clicked, this, &OptionsDialog::onEditorClicked);
  // editTextChanged covers both typing and picking a preset, so one handler serves both. It fires
  // on each change, which means the state also holds half-typed templates for a moment.
  connect(editorArgumentsBox_, &QComboBox::editTextChanged, this,
          &OptionsDialog::onEditorArgumentsEdited);
  connect(dataFontButton, &QPushButton::clicked, this,
          [this] { onFontClicked(settings::kDataFontSection); });
  connect(textFontButton, &QPushButton::clicked, this,
          [this] { onFontClicked(settings::kTextFontSection); });
  connect(memoFontButton, &QPushButton::clicked, this,
          [this] { onFontClicked(settings::kMemoFontSection); });
  connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
  // The button was created without a caption, so it is filled here, before the dialog is sized and
  // centred.
  ShowHintCaption();
  adjustSize();
  CentreOnScreen(*this);
}

// Refreshes the caption before the base class handles the event, in case the switch changed after
// construction.
void OptionsDialog::showEvent(QShowEvent* event) {
  ShowHintCaption();
  QDialog::showEvent(event);
}

// Reads only the state and changes nothing in it. A value other than "on" or "off" leaves the
// button blank.
void OptionsDialog::ShowHintCaption() {
  // The caption names the current state.
  if (state_.HintSwitch == QStringLiteral("on")) {
    hintButton_->setText(QStringLiteral("ヒントを表示する"));
  } else if (state_.HintSwitch == QStringLiteral("off")) {
    hintButton_->setText(QStringLiteral("ヒントを表示しない"));
  } else {
    hintButton_->setText(QString());
  }
}

void OptionsDialog::onExtensionSetClicked() {
  ExtensionSetDialog box(state_, this);
  // Signal to signal: the new list passes through this dialog unchanged to its own listeners.
  connect(&box, &ExtensionSetDialog::FilterListChanged, this, &OptionsDialog::FilterListChanged);
  box.exec();
}

// Toggles between "on" and "off"; another value is left alone. The state has to change before
// ShowHintCaption is called, since the caption is derived from it.
void OptionsDialog::onHintClicked() {
  if (state_.HintSwitch == QStringLiteral("on")) {
    state_.HintSwitch = QStringLiteral("off");
    ShowHintCaption();
  } else if (state_.HintSwitch == QStringLiteral("off")) {
    state_.HintSwitch = QStringLiteral("on");
    ShowHintCaption();
  }
  // Pages may be null, in which case the switch is changed in the state alone.
  if (state_.Pages) state_.Pages->ApplyHintSwitch();
}

void OptionsDialog::onEditorClicked() {
  FileDialogRequest request;
  request.Title = QStringLiteral("外部エディタの選択");
  request.Filters = ProgramFilter();
  const QFileInfo current(state_.RegisteredEditor);
  // Both "no editor" forms, the placeholder and an empty string, are ruled out before the file
  // check. A registered path whose file is gone also falls through to the home folder.
  if (state_.RegisteredEditor != kNoEditor && !state_.RegisteredEditor.isEmpty() &&
      current.isFile()) {
    request.Folder = current.absolutePath();
    request.FileName = current.fileName();
  } else {
    request.Folder = QStringFromPath(HomeFolder());
  }
  const QString chosen = dialogs_->OpenFileName(this, request);
  if (chosen.isEmpty()) return;
  // Stored as an absolute path, so it does not depend on the current folder later.
  state_.RegisteredEditor = QFileInfo(chosen).absoluteFilePath();
}

// Trimming serves only the test for emptiness: three blanks give the default template, while " %f"
// is stored with its blank. The box itself is not rewritten, so it may stay empty while the state
// holds the default.
void OptionsDialog::onEditorArgumentsEdited(const QString& text) {
  // Nothing typed means the file alone, as before any template existed.
  state_.EditorArguments =
      text.trimmed().isEmpty() ? QString::fromLatin1(kDefaultEditorArguments.data(),
                                                     kDefaultEditorArguments.size())
                               : text;
}

// The section picks both the stored font and the page that receives it. ScratchFont is shared
// state and is changed in place, so it keeps the last font read or chosen after this returns.
void OptionsDialog::onFontClicked(std::string_view section) {
  SettingsFile settings(state_.SettingsPath);
  settings.ReadFont(section, state_.ScratchFont);
  FontDescription& scratch = state_.ScratchFont;
  std::optional<FontChoice> choice =
      dialogs_->ChooseFont(this, QFontFromDescription(scratch), QColorFromValue(scratch.color));
  if (!choice) return;
  // A face name that CP932 cannot hold leaves the stored name in place, while size and style are
  // still taken from the choice.
  SetDescriptionFromQFont(choice->Font, scratch);
  // Without this test, accepting the dialog would replace a negative system colour by the fixed
  // RGB value it happened to be shown as.
  if (choice->ColorChanged) scratch.color = ValueFromQColor(choice->Color);

  ChildPage* page = nullptr;
  // The memo font goes to the Memo page, the text and data fonts both to the Data View, which
  // tells them apart by the section. The page pointers are valid only while their open flags are
  // set, so the flags are checked first.
  if (section == settings::kMemoFontSection) {
    if (state_.MemoOpen) page = state_.Memo;
  } else if (state_.DataViewOpen) {
    page = state_.DataView;
  }
  if (auto* target = dynamic_cast<PageFonts*>(page)) target->ApplyChosenFont(section, scratch);

  // Writing comes last and may throw. The exception is caught here and reported, if there is a
  // message service, so it does not escape into Qt's event handling.
  try {
    settings.WriteFont(section, scratch);
  } catch (const std::exception& e) {
    if (state_.Messages) ReportError(*state_.Messages, e);
  }
}

}  // namespace zk

// A new dialog is built for each call and runs modally over the frame. The result of exec is
// ignored because the handlers have already stored the changes.
ZK_REGISTER_FRAME_COMMAND(Options, [](zk::ProgramState& state) {
  zk::OptionsDialog box(state, state.Frame);
  box.exec();
})
