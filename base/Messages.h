// The fixed messages that more than one operation shows, each written once here.
// UTF-8; the texts are the system's own and must stay byte for byte as they are.
// A message only one unit shows stays beside the code that shows it.
#pragma once

namespace zk {

// Allocation failed; the operation stops or goes on with what it has.
inline constexpr const char* kMsgOutOfMemory = "メモリが足りません。";
// Writing a file failed; the file is as it was.
inline constexpr const char* kMsgCannotWrite = "書き込めません";
// A file name that cannot be written to (empty, a folder, no such folder).
inline constexpr const char* kMsgBadFileName = "ﾌｧｲﾙ名が不正です";
// Asked before a save replaces an existing file.
inline constexpr const char* kMsgOverwrite = "同名ﾌｧｲﾙが存在します。上書きしますか？";
inline constexpr const char* kMsgNoSuchFile = "ファイルが存在しません。";
// A warning: the medium of a path cannot be read (a removed or unmounted drive).
inline constexpr const char* kMsgDriveNotReady = "ドライブの準備ができていません";

// The runs over target files (extraction, division, file-name search, AND search).
inline constexpr const char* kMsgNoTargetsChosen = "検索対象が選択されていません。";
inline constexpr const char* kMsgTypeKeywords = "検索文字を，入力してください";
inline constexpr const char* kMsgNoTargetFiles = "該当ファイルがありません。";
inline constexpr const char* kMsgIoError = "エラーが発生しました。(I/O)";
inline constexpr const char* kMsgCannotGoOn = "抽出を続行できません。中断します。";
// A long operation asked for while another one runs: nothing is started.
inline constexpr const char* kMsgOtherOperationRuns =
    "ほかの処理を実行中です。\n終わってから、もう一度実行してください。";
// The progress box's text while a search runs.
inline constexpr const char* kMsgExtracting = "抽出中です。";
// The status line while a file is searched; the file's path follows.
inline constexpr const char* kStatusSearching = " 検索中  ";

}  // namespace zk
