// MakePinyinTable: writes the readings of the pinyin table at build time.
//
//   MakePinyinTable UNIHAN_READINGS.txt.bz2 OVERRIDES.tsv OUT.inc SUMMARY.txt
//
// The readings come from the Unicode Han database as Debian's package
// unicode-data ships it (Unihan_Readings.txt.bz2, under the Unicode licence).
// For each of the 20,902 code points U+4E00..U+9FA5 the row takes the readings
// of kMandarin, then the further readings of kXHC1983 and then of kTGHZ2013,
// each in the order its field lists them, without repeats. A reading in tone
// marks becomes tone-number pinyin: lower-case ASCII, "u:" for u with umlaut,
// "e^" for e with circumflex, the tone digit 1-4 after the syllable and 5 for a
// syllable without a mark. A reading whose syllable is not one of the 413 of
// the table's vocabulary (kSyllables below) is dropped and counted in the
// summary. The rows of OVERRIDES.tsv then replace the generated rows whole.
//
// Every row is checked before anything is written: only the 33 characters of
// the notation, "u:" only after l and n, "^" only after e, one tone digit 1-5
// after each syllable, no blank, no empty or repeated reading, every syllable
// in the vocabulary, 20,902 rows in code-point order. Any breach, and a
// missing or unreadable input, fails the build with a message.
//
// OUT.inc holds each distinct readings string once and, per row, the index of
// its string; the table copies the strings into its rows before main runs.
// SUMMARY.txt gives the shape of the result in counts.
//
// What the table holds differs from the program's original table: Unihan has
// a kMandarin reading for almost every character that the original left empty,
// and its three fields give more readings, and other orders, for many
// characters. Measured on Unicode 15.0 (unicode-data 15.0.0-1) after the
// overrides, the original's figures in brackets: 19 empty rows (525); rows by
// number of readings 1: 19,535, 2: 1,181, 3: 141, 4: 13, 5: 4, 6: 5, 7: 2,
// 8: 2 (18,338, 1,731, 263, 27, 9, 5, 2, 2); 22,452
// readings (22,802), by tone 1: 5,469, 2: 5,984, 3: 3,610, 4: 7,199, 5: 190
// (5,501, 6,132, 3,705, 7,348, 116); 2,434 distinct strings (2,808); all 413
// syllables; 1,440 syllable-tone pairs (1,405). Of the 51 rows of OVERRIDES.tsv
// 23 came out of the database as they stand. 10 readings are dropped for a
// syllable outside the vocabulary: chua 2, den 2, fiao 1, hm 1, kei 2, nun 1,
// rua 1. SUMMARY.txt gives the full figures of each build.
#include <bzlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

constexpr char32_t kFirstCode = 0x4E00;
constexpr char32_t kLastCode = 0x9FA5;
constexpr std::size_t kRowCount = kLastCode - kFirstCode + 1;  // 20,902
constexpr std::size_t kSyllableCount = 413;

// The vocabulary of the table, in code-unit order.
constexpr std::string_view kSyllables =
    "a ai an ang ao ba bai ban bang bao bei ben beng bi bian biao bie bin bing bo bu ca cai can cang cao ce "
    "cen ceng cha chai chan chang chao che chen cheng chi chong chou chu chuai chuan chuang chui chun chuo "
    "ci "
    "cong cou cu cuan cui cun cuo da dai dan dang dao de dei deng di dia dian diao die ding diu dong dou du "
    "duan dui dun duo e e^ ei en eng er fa fan fang fei fen feng fo fou fu ga gai gan gang gao ge gei gen "
    "geng "
    "gong gou gu gua guai guan guang gui gun guo ha hai han hang hao he hei hen heng hng hong hou hu hua "
    "huai "
    "huan huang hui hun huo ji jia jian jiang jiao jie jin jing jiong jiu ju juan jue jun ka kai kan kang "
    "kao "
    "ke ken keng kong kou ku kua kuai kuan kuang kui kun kuo la lai lan lang lao le lei leng li lia lian "
    "liang "
    "liao lie lin ling liu lo long lou lu lu: lu:e luan lun luo m ma mai man mang mao me mei men meng mi "
    "mian "
    "miao mie min ming miu mo mou mu n na nai nan nang nao ne nei nen neng ng ni nian niang niao nie nin "
    "ning "
    "niu nong nou nu nu: nu:e nuan nuo o ou pa pai pan pang pao pei pen peng pi pian piao pie pin ping po "
    "pou "
    "pu qi qia qian qiang qiao qie qin qing qiong qiu qu quan que qun r ran rang rao re ren reng ri rong rou "
    "ru ruan rui run ruo sa sai san sang sao se sen seng sha shai shan shang shao she shei shen sheng shi "
    "shou "
    "shu shua shuai shuan shuang shui shun shuo si song sou su suan sui sun suo ta tai tan tang tao te tei "
    "teng ti tian tiao tie ting tong tou tu tuan tui tun tuo wa wai wan wang wei wen weng wo wu xi xia xian "
    "xiang xiao xie xin xing xiong xiu xu xuan xue xun ya yan yang yao ye yi yin ying yo yong you yu yuan "
    "yue "
    "yun za zai zan zang zao ze zei zen zeng zha zhai zhan zhang zhao zhe zhei zhen zheng zhi zhong zhou zhu "
    "zhua zhuai zhuan zhuang zhui zhun zhuo zi zong zou zu zuan zui zun zuo";

