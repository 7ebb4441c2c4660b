#include "cli/manpage.h"

#include <cstdio>

#include "version.h"

namespace kwa::cli {
namespace {

/// The code point starting at text[i], with i moved past it; U+FFFD (and one byte on) for
/// a byte that does not start a whole UTF-8 sequence.
char32_t nextCodePoint(const std::string& text, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int extra = lead >= 0xC2 && lead < 0xE0   ? 1
              : lead >= 0xE0 && lead < 0xF0 ? 2
              : lead >= 0xF0 && lead < 0xF5 ? 3
                                            : 0;
  if (extra == 0 || text.size() - i <= static_cast<size_t>(extra)) {
    ++i;
    return 0xFFFD;
  }
  char32_t cp = lead & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  i += extra + 1;
  // Overlong forms, UTF-16 surrogates and values past U+10FFFF are no characters.
  constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0xFFFD;
  return cp;
}

/// groff's own names of the few characters beyond ASCII our texts use: unlike \[uXXXX] they
/// also print on a plain ASCII terminal.
const char* classicName(char32_t cp) {
  switch (cp) {
    case 0x2013:
      return "\\(en";
    case 0x2014:
      return "\\(em";
    case 0x2018:
      return "\\(oq";
    case 0x2019:
      return "\\(cq";
    case 0x201C:
      return "\\(lq";
    case 0x201D:
      return "\\(rq";
    case 0x2192:
      return "\\(->";
    default:
      return nullptr;
  }
}

/// Escapes text for a roff text line. In `literal` text (flags, values, file names, commands)
/// every '-' becomes "\-", the minus sign: a plain '-' is a hyphen, which groff may print as
/// U+2010, and a command copied from the page would then not run.
std::string Escape(const std::string& text, bool literal) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    char32_t cp = nextCodePoint(text, i);
    if (cp == '\\') {
      out += "\\e";
    } else if (cp == '-' && literal) {
      out += "\\-";
    } else if (cp == '\n' || cp == '\t') {
      out += ' ';
    } else if (cp < 0x20 || cp == 0x7F) {
      // Control characters have no place in a page.
    } else if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (const char* name = classicName(cp)) {
      out += name;
    } else {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\[u%04X]", static_cast<unsigned>(cp));
      out += buf;
    }
  }
  return out;
}

std::string prose(const std::string& text) {
  return Escape(text, false);
}

std::string roffLiteral(const std::string& text) {
  return Escape(text, true);
}

/// A text line: one starting with '.' or '\'' would be read as a request, so "\&" (a
/// character of no width) goes before it.
std::string textLine(std::string line) {
  if (!line.empty() && (line[0] == '.' || line[0] == '\'')) line.insert(0, "\\&");
  return line + "\n";
}

std::string bold(const std::string& text) {
  return "\\fB" + roffLiteral(text) + "\\fR";
}

std::string italic(const std::string& text) {
  return "\\fI" + roffLiteral(text) + "\\fR";
}

/// A sentence: the help texts of the flag table have no closing full stop.
std::string sentence(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (!text.empty() && text.back() != '.' && text.back() != '!' && text.back() != '?') {
    text += '.';
  }
  return text;
}

std::string optionTag(const ManualFlag& f) {
  std::string tag;
  if (!f.Shorthand.empty()) tag = bold("-" + f.Shorthand) + ", ";
  tag += bold("--" + f.Name);
  if (!f.ValueType.empty()) tag += " " + italic(f.ValueType);
  return tag;
}

std::string options(const std::vector<ManualFlag>& flags, const std::string& name) {
  std::string s = ".SH OPTIONS\n";
  for (const auto& f : flags) {
    s += ".TP\n" + textLine(optionTag(f)) + textLine(prose(sentence(f.Help)));
    if (!f.ValueType.empty() && !f.Default.empty()) {
      s += textLine("Default: " + bold(f.Default) + ".");
    }
  }
  s += ".TP\n" + textLine(bold("-h") + ", " + bold("--help"));
  s += textLine(prose("Show the flags of " + name + " with their defaults and exit."));
  return s;
}

std::string taggedList(const std::vector<ManualEntry>& entries) {
  std::string s;
  for (const auto& e : entries) {
    s += ".TP\n" + textLine(bold(e.Term)) + textLine(prose(sentence(e.Text)));
  }
  return s;
}

std::string examplesSection(const std::vector<ManualEntry>& examples) {
  std::string s = ".SH EXAMPLES\n";
  for (const auto& e : examples) {
    s += ".PP\n" + textLine(prose(sentence(e.Text)));
    s += ".RS 4\n.EX\n" + textLine(roffLiteral(e.Term)) + ".EE\n.RE\n";
  }
  return s;
}

/// A double-quoted argument of a request line.
std::string quoted(const std::string& text) {
  std::string s = "\"";
  for (char c : roffLiteral(text)) {
    s += c == '"' ? std::string("\\(dq") : std::string(1, c);
  }
  return s + "\"";
}

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

}  // namespace

ManualSource ProductManual(std::string date) {
  ManualSource page;
  page.Name = kCommandName;
  page.Summary = kShortDescription;
  page.Version = kVersion;
  page.Date = std::move(date);
  page.Description = Description();
  for (const auto& f : Flags()) {
    page.Flags.push_back({f.Name, f.Shorthand, ValueType(f), DefaultText(f), f.Help});
  }
  page.ExitStatuses = ExitStatuses();
  page.ReportFolder = kReportFolder;
  page.Files = ReportFiles();
  page.Environment = EnvironmentVariables();
  page.Examples = Examples();
  return page;
}

std::string RenderManPage(const ManualSource& page) {
  std::string s = ".TH " + quoted(Upper(page.Name)) + " 1 " + quoted(page.Date) + " " +
                  quoted(page.Name + " " + page.Version) + " \"User Commands\"\n";
  // Flag values, file names and addresses are words a reader types: never hyphenate them, and
  // keep the spaces between words as written (left-aligned, not stretched to the margin).
  s += ".nh\n.ad l\n";
  s += ".SH NAME\n" + textLine(roffLiteral(page.Name) + " \\- " + prose(page.Summary));
  s += ".SH SYNOPSIS\n";
  s += textLine(bold(page.Name) + " [" + italic("flags") + "] " + italic("url") + " ...");
  s += ".br\n";
  s += textLine(bold(page.Name) + " " + bold("completion") + " " + bold("bash") + "|" +
                bold("zsh") + "|" + bold("fish") + "|" + bold("powershell"));
  s += ".SH DESCRIPTION\n";
  for (size_t i = 0; i < page.Description.size(); ++i) {
    if (i > 0) s += ".PP\n";
    s += textLine(prose(page.Description[i]));
  }
  s += options(page.Flags, page.Name);
  s += ".SH \"EXIT STATUS\"\n" + taggedList(page.ExitStatuses);
  s += ".SH FILES\n";
  s += textLine("Each site's reports are written into " + italic(page.ReportFolder) +
                " under the working directory:");
  s += taggedList(page.Files);
  s += ".SH ENVIRONMENT\n";
  s += textLine(
      "The outside tools are started with the same environment; wget, for one, reads the same "
      "proxy variables.");
  s += taggedList(page.Environment);
  s += examplesSection(page.Examples);
  s += ".SH \"SEE ALSO\"\n";
  s += textLine(bold("chromium") + "(1), " + bold("wget") + "(1), " + bold("pdfunite") + "(1)");
  return s;
}

}  // namespace kwa::cli
