// Fixtures shared by the context view, export and path correction tests: source files made of
// numbered lines, address lists over them, and a text area that records what it is told.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "addressdata/AddressList.h"
#include "addressdata/ContextView.h"
#include "files/TempTree.h"

namespace zk::test {

// "L1", "L2", ... "Ln" joined with CR LF after every line.
inline std::string NumberedLines(int count, const std::string& prefix = "L") {
  std::string out;
  for (int i = 1; i <= count; ++i) out += prefix + std::to_string(i) + "\r\n";
  return out;
}

inline AddressRecord Hit(const std::string& path, int line, const std::string& range,
                         const std::string& text = "hit") {
  AddressRecord r;
  r.Path = path;
  r.FileName = std::string(path.substr(path.rfind('/') + 1));
  r.Line = std::to_string(line);
  r.Text = text;
  r.Range = range;
  return r;
}

// A list as an extraction leaves it: an empty title record at 1, the hits from 2 on; the
// current position is 2 (or 1 when there is no hit).
inline AddressList ListOf(const std::vector<AddressRecord>& hits) {
  AddressList list;
  list.Store(1, MakeTitleRecord());
  for (const auto& h : hits) list.Append(h);
  list.TrimToCount(list.Count());
  list.SetCurrent(hits.empty() ? 1 : 2);
  return list;
}

// The logical lines on show, and one entry per call in `ops`.
class RecordingArea : public ContextTextArea {
 public:
  std::deque<std::string> lines;
  std::vector<std::string> ops;

  void InsertFirst(const std::string& line) override {
    lines.push_front(line);
    ops.push_back("insert " + line);
  }
  void AppendLast(const std::string& line) override {
    lines.push_back(line);
    ops.push_back("append " + line);
  }
  void RemoveFirst() override {
    if (!lines.empty()) lines.pop_front();
    ops.push_back("remove first");
  }
  void RemoveLast() override {
    if (!lines.empty()) lines.pop_back();
    ops.push_back("remove last");
  }
  void Clear() override {
    lines.clear();
    ops.push_back("clear");
  }
  void CaretToStart() override { ops.push_back("caret"); }

  // The lines joined with "|".
  std::string Text() const {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) out += (i ? "|" : "") + lines[i];
    return out;
  }
};

}  // namespace zk::test
