// Address data files (.zkr): reading them into an AddressList, writing the list out, and the
// save decisions of the save dialog and the Data View page.
//
// Format: nothing but records, two lines each, every line closed by CR LF. The field line holds
// Path, FileName, Line, Mark and Range, each followed by a TAB (older files use "/"); the text
// line holds the Text. A rewrite always starts with a title record.
//
// The functions ask their questions and show their messages through a MessageService; the
// page and the dialog only pass in what the user chose and apply the result to their controls.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "addressdata/AddressList.h"
#include "base/Messages.h"
#include "base/Services.h"

namespace zk {

// The system's messages of this unit (UTF-8); the ones other units show too are in
// base/Messages.h.
inline constexpr const char* kMsgNoTitle = "タイトルなしでいいですか。";
inline constexpr const char* kMsgAppendTo = "ファイルに追加します。";
inline constexpr const char* kMsgExtractFirst = "まず，検索，抽出を実行してください";
inline constexpr const char* kMsgOutOfMemoryReading = "メモリが足りません。\nこれ以上読めません。";
// A title is one line of the file: a CR in it (a pasted line break) would split the title
// record.
inline constexpr const char* kMsgTitleLineBreak = "タイトルに改行は入れられません。";
// The byte 0x1A in a title would end the file for the reader: every record after it lost.
inline constexpr const char* kMsgTitleEndOfFile = "タイトルに 0x1A (EOF) は入れられません。";
// After "<file>: ": a file that holds not one whole record.
inline constexpr const char* kMsgNoAddressData = "アドレスデータがありません。";
// After "<file>: <line>": the tail of a file that a writer left cut off part-way.
inline constexpr const char* kMsgCutOffTail =
    " 行目からの末尾は途中で切れたアドレスデータのため、読み込みませんでした。";

// ---- Reading -----------------------------------------------------------------------------

struct LoadResult {
  enum class Status {
    Loaded,        // the whole file was read
    NotLoaded,     // no such file, or not a ".zkr" name: passed over without a message
    Unreadable,    // opening or reading failed; records read before the failure are kept
    Malformed,     // a field line with fewer than three fields; records before it are kept
  };
  Status status = Status::NotLoaded;
  int records = 0;             // records stored from this file
  long long failedLine = 0;    // Malformed: the 1-based line number of the bad field line
  std::string error;           // Unreadable / Malformed: a message for the user (UTF-8)
  // Loaded: a tail that is no whole record (a field line without its text line, or a last
  // line without its CR LF, as a writer cut off part-way leaves it) was not read. The line
  // where it starts, and the message that says so (UTF-8); 0 and empty when there is none.
  long long tailLine = 0;
  std::string notice;

