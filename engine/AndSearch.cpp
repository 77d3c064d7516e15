#include "engine/AndSearch.h"

#include <memory>

#include "addressdata/SourceLineIndex.h"
#include "base/Messages.h"
#include "engine/Extraction.h"
#include "engine/Matching.h"
#include "files/FileSystem.h"
#include "files/TextLineReader.h"

namespace zk {

namespace {

constexpr const char* kMsgNoList = "まず，ｽﾀｰﾄﾍﾟｰｼﾞ の抽出を実行してください";
constexpr const char* kMsgNotFound = "見つかりませんでしたでした";

struct Folding {
  bool width;  // fold full-width to half-width
  bool cas;    // lower-case
};

std::string PrepareKeyword(std::string_view keyword, Folding f) {
  std::string out(keyword);
  if (f.width) out = FoldForMatch(out, true, true, true, true, false);
  if (f.cas) out = FoldCase(out);
  return out;
}

// Texts are cut to 253 bytes, then lower-cased, then width-folded.
std::string PrepareText(std::string_view text, Folding f) {
  std::string out(text.substr(0, kAndCompareBytes));
  if (f.cas) FoldCaseInPlace(out);
  if (f.width) out = FoldForMatch(out, true, true, true, true, false);
  return out;
}

void ConvertOldMark(AddressRecord& record, const std::string& operation) {
  if (operation == kOperationAndExtract && record.Mark == "e") record.Mark = "o";
  if (operation == kOperationAndDelete && record.Mark == "d") record.Mark = "4";
}

// A leading run of decimal digits, or nothing.
std::optional<long long> Number(std::string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  long long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::optional<int> Pair(std::string_view range, size_t at) {
  if (range.size() < at + 2) return std::nullopt;
  auto n = Number(range.substr(at, 2));
  if (!n) return std::nullopt;
  return static_cast<int>(*n);
}

class AllAreaSearch {
 public:
  AllAreaSearch(const std::vector<std::string>& keywords, Folding folding, std::string_view mark,
                EncodingChoice encoding)
      : keywords_(keywords), folding_(folding), mark_(mark), encoding_(encoding) {}

  // Returns the matches of this record, or -1 when the record was passed over without
  // reaching a progress point.
  int Record(AddressRecord& record) {
    if (record.Path.empty() || record.Path == lastFailed_) return -1;
    // A title record names no file, even when a file named "Title" lies in the working
    // folder.
    if (IsTitleByPath(record) && IsTitleByFileName(record)) return -1;
    if (!SourceFileExists(record.Path)) {
      if (record.Path != kTitleWord) record.Mark = "n";
      Close();
      return -1;
    }
    long long line = Number(record.Line).value_or(1);
    long long first = 0, last = 0;
    if (auto bb = Pair(record.Range, 0)) first = line - *bb - 1;
    if (auto aa = Pair(record.Range, 2)) last = line + *aa - 1;
    if (first < 0) first = 0;

    if (record.Path != openPath_ || first <= k_) {
      Close();
      reader_ = std::make_unique<TextLineReader>(record.Path, encoding_);
      if (!reader_->ok()) {
        record.Mark = "n";
        lastFailed_ = record.Path;
        Close();
        return 0;
      }
      openPath_ = record.Path;
      k_ = 0;
      atEnd_ = false;
      // A reopened file begins near the range: the line starts learned on earlier passes
      // spare reading every line before it again.
      if (first > 0) {
        atEnd_ = !lineStarts_.SkipLines(*reader_, record.Path, first);
        k_ = reader_->lineNumber();
      }
    }
    if (k_ < first && !atEnd_) {
      k_ += reader_->SkipLines(first - k_);
      atEnd_ = k_ < first;
    }
    // Past the end of the file every line is empty: jump there instead of counting up to
    // a Line that may be far beyond it.
    if (k_ < first) k_ = first;
    int count = 0;
    bool matched = false;
    bool anyRead = false;
    while (k_ <= last) {
      std::string_view text = ReadLine();
      anyRead = true;
      if (matched) continue;
      std::string prepared = PrepareText(text, folding_);
      for (const auto& k : keywords_) {
        if (MbcsPos(k, prepared) > 0) {
          record.Mark = std::string(mark_);
          ++count;
          matched = true;
        }
      }
    }
    if (!anyRead) record.Mark = "n";
    return count;
  }

 private:
  // The next line of the open file (an empty line past its end); k counts every line read.
  std::string_view ReadLine() {
    ++k_;
    std::string_view line;
    if (atEnd_ || !reader_->Next(line)) {
      atEnd_ = true;
      return {};
    }
    return line;
  }

  void Close() {
    reader_.reset();
    openPath_.clear();
    k_ = 0;
  }

  const std::vector<std::string>& keywords_;
  Folding folding_;
  std::string_view mark_;
  EncodingChoice encoding_;
  std::unique_ptr<TextLineReader> reader_;
  SourceLineIndex lineStarts_;
  std::string openPath_;
  long long k_ = 0;
  bool atEnd_ = false;
  std::string lastFailed_;
};

struct SearchCount {
  int count = 0;
  bool cancelled = false;  // the search stopped before the last record
};

SearchCount SearchAndMark(AddressList& list, const AndSearchRequest& request,
                          std::string_view mark, AndServices& services) {
  std::vector<std::string> typed;
  for (const auto& k : request.Keywords)
    if (!k.empty()) typed.push_back(k);
  if (typed.empty()) {
    services.Messages.Message(kMsgTypeKeywords);
    return {};
  }
  if (list.FirstPathEmpty() || list.Count() < 2) {
    services.Messages.Message(kMsgNoList);
    return {};
  }
  services.State.CancelRequested.store(false);
  int count = 0;
  {
    ProgressBoxShown box(services.Progress, kMsgExtracting, true);
    Folding folding{!request.DistinguishWidth, !request.DistinguishCase};
    std::vector<std::string> keywords;
    for (const auto& k : typed) keywords.push_back(PrepareKeyword(k, folding));
    const std::string operation = services.State.CurrentOperation();

    if (!request.AllArea) {
      for (int p = 1; p <= list.Count() && !services.State.CancelRequested.load(); ++p) {
        AddressRecord& record = list.At(p);
        ConvertOldMark(record, operation);
        if (!record.Path.empty()) {
          std::string text = PrepareText(record.Text, folding);
          for (const auto& k : keywords) {
            if (MbcsPos(k, text) > 0) {
              record.Mark = std::string(mark);
              ++count;
              break;
            }
          }
        }
        services.Progress.Pump();
      }
    } else {
      AllAreaSearch search(keywords, folding, mark, request.Encoding);
      for (int p = 1; p <= list.Count() && !services.State.CancelRequested.load(); ++p) {
        AddressRecord& record = list.At(p);
        ConvertOldMark(record, operation);
        int found = search.Record(record);
        if (found < 0) continue;
        count += found;
        services.Progress.Pump();
      }
    }
  }
  // A cancelled search found nothing yet: it says nothing of what it did not reach.
  const bool cancelled = services.State.CancelRequested.load();
  if (count == 0 && !cancelled) services.Messages.Message(kMsgNotFound);
  return {count, cancelled};
}

AndOutcome RunAnd(AddressList& list, const AndSearchRequest& request, AndServices& services,
                  const char* operation, const char* mark, const char* found, const char* question,
                  std::string_view deleteMark) {
  AndOutcome outcome;
  auto guard = services.State.Begin();
  if (!guard) {
    outcome.Busy = true;
    return outcome;
  }
  services.State.SetCurrentOperation(operation);
  SearchCount searched = SearchAndMark(list, request, mark, services);
  outcome.Count = searched.count;
  outcome.Cancelled = searched.cancelled;
  // After a cancel the unreached records carry no mark: deleting the unmarked ones would
  // take records the search never looked at.
  if (outcome.Count == 0 || outcome.Cancelled) return outcome;
  outcome.CloseDialog = true;
  std::string text = std::to_string(outcome.Count) + found + "\n" + question;
  if (services.Messages.AskYesNo(text) == Answer::Yes) {
    outcome.Effect = DeleteRecordsByMark(list, deleteMark, services.Messages);
    outcome.Deleted = outcome.Effect.listChanged;
  }
  return outcome;
}

}  // namespace

int AndSearch(AddressList& list, const AndSearchRequest& request, std::string_view mark,
              AndServices& services) {
  return SearchAndMark(list, request, mark, services).count;
}

AndOutcome AndExtract(AddressList& list, const AndSearchRequest& request, AndServices& services) {
  return RunAnd(list, request, services, kOperationAndExtract, "e", "  件 見つかりました。",
                "見つけた以外で、ﾏｰｷﾝｸﾞ のないものを 削除しますか？", "");
}

AndOutcome AndDelete(AddressList& list, const AndSearchRequest& request, AndServices& services) {
  return RunAnd(list, request, services, kOperationAndDelete, "d", " 件 見つかりました。",
                "見つけたものを 削除しますか？", "d");
}

}  // namespace zk
