// The AND search: narrows an address list by up to four further keywords, over the records'
// texts (TitleOnly) or over their source contexts (AllArea), and the And Extract / And Delete
// flows that offer to delete records afterwards.
//
// Only Mark fields change during the search: "e" (this AND extraction), "o" (an earlier one),
// "d" (this AND deletion), "4" (an earlier one), "n" (source missing or unreadable, AllArea).
// Deletion goes through DeleteRecordsByMark.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "addressdata/AddressList.h"
#include "addressdata/RecordCommands.h"
#include "base/Services.h"
#include "files/SourceEncoding.h"

namespace zk {

struct AndSearchRequest {
  // The four edit boxes (CP932); empty ones are ignored.
  std::array<std::string, 4> Keywords;
  bool AllArea = false;           // the range button: TitleOnly (default) or AllArea
  bool DistinguishWidth = false;  // CheckBox3 "全角半角を区別"
  bool DistinguishCase = false;   // CheckBox4 "大文字小文字を区別"
  // AllArea: how each source file's encoding is told (its context is searched as CP932).
  EncodingChoice Encoding = EncodingChoice::Auto;
};

struct AndServices {
  MessageService& Messages;
  ProgressSink& Progress;
  RunState& State;
};

// Texts and keywords are compared on their first 253 bytes only.
inline constexpr size_t kAndCompareBytes = 253;

// Marks every record that matches with `mark` and returns the number of matches (TitleOnly:
// once per record; AllArea: once per keyword found on the record's first matching line).
// Which old marks are converted depends on RunState's CurrentOperation ("AndExtract": "e"
// becomes "o"; "AndDelete": "d" becomes "4"). Shows its own messages; a search stopped by
// CancelRequested says nothing.
int AndSearch(AddressList& list, const AndSearchRequest& request, std::string_view mark,
              AndServices& services);

struct AndOutcome {
  int Count = 0;
  bool Busy = false;         // another long operation runs: nothing was done
  bool Cancelled = false;    // stopped by CancelRequested: nothing was asked, the dialog stays
  bool CloseDialog = false;  // there were matches: the dialog closes whatever the answer
  bool Deleted = false;      // the user said Yes and records were deleted
  CommandEffect Effect;      // what the page does after (from the deletion)
};

// "And Extract": mark "e"; on matches asks whether every unmarked record is to be deleted.
AndOutcome AndExtract(AddressList& list, const AndSearchRequest& request, AndServices& services);
// "And Delete": mark "d"; on matches asks whether the matched records are to be deleted.
AndOutcome AndDelete(AddressList& list, const AndSearchRequest& request, AndServices& services);

}  // namespace zk
