// Narrow interfaces through which the core's long operations report to their caller.
//
// Brief overview: a page starts an operation by calling one core function and passes
//   - a MessageService for the system's messages and questions (the UI shows message
//     boxes, the CLI prints to stderr, tests answer from a script),
//   - a ProgressSink for the progress box, the status line and the points where the UI
//     processes its pending events,
//   - a ReportSink for report lines that go to the Memo page,
//   - the RunState holding the program-wide cancel flag, CurrentSearchFile,
//     CurrentOperation and the one-long-operation-at-a-time guard.
// The core never calls the pages; the pages call the core.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace zk {

enum class Answer { Yes, No, Cancel };

// Result of an input box. The UI converts what was typed to CP932; a text that CP932
// cannot hold comes back as NotRepresentable with every such character, and the
// command that asked says so and stores nothing.
struct InputResult {
  enum class Status { Ok, Cancelled, NotRepresentable };
  Status status = Status::Cancelled;
  std::string textCp932;      // valid when status == Ok
  // Valid when status == NotRepresentable: the offending characters, each once, joined
  // by "」「" so that a message quoting the text as 「…」 quotes each of them.
  std::string offendingUtf8;
};

// Message boxes, all with the caption "Zakrista". Texts are UTF-8: the system's own
// messages, with paths inside them as file-system bytes (UTF-8 on Linux).
class MessageService {
 public:
  virtual ~MessageService() = default;
  // Plain message with one OK button.
  virtual void Message(const std::string& text) = 0;
  // Confirmation without icon: Yes or No.
  virtual Answer AskYesNo(const std::string& text) = 0;
  // Yes, No or Cancel (where a save is offered; Cancel abandons the whole command).
  virtual Answer AskYesNoCancel(const std::string& text) = 0;
  // Warning with an exclamation icon (a drive that is not ready).
  virtual void Warning(const std::string& text) = 0;
  // Input box; the default and the result are CP932 bytes.
  virtual InputResult InputBox(const std::string& caption, const std::string& prompt,
                               const std::string& defaultCp932) = 0;
};

// Progress of a long operation. All calls come from the thread that started the
// operation (the UI thread in the program).
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // Show the progress box with this message (UTF-8); the cancel button only when
  // cancellable.
  virtual void ShowBox(const std::string& /*message*/, bool /*cancellable*/) {}
  virtual void HideBox() {}
  // The frame's status line (UTF-8), e.g. " 検索中  " followed by a path.
  virtual void StatusLine(const std::string& /*text*/) {}
  // A progress point: the UI processes its pending events here, which is when the
  // cancel button can set RunState::CancelRequested.
  virtual void Pump() {}
};

// Report lines that the extraction and the division append to the Memo page. Lines are
// UTF-8 (they are made of paths, which are file-system bytes, and ASCII).
class ReportSink {
 public:
  virtual ~ReportSink() = default;
  virtual void ReportLine(const std::string& line) = 0;
};

// A ProgressSink that does nothing, for callers that need none.
ProgressSink& NullProgress();

// Shows the progress box for the lifetime of the object, so every way out hides it.
class ProgressBoxShown {
 public:
  ProgressBoxShown(ProgressSink& progress, const std::string& message, bool cancellable)
      : progress_(progress) {
    progress_.ShowBox(message, cancellable);
  }
  ~ProgressBoxShown() { progress_.HideBox(); }
  ProgressBoxShown(const ProgressBoxShown&) = delete;
  ProgressBoxShown& operator=(const ProgressBoxShown&) = delete;

 private:
  ProgressSink& progress_;
};

// The values of RunState::CurrentOperation. The texts are the design's own and are
// compared by later operations (the AND search converts old marks by them).
inline constexpr char kOperationExtract[] = "P1ExtractButton";
inline constexpr char kOperationDivide[] = "P1ElimBtn";
inline constexpr char kOperationFileNameSearch[] = "FileExtractButton";
inline constexpr char kOperationAndExtract[] = "AndExtract";
inline constexpr char kOperationAndDelete[] = "AndDelete";

// Program-wide state of the long operations.
class RunState {
 public:
  // Set by the progress box's cancel button, by the row limit and by a confirmed close;
  // cleared by an operation when it starts. Read and written from any thread.
  std::atomic<bool> CancelRequested{false};

  // The full path of the file an extraction or division is reading; empty when none.
  std::string CurrentSearchFile() const;
  void SetCurrentSearchFile(std::string_view path);

  // The operation last started: one of the kOperation... names above.
  std::string CurrentOperation() const;
  void SetCurrentOperation(std::string name);

  // At most one long operation runs at a time. Begin() returns an engaged guard when
  // none is running; the guard ends the operation when destroyed.
  class Guard {
   public:
    explicit Guard(RunState* state) : state_(state) {}
    Guard(Guard&& other) noexcept : state_(other.state_) { other.state_ = nullptr; }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (state_) state_->busy_.store(false);
    }

   private:
    RunState* state_;
  };
  std::optional<Guard> Begin();
  bool Busy() const { return busy_.load(); }

 private:
  mutable std::mutex mutex_;
  std::string currentSearchFile_;  // guarded by mutex_
  std::string currentOperation_;   // guarded by mutex_
  std::atomic<bool> busy_{false};
};

// The one instance the program uses. Core operations take a RunState& so that tests
// can use their own.
RunState& ProgramRunState();

}  // namespace zk
