// Path correction: repointing records whose source files have moved.
//
// CorrectPaths collects the distinct paths of the records whose file is missing, lists the
// files under a folder the user names (optionally with all its sub-folders), and gives every
// such record the path of the first listed file of the same name. Names are compared
// lower-cased; the new Path keeps the found file's real spelling, so that it opens on a
// case-sensitive file system. A stored Windows path ("C:\dir\name.txt") is matched by the
// part after its last "\". Only Path changes; the user saves the list afterwards.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "addressdata/AddressList.h"
#include "base/Services.h"

namespace zk {

struct CorrectionResult {
  enum class Outcome {
    NotRun,         // fewer than two records: nothing happened
    NoFolder,       // "フォルダ名 を入力してください。" was shown
    BadFolder,      // "フォルダ名 が間違っています。" was shown
    AllReachable,   // no record's file is missing
    NoneFound,      // files are missing but none was found
    SomeCorrected,  // some records were corrected, others are left
    AllCorrected,   // every record with a missing file was corrected
  };
  Outcome outcome = Outcome::NotRun;
  int missing = 0;    // records whose file is missing (duplicates of a path included)
  int corrected = 0;  // records whose Path was rewritten
  // The lines of the report shown in one message box (UTF-8); empty when none was shown.
  std::vector<std::string> report;
  // Position 2 was made current; the page selects it in the Text column and shows its
  // context.
  bool showContext = false;
  // Every missing record was corrected (or none was missing): the dialog closes. Otherwise it
  // stays open for another folder.
  bool closesDialog = false;
};

// How a file name that the Windows program stored (CP932 bytes, in a path of the Windows
// form) is spelt by this file system: the front end converts it (to UTF-8 on Linux).
using StoredNameSpelling = std::function<std::string(std::string_view cp932Name)>;

// Runs the correction over the list with the folder box's text and the sub-folder switch.
// The report (or the folder message) is shown through `messages`, its lines joined by "\n".
// A name from a Windows path is looked for as stored and, when `windowsNames` is given, also
// as it spells it, so that a list from Windows finds its files under their Japanese names.
CorrectionResult CorrectPaths(AddressList& list, const std::string& folder, bool subFolders,
                              MessageService& messages, ProgressSink& progress,
                              const StoredNameSpelling& windowsNames = {});

}  // namespace zk
