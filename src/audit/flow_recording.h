#pragma once
/// Reads a recording (the browser recorder's JSON export) before the run, so a file that
/// cannot be replayed is refused at start rather than found out after the site's pages. Only
/// what the run needs is read: the title, each step's type, the addresses navigated to and
/// which steps load a page. The replay itself is the replay library's.

#include <string>
#include <string_view>

#include "audit/flow.h"
#include "platform/error.h"

namespace kwa::audit {

/// The recording in `text` from the file `path`, or what is wrong with it, the file named:
/// not JSON, no steps, a step without a type, no navigate step to an http(s) address.
Result<FlowRecording> ParseRecording(std::string_view text, const std::string& path);

/// ParseRecording of the file at `path`, or why it cannot be read.
Result<FlowRecording> ReadRecording(const std::string& path);

}  // namespace kwa::audit
