// ovxctl's text handling: answers to tables, inputs to request texts, and
// secrets kept out of what it prints.
#include <gtest/gtest.h>

#include "codes.h"
#include "secrets.h"
#include "table.h"
#include "texts.h"

namespace ovxctl {
namespace {

// Calls ovxctl's text functions directly, without a process or a panel: answers become tables, row
// input becomes request text, and codes and tables become printed lines. Most of them depend on
// their arguments alone. The exception is noteSecrets(), which remembers values for later
// scrubbed() calls, so it has to run before the text is printed.
TEST(OvxctlText, AnswerTableFitsRecordsToTheHeader) {
  const Table t = answerTable("Pin,Name\r\n1,Ann\r\n2,Lee, Jr.\r\n3\r\n");
  ASSERT_EQ(t.columns, (std::vector<std::string>{"Pin", "Name"}));
  ASSERT_EQ(t.rows.size(), 3u);
  // "2,Lee, Jr." has two commas for two columns, so the last column takes the rest. The short
  // record "3" is filled up with an empty cell instead.
  EXPECT_EQ(t.rows[1], (std::vector<std::string>{"2", "Lee, Jr."}));
  EXPECT_EQ(t.rows[2], (std::vector<std::string>{"3", ""}));
  EXPECT_TRUE(answerTable("").columns.empty());
}

TEST(OvxctlText, SearchAnswersOfPanelsAndTerminalsInOneTable) {
  struct Case {
    const char* answer;
    const char* text;
  } cases[] = {
      {"XTerminal IP=127.0.0.1,TCPPort=4370,SN=A1\r\n", "IP=127.0.0.1,TCPPort=4370,SN=A1\n"},
      {"IP=10.0.0.2,Device=Front door\r\n", "IP=10.0.0.2,Device=Front door\n"},
      {"X\r\nXT IP=1,SN=2\n", "X\nIP=1,SN=2\n"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(terminalSearchText(c.answer), c.text) << c.answer;

  const Table panels = searchTable("MAC=02:00,IPAddress=192.168.1.201,SerialNumber=P1\r\n");
  const Table terminals = searchTable(terminalSearchText("XTerminal IP=127.0.0.1,MAC=00:17,SN=T1\r\n"));
  const Table t = mergeSearchTables(panels, terminals);
  EXPECT_EQ(t.columns, (std::vector<std::string>{"MAC", "IPAddress", "SerialNumber", "IP", "SN", "Kind"}));
  ASSERT_EQ(t.rows.size(), 2u);
  EXPECT_EQ(t.rows[0], (std::vector<std::string>{"02:00", "192.168.1.201", "P1", "", "", "panel"}));
  EXPECT_EQ(t.rows[1], (std::vector<std::string>{"00:17", "", "", "127.0.0.1", "T1", "terminal"}));
  EXPECT_EQ(mergeSearchTables(Table{}, Table{}).columns, std::vector<std::string>{"Kind"});
}

// Accepted input of each form ends up as the same text: Name=value fields split by tabs, rows
// split by CR LF, and none after the last row. JSON true becomes 1 and null an empty value.
TEST(OvxctlText, RowsInputForms) {
  struct Case {
    const char* input;
    const char* rows;  // empty: refused
  } cases[] = {
      {R"([{"Pin": 1, "Name": "A"}, {"Pin": 2, "Name": "B"}])", "Pin=1\tName=A\r\nPin=2\tName=B"},
      {R"([{"Pin": 1, "Ok": true, "Note": null}])", "Pin=1\tOk=1\tNote="},
      {"Pin=1\tName=A\nPin=2\tName=B\n\n", "Pin=1\tName=A\r\nPin=2\tName=B"},
      {"Pin,Name\r\n1,\"A, \"\"x\"\"\"\r\n2,B", "Pin=1\tName=A, \"x\"\r\nPin=2\tName=B"},
      {"Pin,Name\n1\n", ""},                     // short CSV record
      {"Pin,Name\n1,\"open\n", ""},              // unterminated quote
      {R"([{"Pin": [1]}])", ""},                 // not a text or number
      {R"([{"Name": "a\nb"}])", ""},             // line end inside a value
      {"Pin,Name\n1,\"a\tb\"\n", ""},            // tab inside a value
      {"  \n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    std::string out, error;
    const bool ok = rowsText(c.input, &out, &error);
    // An empty expected text marks input that must be refused, and a refusal must also give a
    // reason.
    EXPECT_EQ(ok, *c.rows != '\0') << error;
    if (ok) {
      EXPECT_EQ(out, c.rows);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(OvxctlText, SecretsAreMaskedAndScrubbed) {
  EXPECT_EQ(masked("protocol=TCP,passwd=abc,address=1.2.3.4"), "protocol=TCP,passwd=***,address=1.2.3.4");
  EXPECT_EQ(masked("ComPwd=9\tLockCount=4"), "ComPwd=***\tLockCount=4");
  noteSecrets("protocol=TCP,passwd=longsecret");
  // The noted value is replaced even in the middle of a word.
  EXPECT_EQ(scrubbed("unexpected: xlongsecretx"), "unexpected: x***x");
  noteSecrets("passwd=1");  // too short to scrub alone: digits of codes stay
  // If "1" were scrubbed, this line would read "failed: -***4".
  EXPECT_EQ(scrubbed("failed: -14"), "failed: -14");
}

TEST(OvxctlText, FailureLinesNameTheCode) {
  EXPECT_EQ(failureLine("connect", "DornSDKConnect", -14), "connect failed: -14 ERR_CMD_COMKEY_ERROR (DornSDKConnect)");
  EXPECT_EQ(failureLine("get x", "DornSDKGetDeviceData", -112),
            "get x failed: -112 answer does not fit the buffer (DornSDKGetDeviceData)");
  // A code without a known text is printed as the bare number.
  EXPECT_EQ(failureLine("rtlog", "DornSDKGetRTLog", -4242), "rtlog failed: -4242 (DornSDKGetRTLog)");
}

TEST(OvxctlText, StructureKindIsTheLastRealtimeLine) {
  const Structure s = parseStructure("user=1,Pin=i1\r\nrealtimelog=9,A=i1\r\nfileopt=0\r\nACCESSRTLOG2=10,B=s1\r\n");
  // Both log lines are present and the later one decides, whatever its letter case. The fileopt
  // line sets a flag and does not count as a table.
  EXPECT_EQ(s.rtlogKind, 3);
  EXPECT_FALSE(s.fileOptions);
  ASSERT_EQ(s.tables.size(), 3u);
  // "i1" is split into the type "i" and the field number "1".
  EXPECT_EQ(s.tables[0].fields[0].type, "i");
  EXPECT_EQ(s.tables[0].fields[0].number, "1");
}

TEST(OvxctlText, HumanTableAlignsByCharacters) {
  Table t{{"a", "b"}, {{"é", "x"}, {"long", "y"}}};
  std::FILE* f = std::tmpfile();
  printTable(f, t, Format::Human);
  // A stream that was written to must be repositioned before it is read.
  std::rewind(f);
  char buf[256] = {};
  const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  // "é" is two bytes in UTF-8 but one character, so it gets five spaces to reach the width of
  // "long" plus two; counting bytes would give four.
  EXPECT_EQ(std::string(buf, n), "a     b\né     x\nlong  y\n");
}

}  // namespace
}  // namespace ovxctl
