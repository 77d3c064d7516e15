#include "engine/Division.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Messages.h"
#include "engine/ExtensionRules.h"
#include "engine/Rctex.h"
#include "engine/TargetRunScope.h"
#include "files/FileSystem.h"
#include "files/SafeFile.h"
#include "files/TextLineReader.h"

namespace zk {

namespace {

constexpr const char* kMsgNoOutput = "出力するファイルをセットしてください。";
constexpr const char* kMsgBadExtension = "拡張子が不正です。!";
constexpr const char* kMsgDivisionError = "MainDiv _ error";
constexpr const char* kMsgFinished = "終了しました。";
constexpr const char* kMsgResourceError = "エラーが発生しました。(Resource)";
constexpr const char* kMsgOutOfMemoryInFile = "メモリが足りません";
constexpr const char* kMsgOutputIsSource =
    "出力ファイルが分離するファイルと同じです。このファイルには書き出しません。\n";
constexpr const char* kMsgOutputIsTarget =
    "出力ファイルが分離する別のファイルと同じです。このファイルには書き出しません。\n";
constexpr const char* kMsgOutputNotWritten = "\t書き出していません";
constexpr const char* kMsgOutputsCollide =
    "分離した行と残りの行の出力ファイルが同じです。残りの行は書き出しません。\n";
constexpr const char* kBoxMessage = "分離中です。";
constexpr size_t kBufferLines = 1000;  // a buffer is written once it holds more than this
// A file shorter than the speed interval reaches no progress point of its own; between
// files the window is served at least this often.
constexpr std::chrono::milliseconds kPumpBetweenFiles{40};

// A folder separator would put the output into another folder ("./x"), and a NUL would cut
// the name short; a backslash separates folders in names written on Windows.
bool ValidExtension(std::string_view ext) {
  return !ext.empty() && ext.front() == '.' && ext.size() <= 4 &&
         ext.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool IsResourceError(int error) { return error == EMFILE || error == ENFILE; }

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// A link is left alone: it may point at a file the user keeps elsewhere.
bool IsRegularFileNoLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// One output of one source: its name, whether it is written, its buffer and the temporary
// file its lines go to. The old output stays whole until Finish() puts the new one in
// place, so a kill, a full disk or a failed write never leaves a torn or mixed file.
struct Output {
  bool wanted = false;
  bool refused = false;  // wanted, but its name is taken by a target of the run
  std::string path;
  std::vector<std::string> buffer;
  std::unique_ptr<SafeFileWriter> writer;  // opened with the first lines
  // The source is not CP932: the buffer holds raw lines with their ends, and the file
  // begins with the source's byte-order mark.
  bool raw = false;
  std::string head;

  void Flush() {
    if (!wanted || buffer.empty()) return;
    if (!writer) {
      writer = std::make_unique<SafeFileWriter>(path, SafeFileWriter::Mode::Rewrite);
      if (raw) writer->Write(head);
    }
    for (const auto& line : buffer) {
      if (raw) writer->Write(line);
      else writer->WriteLine(line);
    }
    buffer.clear();
  }
  // False (the message shown, the old file kept) when a write was lost.
  bool Finish(MessageService& messages) {
    Flush();
    if (!writer || writer->Commit()) return true;
    messages.Message(std::string(kMsgCannotWrite) + "\n" + path);
    return false;
  }
  void Drop() {
    if (writer) writer->Abandon();
    buffer.clear();
  }
};

// The output name: in the output folder when it names one, else beside the source, with
// the fallback extension when a file of that name exists already.
std::string OutputName(const std::string& source, const std::string& outDir, const std::string& ext,
                       std::string_view fallbackExt) {
  std::string name;
  if (!outDir.empty() && FolderExists(outDir))
    name = ReplaceExtension(AddTrailingBackslash(outDir) + std::string(FileNamePart(source)), ext);
  else
    name = ReplaceExtension(source, ext);
  if (Exists(name)) name = ReplaceExtension(name, fallbackExt);
  return name;
}

class Divider {
 public:
  Divider(const DivisionRequest& request, DivisionServices& services)
      : request_(request),
        services_(services),
        speed_(request.SpeedInterval > 0 ? request.SpeedInterval : 200),
        extensions_(RunExtensionList(request.Targets.FilterMask)),
        sources_(request.Targets.TargetFiles) {
    options_ = request.Options;
    options_.Keywords = request.KeywordBox;
    prepared_ = PrepareKeywords(options_);
  }

  int WritesLost() const { return writesLost_; }
  int OutputsRefused() const { return outputsRefused_; }

  bool DivideFile(const std::string& path) {
    services_.State.SetCurrentSearchFile(path);
    Output cut, rem;
    cut.wanted = request_.CutWanted;
    rem.wanted = request_.RemWanted;
    if (cut.wanted) cut.path = OutputName(path, request_.OutDir, request_.CutExt, ".cut");
    if (rem.wanted) rem.path = OutputName(path, request_.OutDir, request_.RemExt, ".rem");
    // The remaining lines never go into the hit-line file (the later write would replace the
    // hit lines): that name counts as taken, like an existing file.
    if (cut.wanted && rem.wanted && rem.path == cut.path) {
      rem.path = ReplaceExtension(rem.path, ".rem");
      if (rem.path == cut.path) {
        services_.Messages.Message(kMsgOutputsCollide + rem.path);
        rem.wanted = false;
        rem.refused = true;
      }
    }
    for (Output* out : {&cut, &rem}) {
      if (!out->wanted) continue;
      const std::string* target = sources_.Find(out->path);
      if (!target) continue;
      // Another target of this run (the output of an earlier division, say) is named as
      // such: it is not the file being divided.
      const FileSet self({path});
      services_.Messages.Message(self.Contains(out->path) ? kMsgOutputIsSource + out->path
                                                          : kMsgOutputIsTarget + *target);
      out->wanted = false;
      out->refused = true;
    }

    outputsRefused_ += cut.refused + rem.refused;

    // Hit lines are counted whether or not their file is wanted: a source with hits keeps
    // its remaining-line file even when only that one is written.
    long long hits = 0;
    long long rest = 0;
    bool read = false;
    bool readToEnd = false;  // every line of the source went to the buffers
    TextEncoding encoding = TextEncoding::Cp932;
    if (PassesExtensionCheck(path, extensions_, request_.Targets.FilterMask)) {
      read = true;
      services_.Progress.StatusLine(" 分離中  " + path);
      try {
        TextLineReader reader(path, request_.Encoding);
        if (reader.encoding() != TextEncoding::Cp932) {
          encoding = reader.encoding();
          for (Output* out : {&cut, &rem}) {
            out->raw = true;
            if (reader.bomLength() > 0) out->head = BomBytes(reader.encoding());
          }
        }
        std::string_view line;
        long long count = 0;
        RctexCancelScope rctexCancel(services_.State.CancelRequested);
        while (reader.ok() && !services_.State.CancelRequested.load() && reader.Next(line)) {
          ++count;
          bool hit;
          if (options_.Mode == SearchMode::Normal) {
            PrepareLine(line, options_, preparedLine_);
            hit = MatchLine(prepared_, preparedLine_, options_).has_value();
          } else {
            hit = MatchLine(prepared_, line, options_).has_value();
            // Cancelled inside the line: its answer is unknown, so it goes to neither output.
            if (rctexCancel.Interrupted()) break;
          }
          // A source not read as CP932 goes out as its own bytes, never converted.
          const std::string_view kept = cut.raw ? reader.rawLine() : line;
          if (hit) {
            ++hits;
            if (cut.wanted) cut.buffer.emplace_back(kept);
          } else {
            ++rest;
            if (rem.wanted) rem.buffer.emplace_back(kept);
          }
          if (cut.buffer.size() > kBufferLines) cut.Flush();
          if (rem.buffer.size() > kBufferLines) rem.Flush();
          if (count % speed_ == 0) services_.Progress.Pump();
        }
        readToEnd = reader.ok() && !services_.State.CancelRequested.load();
        if (services_.ForgetShownContext) services_.ForgetShownContext();
        if (!reader.ok())
          services_.Messages.Message(
              std::string(IsResourceError(reader.error()) ? kMsgResourceError : kMsgIoError) +
              "\n" + path);
      } catch (const std::bad_alloc&) {
        services_.Messages.Message(kMsgOutOfMemoryInFile);
      }
    }

    if (!cut.Finish(services_.Messages)) ++writesLost_;
    // A source without hits leaves no remaining-line file: none is written, an old one goes.
    if (hits == 0 && rest > 0 && rem.wanted) {
      rem.Drop();
      if (Exists(rem.path)) ::unlink(rem.path.c_str());
    } else if (!rem.Finish(services_.Messages)) {
      ++writesLost_;
    }
    // An output with no line from this source must not keep an earlier division's lines
    // beside the new ones (they would hold lines the source no longer has).
    if (readToEnd) {
      for (Output* out : {&cut, &rem})
        if (out->wanted && !out->writer && IsRegularFileNoLink(out->path))
          ::unlink(out->path.c_str());
    }
    if (request_.Report) {
      // A source not read as CP932 says so after its path.
      services_.Report.ReportLine(encoding == TextEncoding::Cp932
                                      ? path
                                      : path + "\t" + std::string(EncodingName(encoding)));
      // Every wanted output keeps its line; one that was not written says so.
      auto report = [&](const Output& out, long long count) {
        if (!out.wanted && !out.refused) return;
        services_.Report.ReportLine("\t" + out.path + "( " + std::to_string(count) + " )" +
                                    (out.refused ? kMsgOutputNotWritten : ""));
      };
      report(cut, hits);
      report(rem, rest);
    }
    return read;
  }

 private:
  const DivisionRequest& request_;
  DivisionServices& services_;
  int speed_;
  std::vector<std::string> extensions_;
  FileSet sources_;  // an output never lands on a source (also through another spelling)
  SearchOptions options_;
  std::vector<std::string> prepared_;
  std::string preparedLine_;
  int writesLost_ = 0;
  int outputsRefused_ = 0;
};

}  // namespace

std::string ReplaceExtension(std::string_view path, std::string_view ext) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash))
    path = path.substr(0, dot);
  std::string out(path);
  out += ext;
  return out;
}

