// Data View page: the address grid, the context text and the operation panel over the
// address list the page owns.
//
// Brief overview: the page owns the AddressList, the ContextView that reads the source text
// around the current record, and the two marks. The grid (QTableView over AddressTableModel)
// and the text area (ContextTextEdit) never own records. Every command is one call into the
// core (addressdata/RecordCommands.h, ContextView, Export) followed by one notification of the
// model and the page's own controls. Keys are bound by key code in the grid and the text area
// (eventFilter); the panel's buttons and the menus reach the same commands.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMenu>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "addressdata/AddressList.h"
#include "addressdata/ContextView.h"
#include "addressdata/RecordCommands.h"
#include "ui/ChildPage.h"
#include "ui/LoadSaveDialog.h"
#include "ui/OptionsDialog.h"

class QAction;
class QTableView;

namespace zk {

class AddressTableModel;
class ContextTextEdit;
class DataViewPanel;
class DataViewWorkArea;

class DataViewPage : public ChildPage, public PageFonts {
  Q_OBJECT

 public:
  DataViewPage(ProgramState& state, QWidget* parent = nullptr);
  ~DataViewPage() override;

  QString PageName() const override { return QStringLiteral("P3Form"); }
  QList<PageMenu> PageMenus() const override;
  bool PageCloseQuery() override;
  void PageClose() override;
  void ApplyChosenFont(std::string_view section, const FontDescription& font) override;

  // ---- what the other pages use ------------------------------------------------------------
  AddressList& List() { return list_; }
  ContextView& View() { return *view_; }
  // The list was refilled or grown from outside (an extraction, a load by another page):
  // one model reset, the context view forgets what it showed, the Text column is refitted.
  void ListReplaced();
  // Selects the position in the Text column, focuses the grid and shows its context.
  void SelectAndShow(int position);
  // A run (extraction, division) starts and ends: from RunStarted to RunEnded, and whenever
  // CurrentSearchFile is set, the controls and keys that would replace, shorten or save the
  // list are disabled and refused; moving, marking and the range steps go on.
  void RunStarted();
  void RunEnded();
  // An extraction fills the list while it runs: it reports through this sink (which passes
  // everything on to `inner`), and at every progress point the grid takes the records stored
  // so far before events are processed. Valid until the next call.
  ProgressSink& FillingProgress(ProgressSink& inner);
  // After an extraction: the grid takes the final list, the Text column is refitted and, when
  // asked, position 2 (the first hit) is selected and its context shown.
  void ExtractionFinished(bool showFirstHit);
  // Enables or disables the run-refused controls for the current state.
  void UpdateRunControls();
  // Loads address data files as the File Select page's "to Data" does: the first replaces
  // the list, every further one appends. Refused (false) while a file is being searched.
  bool LoadAddressFiles(const std::vector<std::string>& files);
  // Address data files from outside the program (the command line, a drop from a file
  // manager), loaded as LoadAddressFiles does. Names without the extension .zkr and files
  // that do not exist are passed over and named in one message. True when one was loaded.
  bool OpenAddressFiles(const std::vector<std::string>& paths);
  // The same on the Data View page, created when missing and brought to the front.
  static bool OpenAddressFilesInPage(ProgramState& state, const std::vector<std::string>& paths);

  // ---- commands (keys, panel, menus) -----------------------------------------------------
  void PreviousRecord(MoveBy by);
  void NextRecord(MoveBy by);
  void ShowCurrentContext();
  void BeforePlus();
  void BeforeMinus();
  void AfterPlus();
  void AfterMinus();
  void ToggleMark();
  void MarkWith(std::string_view mark);  // keys E, 1 to 4
  void CycleCurrentMark(bool forwards);
  void CycleDeleteMark(bool forwards);
  void ClearAllMarks();
  void DeleteSelected();
  void DeleteUnmarked();
  void DeleteByMark();
  void EditText();
  void MoveBorder(bool forwards);
  void SwitchLayout();
  void SetTextDisplay(bool on);
  void ToggleTextDisplay();
  void HidePanel();
  void TogglePanel();
  // The load and save dialog in its four modes: load (F7, "Load"), save as (F8, "SaveAs"),
  // text export (F3) and a text file for the registered editor (F6).
  void Load();
  void SaveAs();
  void ExportToTextFile();
  void OpenTextInEditor();
  // The current record's source file in the registered editor, at the record's line
  // (Shift+F6, the grid's pop-up menu). A title record or a blank list: nothing.
  void OpenSourceInEditor();
  // Rewrites the loaded file; with none, asks for a name in the save dialog.
  void Save();
  // The AND search dialog (key J, " &", the menus) and the path correction dialog ("Corr").
  void OpenAndDialog();
  void OpenPathCorrection();
  void CopySelection();
  void CopyAll();
  void CopySelectionToMemo();
  void CopyAllToMemo();
  // "全データ (add)" (ask false) and "全データ (new)" (ask true).
  void TransferAllToMemo(bool ask);

