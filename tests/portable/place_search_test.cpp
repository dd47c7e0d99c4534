// The place search in one pass (SearchIniKeys) against the same search key by key with
// ReadIniText: the same key answers with the same bytes, over a table of files and fallback lists,
// over the reader corpus, and across edits of the files between searches.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/corpus_text.h"
#include "platform/portable/profile_reader.h"
#include "temp_dir.h"

namespace tolvane::portable {
namespace {

// Runs two searches over the same files and demands the same Answer: ByKey asks ReadIniText for
// one key after the other, OnePass hands the whole key list to SearchIniKeys. An answer is the
// index of the key that gave a value, with the value's text, or -1 and an empty text. The table
// cases also fix the expected index, so that the two cannot agree on a wrong one. Most comparisons
// are repeated or follow a change to a file, because the one-pass search may answer from file
// contents it kept from an earlier call.
constexpr uint32_t kCapacity = 199;

struct Answer {
  int32_t index;
  std::string place;
  bool operator==(const Answer& other) const {
    return index == other.index && place == other.place;
  }
};

std::ostream& operator<<(std::ostream& os, const Answer& a) {
  return os << a.index << " \"" << a.place << "\"";
}

// The layered search key by key, as the core reads one key at a time.
Answer ByKey(const char* section, const std::vector<const char*>& keys, const std::string& main,
             const std::string& add, uint32_t capacity = kCapacity) {
  std::vector<char> buffer(capacity + 1, '#');
  for (size_t i = 0; i < keys.size(); ++i) {
    uint32_t count = 0;
    // An empty name means that there is no additional file, so a single read per key is enough.
    if (add.empty()) {
      count = ReadIniText(section, keys[i], "", buffer.data(), capacity, main.c_str());
    } else {
      // The default is a lone quote mark, which tells a key missing from main apart from a key
      // with an empty value. Only the missing key leads on to the additional file; an empty value
      // leaves the buffer empty and hides the key there.
      count = ReadIniText(section, keys[i], "\"", buffer.data(), capacity, main.c_str());
      // A main value that reads as a lone quote mark looks the same as a missing key. The one-pass
      // search has to copy this, as the cases MainQuoteMarkReadsAsAbsent and
      // TripleQuoteReadsAsTheMark show.
      if (std::strcmp(buffer.data(), "\"") == 0) {
        count = ReadIniText(section, keys[i], "", buffer.data(), capacity, add.c_str());
      }
    }
    // An empty value does not answer; the search goes on with the next, more general key.
    if (count > 0) {
      return Answer{static_cast<int32_t>(i), std::string(buffer.data(), count)};
    }
  }
  return Answer{-1, ""};
}

Answer OnePass(const char* section, const std::vector<const char*>& keys, const std::string& main,
               const std::string& add, uint32_t capacity = kCapacity) {
  std::vector<char> buffer(capacity + 1, '#');
  int32_t index = SearchIniKeys(section, keys.data(), static_cast<uint32_t>(keys.size()),
                                buffer.data(), capacity, main.c_str(), add.c_str());
  // On a negative index the buffer is ignored, so that what is left in it cannot make two failed
  // searches differ.
  return Answer{index, index < 0 ? std::string() : std::string(buffer.data())};
}

const std::vector<const char*> kFallback = {"2:5020/1.7", "2:5020/1.*", "2:5020/1", "2:5020/*",
                                            "2:5020",     "2:*",        "2",        "*"};

using namespace std::string_literals;

constexpr char kNone[] = "<none>";  // as main: no such file; as add: no additional file named
constexpr char kGone[] = "<gone>";  // as add: named, but missing

struct FileCase {
  const char* name;
  // A std::string, since some rows hold zero bytes; their literals carry the s suffix, without
  // which the text would end at the first zero.
  std::string main;  // the files' bytes
  std::string add;
  int32_t expected;  // the index that answers, checked besides the equality of the answers
};

// The order of kFallback decides, not the order of lines in the file. In LfAndCrLineEnds the line
// for 2:5020/1.* comes first, yet 2:5020/1.7 answers with index 0. In EmptyValueGoesOn key 0 is
// there but empty, keys 1 to 3 are absent, and 2:5020 answers with index 4.
const FileCase kFileCases[] = {
    {"ExactKey", "[City]\r\n2:5020/1.7=Harbour\r\n*=Anywhere\r\n", kNone, 0},
    {"WildcardPoint", "[City]\r\n2:5020/1.*=Points\r\n2:5020/1=Node\r\n", kNone, 1},
    {"NodeOfPoint", "[City]\r\n2:5020/1=Node\r\n2:5020/*=Net\r\n", kNone, 2},
    {"OnlyStar", "[City]\r\n*=Anywhere\r\n", kNone, 7},
    {"NoneAnswers", "[City]\r\n3:*=Elsewhere\r\n", kNone, -1},
    {"EmptyValueGoesOn", "[City]\r\n2:5020/1.7=\r\n2:5020=Net\r\n", kNone, 4},
    {"LineWithoutEquals", "[City]\r\n2:5020/1.7\r\n2:*=Zone\r\n", kNone, 5},
    {"FirstLineOfANameWins", "[City]\r\n2:5020/1=first\r\n2:5020/1=second\r\n", kNone, 2},
    {"FirstSectionOnly", "[City]\r\nx=1\r\n[City]\r\n2:5020/1.7=second section\r\n", kNone, -1},
    {"SectionCaseAndBlanks", "[ city ] comment\r\n 2:5020/1.7\t=\t Harbour \r\n", kNone, 0},
    {"NotAHeader", "[City]\r\n[no close\r\n2:5020/1.7=after\r\n", kNone, 0},
    {"HeaderEndsTheSection", "[City]\r\n[Other]\r\n2:5020/1.7=other\r\n", kNone, -1},
    {"QuotedValues", "[City]\r\n2:5020/1.7=\"Harbour\"\r\n", kNone, 0},
    {"OneQuotePairOnly", "[City]\r\n2:5020/1.7='\"x\"'\r\n", kNone, 0},
    {"LfAndCrLineEnds", "[City]\n2:5020/1.*=lf\r2:5020/1.7=cr\n", kNone, 0},
    {"CtrlZAndVerticalTab", "[City]\r\n\x1a 2:5020/1.7 \x0b=\x1avalue\x1a\r\n", kNone, 0},
    {"NulInValue", "[City]\r\n2:5020/1.7=ab\0cd\r\n"s, kNone, 0},
    {"NoFinalLineEnd", "[City]\r\n2:5020/1.7=last", kNone, 0},
    {"PrefixIsNoMatch", "[City]\r\n2:5020/1.77=longer\r\n12:5020/1.7=other zone\r\n", kNone, -1},
    {"AddAnswersWhatMainLacks", "[City]\r\n2:*=Zone in main\r\n",
     "[City]\r\n2:5020/1=Node in add\r\n", 2},
    {"MainWinsAtTheSameKey", "[City]\r\n2:5020/1=main\r\n", "[City]\r\n2:5020/1=add\r\n", 2},
    {"MainEmptyValueHidesAdd", "[City]\r\n2:5020/1.7=\r\n", "[City]\r\n2:5020/1.7=add\r\n", -1},
    {"MainQuoteMarkReadsAsAbsent", "[City]\r\n2:5020/1.7=\"\r\n", "[City]\r\n2:5020/1.7=add\r\n",
     0},
    {"TripleQuoteReadsAsTheMark", "[City]\r\n2:5020/1.7=\"\"\"\r\n", "[City]\r\n2:5020/1.7=add\r\n",
     0},
    {"MainMissing", kNone, "[City]\r\n2:5020=from add\r\n", 4},
    {"AddMissing", "[City]\r\n2=main\r\n", kGone, 6},
    {"Utf8Value", "[City]\r\n2:5020/1.7=M\xc3\xbcnchen\r\n", kNone, 0},
    {"Utf8BomAndAdd", "\xef\xbb\xbf[City]\r\n*=bom\r\n", "[City]\r\n2:*=add\r\n", 5},
    {"Utf16",
     "\xff\xfe[\0C\0i\0t\0y\0]\0\r\0\n\0"
     "2\0:\0*\0=\0W\0\r\0\n\0"s,
     kNone, 5},
};

class PlaceSearch : public ::testing::TestWithParam<FileCase> {
 protected:
  testing::TempDir dir_;
};

std::string CaseName(const ::testing::TestParamInfo<FileCase>& info) { return info.param.name; }

TEST_P(PlaceSearch, AnswersAsKeyByKey) {
  const FileCase& c = GetParam();
  // The path is passed on even when the file is not written, which is how the searches meet a
  // missing main file.
  std::string main = dir_.Path("main.ini");
  if (c.main != kNone) {
    dir_.Write("main.ini", c.main);
  }
  // Stays empty for kNone, meaning no additional file; for kGone it names a file that does not
  // exist.
  std::string add;
  if (c.add != kNone) {
    add = dir_.Path("add.ini");
    if (c.add != kGone) {
      dir_.Write("add.ini", c.add);
    }
  }
  Answer expected = ByKey("City", kFallback, main, add);
  // Ties the reference search to the table before the one-pass search is measured against it.
  EXPECT_EQ(expected.index, c.expected);
  EXPECT_EQ(OnePass("City", kFallback, main, add), expected);
  EXPECT_EQ(OnePass("City", kFallback, main, add), expected) << "from the kept files";
  EXPECT_EQ(OnePass("city", kFallback, main, add), expected) << "another spelling of the section";
  // Small buffers cut the value: with capacity 4, "Harbour" is read as "Har". Capacity 2 is the
  // least that holds ByKey's quote mark together with its terminator.
  for (uint32_t capacity : {1U, 2U, 4U}) {
    EXPECT_EQ(OnePass("City", kFallback, main, add, capacity),
              ByKey("City", kFallback, main, add, capacity))
        << "capacity " << capacity;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, PlaceSearch, ::testing::ValuesIn(kFileCases), CaseName);

// Sets the file's modification time, in whole seconds.
void SetTime(const std::string& path, time_t seconds) {
  utimbuf times{seconds, seconds};
  // A failed assertion here leaves just this helper; the calling test is marked as failed but runs
  // on.
  ASSERT_EQ(utime(path.c_str(), &times), 0);
}

struct Edit {
  const char* name;
  const char* file;   // "main" or "add"
  const char* bytes;  // the new content; nullptr deletes the file
  time_t time;        // the new modification time; 0 leaves the one the write gave
  int32_t expected;
};

// Each step edits one file, then both searches run; the kept copy must follow every edit, the
// ones of the same size and a new time first of all.
const Edit kEdits[] = {
    {"Start", "main", "[City]\r\n2:5020/1=AAAA\r\n", 1000, 2},
    {"SameSizeNewTime", "main", "[City]\r\n2:5020/1=BBBB\r\n", 1001, 2},
    {"SameSizeKeyMoves", "main", "[City]\r\n2:5020/*=BBBB\r\n", 1002, 3},
    {"AddAppears", "add", "[City]\r\n2:5020/1.7=add\r\n", 1000, 0},
    {"AddSameSizeNewTime", "add", "[City]\r\n2:5020/1.8=add\r\n", 1001, 3},
    {"MainGrows", "main", "[City]\r\n2:5020/*=BBBB\r\n2:5020/1.*=points\r\n", 1003, 1},
    {"MainGoes", "main", kNone, 0, 0 - 1 + 4},  // the add file's 2:5020/1.8 does not answer
    {"MainBack", "main", "[City]\r\n*=star\r\n", 1004, 7},
    {"AddGoes", "add", kNone, 0, 7},
};

TEST(PlaceSearchEdits, FollowsEveryEditOfEitherFile) {
  testing::TempDir dir;
  std::string main = dir.Path("main.ini");
  std::string add = dir.Path("add.ini");
  for (const Edit& edit : kEdits) {
    std::string path = std::strcmp(edit.file, "main") == 0 ? main : add;
    if (edit.bytes == nullptr) {
      std::filesystem::remove(path);
    } else {
      dir.Write(std::strcmp(edit.file, "main") == 0 ? "main.ini" : "add.ini", edit.bytes);
      if (edit.time != 0) {
        // Set by hand because two quick writes can get the same time, and a same-size edit would
        // then look like no change.
        SetTime(path, edit.time);
      }
    }
    Answer expected = ByKey("City", kFallback, main, add);
    EXPECT_EQ(OnePass("City", kFallback, main, add), expected) << edit.name;
    // Nothing has changed since the search above, so this one covers an answer from a kept copy.
    EXPECT_EQ(OnePass("City", kFallback, main, add), expected) << edit.name << ", kept";
  }
}

TEST(PlaceSearchEdits, AFileReplacedUnderItsNameIsReadAgain) {
  testing::TempDir dir;
  std::string main = dir.Write("main.ini", "[City]\r\n2:5020/1=old\r\n");
  SetTime(main, 2000);
  // This search gives the reader the chance to keep the old content; without it the replacement
  // below would test nothing.
  ASSERT_EQ(OnePass("City", kFallback, main, "").place, "old");
  // Same size and same time, another inode: a new file renamed over the old one.
  std::string fresh = dir.Write("fresh.ini", "[City]\r\n2:5020/1=new\r\n");
  SetTime(fresh, 2000);
  std::filesystem::rename(fresh, main);
  // A check of size and time alone would still find "old" here.
  EXPECT_EQ(OnePass("City", kFallback, main, ""), ByKey("City", kFallback, main, ""));
  EXPECT_EQ(OnePass("City", kFallback, main, "").place, "new");
}

TEST(PlaceSearchEdits, ManyFilesInTurnKeepTheirAnswers) {
  testing::TempDir dir;
  std::vector<std::string> files;
  for (int i = 0; i < 7; ++i) {
    files.push_back(dir.Write("f" + std::to_string(i) + ".ini",
                              "[City]\r\n2:5020/1=file " + std::to_string(i) + "\r\n"));
  }
  for (int round = 0; round < 3; ++round) {
    for (size_t i = 0; i < files.size(); ++i) {
      // Pairs each file with the one three places on, wrapping round: file 5 goes with file 1. In
      // a round each file thus serves once as main and once as the additional file.
      const std::string& add = files[(i + 3) % files.size()];
      // Both files hold the same key, so main answers, and the number in the value shows if a kept
      // copy was taken for another file's.
      EXPECT_EQ(OnePass("City", kFallback, files[i], add), ByKey("City", kFallback, files[i], add))
          << "round " << round << " file " << i;
    }
  }
}

// Every text read of the reader corpus, as a search of its one key, in the corpus's order with
// its file steps (PUT, TOUCH, DEL): the one-pass search must answer as ReadIniText does.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  std::string field;
  // An empty field between two tabs is kept, but one after the last tab is lost, so a row that
  // ends in a tab comes out one field shorter.
  while (std::getline(stream, field, '\t')) {
    fields.push_back(field);
  }
  return fields;
}

// Reads fourteen digits: four for the year, then two each for month, day, hour, minute and second.
// tm counts years from 1900 and months from 0, so year 2001 becomes 101 and month 01 becomes 0.
// timegm takes the parts as UTC, which keeps the result independent of the machine's time zone.
time_t StampSeconds(const std::string& stamp) {
  std::tm parts{};
  parts.tm_year = std::stoi(stamp.substr(0, 4)) - 1900;
  parts.tm_mon = std::stoi(stamp.substr(4, 2)) - 1;
  parts.tm_mday = std::stoi(stamp.substr(6, 2));
  parts.tm_hour = std::stoi(stamp.substr(8, 2));
  parts.tm_min = std::stoi(stamp.substr(10, 2));
  parts.tm_sec = std::stoi(stamp.substr(12, 2));
  return timegm(&parts);
}

// For the file steps of the corpus test: to the POSIX file functions a backslash is an ordinary
// character of a name.
std::string Posix(std::string path) {
  for (char& c : path) {
    if (c == '\\') {
      c = '/';
    }
  }
  return path;
}

TEST(PlaceSearchCorpus, AnswersEveryReadOfTheCorpusAsReadIniText) {
  std::filesystem::path corpus = TOLVANE_INI_CORPUS;
  std::ifstream cases(corpus / "cases.tsv");
  if (!cases) {
    GTEST_SKIP() << "no corpus at " << corpus;
  }
  testing::TempDir dir;
  // The file steps below change and delete files, so they work on a copy. The copy and the opening
  // of the case list come before chdir, because a relative corpus path would not resolve after it.
  std::filesystem::copy(corpus / "files" / "cwd", dir.Path(""),
                        std::filesystem::copy_options::recursive);
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  // The names in the rows are relative to this directory. The working directory belongs to the
  // whole process, so it is set back at the end.
  ASSERT_EQ(chdir(dir.Path("").c_str()), 0);
  std::string line;
  // Drops the heading row.
  std::getline(cases, line);
  int compared = 0;
  while (std::getline(cases, line)) {
    std::vector<std::string> f = SplitTabs(line);
    if (f.size() < 8 || f[1] == "path" || f[1] == "top") {
      continue;  // the Windows directory and bare names: the reader's own corpus run covers them
    }
    std::string file = corpus::Unescape(f[3]);
    // The file steps run in the order of the rows, between the reads, since later reads depend on
    // the files they leave behind.
    if (f[2] == "PUT") {
      std::filesystem::copy_file(Posix(corpus::Unescape(f[6])), Posix(file),
                                 std::filesystem::copy_options::overwrite_existing);
      continue;
    }
    if (f[2] == "TOUCH") {
      SetTime(Posix(file), StampSeconds(f[6]));
      continue;
    }
    if (f[2] == "DEL") {
      std::filesystem::remove(Posix(file));
      continue;
    }
    if (f[2] != "S" || f[4] == "NULL" || f[5] == "NULL" || file == "NULL") {
      continue;
    }
    std::string section = corpus::Unescape(f[4]);
    std::string key = corpus::Unescape(f[5]);
    auto capacity = static_cast<uint32_t>(std::stoul(f[7]));
    // With capacity 0 there is no room for the terminator that OnePass needs to find the end of
    // the text.
    if (capacity == 0) {
      continue;
    }
    std::vector<const char*> keys = {key.c_str()};
    // The name goes in with its backslashes, unlike in the file steps: the reader has to resolve
    // them itself.
    EXPECT_EQ(OnePass(section.c_str(), keys, file, "", capacity),
              ByKey(section.c_str(), keys, file, "", capacity))
        << f[0];
    // The same read with a main file that is missing, so the answer has to come through the
    // additional file.
    EXPECT_EQ(OnePass(section.c_str(), keys, "missing.ini", file, capacity),
              ByKey(section.c_str(), keys, "missing.ini", file, capacity))
        << f[0] << " as the additional file";
    ++compared;
  }
  ASSERT_EQ(chdir(previous), 0);
  // Many rows are skipped above; this keeps the test from passing when hardly a row was compared.
  EXPECT_GT(compared, 100);
}

}  // namespace
}  // namespace tolvane::portable