// The three Unihan fields, in the order their readings join a row.
constexpr std::array<std::string_view, 3> kFields = {"kMandarin", "kXHC1983", "kTGHZ2013"};

[[noreturn]] void Fail(const std::string& message) {
  throw std::runtime_error(message);
}

std::string Hex(char32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code));
  return text;
}

// ---- input -------------------------------------------------------------------

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

struct Bz2Stream {
  bz_stream stream{};
  bool open = false;
  Bz2Stream() {
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) Fail("cannot start the bzip2 decoder");
    open = true;
  }
  ~Bz2Stream() {
    if (open) BZ2_bzDecompressEnd(&stream);
  }
  Bz2Stream(const Bz2Stream&) = delete;
  Bz2Stream& operator=(const Bz2Stream&) = delete;
};

std::string ReadBytes(const std::string& path, const char* what) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) Fail("cannot open " + std::string(what) + " " + path);
  std::string bytes;
  char block[1 << 16];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) bytes.append(block, got);
  if (std::ferror(file.get())) Fail("cannot read " + std::string(what) + " " + path);
  return bytes;
}

// Decompresses a .bz2 file, also one made of several streams in a row.
std::string ReadBz2(const std::string& path) {
  std::string packed = ReadBytes(path, "the Unihan readings file");
  std::string text;
  std::size_t used = 0;
  while (used < packed.size()) {
    Bz2Stream bz;
    bz.stream.next_in = packed.data() + used;
    bz.stream.avail_in = static_cast<unsigned>(packed.size() - used);
    int rc = BZ_OK;
    char block[1 << 16];
    while (rc != BZ_STREAM_END) {
      bz.stream.next_out = block;
      bz.stream.avail_out = sizeof block;
      rc = BZ2_bzDecompress(&bz.stream);
      if (rc != BZ_OK && rc != BZ_STREAM_END) Fail(path + " is not a readable bzip2 file");
      text.append(block, sizeof block - bz.stream.avail_out);
      if (rc == BZ_OK && bz.stream.avail_in == 0 && bz.stream.avail_out != 0) Fail(path + " is truncated");
    }
    used = packed.size() - bz.stream.avail_in;
  }
  return text;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// "U+4E00" -> 0x4E00; 0 when the text is no code point.
char32_t ParseCode(std::string_view text) {
  if (text.size() < 6 || text.size() > 8 || text.substr(0, 2) != "U+") return 0;
  char32_t code = 0;
  for (char c : text.substr(2)) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return 0;
    code = code * 16 + static_cast<char32_t>(digit);
  }
  return code;
}

// Decodes UTF-8; false on a malformed sequence.
bool DecodeUtf8(std::string_view text, std::u32string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) return false;
    char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    out.push_back(code);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

// ---- notation ----------------------------------------------------------------

struct Reading {
  std::string syllable;  // in the table's notation, without the tone
  int tone = 5;
  std::string Text() const { return syllable + static_cast<char>('0' + tone); }
};