  // ---- state, for the frame and tests ----------------------------------------------------
  QTableView* Grid() const { return grid_; }
  AddressTableModel* Model() const { return model_; }
  ContextTextEdit* TextArea() const { return text_; }
  DataViewPanel* Panel() const { return panel_; }
  DataViewWorkArea* WorkArea() const { return work_; }
  QMenu* GridPopup() const { return gridPopup_; }
  QMenu* TextPopup() const { return textPopup_; }
  QAction* SaveAction() const { return saveAction_; }
  const MarkState& Marks() const { return marks_; }
  bool PanelVisible() const;
  int RowHeight() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // Files dropped from a file manager: .zkr files are taken, as OpenAddressFiles says.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildMenus();
  void RunLoadSaveDialog(LoadSaveMode mode);
  void ApplyLoadSave(const LoadSaveEffects& effects);
  void ReadSettings();
  void WriteSettings();
  // Key-down in the grid or the text area; true when the key was consumed.
  bool HandleKey(QKeyEvent* event, bool inGrid);
  bool Allowed(RecordCommand command) const;
  // After a core command: the model, the context and the focus, as the effect says.
  void Apply(const CommandEffect& effect);
  // The view's selection from the list's current position and selected range.
  void SelectFromList();
  // The list's current position and selected range from the view's selection.
  void ListFromSelection();
  void RefitTextColumn();
  void SetPanelVisible(bool visible);
  void SetCaption(const QString& caption);
  void FocusGrid();
  MessageService& Messages();
  // Modal dialogs centre on the frame when there is one.
  QWidget* DialogParent();
  void ApplyRowHeight();
  // The Memo page, created when missing (brought to the front when toFront).
  ChildPage* EnsureMemoPage(bool toFront);

  AddressList list_;
  MarkState marks_;
  std::unique_ptr<ContextView> view_;
  AddressTableModel* model_ = nullptr;
  QTableView* grid_ = nullptr;
  ContextTextEdit* text_ = nullptr;
  DataViewPanel* panel_ = nullptr;
  DataViewWorkArea* work_ = nullptr;
  bool syncing_ = false;  // the view's selection is being set from the list

  QMenu* fileMenu_ = nullptr;
  QMenu* editMenu_ = nullptr;
  QMenu* dataMenu_ = nullptr;
  QMenu* memoMenu_ = nullptr;
  QMenu* gridPopup_ = nullptr;
  QMenu* textPopup_ = nullptr;
  QAction* saveAction_ = nullptr;
  QAction* panelAction_ = nullptr;       // "パネルを表示"
  QAction* popupPanelAction_ = nullptr;  // "操作パネル表示"
  QAction* addressLineAction_ = nullptr; // "アドレス転記"
  QList<QAction*> runDisabledActions_;
  // Controls whose command this build does not offer yet: always disabled.
  QList<QObject*> unavailable_;
  bool saveEnabled_ = false;  // the Save menu entry, when no run disables it
  bool runActive_ = false;    // between RunStarted and RunEnded
  // Forwards to the run's own progress box; refreshes the grid at progress points.
  class FillProgress : public ProgressSink {
   public:
    explicit FillProgress(DataViewPage& page) : page_(page) {}
    // A new run: `next` takes what this sink passes on.
    void Restart(ProgressSink& next);
    ProgressSink* inner = nullptr;
    void ShowBox(const std::string& message, bool cancellable) override;
    void HideBox() override;
    void StatusLine(const std::string& text) override;
    void Pump() override;

   private:
    DataViewPage& page_;
    QElapsedTimer sinceRefresh_;
    int shownCount_ = -1;
  };
  FillProgress fillProgress_{*this};
  bool Running() const;
};

}  // namespace zk
