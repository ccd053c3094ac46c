#include "favourites/pure/record_line.h"

#include <gtest/gtest.h>

#include "platform/pure/text.h"

namespace Pellora {
namespace {

const std::string kSep = "<QX;Fav>";

std::string line(const std::string& id, const std::string& url, const std::string& title) {
  return id + kSep + url + kSep + title + "\r\n";
}

TEST(RecordLine, FieldsInFileOrderEndedByCrLf) {
  EXPECT_EQ(recordLine(1481328000, "http://***/read.php?tid=7", "标题"),
            "1481328000<QX;Fav>http://***/read.php?tid=7<QX;Fav>标题\r\n");
  EXPECT_EQ(recordLine(-5, "u", ""), "-5<QX;Fav>u<QX;Fav>\r\n");
  EXPECT_EQ(recordLine(0, "", ""), "0<QX;Fav><QX;Fav>\r\n");
  // Past 2038 the id goes on in 64 bits and reads back as a record.
  EXPECT_EQ(recordLine(4102444800, "u", "t"), "4102444800<QX;Fav>u<QX;Fav>t\r\n");
  EXPECT_EQ(parseRecords(recordLine(4102444800, "u", "t")).at(0).seconds, 4102444800.0);
  EXPECT_EQ(recordLine(std::string_view("0012"), "u", "t"),
            "0012<QX;Fav>u<QX;Fav>t\r\n");  // as read
}

TEST(RecordLine, HostOfTheThreadAddress) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://forum.example/read.php?tid=1", "forum.example"},
      {"http://127.0.0.1:8631/read.php?tid=1", "127.0.0.1:8631"},
      {"http://Forum.Example:80/x", "forum.example"},
      {"https://h.example:443/x", "h.example"},
      {"https://h.example:80/x", "h.example:80"},
      {"http://user:pw@h.example:81/x?y=1#z", "h.example:81"},
      {"http://h.example?q=a.example/", "h.example"},
      {"http://[::1]:8080/x", "[::1]:8080"},
      {"about:blank", ""},
      {"", ""},
  };
  for (const auto& [uri, host] : cases) EXPECT_EQ(recordHost(uri), host) << uri;
}

TEST(RecordLine, StoredAddressReplacesEveryOccurrenceOfTheHost) {
  struct Case {
    const char* address;
    const char* thisUri;
    const char* stored;
  };
  const Case cases[] = {
      {"http://f.example/read.php?tid=1", "http://f.example/read.php?tid=1",
       "http://***/read.php?tid=1"},
      {"http://f.example/x?back=http://f.example/", "http://f.example/",
       "http://***/x?back=http://***/"},
      {"http://other.example/read.php?tid=1", "http://f.example/",
       "http://other.example/read.php?tid=1"},
      {"http://F.example/x", "http://f.example/",
       "http://F.example/x"},  // exact text, case and all
      {"http://127.0.0.1:8631/htm_data/1/1612/9.html", "http://127.0.0.1:8631/read.php?tid=9",
       "http://***/htm_data/1/1612/9.html"},
      {"http://127.0.0.1:9/x", "http://127.0.0.1:8631/", "http://127.0.0.1:9/x"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(storedAddress(c.address, recordHost(c.thisUri)), c.stored) << c.address;
}

TEST(RecordLine, AHostWithAPortReopensWhole) {
  const std::string stored =
      storedAddress("http://127.0.0.1:8631/read.php?tid=3", recordHost("http://127.0.0.1:8631/"));
  EXPECT_EQ(platform::replaceAll(stored, "***", "forum.example:8080"),
            "http://forum.example:8080/read.php?tid=3");
}

TEST(RecordLine, StoredTitleLosesEveryForumSuffix) {
  const std::pair<const char*, const char*> cases[] = {
      {"帖子标题 Orvane社區", "帖子标题"},
      {"前 Orvane社區 后", "前 后"},
      {" Orvane社區 Orvane社區", ""},
      {"帖子标题", "帖子标题"},
      {"帖子Orvane社區", "帖子Orvane社區"},  // the leading space belongs to the suffix
      {"", ""},
  };
  for (const auto& [title, stored] : cases) EXPECT_EQ(storedTitle(title), stored) << title;
}

TEST(RecordLine, ReadingTheFileNewestFirst) {
  const std::string a = line("100", "http://***/read.php?tid=1", "A");
  const std::string b = line("200", "http://***/read.php?tid=2", "B");
  const std::string c = line("300", "http://***/read.php?tid=3", "C");
  struct Record {
    std::string id, url, title;
    bool operator==(const Record&) const = default;
  };
  struct Case {
    const char* what;
    std::string text;
    std::vector<Record> records;
    std::vector<std::string> skipped;
  };
  const std::vector<Case> cases = {
      {"empty text", "", {}, {}},
      {"lines A B C",
       a + b + c,
       {{"300", "http://***/read.php?tid=3", "C"},
        {"200", "http://***/read.php?tid=2", "B"},
        {"100", "http://***/read.php?tid=1", "A"}},
       {}},
      {"an empty line",
       a + "\r\n" + b,
       {{"200", "http://***/read.php?tid=2", "B"}, {"100", "http://***/read.php?tid=1", "A"}},
       {}},
      {"four fields", "1<QX;Fav>u<QX;Fav>t<QX;Fav>x\r\n", {{"1", "u", "t"}}, {}},
      {"an empty title", "1<QX;Fav>u<QX;Fav>\r\n", {{"1", "u", ""}}, {}},
      {"two in the same second",
       line("5", "u1", "t1") + line("5", "u2", "t2"),
       {{"5", "u2", "t2"}, {"5", "u1", "t1"}},
       {}},
      {"no line end after the last line",
       a + "7<QX;Fav>u<QX;Fav>t",
       {{"7", "u", "t"}, {"100", "http://***/read.php?tid=1", "A"}},
       {}},
      {"an add joined to a last line without its end",
       "1<QX;Fav>u<QX;Fav>t" + line("2", "u2", "t2"),
       {{"1", "u", "t2"}},
       {}},
      {"lone CR and LF split nothing", "1<QX;Fav>u\n<QX;Fav>t\r\r\n", {{"1", "u\n", "t\r"}}, {}},
      {"fractional and negative seconds",
       line("1.5", "u", "t") + line("-86400", "v", "s"),
       {{"-86400", "v", "s"}, {"1.5", "u", "t"}},
       {}},
      {"too few fields",
       "1<QX;Fav>u\r\n" + line("2", "u", "t") + "plain text\r\n",
       {{"2", "u", "t"}},
       {"plain text", "1<QX;Fav>u"}},
      {"ids that are no seconds",
       line("x1", "u", "t") + line("", "u", "t") + line("12 ", "u", "t") + line("inf", "u", "t") +
           line("1e300", "u", "t") + line("3", "u", "t"),
       {{"3", "u", "t"}},
       {"1e300<QX;Fav>u<QX;Fav>t", "inf<QX;Fav>u<QX;Fav>t", "12 <QX;Fav>u<QX;Fav>t",
        "<QX;Fav>u<QX;Fav>t", "x1<QX;Fav>u<QX;Fav>t"}},
  };
  for (const auto& test : cases) {
    std::vector<std::string> skipped;
    std::vector<Record> records;
    for (const auto& r : parseRecords(test.text, &skipped))
      records.push_back({r.id, r.url, r.title});
    EXPECT_EQ(records, test.records) << test.what;
    EXPECT_EQ(skipped, test.skipped) << test.what;
  }
}

TEST(RecordLine, IdsReadAsSeconds) {
  const auto records =
      parseRecords(line("0", "u", "t") + line("1.5", "u", "t") + line("1481328000", "u", "t"));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].seconds, 1481328000.0);
  EXPECT_EQ(records[1].seconds, 1.5);
  EXPECT_EQ(records[2].seconds, 0.0);
}

