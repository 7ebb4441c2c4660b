#pragma once
/// A CSV reader for exports of outside tools: comma-separated, double-quoted fields with
/// lenient quoting, and the same number of fields in every record.

#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace kwa::discovery {

using CSVRecord = std::vector<std::string>;

/// Reads every record. A quotation mark inside an unquoted field, or a lone one inside a
/// quoted field, is text; a quoted field may span lines; blank lines are skipped; "\r\n"
/// reads as "\n". Fails when a record has another number of fields than the first.
Result<std::vector<CSVRecord>> ReadCSV(std::string_view data);

}  // namespace kwa::discovery
