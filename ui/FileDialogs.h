// The platform's file-open, file-save and font dialogs behind one small interface, so that
// tests can answer them from a script.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace zk {

// Filter lists are written as the settings file keeps them: title|patterns|title|patterns
// with the patterns of one title separated by ";" (e.g. "Text|*.txt;*.log|All|*.*").
// QtNameFilters turns one into QFileDialog's filters ("Text (*.txt *.log)"). "*.*" means
// every file, also those without an extension, and becomes "*". A title without its
// patterns (a list ending in "|" or an odd piece) is dropped.
QStringList QtNameFilters(const QString& filterList);

struct FileDialogRequest {
  QString Title;
  QString Filters;   // a filter list as above; the first pair is selected
  QString Folder;    // start folder; empty: the dialog's own choice
  QString FileName;  // preset name; empty: none
};

struct FontChoice {
  QFont Font;
  QColor Color;
  bool ColorChanged = false;  // false: keep the stored colour value (it may be a system colour)
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // The chosen full path, or an empty string when the user cancelled.
  virtual QString OpenFileName(QWidget* parent, const FileDialogRequest& request) = 0;
  // The same for saving. The dialog itself asks nothing about existing files: the
  // caller decides what an existing name means.
  virtual QString SaveFileName(QWidget* parent, const FileDialogRequest& request) = 0;
  // The font dialog with colour, underline and strike-out offered; nothing when cancelled.
  virtual std::optional<FontChoice> ChooseFont(QWidget* parent, const QFont& font,
                                               const QColor& color) = 0;
};

// The real dialogs.
FileDialogs& SystemDialogs();

}  // namespace zk
