// Options dialog: hint switch, registered editor and its arguments, extension sets and the
// three fonts.
#pragma once

#include <QDialog>
#include <QString>
#include <string_view>

#include "settings/SettingsFile.h"
#include "ui/ProgramState.h"

class QComboBox;
class QPushButton;

namespace zk {

class FileDialogs;

// A page that shows one of the font sections ("MemoFont", "TextFont", "DataFont") takes a
// font chosen in the options dialog at once through this interface.
class PageFonts {
 public:
  virtual ~PageFonts() = default;
  virtual void ApplyChosenFont(std::string_view section, const FontDescription& font) = 0;
};

// The grid's default row height for a font of that many points: trunc(points * dpi / 72) + 2.
int GridRowHeight(int pointSize, double dotsPerInch);

class OptionsDialog : public QDialog {
  Q_OBJECT

 public:
  OptionsDialog(ProgramState& state, QWidget* parent = nullptr);

  // The file and font dialogs (the platform's by default; tests script them).
  void SetDialogs(FileDialogs* dialogs) { dialogs_ = dialogs; }

  QPushButton* hintButton() const { return hintButton_; }
  QComboBox* editorArgumentsBox() const { return editorArgumentsBox_; }

  void onExtensionSetClicked();
  void onHintClicked();          // the hint switch
  void onEditorClicked();        // the editor registration
  // The editor's argument template as typed or picked (empty: "%f"); written at frame close.
  void onEditorArgumentsEdited(const QString& text);
  // Font for one section: read into ScratchFont, choose, apply, write.
  void onFontClicked(std::string_view section);

 signals:
  // After the extension-set dialog's OK: the File Select page takes the new list.
  void FilterListChanged(const QString& filterList);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowHintCaption();

  ProgramState& state_;
  FileDialogs* dialogs_;
  QPushButton* hintButton_ = nullptr;
  QComboBox* editorArgumentsBox_ = nullptr;
};

}  // namespace zk