TEST(RecordLine, WrittenLinesReadBack) {
  std::string file;
  file += recordLine(10, storedAddress("http://f.example/read.php?tid=1", "f.example"),
                     storedTitle("一 Orvane社區"));
  file += recordLine(20, "http://other.example/", "");
  const auto records = parseRecords(file);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].id, "20");
  EXPECT_EQ(records[0].title, "");
  EXPECT_EQ(records[1].url, "http://***/read.php?tid=1");
  EXPECT_EQ(records[1].title, "一");
}

TEST(RecordLine, ADeleteKeepsEveryOtherLineByteForByte) {
  const std::string a = line("100", "http://***/a", "A"), twin = line("300", "http://***/t", "T"),
                    gone = line("300", "http://***/g", "G"),
                    fourFields = line("400", "u", "t" + kSep + "extra"),
                    notUtf8 = line("500", "u", "\xFF\xFE"), broken = "300 not a record\r\n",
                    lone = "600<QX;Fav>u\r<QX;Fav>t\n\r\n";
  struct Case {
    const char* what;
    std::string before, id, after;
  };
  const std::vector<Case> cases = {
      {"both records of the id", a + gone + broken + twin + fourFields, "300",
       a + broken + fourFields},
      {"lines that are no records stay", notUtf8 + "\r\n" + lone + gone + "x" + kSep + "y", "300",
       notUtf8 + "\r\n" + lone + "x" + kSep + "y"},
      {"a four-field record is a record", a + fourFields, "400", a},
      {"the last line without its end", a + "300<QX;Fav>u<QX;Fav>t", "300", a},
      {"a byte-order mark stays", "\xEF\xBB\xBF" + gone + a, "300", "\xEF\xBB\xBF" + a},
      {"no such id", a + broken, "999", a + broken},
      {"an id is compared as written", line("0012", "u", "t"), "12", line("0012", "u", "t")},
      {"empty", "", "1", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(removeRecordLines(c.before, c.id), c.after) << c.what;
}

TEST(RecordLine, EmptyFavouritesHaveNoLineEnd) {
  EXPECT_TRUE(isEmptyFavourites(""));
  EXPECT_TRUE(isEmptyFavourites("1<QX;Fav>u<QX;Fav>t"));
  EXPECT_TRUE(isEmptyFavourites("a\rb\nc"));
  EXPECT_FALSE(isEmptyFavourites("\r\n"));
  EXPECT_FALSE(isEmptyFavourites(line("1", "u", "t")));
}

}  // namespace
}  // namespace Pellora
