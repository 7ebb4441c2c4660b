#pragma once
/// junit.xml: a budget's outcome as a JUnit test report, the format CI systems read test
/// results in. One test case per page and rule (class name the page address, or "site" for
/// the site-wide limits of a rule; name "rule N"), and on a run of several devices one per
/// device as well for the limits held to a device ("rule N (desktop)"; axe and pa11y stay in
/// "rule N"), holding one <failure> for each failed error-level limit. A flow's measured step
/// is a case per rule and device as a page is: class name `flow "Search"` (with the file's name
/// after it when the title is not it), name "step 2 (timespan), rule N (desktop)"; its failures
/// name the recorder steps the step covers. A failed warn-level limit
/// does not fail the case: it is listed in the case's <system-out> with every other limit tried,
/// because a <skipped> would tell CI viewers the check never ran, and they show a case's output
/// beside it.

#include <string>
#include <string_view>
#include <vector>

#include "budget/outcome.h"
#include "platform/error.h"

namespace kwa::budget {

/// The whole document; `suite` names the test suite (the site). A site that was not audited
/// (Outcome::NotAudited) gets a failing case "audited" of class name "site"; a rule that
/// matched no page a <skipped> case "rule N" of class name "pages".
std::string JUnitXml(const Outcome& outcome, std::string_view suite);

/// One site's outcome and the name of its test suite.
struct SiteOutcome {
  std::string Suite;
  const Outcome* Result = nullptr;
};
/// A document of one test suite per site, for the sites of a run that have no report folder
/// of their own to hold one (an address that is none, every page left out); `file` names the
/// budget.
std::string JUnitXml(const std::vector<SiteOutcome>& sites, std::string_view file);

/// Writes JUnitXml to `<dir>/junit.xml`.
Status WriteJUnit(const std::string& dir, const Outcome& outcome, std::string_view suite);
Status WriteJUnit(const std::string& dir, const std::vector<SiteOutcome>& sites,
                  std::string_view file);

/// Text made safe for XML 1.0 element content or, with `attribute`, a double-quoted attribute:
/// markup characters as entities; in an attribute also line breaks and tabs as character
/// references (a reader would fold them to spaces); what XML cannot hold at all (control
/// characters, invalid UTF-8, U+FFFE and U+FFFF) as U+FFFD.
std::string XmlEscape(std::string_view text, bool attribute);

}  // namespace kwa::budget
