// Black-box tests of "extract --json" and "load --json": every line parses as JSON (python3's
// strict reader), the fields come through, and every byte of a text can be recovered.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/Codec.h"
#include "support/CliRunner.h"

namespace {

namespace fs = std::filesystem;
using zk::test::CliRun;
using zk::test::ReadFileBytes;

// Reads the JSON lines strictly (UTF-8, one object per line, the keys in order) and prints
// one "title|path|file|line-type:line|text|mark|range" line per record; a fault exits 1.
constexpr const char* kSummary = R"(
import json, sys
with open(sys.argv[1], encoding='utf-8', errors='strict', newline='') as f:
    for line in f:
        assert line.endswith('\n') and '\n' not in line[:-1], repr(line)
        r = json.loads(line)
        assert list(r) == ['title', 'path', 'file', 'line', 'text', 'mark', 'range'], list(r)
        print(r['title'], r['path'], r['file'], type(r['line']).__name__ + ':' + str(r['line']),
              r['text'], r['mark'], r['range'], sep='|')
)";

// The texts of every record, each decoded by python3 and handed back as UTF-8, one per line
// with its line ends escaped.
constexpr const char* kTexts = R"(
import json, sys
with open(sys.argv[1], encoding='utf-8') as f:
    for line in f:
        t = json.loads(line)['text']
        sys.stdout.buffer.write(t.replace('\\', '\\\\').replace('\n', '\\n').encode('utf-8', 'surrogatepass') + b'\n')
)";

std::string Python(const char* script, const fs::path& scriptFile, const fs::path& input,
                   int& status) {
  zk::test::WriteFileBytes(scriptFile, script);
  const std::string command =
      std::string(ZAKRISTA_PYTHON) + " '" + scriptFile.string() + "' '" + input.string() + "'";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  if (!pipe) return out;
  char block[4096];
  for (size_t n; (n = std::fread(block, 1, sizeof block, pipe)) > 0;) out.append(block, n);
  status = ::pclose(pipe);
  return out;
}

class CmdJsonTest : public zk::test::TempDirTest {
 protected:
  std::string Summary(const fs::path& json) {
    int status = -1;
    std::string out = Python(kSummary, dir / "summary.py", json, status);
    EXPECT_EQ(status, 0) << out;
    return out;
  }
};

TEST_F(CmdJsonTest, ExtractWritesOneObjectPerRecordTitleFirst) {
  // 検索 in CP932; a quote, a backslash, a tab and a lone LF inside the lines.
  const std::string source = File("a.txt",
                                  "first\r\n"
                                  "\x8c\x9f\x8d\xf5 \"q\" \\ \tend\r\n"
                                  "none\r\n"
                                  "x\x8c\x9f\x8d\xf5\ny\r\n");
  const fs::path json = dir / "out.json";
  CliRun run = Cli({"extract", "-k", "検索", "-B", "1", "-A", "0", "--title", "結果",
                    "--json", "-o", json.string(), source});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Summary(json), "True|Title|Title|int:1|結果||0000\n"
                           "False|" + source + "|a.txt|int:2|検索 \"q\" \\ \tend|t|0100\n"
                           "False|" + source + "|a.txt|int:4|x検索\ny|t|0100\n");
  // Without -o the same lines go to standard output.
  run = Cli({"extract", "-k", "検索", "-B", "1", "-A", "0", "--title", "結果", "--json", source});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, ReadFileBytes(json));
}

TEST_F(CmdJsonTest, LoadFlagsEveryTitleRecordAndKeepsOddFields) {
  const std::string title = "Title\tTitle\t1\t\t0000\t\r\n";
  // A Japanese file name in UTF-8, one in CP932 (a list written on Windows), a line field
  // that is no number and a mark.
  const std::string a = File("a.zkr", title + "A\r\n/s/\xe3\x83\xa1\xe3\x83\xa2.txt\t\xe3\x83\xa1\xe3\x83\xa2.txt\t12\tm\t0309\t\r\nhit\r\n");
  const std::string b = File("b.zkr", title + "B\r\nC:\\s\\\x83\x81\x83\x82.txt\t\x83\x81\x83\x82.txt\t007\t\t0000\t\r\nold\r\n");
  const fs::path json = dir / "out.json";
  CliRun run = Cli({"load", "--json", a, b, "-o", json.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  // CP932 name bytes are no UTF-8: each stands as its private-use character.
  EXPECT_EQ(Summary(json), "True|Title|Title|int:1|A||0000\n"
                           "False|/s/メモ.txt|メモ.txt|int:12|hit|m|0309\n"
                           "True|Title|Title|int:1|B||0000\n"
                           "False|C:\\s\\\uf783\uf781\uf783\uf782.txt|\uf783\uf781\uf783\uf782.txt|str:007|old||0000\n");
}

// Every byte value alone and every lead byte before every byte comes back from the JSON text
// through the codec's mapping: nothing is lost, stray bytes included.
TEST_F(CmdJsonTest, EveryByteOfATextCanBeRecovered) {
  std::vector<std::string> texts;
  auto lineSafe = [](int b) { return b != '\r' && b != 0x1A; };
  for (int b = 0; b < 256; ++b)
    if (lineSafe(b)) texts.push_back(std::string(1, static_cast<char>(b)) + "|");
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    std::string pairs;
    for (int trail = 0; trail < 256; ++trail)
      if (lineSafe(trail)) pairs += {static_cast<char>(lead), static_cast<char>(trail)};
    texts.push_back(pairs);
  }
  std::string zkr = "Title\tTitle\t1\t\t0000\t\r\nbytes\r\n";
  for (const std::string& t : texts) zkr += "/s/a.txt\ta.txt\t1\t\t0000\t\r\n" + t + "\r\n";
  const std::string file = File("bytes.zkr", zkr);

  const fs::path json = dir / "bytes.json";
  CliRun run = Cli({"load", "--json", file, "-o", json.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  Summary(json);  // every line is strict JSON
  int status = -1;
  const std::string decoded = Python(kTexts, dir / "texts.py", json, status);
  ASSERT_EQ(status, 0);
  std::vector<std::string> back;
  for (size_t at = 0, end; (end = decoded.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = decoded.substr(at, end - at), unescaped;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        unescaped += line[++i] == 'n' ? '\n' : line[i];
      } else {
        unescaped += line[i];
      }
    }
    back.push_back(unescaped);
  }
  ASSERT_EQ(back.size(), texts.size() + 1);
  EXPECT_EQ(back[0], "bytes");
  for (size_t i = 0; i < texts.size(); ++i) {
    const zk::EncodeResult bytes = zk::Utf8ToCp932(back[i + 1]);
    ASSERT_TRUE(bytes.ok) << i;
    EXPECT_EQ(bytes.bytes, texts[i]) << "text " << i;
  }
}

}  // namespace