// One Unihan reading ("lǜ", "ê̄", "de") in the table's notation; false when it
// holds a character that has no place in a Mandarin syllable.
bool ConvertReading(std::string_view utf8, Reading& out) {
  struct Marked {
    char32_t code;
    const char* base;
    int tone;
  };
  static constexpr Marked kMarked[] = {
      {U'ā', "a", 1},  {U'á', "a", 2},  {U'ǎ', "a", 3},  {U'à', "a", 4},  {U'ē', "e", 1},  {U'é', "e", 2},
      {U'ě', "e", 3},  {U'è', "e", 4},  {U'ī', "i", 1},  {U'í', "i", 2},  {U'ǐ', "i", 3},  {U'ì', "i", 4},
      {U'ō', "o", 1},  {U'ó', "o", 2},  {U'ǒ', "o", 3},  {U'ò', "o", 4},  {U'ū', "u", 1},  {U'ú', "u", 2},
      {U'ǔ', "u", 3},  {U'ù', "u", 4},  {U'ǖ', "u:", 1}, {U'ǘ', "u:", 2}, {U'ǚ', "u:", 3}, {U'ǜ', "u:", 4},
      {U'ü', "u:", 0}, {U'ê', "e^", 0}, {U'ế', "e^", 2}, {U'ề', "e^", 4}, {U'ḿ', "m", 2},  {U'ń', "n", 2},
      {U'ň', "n", 3},  {U'ǹ', "n", 4},
  };
  std::u32string codes;
  if (!DecodeUtf8(utf8, codes) || codes.empty()) return false;
  out = Reading{};
  int tone = 0;
  auto setTone = [&tone](int t) {
    if (tone != 0) return false;  // two tone marks in one syllable
    tone = t;
    return true;
  };
  for (char32_t c : codes) {
    if (c >= U'a' && c <= U'z' && c != U'v') {
      out.syllable.push_back(static_cast<char>(c));
    } else if (c == 0x0304 || c == 0x0301 || c == 0x030C || c == 0x0300) {  // combining tone marks
      if (out.syllable.empty() || !setTone(c == 0x0304 ? 1 : c == 0x0301 ? 2 : c == 0x030C ? 3 : 4))
        return false;
    } else if (c == 0x0308) {  // combining diaeresis on u
      if (out.syllable.empty() || out.syllable.back() != 'u') return false;
      out.syllable.push_back(':');
    } else {
      const Marked* m =
          std::find_if(std::begin(kMarked), std::end(kMarked), [c](const Marked& k) { return k.code == c; });
      if (m == std::end(kMarked)) return false;
      out.syllable += m->base;
      if (m->tone != 0 && !setTone(m->tone)) return false;
    }
  }
  out.tone = tone == 0 ? 5 : tone;
  return true;
}

class Vocabulary {
 public:
  Vocabulary() {
    for (std::string_view s : Split(kSyllables, ' ')) {
      if (!list_.empty() && !(list_.back() < s))
        Fail("the syllable list is not in code-unit order at " + std::string(s));
      list_.emplace_back(s);
    }
    if (list_.size() != kSyllableCount)
      Fail("the syllable list holds " + std::to_string(list_.size()) + " syllables, not 413");
    known_.insert(list_.begin(), list_.end());
  }
  bool Has(const std::string& syllable) const { return known_.count(syllable) != 0; }

 private:
  std::vector<std::string> list_;
  std::set<std::string, std::less<>> known_;
};

// Splits a readings string of the table into its readings; the empty string
// when it keeps the notation, else what is wrong with it.
std::string CheckNotation(std::string_view row, const Vocabulary& vocabulary,
                          std::vector<Reading>* readings) {
  if (readings) readings->clear();
  if (row.empty()) return {};
  for (char c : row) {
    bool allowed =
        c == ',' || (c >= '1' && c <= '5') || c == ':' || c == '^' || (c >= 'a' && c <= 'z' && c != 'v');
    if (!allowed) return "the character '" + std::string(1, c) + "' is not part of the notation";
  }
  std::set<std::string_view> seen;
  for (std::string_view item : Split(row, ',')) {
    if (item.empty()) return "an empty reading (a leading, trailing or doubled comma)";
    char tone = item.back();
    std::string_view syllable = item.substr(0, item.size() - 1);
    if (tone < '1' || tone > '5')
      return "the reading " + std::string(item) + " does not end in a tone digit 1-5";
    if (syllable.empty() || syllable.find_first_of("12345") != std::string_view::npos)
      return "the reading " + std::string(item) + " is not one syllable and one tone digit";
    for (std::size_t i = 0; i < syllable.size(); ++i) {
      if (syllable[i] == ':' &&
          (i < 2 || syllable[i - 1] != 'u' || (syllable[i - 2] != 'l' && syllable[i - 2] != 'n')))
        return "\"u:\" stands only after l and n, not in " + std::string(item);
      if (syllable[i] == '^' && (i == 0 || syllable[i - 1] != 'e'))
        return "\"^\" stands only after e, not in " + std::string(item);
    }
    if (!vocabulary.Has(std::string(syllable)))
      return "the syllable " + std::string(syllable) + " is not in the vocabulary of 413";
    if (!seen.insert(item).second) return "the reading " + std::string(item) + " occurs twice";
    if (readings) readings->push_back({std::string(syllable), tone - '0'});
  }
  return {};
}