  bool ok() const { return status == Status::Loaded; }
  bool failed() const { return status == Status::Unreadable || status == Status::Malformed; }
};

// True when the name's extension (from the last "." of its file-name part), lower-cased, is
// ".zkr".
bool HasAddressFileExtension(std::string_view fileName);

// Splits a field line: every TAB ends a field when the line holds a TAB, else every "/". The
// bytes after the last separator are dropped, so "a\tb\t" gives {"a", "b"}.
std::vector<std::string> SplitFieldLine(std::string_view line);

// Reads one address data file into the list. Replace (append == false): the list is reset
// and filled from position 1. Append: the records follow the last position. Only whole
// records are taken; a tail that is none is left out and named in `notice`. The list is
// trimmed to the last position filled, also when the read stops early.
// CurrentAddressFile becomes the file's name when the whole file was read; when a read stops
// part-way it is emptied, so that a Save cannot write the partial list over the file. A file
// that cannot be opened changes nothing.
LoadResult LoadAddressFile(AddressList& list, const std::string& fileName, bool append);

// The save dialog's Load over the chosen files, in order. dataClear: the first file read
// replaces the list, every further one appends; Data Keep: every file appends, except that
// a blank list is filled from position 1. CurrentAddressFile is emptied first, and it names
// the file afterwards only when the list holds exactly that file (one file read with
// dataClear): a list merged from several files has no file a Save could rewrite. Running out of
// memory shows kMsgOutOfMemoryReading and keeps what was read. A failed file ends the load
// (its LoadResult is returned in `failure`; the caller shows its error).
struct ChosenFilesLoad {
  enum class SaveEntry { Leave, Enable, Disable };
  int filesRead = 0;
  SaveEntry saveEntry = SaveEntry::Leave;
  std::optional<LoadResult> failure;
};
ChosenFilesLoad LoadChosenAddressFiles(AddressList& list, const std::vector<std::string>& files,
                                       bool dataClear, MessageService& messages);

// The title shown beside a file in the load dialog: its second line (empty when it has none
// or cannot be read). Only the first kTitleReadBytes of the file are read, so a large file
// without line ends in the folder costs no more than a small one; a special file is not
// opened.
inline constexpr size_t kTitleReadBytes = 64 * 1024;
std::string ReadAddressFileTitle(const std::string& fileName);

// True for a line of the form that WriteAddressFile writes as a field line: its path is
// absolute (it begins with "/" or with a Windows drive path "X:\"), its last byte is a TAB
// and its sixth-last byte is a TAB (four bytes of range between the last two TABs). The
// extraction run uses it to reproduce records from address data files.
bool IsFieldLine(std::string_view line);

// ---- Writing -----------------------------------------------------------------------------

// The first position whose record the format cannot hold: a CR or 0x1A in any field (a CR
// would split its line and put every later record out of step, 0x1A would end the file for
// the reader), or a TAB in a field of the field line (it would shift that record's fields).
// Such records come from file names that hold these bytes. nullopt when every record fits.
std::optional<int> FirstUnstorableRecord(const AddressList& list);
// True when a record can carry the path (and the file name taken from it): it holds no CR,
// LF, 0x1A or TAB. A LF would read back as it was, but any tool that ends lines at a LF
// (an editor saving the list with CR LF, say) would split the record. The extraction reads
// no file, and the path correction repoints no record to a file, whose path fails this.
bool IsStorablePath(std::string_view path);
// The message for a file that IsStorablePath refuses, before its path.
inline constexpr const char* kMsgUnstorableName =
    "ファイル名に改行、TAB または 0x1A が含まれているため、このファイルは扱えません。\n";
// The message shown when a save is refused for the record at the position; it names the
// record's file on its second line.
std::string UnstorableRecordMessage(int position, std::string_view path);

enum class AddressWriteMode { Rewrite, Append };

// Where the title of a written file comes from: the title typed in the save dialog (CP932), or
// for the page's Save, the list itself (nullopt).
struct TitleSource {
  std::optional<std::string> typedTitle;
  static TitleSource FromList() { return {}; }
  static TitleSource Typed(std::string title) { return {std::move(title)}; }
};

// The bytes of the written list, handed to `out` piece by piece. Rewrite: a title record is
// written first unless position 1 is one (Path and FileName both "Title"; a hit in a file
// named "Title" is not). Line, Mark and Range are cut to 8, 2 and 8 bytes (never inside a
// two-byte character).
void FormatAddressFile(const AddressList& list, AddressWriteMode mode, const TitleSource& title,
                       const std::function<void(std::string_view)>& out);

// FormatAddressFile record by record, for a list that grows at its end while it is
// formatted (the command line formats an extraction's records while the run still reads):
// each Add formats the records after the last one formatted up to position upTo, which must
// not have changed since. The bytes, once Finish is called, are FormatAddressFile's.
class AddressFileFormatter {
 public:
  AddressFileFormatter(AddressWriteMode mode, TitleSource title,
                       std::function<void(std::string_view)> out);
  void Add(const AddressList& list, int upTo);
  // Hands on the bytes still held.
  void Finish() { Flush(); }
  // The first record formatted that FirstUnstorableRecord would name, if any.
  std::optional<int> FirstUnstorable() const { return unstorable_; }
  int Formatted() const { return done_; }

