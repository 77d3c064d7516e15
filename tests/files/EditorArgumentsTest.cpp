/*
 * Runs zk::ExpandEditorArguments over a table of templates and compares the complete argument
 * list, so a wrong count, order or split fails as surely as wrong text. A row holds a template, a
 * path, a line number and the list expected from them. The test body is a single comparison, which
 * gtest repeats for each row under the row's name.
 */
#include "files/EditorArguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// The two views own no text. gtest keeps the rows until the tests run, so what they point to must
// live as long, as literals and namespace-scope strings do.
struct Case {
  const char* name;
  std::string_view argumentTemplate;
  std::string_view path;
  long long line;
  Args expected;
};

class ExpandEditorArgumentsTest : public ::testing::TestWithParam<Case> {};

TEST_P(ExpandEditorArgumentsTest, GivesOneArgumentPerWord) {
  const Case& c = GetParam();
  EXPECT_EQ(zk::ExpandEditorArguments(c.argumentTemplate, c.path, c.line), c.expected);
}

const std::string kSpacedPath = "/home/u/my notes; rm -rf ~ $(x) 'q\".txt";

INSTANTIATE_TEST_SUITE_P(
    Templates, ExpandEditorArgumentsTest,
    ::testing::Values(
        Case{"DefaultIsThePathAlone", "%f", "/a/b.txt", 12, {"/a/b.txt"}},
        Case{"PlusLineThenFile", "+%l %f", "/a/b.txt", 12, {"+12", "/a/b.txt"}},
        Case{"FileColonLineIsOneArgument", "%f:%l", "/a/b.txt", 7, {"/a/b.txt:7"}},
        Case{"OptionGluedToLine", "-n%l %f", "/a/b.txt", 3, {"-n3", "/a/b.txt"}},
        Case{"OptionThenLineWord", "--line %l %f", "/a/b.txt", 3, {"--line", "3", "/a/b.txt"}},
        // Splitting comes before expansion: the path's spaces and shell characters stay
        // inside its one argument.
        Case{"PathWithSpacesAndShellCharacters", "+%l %f", kSpacedPath, 5, {"+5", kSpacedPath}},
        Case{"PathWithSpacesAndColon", "%f:%l", "/a b/c d.txt", 9, {"/a b/c d.txt:9"}},
        Case{"RunsOfBlanksSeparateOnce", "  --line\t %l   %f  ", "/p", 2, {"--line", "2", "/p"}},
        Case{"PercentEscape", "--tag=100%% %f", "/p", 1, {"--tag=100%", "/p"}},
        Case{"UnknownPlaceholderStays", "%x %f %", "/p", 1, {"%x", "/p", "%"}},
        Case{"PercentInPathIsNotExpandedAgain", "%f", "/a/%l%f.txt", 4, {"/a/%l%f.txt"}},
        Case{"EmptyTemplateGivesTheFile", "", "/p", 1, {"/p"}},
        Case{"TemplateWithoutFileGetsItLast", "-R +%l", "/p", 8, {"-R", "+8", "/p"}},
        Case{"FileTwice", "%f %f", "/p", 1, {"/p", "/p"}},
        Case{"NoLineMeansLineOne", "+%l %f", "/p", 0, {"+1", "/p"}}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
