// File and font dialogs for window tests: each call records its request and takes the
// next scripted answer (an empty string or no font means the user cancelled).
#pragma once

#include <QString>
#include <deque>
#include <optional>
#include <stdexcept>
#include <vector>

#include "ui/FileDialogs.h"

namespace zk::test {

class ScriptedDialogs : public FileDialogs {
 public:
  std::deque<QString> files;                     // answers of the open and save dialogs
  std::deque<std::optional<FontChoice>> fonts;   // answers of the font dialog
  std::vector<FileDialogRequest> requests;       // every file dialog asked, in order
  std::vector<QString> kinds;                    // "open" or "save", in order
  std::vector<QFont> fontPresets;                // the font each font dialog started with

  QString OpenFileName(QWidget*, const FileDialogRequest& request) override {
    return Next("open", request);
  }
  QString SaveFileName(QWidget*, const FileDialogRequest& request) override {
    return Next("save", request);
  }
  std::optional<FontChoice> ChooseFont(QWidget*, const QFont& font, const QColor&) override {
    fontPresets.push_back(font);
    if (fonts.empty()) throw std::logic_error("unscripted font dialog");
    auto answer = fonts.front();
    fonts.pop_front();
    return answer;
  }

 private:
  QString Next(const char* kind, const FileDialogRequest& request) {
    requests.push_back(request);
    kinds.emplace_back(QString::fromLatin1(kind));
    if (files.empty()) throw std::logic_error("unscripted file dialog: " + request.Title.toStdString());
    QString answer = files.front();
    files.pop_front();
    return answer;
  }
};

}  // namespace zk::test
