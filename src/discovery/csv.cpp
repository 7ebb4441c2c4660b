#include "discovery/csv.h"

namespace kwa::discovery {
namespace {

/// Lines of the input, each with its "\n" (none at the very end), "\r\n" read as "\n".
class Lines {
 public:
  explicit Lines(std::string_view data) : data_(data) {}
  bool next(std::string& line) {
    if (pos_ >= data_.size()) return false;
    size_t nl = data_.find('\n', pos_);
    size_t end = nl == std::string_view::npos ? data_.size() : nl + 1;
    line.assign(data_.substr(pos_, end - pos_));
    pos_ = end;
    ++number_;
    if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n') {
      line.erase(line.size() - 2, 1);
    } else if (nl == std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    return true;
  }
  int number() const { return number_; }

 private:
  std::string_view data_;
  size_t pos_ = 0;
  int number_ = 0;
};

/// Reads one record starting with `line`; false at the end of the input.
bool readRecord(Lines& lines, CSVRecord& record, int& first_line) {
  std::string line;
  do {
    if (!lines.next(line)) return false;
  } while (line == "\n" || line.empty());
  first_line = lines.number();
  record.clear();

  size_t i = 0;
  auto at_end = [&] { return i >= line.size() || line[i] == '\n'; };
  for (;;) {
    std::string field;
    if (i < line.size() && line[i] == '"') {
      ++i;
      for (;;) {
        size_t q = line.find('"', i);
        if (q == std::string::npos) {
          // No closing quote on this line: the field goes on over the line break.
          field.append(line, i, std::string::npos);
          i = line.size();
          if (!lines.next(line)) break;  // unterminated at the end: the rest is the field
          i = 0;
          continue;
        }
        field.append(line, i, q - i);
        i = q + 1;
        if (i < line.size() && line[i] == '"') {
          field += '"';
          ++i;
        } else if (i < line.size() && line[i] == ',') {
          break;
        } else if (at_end()) {
          break;
        } else {
          field += '"';  // a lone quotation mark inside a quoted field is text
        }
      }
      record.push_back(std::move(field));
      if (i < line.size() && line[i] == ',') {
        ++i;
        continue;
      }
      return true;
    }
    size_t comma = line.find(',', i);
    size_t end = comma == std::string::npos ? line.size() : comma;
    if (comma == std::string::npos && end > i && line[end - 1] == '\n') --end;
    record.emplace_back(line, i, end - i);
    if (comma == std::string::npos) return true;
    i = comma + 1;
  }
}

}  // namespace

Result<std::vector<CSVRecord>> ReadCSV(std::string_view data) {
  // A UTF-8 byte-order mark would otherwise stick to the first header cell.
  if (data.starts_with("\xEF\xBB\xBF")) data.remove_prefix(3);
  std::vector<CSVRecord> records;
  Lines lines(data);
  CSVRecord record;
  int line_no = 0;
  while (readRecord(lines, record, line_no)) {
    if (!records.empty() && record.size() != records.front().size()) {
      return Fail("record on line " + std::to_string(line_no) + ": wrong number of fields");
    }
    records.push_back(record);
  }
  return records;
}

}  // namespace kwa::discovery
