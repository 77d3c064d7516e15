// Load and save dialog: address data load and save, text export, text file pick.
#include "ui/LoadSaveDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <stdexcept>

#include "addressdata/AddressFile.h"
#include "addressdata/Export.h"
#include "files/FileSystem.h"
#include "settings/SettingsKeys.h"
#include "ui/BusyMessages.h"
#include "ui/FolderBrowser.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgressBox.h"
#include "ui/QtText.h"

namespace zk {

namespace {

// Runs one dialog in four modes: load address data, save it, export it as text, or pick a text
// file. Activate shapes the shared widgets for the mode, and the folder browser feeds the file
// list, from which files go into the chosen list and a name into the name edit. The buttons then
// work on the AddressList or just note a path. What the caller has to update afterwards is
// collected in effects_, which is read once exec has returned.
constexpr const char* kMsgPickByDoubleClick = "ファイルを ﾀﾞﾌﾞﾙｸﾘｯｸ で選択して下さい";

// The texts that differ by mode. loadGroup decides between the load group with the chosen list and
// the save group; the two are not shown together.
struct ModeLook {
  const char* caption;
  const char* group;
  bool loadGroup;
};

ModeLook LookOf(LoadSaveMode mode) {
  switch (mode) {
    case LoadSaveMode::AddressDataLoad:
      return {" -- Vornel Quabb --    [  Address Data Load  ] ", "   Address Data Load   ", true};
    case LoadSaveMode::AddressDataSaveAs:
      return {" -- Vornel Quabb --    [  Address Data Save  ]", "  Address Data Save  ", false};
    case LoadSaveMode::TextDataSave:
      return {" -- Vornel Quabb --    [  Text Data Save  ]", "  Text Data Save  ", false};
    case LoadSaveMode::TextFileOpen:
      return {" -- Vornel Quabb --    [  Text File Open  ] ", "   Text File Open   ", true};
  }
  // Reached only by a value outside the enum; it gets empty texts and the load group.
  return {"", "", true};
}

QPushButton* SmallButton(const QString& text, const QString& hint, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setStatusTip(hint);
  // Otherwise QDialog could let Enter press one of these buttons instead of the mode's default
  // button.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

// The name under which the run state knows the open dialog; a value outside the enum gives an
// empty one.
const char* LoadSaveOperationName(LoadSaveMode mode) {
  switch (mode) {
    case LoadSaveMode::AddressDataLoad: return "AddressDataLoad";
    case LoadSaveMode::AddressDataSaveAs: return "AddressDataSaveAs";
    case LoadSaveMode::TextDataSave: return "TextDataSave";
    case LoadSaveMode::TextFileOpen: return "TextFileOpen";
  }
  return "";
}

// Only the name part of the path is shown. An empty path means that no single file stands for the
// data, as after an append, and gives the bare caption.
QString DataViewCaption(const std::string& file) {
  if (file.empty()) return QStringLiteral(" Data View ");
  return QStringLiteral(" Data View   ") + QStringFromPath(FileNamePart(file));
}

// Creates the widgets of all modes, whichever mode is asked for, and leaves it to Activate to hide
// what the mode does not use. Signals are connected before the first SetFolder and before Activate
// sets the filter, so that changes signalled by either fill the file list.
LoadSaveDialog::LoadSaveDialog(ProgramState& state, AddressList& list, LoadSaveMode mode,
                               QWidget* parent)
    : QDialog(parent),
      state_(state),
      list_(list),
      mode_(mode),
      browser_(new FolderBrowser(state.Messages, this)),
      fileList_(new QTreeWidget(this)),
      chosenList_(new QListWidget(this)),
      addButton_(SmallButton(QStringLiteral("+"), QStringLiteral("ﾌｧｲﾙを追加"), this)),
      removeButton_(SmallButton(QStringLiteral("Del"), QStringLiteral("選択ﾌｧｲﾙ 選択取消"), this)),
      clearButton_(SmallButton(QStringLiteral("Clr"), QStringLiteral("全選択ﾌｧｲﾙ 選択取消"), this)),
      loadGroup_(new QGroupBox(this)),
      loadButton_(new QPushButton(QStringLiteral("Load"), loadGroup_)),
      loadCloseButton_(new QPushButton(QStringLiteral("Close"), loadGroup_)),
      radioGroup_(new QGroupBox(loadGroup_)),
      dataClear_(new QRadioButton(QStringLiteral("Data Clear"), radioGroup_)),
      dataKeep_(new QRadioButton(QStringLiteral("Data Keep"), radioGroup_)),
      saveGroup_(new QGroupBox(this)),
      nameEdit_(new QLineEdit(saveGroup_)),
      titleEdit_(new QLineEdit(saveGroup_)),
      saveAsButton_(new QPushButton(QStringLiteral("Save As"), saveGroup_)),
      appendButton_(new QPushButton(QStringLiteral("Append"), saveGroup_)),
      saveCloseButton_(new QPushButton(QStringLiteral("Close"), saveGroup_)),
      editorBox_(new QCheckBox(QStringLiteral("登録ｴﾃﾞｨﾀ 起動"), saveGroup_)) {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  // Stands for the dialog's whole lifetime; the destructor clears it again.
  state_.Run.SetCurrentOperation(LoadSaveOperationName(mode_));

  fileList_->setObjectName(QStringLiteral("fileList"));
  fileList_->setColumnCount(2);
  fileList_->setHeaderLabels({QStringLiteral("FileName"), QStringLiteral("Title")});
  fileList_->headerItem()->setStatusTip(
      1, QStringLiteral(" Title は、ファイル内部に保持。（Win3.1 の名残）"));
  fileList_->header()->resizeSection(0, 130);
  fileList_->header()->setStretchLastSection(true);
  fileList_->setRootIsDecorated(false);
  fileList_->setUniformRowHeights(true);
  fileList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  fileList_->setStatusTip(QStringLiteral(" フォルダ内のファイルリスト"));
  chosenList_->setObjectName(QStringLiteral("chosenList"));
  chosenList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  addButton_->setObjectName(QStringLiteral("addButton"));
  removeButton_->setObjectName(QStringLiteral("removeButton"));
  clearButton_->setObjectName(QStringLiteral("clearButton"));
  for (QPushButton* b : {addButton_, removeButton_, clearButton_}) b->setFixedWidth(40);

  // The load group.
  loadGroup_->setObjectName(QStringLiteral("loadGroup"));
  loadGroup_->setStatusTip(QStringLiteral(
      " ファイルを選択し、「Load」をクリックする。　ﾀﾞﾌﾞﾙｸﾘｯｸで、選択可。"));
  loadButton_->setObjectName(QStringLiteral("loadButton"));
  loadButton_->setStatusTip(QStringLiteral(" 読込み開始。　複数ファイルの読込みも可。"));
  loadCloseButton_->setStatusTip(QStringLiteral("このｳｲﾝﾄﾞｳを閉じる"));
  radioGroup_->setStatusTip(QStringLiteral("P2 新規に読み込むか、追加するか選択します。"));
  // Exactly one of the two is on from the start, since radio buttons with the same parent exclude
  // each other. LoadAddressFiles therefore needs to ask only this one.
  dataClear_->setChecked(true);
  auto* radios = new QVBoxLayout(radioGroup_);
  radios->addWidget(dataClear_);
  radios->addWidget(dataKeep_);
  auto* loadLayout = new QGridLayout(loadGroup_);
  loadLayout->addWidget(loadButton_, 0, 0);
  loadLayout->addWidget(loadCloseButton_, 1, 0);
  loadLayout->addWidget(radioGroup_, 0, 1, 2, 1);

  // The save group.
  saveGroup_->setObjectName(QStringLiteral("saveGroup"));
  nameEdit_->setObjectName(QStringLiteral("nameEdit"));
  titleEdit_->setObjectName(QStringLiteral("titleEdit"));
  saveAsButton_->setObjectName(QStringLiteral("saveAsButton"));
  saveAsButton_->setStatusTip(QStringLiteral(" 新規作成か、上書き保存 します。"));
  appendButton_->setObjectName(QStringLiteral("appendButton"));
  appendButton_->setStatusTip(QStringLiteral("既存のﾌｧｲﾙに追加します。 ファイルを選択後、クリック。"));
  saveCloseButton_->setStatusTip(QStringLiteral(" このｳｲﾝﾄﾞｳを閉じます"));
  editorBox_->setObjectName(QStringLiteral("editorBox"));
  auto* saveLayout = new QGridLayout(saveGroup_);
  saveLayout->addWidget(new QLabel(QStringLiteral("FileName"), saveGroup_), 0, 0);
  saveLayout->addWidget(nameEdit_, 0, 1, 1, 3);
  saveLayout->addWidget(new QLabel(QStringLiteral("Title"), saveGroup_), 1, 0);
  saveLayout->addWidget(titleEdit_, 1, 1, 1, 3);
  saveLayout->addWidget(saveAsButton_, 2, 1);
  saveLayout->addWidget(appendButton_, 2, 2);
  saveLayout->addWidget(saveCloseButton_, 2, 3);
  saveLayout->addWidget(editorBox_, 3, 1, 1, 3);
  saveLayout->setColumnStretch(1, 1);
  saveLayout->setColumnStretch(2, 1);
  saveLayout->setColumnStretch(3, 1);

  // With auto-default off, the only default button is the one Activate picks for the mode.
  for (QPushButton* b : {loadButton_, loadCloseButton_, saveAsButton_, appendButton_,
                         saveCloseButton_})
    b->setAutoDefault(false);

  auto* left = new QVBoxLayout;
  left->addWidget(browser_->DriveBox());
  left->addWidget(browser_->FolderList(), 1);
  left->addWidget(browser_->FilterBox());
  auto* top = new QHBoxLayout;
  top->addLayout(left, 2);
  top->addWidget(fileList_, 3);
  auto* chooseButtons = new QVBoxLayout;
  chooseButtons->addWidget(addButton_);
  chooseButtons->addWidget(removeButton_);
  chooseButtons->addWidget(clearButton_);
  chooseButtons->addStretch(1);
  auto* bottom = new QHBoxLayout;
  bottom->addLayout(chooseButtons);
  bottom->addWidget(chosenList_, 1);
  bottom->addWidget(loadGroup_);
  bottom->addWidget(saveGroup_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(bottom);

  connect(browser_, &FolderBrowser::folderChanged, this, &LoadSaveDialog::FillFileList);
  connect(browser_, &FolderBrowser::filterChanged, this, &LoadSaveDialog::FillFileList);
  connect(fileList_, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem* item, int) { onFileActivated(item); });
  // Enter has to be caught before the tree or the dialog's default button acts on it; see
  // eventFilter.
  fileList_->installEventFilter(this);
  connect(addButton_, &QPushButton::clicked, this, &LoadSaveDialog::onAddClicked);
  connect(removeButton_, &QPushButton::clicked, this, &LoadSaveDialog::onRemoveClicked);
  connect(clearButton_, &QPushButton::clicked, this, &LoadSaveDialog::onClearClicked);
  connect(loadButton_, &QPushButton::clicked, this, &LoadSaveDialog::onLoadClicked);
  connect(saveAsButton_, &QPushButton::clicked, this, &LoadSaveDialog::onSaveAsClicked);
  connect(appendButton_, &QPushButton::clicked, this, &LoadSaveDialog::onAppendClicked);
  connect(loadCloseButton_, &QPushButton::clicked, this, &QDialog::reject);
  connect(saveCloseButton_, &QPushButton::clicked, this, &QDialog::reject);

  // Creation: the remembered folder, or the home folder when it is gone or unreadable.
  const SettingsFile settings(state_.SettingsPath);
  const std::string remembered = settings::Read(settings, settings::kLoadSaveLastDir, HomeFolder());
  // The drive is asked first, so SetFolder is not tried on one that is not ready.
  if (!IsDriveReady(remembered) || !browser_->SetFolder(remembered))
    browser_->SetFolder(HomeFolder());
  // Once, when the dialog opens: a message box it shows activates it again and must not
  // wipe the files the user chose.
  Activate();

  setMinimumSize(591, 320);
  resize(720, 440);
  CentreOnScreen(*this);
}

LoadSaveDialog::~LoadSaveDialog() { state_.Run.SetCurrentOperation({}); }

// Gives the shared widgets the look, filter and starting texts of the mode. It empties the chosen
// list and overwrites the name and title, so it suits only a dialog the user has not touched yet.
void LoadSaveDialog::Activate() {
  const ModeLook look = LookOf(mode_);
  setWindowTitle(QString::fromUtf8(look.caption));
  loadGroup_->setVisible(look.loadGroup);
  saveGroup_->setVisible(!look.loadGroup);
  (look.loadGroup ? loadGroup_ : saveGroup_)->setTitle(QString::fromUtf8(look.group));
  (look.loadGroup ? loadButton_ : saveAsButton_)->setDefault(true);
  chosenList_->clear();
  const bool choosing = look.loadGroup;
  for (QWidget* w : {static_cast<QWidget*>(chosenList_), static_cast<QWidget*>(addButton_),
                     static_cast<QWidget*>(removeButton_), static_cast<QWidget*>(clearButton_)})
    w->setVisible(choosing);
  // Picking a text file leaves the address list as it is, so there is nothing to clear or keep. In
  // the save modes the radios are hidden along with the load group around them.
  radioGroup_->setVisible(mode_ != LoadSaveMode::TextFileOpen);
  // Save reads this box in the text export branch and nowhere else.
  editorBox_->setVisible(mode_ == LoadSaveMode::TextDataSave);

  // The first record can supply the title that the two save modes propose.
  const AddressRecord& first = list_.At(1);
  switch (mode_) {
    case LoadSaveMode::AddressDataLoad:
      browser_->SetFilterList(QStringLiteral("*.zkr|*.zkr"));
      nameEdit_->setText(QStringLiteral("*.zkr"));
      titleEdit_->clear();
      break;
    case LoadSaveMode::AddressDataSaveAs:
      browser_->SetFilterList(QStringLiteral("*.zkr|*.zkr"));
      nameEdit_->setText(QStringLiteral("*.zkr"));
      // The first record's text is proposed only if it counts as a title; otherwise the field
      // starts empty. The text export below proposes it in either case.
      titleEdit_->setText(IsTitleByFileName(first) ? QStringFromCp932(first.Text) : QString());
      break;
    case LoadSaveMode::TextDataSave:
      // The mode's own filter goes in front of the program's general list, joined by the "|" that
      // separates the entries.
      browser_->SetFilterList(QStringLiteral("*.txt|*.txt|") + state_.FilterList);
      nameEdit_->setText(QStringLiteral("*.txt"));
      titleEdit_->setText(QStringFromCp932(first.Text));
      break;
    case LoadSaveMode::TextFileOpen:
      browser_->SetFilterList(state_.FilterList);
      nameEdit_->clear();
      titleEdit_->clear();
      break;
  }
  // Typing goes where the mode wants it: a name to save under, or the files to choose. The
  // drive box, first in line, would change the volume at the first arrow key.
  if (look.loadGroup) {
    fileList_->setFocus();
  } else {
    // The name edit holds a pattern such as "*.zkr"; with all of it selected, the first key typed
    // replaces it.
    nameEdit_->selectAll();
    nameEdit_->setFocus();
  }
}

bool LoadSaveDialog::SetFolder(const std::string& folder) { return browser_->SetFolder(folder); }

std::string LoadSaveDialog::Folder() const { return browser_->Folder(); }

// Runs on a change of folder or filter and again after a load or a save. It asks for the title of
// each listed file, which can take a while in a large folder, hence the wait cursor.
void LoadSaveDialog::FillFileList() {
  WaitCursor cursor;
  fileList_->clear();
  const std::string folder = browser_->Folder();
  // Rows are collected first and added in one call, which spares the view an update for each row.
  QList<QTreeWidgetItem*> rows;
  for (const std::string& name : ListFilteredFiles(folder, browser_->Patterns())) {
    auto* row = new QTreeWidgetItem;
    row->setText(0, QStringFromPath(name));
    // Folder and name are joined without a separator, so the browser's folder has to end in "/".
    row->setText(1, QStringFromCp932(ReadAddressFileTitle(folder + name)));
    // Keeps the name's exact bytes. Paths are rebuilt from these and not from the shown text,
    // which has been through a conversion.
    row->setData(0, Qt::UserRole, QByteArray::fromStdString(name));
    rows.push_back(row);
  }
  fileList_->addTopLevelItems(rows);
}

// Returns the full paths in the order of the list, taken from the stored bytes and not from the
// labels.
std::vector<std::string> LoadSaveDialog::ChosenFiles() const {
  std::vector<std::string> files;
  for (int i = 0; i < chosenList_->count(); ++i)
    files.push_back(chosenList_->item(i)->data(Qt::UserRole).toByteArray().toStdString());
  return files;
}

// Appends without looking for an equal entry, so a file added twice is also returned twice by
// ChosenFiles. The list passed to the constructor takes ownership of the item.
void LoadSaveDialog::AddChosen(const std::string& path) {
  auto* item = new QListWidgetItem(QStringFromPath(path), chosenList_);
  item->setData(Qt::UserRole, QByteArray::fromStdString(path));
}

// Serves both double-click and Enter. The file is added to the chosen list and its name is put
// into the name edit in whatever mode; the save modes show only the second effect, as their chosen
// list is hidden. item is null when Enter is pressed with no current row.
void LoadSaveDialog::onFileActivated(QTreeWidgetItem* item) {
  if (!item) return;
  const std::string name = item->data(0, Qt::UserRole).toByteArray().toStdString();
  AddChosen(browser_->Folder() + name);
  nameEdit_->setText(QStringFromPath(name));
}

void LoadSaveDialog::onAddClicked() {
  // Walks the rows from top to bottom, so the files are added in the order shown, whatever order
  // they were selected in.
  for (int i = 0; i < fileList_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = fileList_->topLevelItem(i);
    if (row->isSelected())
      AddChosen(browser_->Folder() + row->data(0, Qt::UserRole).toByteArray().toStdString());
  }
}

void LoadSaveDialog::onRemoveClicked() {
  // Deleting an item also takes it out of its list. selectedItems returns a separate list of
  // pointers, so the loop is not disturbed by that.
  for (QListWidgetItem* item : chosenList_->selectedItems()) delete item;
}

void LoadSaveDialog::onClearClicked() { chosenList_->clear(); }

// In text file mode nothing is opened here: the path is left in effects_ for the caller. The other
// load mode does its work before the dialog closes.
void LoadSaveDialog::onLoadClicked() {
  if (mode_ == LoadSaveMode::TextFileOpen) {
    const std::vector<std::string> files = ChosenFiles();
    if (files.empty()) {
      state_.Messages->Message(kMsgPickByDoubleClick);
      // Without a chosen file the dialog closes as cancelled, whereas LoadAddressFiles stays open
      // in that case.
      reject();
      return;
    }
    // Several files can be chosen, but only the first one is used.
    effects_.textFileToOpen = files.front();
    accept();
    return;
  }
  LoadAddressFiles();
}

// Loads the chosen files into the shared list, records the effects and closes the dialog. With no
// file chosen, or while another operation runs, it does nothing and the dialog stays open.
void LoadSaveDialog::LoadAddressFiles() {
  const std::vector<std::string> files = ChosenFiles();
  if (files.empty() || state_.Run.Busy()) return;
  const bool dataClear = dataClear_->isChecked();
  ChosenFilesLoad load;
  {
    BusyMessages messages(*state_.Messages);
    // Each listAboutToChange must be followed by one listChanged, or listeners would go on waiting
    // for the end of the change. That is why the catch block emits it too before passing the
    // exception on.
    emit listAboutToChange();
    try {
      load = LoadChosenAddressFiles(list_, files, dataClear, messages);
    } catch (...) {
      emit listChanged();
      throw;
    }
    // Set before the failure is looked at: a load that reports a failure still counts as a change
    // of the list, and the error appears only after listeners have been told.
    effects_.listLoaded = true;
    emit listChanged();
    if (load.failure) ReportError(messages, std::runtime_error(load.failure->error));
  }
  // Leave writes nothing, so the caller's save entry stays as it was. Enable stores true and the
  // remaining value false.
  if (load.saveEntry != ChosenFilesLoad::SaveEntry::Leave)
    effects_.saveEntryEnabled = load.saveEntry == ChosenFilesLoad::SaveEntry::Enable;
  // Asks the list after the load, so the caption follows the file that the list now regards as its
  // own.
  effects_.caption = DataViewCaption(list_.CurrentAddressFile());
  FillFileList();
  accept();
}

// Converts the title edit to CP932 bytes. If some characters do not exist there, it names them in
// a message, puts the focus back on the edit and returns false with title unchanged, so the caller
// must stop.
bool LoadSaveDialog::TitleBytes(std::string& title) {
  EncodeResult enc = Cp932FromQString(titleEdit_->text());
  if (!enc.ok) {
    state_.Messages->Message(UnencodableList(enc) + " は使えない文字です。");
    titleEdit_->setFocus();
    return false;
  }
  title = std::move(enc.bytes);
  return true;
}

void LoadSaveDialog::onSaveAsClicked() { Save(SaveButton::SaveAs); }

void LoadSaveDialog::onAppendClicked() { Save(SaveButton::Append); }

// Common path of Save As and Append. The title is checked before anything is written; then the
// mode decides between text export and address data, and the button between a new file and an
// addition. Each outcome either closes the dialog or leaves it open with its fields as they are.
void LoadSaveDialog::Save(SaveButton button) {
  if (state_.Run.Busy()) return;
  std::string title;
  if (!TitleBytes(title)) return;
  const std::string name = PathFromQString(nameEdit_->text());
  if (mode_ == LoadSaveMode::TextDataSave) {
    // Without a progress object the export reports to a sink from NullProgress, so it gets a valid
    // reference in either case.
    ProgressSink& progress = state_.Progress ? static_cast<ProgressSink&>(*state_.Progress)
                                             : NullProgress();
    // Held until the function returns, so the run also covers the evaluation of the outcome and
    // AfterWrite.
    auto guard = state_.Run.Begin();
    if (!guard) return;
    TextSaveInput input{browser_->Folder(), name, title};
    ExportOptions options;
    options.addressHeadings = addressHeadings_;
    // Lets the export turn file paths into CP932 text without knowing the conversion itself.
    options.pathText = [](const std::string& path) { return PathToCp932Text(path); };
    options.encoding = state_.SourceEncoding;
    TextSaveDecision decision;
    {
      BusyMessages messages(*state_.Messages);
      decision = button == SaveButton::SaveAs
                     ? ExportTextFileAs(list_, input, options, messages, progress, view_)
                     : AppendTextFile(list_, input, options, messages, progress, view_);
    }
    // Nothing closes the dialog as cancelled. StayOpen and WriteFailed keep it open with name and
    // title intact, so the user can correct them and try again. Exported notes the file and
    // closes.
    switch (decision.outcome) {
      case TextSaveDecision::Outcome::Nothing:
        reject();
        return;
      case TextSaveDecision::Outcome::StayOpen:
      case TextSaveDecision::Outcome::WriteFailed:
        return;
      case TextSaveDecision::Outcome::Exported:
        effects_.writtenTextFile = decision.target;
        // Only the wish is noted; the editor is not started from this dialog.
        effects_.startEditor = editorBox_->isChecked();
        AfterWrite();
        return;
    }
    return;
  }

  SaveDialogInput input{browser_->Folder(), name, title};
  const SaveDecision decision = button == SaveButton::SaveAs
                                    ? SaveAddressFileAs(list_, input, *state_.Messages)
                                    : AppendAddressFile(list_, input, *state_.Messages);
  switch (decision.outcome) {
    case SaveDecision::Outcome::Nothing:
      reject();
      return;
    case SaveDecision::Outcome::StayOpen:
    case SaveDecision::Outcome::WriteFailed:
      return;
    // The data now belongs to the written file: the caption names it and the save entry becomes
    // usable.
    case SaveDecision::Outcome::Rewritten:
      effects_.saveEntryEnabled = true;
      effects_.caption = DataViewCaption(decision.target);
      effects_.titleChanged = true;
      AfterWrite();
      return;
    case SaveDecision::Outcome::Appended:
      // After an append the caption names no file, and the save entry's effect is not touched.
      effects_.caption = DataViewCaption({});
      AfterWrite();
      return;
  }
}

// Last step of each successful write. The refilled list shows the new file and title, and accept
// leads through done, which stores the folder.
void LoadSaveDialog::AfterWrite() {
  nameEdit_->clear();
  titleEdit_->clear();
  FillFileList();
  accept();
}

bool LoadSaveDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == fileList_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Key_Return is the main key and Key_Enter the one on the keypad. Returning true ends the
    // event here, so the same key press does not also press the default button.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      onFileActivated(fileList_->currentItem());
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// accept, reject and closing the window all end here, so the folder is remembered after a cancel
// too.
void LoadSaveDialog::done(int result) {
  // The close query: the folder is remembered for the next opening.
  try {
    SettingsFile settings(state_.SettingsPath);
    settings::Write(settings, settings::kLoadSaveLastDir, browser_->Folder());
  } catch (const std::exception& error) {
    // A settings file that cannot be written is reported but must not keep the dialog open, so the
    // base call below stands outside the try block.
    if (state_.Messages) ReportError(*state_.Messages, error);
  }
  QDialog::done(result);
}

// Saves straight to the list's own file when that is possible. Only NotSaved opens the dialog in
// Save As mode; other results return empty effects, so the caller has nothing to update.
LoadSaveEffects LoadSaveDialog::SaveOrAskName(ProgramState& state, AddressList& list,
                                              QWidget* parent) {
  if (SaveAddressFile(list, *state.Messages) != PageSaveResult::NotSaved) return {};
  LoadSaveDialog dialog(state, list, LoadSaveMode::AddressDataSaveAs, parent);
  // Where the vanished file was, with its name ready to be saved again.
  const std::string& gone = list.CurrentAddressFile();
  // With no current file, the folder and name pattern set by the constructor remain.
  if (!gone.empty()) {
    const size_t slash = gone.rfind('/');
    // For "/data/list.zkr" the last slash is at 5, so the folder is "/data/" with its closing
    // slash, and the name edit gets "list.zkr". Both replace what the constructor has set, so this
    // must come after it.
    if (slash != std::string::npos) dialog.SetFolder(gone.substr(0, slash + 1));
    dialog.NameEdit()->setText(QStringFromPath(FileNamePart(gone)));
  }
  dialog.exec();
  // The result of exec need not be checked: effects are filled only after a successful write, so a
  // cancel returns them empty.
  return dialog.Effects();
}

}  // namespace zk