 private:
  void Flush();
  void WriteLine(std::string_view bytes);
  void WriteFields(const AddressRecord& r);

  AddressWriteMode mode_;
  TitleSource title_;
  std::function<void(std::string_view)> out_;
  std::string piece_;
  int done_ = 0;
  std::optional<int> unstorable_;
};

// Writes the list to the file. A rewrite goes to a temporary file that replaces the target
// (through a symbolic link: the file it names) only when everything was written; a failed
// append cuts the file back to its old length. An append goes only onto a regular file and
// starts right after its last whole record, as LoadAddressFile takes records: a tail cut off
// part-way, 0x1A end-of-file markers and what follows them give way to the list (the file is
// then written anew through a temporary file, the old one whole until the new one is).
// On success with a typed title, a title record at position 1 takes that title.
// Returns false when the file could not be written (the target then holds what it held
// before), and without writing anything when FirstUnstorableRecord names a record or the
// typed title holds a CR or 0x1A. Shows nothing and does not touch CurrentAddressFile.
bool WriteAddressFile(AddressList& list, const std::string& fileName, AddressWriteMode mode,
                      const TitleSource& title);

// ---- Save decisions ----------------------------------------------------------------------

// What the save dialog's address data group holds when Save As or Append is pressed.
struct SaveDialogInput {
  std::string folder;    // the dialog's current folder
  std::string nameBox;   // the name box text (file-system bytes)
  std::string titleBox;  // the title box text (CP932)
};

struct SaveDecision {
  enum class Outcome {
    Nothing,      // nothing written; the dialog closes (empty name box, empty list)
    StayOpen,     // refused or answered No; the dialog stays open
    Rewritten,    // the target was rewritten; CurrentAddressFile is now the target
    Appended,     // the list was appended to the target; CurrentAddressFile unchanged
    WriteFailed,  // "書き込めません" was shown; the target is as it was; the dialog stays open
  };
  Outcome outcome = Outcome::Nothing;
  std::string target;  // the resolved file name, when one was resolved

  // The dialog empties its boxes, refreshes its list and closes with OK. A failed write
  // keeps it open, so the user can choose another place; it never closes as after a save.
  bool closesDialog() const {
    return outcome != Outcome::StayOpen && outcome != Outcome::WriteFailed;
  }
};

// True when a typed file name can name a file in the dialog's folder: it holds no "*", no
// "/" (it would lead into another folder) and no NUL byte (it would cut the name short).
bool IsPlainFileName(std::string_view nameBox);

// The target of Save As / Append: the folder with a closing "/" plus the name box text, with
// its extension (after the last "." of the name, never of the folder) made ".zkr": added when
// missing, replaced when another. nullopt when the name is not IsPlainFileName.
std::optional<std::string> ResolveAddressFileTarget(const std::string& folder,
                                                    const std::string& nameBox);

// Both refuse a title box holding a CR (kMsgTitleLineBreak) or 0x1A (kMsgTitleEndOfFile)
// and the dialog stays open; a list with a record that FirstUnstorableRecord names is not
// written (UnstorableRecordMessage, outcome Nothing).
// The dialog's "Save As": asks about a missing title and about an existing file, then rewrites.
SaveDecision SaveAddressFileAs(AddressList& list, const SaveDialogInput& input,
                               MessageService& messages);
// The dialog's "Append": only onto an existing file, after asking.
SaveDecision AppendAddressFile(AddressList& list, const SaveDialogInput& input,
                               MessageService& messages);

// The page's Save: rewrites CurrentAddressFile with the list as title source when it names an
// existing file. NotSaved: there is no such file; nothing was written or said, and the page
// asks for a name through the save dialog instead, so that a Save is never silent.
// A list with a record that FirstUnstorableRecord names is refused with
// UnstorableRecordMessage (WriteFailed).
enum class PageSaveResult { NotSaved, Saved, WriteFailed };
PageSaveResult SaveAddressFile(AddressList& list, MessageService& messages);

}  // namespace zk
