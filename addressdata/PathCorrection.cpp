#include "addressdata/PathCorrection.h"

#include "addressdata/AddressFile.h"

#include <algorithm>
#include <unordered_map>

#include "addressdata/ContextView.h"
#include "files/FileSystem.h"
#include "files/Targets.h"

namespace zk {

namespace {

constexpr const char* kMsgNoFolder = "フォルダ名 を入力してください。";
constexpr const char* kMsgBadFolder = "フォルダ名 が間違っています。";
constexpr const char* kMsgCorrecting = "修正中です。";

// A record that takes part: not a title record, and its file is missing. A record without
// a Path points at no file, so it is not a missing one.
bool NeedsCorrection(const AddressRecord& record) {
  return !record.Path.empty() && !IsTitleByPath(record) && !SourceFileExists(record.Path);
}

std::string LowerName(std::string_view path) { return LowerAscii(FileNamePart(path)); }

std::vector<std::string> ReportLines(CorrectionResult::Outcome outcome, int corrected,
                                     int left) {
  using Outcome = CorrectionResult::Outcome;
  const std::string done = std::to_string(corrected) + " 個のデータをの更新しました。";
  const char* note1 = "(注意) ﾌｧｲﾙのﾃﾞｰﾀを変更するには、";
  const char* note2 = "       ｾｰﾌﾞする必要があります。";
  const char* notCorrected = "修正していません。";
  switch (outcome) {
    case Outcome::AllReachable:
      return {"すべてのファイルが参照可能です。", notCorrected};
    case Outcome::NoneFound:
      return {"該当ﾌｧｲﾙが存在しませんでした。", notCorrected};
    case Outcome::SomeCorrected:
      return {done, "", "修正できなかったﾃﾞｰﾀが、", std::to_string(left) + " 個残っています。",
              "", note1, note2};
    case Outcome::AllCorrected:
      return {done, "", "すべての ﾃﾞｰﾀ が、参照可能です。", "", note1, note2};
    default:
      return {};
  }
}

}  // namespace

CorrectionResult CorrectPaths(AddressList& list, const std::string& folder, bool subFolders,
                              MessageService& messages, ProgressSink& progress,
                              const StoredNameSpelling& windowsNames) {
  using Outcome = CorrectionResult::Outcome;
  CorrectionResult result;
  if (list.Count() < 2) return result;
  if (folder.empty()) {
    messages.Message(kMsgNoFolder);
    result.outcome = Outcome::NoFolder;
    return result;
  }
  if (!FolderExists(folder)) {
    messages.Message(kMsgBadFolder);
    result.outcome = Outcome::BadFolder;
    return result;
  }

  {
    ProgressBoxShown box(progress, kMsgCorrecting, false);
    // The distinct missing paths (lower-cased) in order of first appearance, and for each the
    // found file (real spelling) once one of its name is found.
    std::vector<std::string> missingPaths;
    std::vector<std::string> wantedNames;
    // Parallel to wantedNames: the name as this file system spells it, when it differs.
    std::vector<std::string> spelledNames;
    std::vector<std::string> foundFiles;
    std::unordered_map<std::string, size_t> missingIndex;
    // Each distinct path is looked up on disk once, and each record's answer kept for the
    // second walk: a long list holds few files.
    std::unordered_map<std::string_view, bool> pathMissing;
    std::vector<bool> recordMissing;
    recordMissing.reserve(static_cast<size_t>(list.Count()));
    for (const AddressRecord& record : list) {
      auto known = pathMissing.find(record.Path);
      if (known == pathMissing.end())
        known = pathMissing.emplace(record.Path, NeedsCorrection(record)).first;
      recordMissing.push_back(known->second);
      if (!known->second) continue;
      ++result.missing;
      std::string lower = LowerAscii(record.Path);
      if (missingIndex.emplace(lower, missingPaths.size()).second) {
        missingPaths.push_back(lower);
        wantedNames.push_back(LowerName(record.Path));
        std::string spelled;
        if (windowsNames && IsWindowsDrivePath(record.Path)) {
          spelled = LowerAscii(windowsNames(FileNamePart(record.Path)));
          if (spelled == wantedNames.back()) spelled.clear();
        }
        spelledNames.push_back(std::move(spelled));
      }
    }
    pathMissing.clear();  // its keys view paths that the correction rewrites
    foundFiles.resize(missingPaths.size());

    if (!missingPaths.empty()) {
      std::vector<std::string> folders{folder};
      if (subFolders) ExpandFolders(folders, folders, true);
      std::vector<std::string> files;
      ListFolderFiles(folders, files, true, "*.*");
      // The first file of each name in the listing's sorted order.
      // A file whose path a record cannot hold is no candidate: a saved list would come
      // back out of step. It is named when it is the only file of a wanted name.
      std::unordered_map<std::string, const std::string*> firstOfName;
      std::unordered_map<std::string, std::vector<const std::string*>> unstorableOfName;
      for (const std::string& file : files) {
        if (IsStorablePath(file)) firstOfName.emplace(LowerName(file), &file);
        else unstorableOfName[LowerName(file)].push_back(&file);
      }
      for (size_t i = 0; i < wantedNames.size(); ++i) {
        auto hit = firstOfName.find(wantedNames[i]);
        if (hit == firstOfName.end() && !spelledNames[i].empty())
          hit = firstOfName.find(spelledNames[i]);
        if (hit != firstOfName.end()) {
          foundFiles[i] = *hit->second;
          continue;
        }
        for (const std::string& name : {wantedNames[i], spelledNames[i]}) {
          auto refused = unstorableOfName.find(name);
          if (name.empty() || refused == unstorableOfName.end()) continue;
          for (const std::string* file : refused->second)
            messages.Message(std::string(kMsgUnstorableName) + *file);
          unstorableOfName.erase(refused);  // each file named once
        }
      }

      size_t position = 0;
      for (AddressRecord& record : list) {
        if (!recordMissing[position++]) continue;
        auto entry = missingIndex.find(LowerAscii(record.Path));
        if (entry == missingIndex.end() || foundFiles[entry->second].empty()) continue;
        record.Path = foundFiles[entry->second];
        ++result.corrected;
      }
    }
  }

  if (result.missing == 0) result.outcome = Outcome::AllReachable;
  else if (result.corrected == 0) result.outcome = Outcome::NoneFound;
  else if (result.corrected < result.missing) result.outcome = Outcome::SomeCorrected;
  else result.outcome = Outcome::AllCorrected;

  result.report = ReportLines(result.outcome, result.corrected, result.missing - result.corrected);
  std::string text;
  for (size_t i = 0; i < result.report.size(); ++i) text += (i ? "\n" : "") + result.report[i];
  messages.Message(text);

  if (result.corrected > 0) {
    list.SetCurrent(2);
    result.showContext = true;
  }
  result.closesDialog = result.corrected == result.missing;
  return result;
}

}  // namespace zk