// ---- the rows ----------------------------------------------------------------

struct Dropped {
  char32_t code;
  std::string field;
  std::string source;    // the reading as Unihan writes it
  std::string notation;  // its syllable in the table's notation, or empty when it did not convert
};

struct Override {
  char32_t code;
  std::string readings;
  std::string before;  // the row as the database gave it
};

std::vector<std::string> BuildRows(const std::string& unihan, const Vocabulary& vocabulary,
                                   std::vector<Dropped>& dropped) {
  // fields[row][k]: the value of kFields[k] for that row.
  std::vector<std::array<std::string_view, 3>> fields(kRowCount);
  std::size_t lines = 0;
  for (std::string_view line : Split(unihan, '\n')) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    std::vector<std::string_view> cols = Split(line, '\t');
    if (cols.size() != 3) continue;
    char32_t code = ParseCode(cols[0]);
    if (code < kFirstCode || code > kLastCode) continue;
    ++lines;
    for (std::size_t k = 0; k < kFields.size(); ++k)
      if (cols[1] == kFields[k]) fields[code - kFirstCode][k] = cols[2];
  }
  if (lines == 0) Fail("the Unihan readings file holds no line for U+4E00..U+9FA5");

  std::vector<std::string> rows(kRowCount);
  for (std::size_t i = 0; i < kRowCount; ++i) {
    char32_t code = kFirstCode + static_cast<char32_t>(i);
    std::vector<std::string> readings;
    std::set<std::string> droppedHere;
    for (std::size_t k = 0; k < kFields.size(); ++k) {
      if (fields[i][k].empty()) continue;
      for (std::string_view item : Split(fields[i][k], ' ')) {
        if (item.empty()) continue;
        // kXHC1983 and kTGHZ2013 put the dictionary places before a colon.
        std::string_view source = k == 0 ? item : item.substr(item.rfind(':') + 1);
        Reading reading;
        bool converted = ConvertReading(source, reading);
        if (!converted || !vocabulary.Has(reading.syllable)) {
          if (droppedHere.insert(std::string(source)).second)
            dropped.push_back(
                {code, std::string(kFields[k]), std::string(source), converted ? reading.syllable : ""});
          continue;
        }
        std::string text = reading.Text();
        if (std::find(readings.begin(), readings.end(), text) == readings.end()) readings.push_back(text);
      }
    }
    for (std::size_t r = 0; r < readings.size(); ++r) rows[i] += (r ? "," : "") + readings[r];
  }
  return rows;
}

std::vector<Override> ApplyOverrides(const std::string& path, const Vocabulary& vocabulary,
                                     std::vector<std::string>& rows) {
  std::vector<Override> overrides;
  std::set<char32_t> seen;
  std::size_t lineNo = 0;
  const std::string text = ReadBytes(path, "the overrides file");
  for (std::string_view line : Split(text, '\n')) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    std::string where = path + ":" + std::to_string(lineNo) + ": ";
    std::vector<std::string_view> cols = Split(line, '\t');
    if (cols.size() < 2) Fail(where + "expected the code, a tab and the readings");
    char32_t code = ParseCode(cols[0]);
    if (code < kFirstCode || code > kLastCode) Fail(where + "the code is not one of U+4E00..U+9FA5");
    if (!seen.insert(code).second) Fail(where + Hex(code) + " is fixed twice");
    std::string error = CheckNotation(cols[1], vocabulary, nullptr);
    if (!error.empty()) Fail(where + error);
    std::string& row = rows[code - kFirstCode];
    overrides.push_back({code, std::string(cols[1]), row});
    row = std::string(cols[1]);
  }
  return overrides;
}

// ---- output ------------------------------------------------------------------