DivisionOutcome RunDivision(const DivisionRequest& request, DivisionServices& services) {
  DivisionOutcome outcome;
  const std::vector<std::string> targets = request.Targets.TargetFiles;
  TargetRunScope scope(services.Progress, services.State, kBoxMessage);
  Divider divider(request, services);
  auto lastPump = std::chrono::steady_clock::now();
  for (const auto& path : targets) {
    if (services.State.CancelRequested.load()) break;
    if (divider.DivideFile(path)) ++outcome.FilesDivided;
    // Thousands of small files froze the window, "中断" included, for the whole division.
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPump >= kPumpBetweenFiles) {
      services.Progress.Pump();
      lastPump = now;
    }
  }
  outcome.WritesLost = divider.WritesLost();
  outcome.OutputsRefused = divider.OutputsRefused();
  scope.End();
  services.Messages.Message(kMsgFinished);
  outcome.Status = DivisionStatus::Done;
  return outcome;
}

DivisionOutcome StartDivision(DivisionRequest& request, DivisionServices& services) {
  DivisionOutcome refused;
  auto guard = services.State.Begin();
  if (!guard) {
    refused.Status = DivisionStatus::Busy;
    return refused;
  }
  MessageService& messages = services.Messages;
  if (!request.CutWanted && !request.RemWanted) {
    messages.Message(kMsgNoOutput);
    return refused;
  }
  if (!ValidExtension(request.CutExt) || !ValidExtension(request.RemExt)) {
    messages.Message(kMsgBadExtension);
    return refused;
  }
  if (request.Targets.Entries.empty()) {
    messages.Message(kMsgNoTargetsChosen);
    return refused;
  }
  if (request.KeywordBox.empty()) {
    messages.Message(kMsgTypeKeywords);
    return refused;
  }
  if (request.Targets.FilterMask.empty()) return refused;
  services.State.SetCurrentOperation(kOperationDivide);
  if (request.Targets.FileMode == FileMode::F) {
    request.Targets.TargetFiles = request.Targets.Entries;
  } else {
    try {
      request.Targets.TargetFiles.clear();
      ListFolderFiles(request.Targets.Entries, request.Targets.TargetFiles, true,
                      request.Targets.FilterMask);
    } catch (const std::bad_alloc&) {
      messages.Message(kMsgOutOfMemory);
      return refused;
    }
  }
  if (request.Targets.TargetFiles.empty()) {
    messages.Message(kMsgNoTargetFiles);
    return refused;
  }
  DivisionOutcome outcome;
  try {
    outcome = RunDivision(request, services);
  } catch (const std::exception&) {
    // The run's scope has hidden the box and emptied CurrentSearchFile.
    messages.Message(kMsgDivisionError);
    outcome.Status = DivisionStatus::Failed;
  }
  return outcome;
}

}  // namespace zk