void WriteTable(const std::string& path, const std::vector<std::string>& rows) {
  std::vector<std::string> texts{""};  // index 0: the empty string
  std::unordered_map<std::string, std::size_t> indexOf{{"", 0}};
  std::vector<std::size_t> rowText(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto [it, added] = indexOf.emplace(rows[i], texts.size());
    if (added) texts.push_back(rows[i]);
    rowText[i] = it->second;
  }
  if (texts.size() > 0xFFFF) Fail("too many distinct readings strings for 16-bit indexes");

  std::ostringstream out;
  out << "// Generated by MakePinyinTable from the Unihan database; do not edit.\n"
         "// Each distinct readings string once, then per row from U+4E00 the index of its string.\n"
         "constexpr std::size_t kReadingTextCount = "
      << texts.size() << ";\nconstexpr const char16_t* kReadingTexts[kReadingTextCount] = {\n";
  for (const std::string& t : texts) out << "    u\"" << t << "\",\n";
  out << "};\nconstexpr std::uint16_t kRowText[" << rows.size() << "] = {";
  for (std::size_t i = 0; i < rowText.size(); ++i) out << (i % 16 ? " " : "\n    ") << rowText[i] << ",";
  out << "\n};\n";

  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << out.str();
  if (!file.flush()) Fail("cannot write " + path);
}

// ---- summary -----------------------------------------------------------------

std::string Thousands(std::size_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

void WriteSummary(const std::string& path, const std::vector<std::string>& rows, const Vocabulary& vocabulary,
                  const std::vector<Override>& overrides, const std::vector<Dropped>& dropped) {
  std::map<std::size_t, std::size_t> byCount, byLength;
  std::array<std::size_t, 6> byTone{};
  std::size_t readingsInAll = 0, neutralRows = 0, neutralFirst = 0, neutralOnly = 0;
  std::size_t severalTones = 0, severalTonesOnly = 0, ascending = 0, descending = 0, neither = 0, longer = 0;
  std::map<std::string, std::set<int>> tonesOf;
  std::map<std::string, std::size_t> stringRows;
  std::vector<std::size_t> emptyRuns;
  std::string firstEmpty, lastEmpty;
  std::size_t run = 0, maxLength = 0;
  std::string longest;
  std::vector<Reading> readings;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string& row = rows[i];
    CheckNotation(row, vocabulary, &readings);
    ++stringRows[row];
    ++byLength[row.size()];
    if (row.size() > 7) ++longer;
    if (row.size() > maxLength) maxLength = row.size(), longest = Hex(kFirstCode + static_cast<char32_t>(i));
    if (row.empty()) {
      if (firstEmpty.empty()) firstEmpty = Hex(kFirstCode + static_cast<char32_t>(i));
      lastEmpty = Hex(kFirstCode + static_cast<char32_t>(i));
      ++run;
    }
    if ((!row.empty() || i + 1 == rows.size()) && run) emptyRuns.push_back(run), run = 0;
    ++byCount[readings.size()];
    readingsInAll += readings.size();
    std::map<std::string, std::set<int>> here;
    bool neutral = false;
    for (const Reading& r : readings) {
      ++byTone[r.tone];
      tonesOf[r.syllable].insert(r.tone);
      here[r.syllable].insert(r.tone);
      neutral = neutral || r.tone == 5;
    }
    if (neutral) {
      ++neutralRows;
      if (readings.front().tone == 5) ++neutralFirst;
      if (std::all_of(readings.begin(), readings.end(), [](const Reading& r) { return r.tone == 5; }))
        ++neutralOnly;
    }
    if (std::any_of(here.begin(), here.end(), [](const auto& s) { return s.second.size() > 1; })) {
      ++severalTones;
      if (here.size() == 1) ++severalTonesOnly;
    }
    if (readings.size() >= 2) {
      bool up = true, down = true;
      for (std::size_t r = 1; r < readings.size(); ++r) {
        std::string a = readings[r - 1].Text(), b = readings[r].Text();
        up = up && a < b;
        down = down && a > b;
      }
      (up ? ascending : down ? descending : neither)++;
    }
  }
  std::size_t pairs = 0;
  std::map<std::size_t, std::size_t> syllablesByTones;
  for (const auto& [syllable, tones] : tonesOf) pairs += tones.size(), ++syllablesByTones[tones.size()];
  std::map<std::size_t, std::size_t> runsBySize;
  for (std::size_t r : emptyRuns) ++runsBySize[r];
  std::size_t singleUse = 0;
  std::vector<std::pair<std::size_t, std::string>> frequent;
  for (const auto& [text, n] : stringRows) {
    if (n == 1) ++singleUse;
    frequent.emplace_back(n, text);
  }
  std::sort(frequent.begin(), frequent.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });

  std::ostringstream out;
  out << "Pinyin table, generated from the Unihan database (kMandarin, kXHC1983, kTGHZ2013) and "
      << overrides.size() << " overridden rows\n\n";
  out << "Rows: " << Thousands(rows.size()) << ", U+4E00..U+9FA5\n";
  out << "Empty rows: " << byCount[0] << " in " << emptyRuns.size() << " runs (";
  for (const auto& [size, n] : runsBySize)
    out << (size == runsBySize.begin()->first ? "" : ", ") << n << " of " << size;
  out << "); first " << firstEmpty << ", last " << lastEmpty << "\n";
  out << "Rows by number of readings:";
  for (const auto& [n, count] : byCount)
    if (n) out << " " << n << ": " << Thousands(count) << ";";
  out << "\nReadings in all: " << Thousands(readingsInAll) << "\nReadings by tone digit:";
  for (int t = 1; t <= 5; ++t) out << " " << t << ": " << Thousands(byTone[t]) << ";";
  out << "\nRows with a neutral-tone reading: " << neutralRows << "; first in " << neutralFirst
      << ", the only tone in " << neutralOnly << "\n";
  out << "Rows that hold one syllable under several tones: " << severalTones << ", of which "
      << severalTonesOnly << " hold that one syllable only\n";
  out << "Order of the rows with two or more readings: of " << Thousands(ascending + descending + neither)
      << ": ascending " << Thousands(ascending) << ", descending " << descending << ", neither " << neither
      << "\n";
  out << "Distinct syllables: " << tonesOf.size() << " of " << kSyllableCount << "\n";
  out << "Distinct syllable-tone pairs: " << Thousands(pairs) << "\nSyllables by the number of tones:";
  for (const auto& [n, count] : syllablesByTones) out << " " << n << ": " << count << ";";
  out << "\nDistinct readings strings: " << Thousands(stringRows.size()) << ", the empty string included; "
      << Thousands(singleUse) << " stand in one row only\nMost frequent strings:";
  for (std::size_t k = 0; k < std::min<std::size_t>(6, frequent.size()); ++k)
    out << " \"" << frequent[k].second << "\" (" << frequent[k].first << ")";
  out << "\nLongest string: " << maxLength << " units (" << longest
      << "); rows longer than 7 units: " << Thousands(longer) << "\n\n";

  std::size_t held = 0;
  for (const Override& o : overrides) held += o.before == o.readings;
  out << "Overridden rows: " << overrides.size() << ", of which " << held
      << " already held from the database\n";
  for (const Override& o : overrides)
    if (o.before != o.readings)
      out << "  " << Hex(o.code) << " \"" << o.readings << "\" (database: \"" << o.before << "\")\n";

  std::map<std::string, std::size_t> droppedBySyllable;
  for (const Dropped& d : dropped) ++droppedBySyllable[d.notation.empty() ? "(unreadable)" : d.notation];
  out << "\nDropped readings: " << dropped.size() << " (a syllable outside the vocabulary or unreadable):";
  for (const auto& [syllable, n] : droppedBySyllable) out << " " << syllable << " " << n << ";";
  out << "\n";
  for (const Dropped& d : dropped) out << "  " << Hex(d.code) << " " << d.field << " " << d.source << "\n";

  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << out.str();
  if (!file.flush()) Fail("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: MakePinyinTable UNIHAN_READINGS.txt.bz2 OVERRIDES.tsv OUT.inc SUMMARY.txt\n";
    return 2;
  }
  try {
    Vocabulary vocabulary;
    std::vector<Dropped> dropped;
    std::vector<std::string> rows = BuildRows(ReadBz2(argv[1]), vocabulary, dropped);
    std::vector<Override> overrides = ApplyOverrides(argv[2], vocabulary, rows);
    if (rows.size() != kRowCount) Fail("the table has " + std::to_string(rows.size()) + " rows, not 20902");
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::string error = CheckNotation(rows[i], vocabulary, nullptr);
      if (!error.empty())
        Fail("row " + Hex(kFirstCode + static_cast<char32_t>(i)) + " \"" + rows[i] + "\": " + error);
    }
    WriteTable(argv[3], rows);
    WriteSummary(argv[4], rows, vocabulary, overrides, dropped);
  } catch (const std::exception& e) {
    std::cerr << "MakePinyinTable: " << e.what() << "\n";
    if (std::string(e.what()).find("Unihan") != std::string::npos)
      std::cerr << "MakePinyinTable: the readings come from Debian's package unicode-data "
                   "(scripts/install-deps installs it)\n";
    return 1;
  }
  return 0;
}
