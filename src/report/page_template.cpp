#include "report/page_template.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/text.h"

namespace kwa::report::tpl {

// ---------------------------------------------------------------------------------------------
// Values

Record& Record::Set(std::string name, Value value) {
  for (auto& [n, v] : fields_) {
    if (n == name) {
      v = std::move(value);
      return *this;
    }
  }
  fields_.emplace_back(std::move(name), std::move(value));
  return *this;
}

const Value* Record::Find(std::string_view name) const {
  for (const auto& [n, v] : fields_) {
    if (n == name) return &v;
  }
  return nullptr;
}

bool Value::Truthy() const {
  struct Visitor {
    bool operator()(std::monostate) const { return false; }
    bool operator()(bool b) const { return b; }
    bool operator()(int64_t v) const { return v != 0; }
    bool operator()(double v) const { return v != 0; }
    bool operator()(const std::string& s) const { return !s.empty(); }
    bool operator()(const Markup& m) const { return !m.empty(); }
    bool operator()(const TrustedURL& u) const { return !u.Str().empty(); }
    bool operator()(const List& l) const { return !l.empty(); }
    bool operator()(const Record&) const { return true; }
  };
  return std::visit(Visitor{}, data_);
}

std::string_view Value::KindName() const {
  static constexpr std::string_view kNames[] = {"no value", "truth value", "integer",
                                                "number",   "text",        "markup",
                                                "address",  "list",        "record"};
  return kNames[data_.index()];
}

// ---------------------------------------------------------------------------------------------
// Where a slot stands in the markup

namespace {

bool isURLAttribute(std::string_view attr) {
  static constexpr std::string_view kURLAttrs[] = {
      "href",       "src",        "action",  "formaction", "cite",    "poster",
      "background", "longdesc",   "usemap",  "codebase",   "data",    "manifest",
      "icon",       "xlink:href", "classid", "archive",    "profile", "ping"};
  return std::find(std::begin(kURLAttrs), std::end(kURLAttrs), attr) != std::end(kURLAttrs);
}

/// How a printed value is escaped, fixed at parse time by the slot's place.
enum class Escape { kText, kAttr, kURLStart, kURLPart };

/// A small HTML tokenizer that follows the template's own markup far enough to know, at every
/// slot, whether it stands in element text, in a quoted attribute value (and which one), or
/// somewhere no escaping can make safe.
struct HtmlContext {
  enum State {
    kText,
    kRcData,   // <title>, <textarea>: text, entities decoded, no tags
    kRawText,  // <script>, <style>: no escaping applies
    kComment,
    kDeclaration,
    kTag,
    kAttrName,
    kAfterAttrName,
    kBeforeValue,
    kQuoted,
    kUnquoted,
  };
  State State = kText;
  std::string Tag;  ///< the open tag's name, or the element whose end tag ends raw text
  bool EndTag = false;
  std::string Attr;  ///< the attribute being read
  char Quote = 0;
  bool ValueStart = false;  ///< nothing of the quoted value is written yet
  /// Text that ended a literal before it could be told what it is ("<" before a slot):
  /// a slot there would become part of a tag name or a comment marker.
  std::string Pending;

  /// Two places are the same when everything that decides the escape of what follows
  /// them is the same; what was read on the way there does not count.
  bool operator==(const HtmlContext& o) const {
    if (State != o.State || Pending != o.Pending) return false;
    switch (State) {
      case kText:
      case kComment:
      case kDeclaration:
        return true;
      case kRcData:
      case kRawText:
      case kTag:
        return Tag == o.Tag;
      case kQuoted:
        // Whether the value has begun matters only where it decides the escape: in an
        // address, whose start meets the scheme filter.
        return Tag == o.Tag && Attr == o.Attr && Quote == o.Quote &&
               (ValueStart == o.ValueStart || !isURLAttribute(Attr));
      default:
        return Tag == o.Tag && Attr == o.Attr;
    }
  }

  void feed(std::string_view chunk) {
    std::string buf = Pending + std::string(chunk);
    Pending.clear();
    std::string_view s = buf;
    size_t i = 0;
    while (i < s.size()) i = step(s, i);
  }

  std::string describe() const {
    if (!Pending.empty()) return "the start of a tag or comment (\"" + Pending + "\")";
    switch (State) {
      case kText:
        return "element text";
      case kRcData:
        return "text of <" + Tag + ">";
      case kRawText:
        return "the content of <" + Tag + ">";
      case kComment:
        return "an HTML comment";
      case kDeclaration:
        return "a declaration";
      case kQuoted:
        return "the value of attribute " + Attr + " of <" + Tag + ">";
      case kUnquoted:
        return "the unquoted value of attribute " + Attr + " of <" + Tag + ">";
      default:
        return "the tag <" + Tag + ">";
    }
  }

 private:
  static bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == ':' || c == '_';
  }
  static bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
  }

  /// Reads a tag name at `i` (just after "<" or "</") and enters the tag.
  size_t openTag(std::string_view s, size_t i, bool end) {
    size_t j = i;
    while (j < s.size() && isNameChar(s[j])) ++j;
    Tag = platform::AsciiLower(s.substr(i, j - i));
    EndTag = end;
    Attr.clear();
    State = kTag;
    return j;
  }

  void closeTag() {
    Attr.clear();
    if (!EndTag && (Tag == "script" || Tag == "style")) {
      State = kRawText;
    } else if (!EndTag && (Tag == "title" || Tag == "textarea")) {
      State = kRcData;
    } else {
      State = kText;
    }
  }

  size_t step(std::string_view s, size_t i) {
    char c = s[i];
    auto at = [&](size_t k) { return k < s.size() ? s[k] : '\0'; };
    // The literal ends before what starts at `i` can be recognised: keep it for the next one.
    auto short_of = [&](size_t n) {
      if (i + n <= s.size()) return false;
      Pending = std::string(s.substr(i));
      return true;
    };
    switch (State) {
      case kText:
        if (c != '<') return i + 1;
        if (short_of(2) || (at(i + 1) == '!' && short_of(4)) || (at(i + 1) == '/' && short_of(3))) {
          return s.size();
        }
        if (s.substr(i).starts_with("<!--")) {
          State = kComment;
          return i + 4;
        }
        if (std::isalpha(static_cast<unsigned char>(at(i + 1))) != 0)
          return openTag(s, i + 1, false);
        if (at(i + 1) == '/' && std::isalpha(static_cast<unsigned char>(at(i + 2))) != 0) {
          return openTag(s, i + 2, true);
        }
        if (at(i + 1) == '!' || at(i + 1) == '?') {
          State = kDeclaration;
          return i + 2;
        }
        return i + 1;
      case kRcData:
      case kRawText: {
        std::string close = "</" + Tag;
        if (c == '<' && short_of(close.size())) return s.size();
        if (c == '<' && platform::AsciiLower(s.substr(i, close.size())) == close) {
          return openTag(s, i + 2, true);
        }
        return i + 1;
      }
      case kComment:
        if (c == '-' && short_of(3)) return s.size();
        if (s.substr(i).starts_with("-->")) {
          State = kText;
          return i + 3;
        }
        return i + 1;
      case kDeclaration:
        if (c == '>') State = kText;
        return i + 1;
      case kTag:
        if (c == '>') {
          closeTag();
        } else if (!isSpace(c) && c != '/') {
          Attr = std::string(1, platform::AsciiLower(c));
          State = kAttrName;
        }
        return i + 1;
      case kAttrName:
        if (c == '=') {
          State = kBeforeValue;
        } else if (c == '>') {
          closeTag();
        } else if (isSpace(c)) {
          State = kAfterAttrName;
        } else if (c == '/') {
          State = kTag;
        } else {
          Attr += platform::AsciiLower(c);
        }
        return i + 1;
      case kAfterAttrName:
        if (c == '=') {
          State = kBeforeValue;
        } else if (c == '>') {
          closeTag();
        } else if (!isSpace(c)) {
          State = kTag;
          return i;
        }
        return i + 1;
      case kBeforeValue:
        if (c == '"' || c == '\'') {
          Quote = c;
          ValueStart = true;
          State = kQuoted;
        } else if (c == '>') {
          closeTag();
        } else if (!isSpace(c)) {
          State = kUnquoted;
        }
        return i + 1;
      case kQuoted:
        if (c == Quote) {
          State = kTag;
          Quote = 0;
          ValueStart = false;
        } else {
          ValueStart = false;
        }
        return i + 1;
      case kUnquoted:
        if (isSpace(c)) {
          State = kTag;
        } else if (c == '>') {
          closeTag();
        }
        return i + 1;
    }
    return i + 1;
  }
};

/// The escape for a slot at `ctx`, or an error saying why nothing can make the place safe.
Result<Escape> escapeFor(const HtmlContext& ctx) {
  if (!ctx.Pending.empty()) return Fail("a value cannot be placed in " + ctx.describe());
  switch (ctx.State) {
    case HtmlContext::kText:
    case HtmlContext::kRcData:
      return Escape::kText;
    case HtmlContext::kQuoted:
      if (ctx.Attr.starts_with("on") || ctx.Attr == "style" || ctx.Attr == "srcset") {
        return Fail("a value cannot be placed in " + ctx.describe());
      }
      if (isURLAttribute(ctx.Attr)) return ctx.ValueStart ? Escape::kURLStart : Escape::kURLPart;
      return Escape::kAttr;
    default:
      return Fail("a value cannot be placed in " + ctx.describe());
  }
}

// ---------------------------------------------------------------------------------------------
// Expressions

struct Term {
  enum Kind { kPath, kDot, kIndex, kInt, kText } Kind = kPath;
  std::vector<std::string> Path;
  int64_t Number = 0;
  std::string Literal;  ///< kText: the quoted text without its quotes
  std::string Text;     ///< as written, for messages
};

/// A term, or a call of a registered function whose arguments are expressions in turn
/// ("axeBadge (len AxeViolations)").
struct Expr {
  std::string Func;  ///< empty: `term` alone
  Term Operand;
  std::vector<Expr> Args;
  std::string Text;  ///< as written, for messages
};

bool isIdentifier(std::string_view s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0])) != 0) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
  });
}

Result<Term> parseTerm(std::string_view w) {
  Term t;
  t.Text = std::string(w);
  if (w == ".") {
    t.Kind = Term::kDot;
    return t;
  }
  if (w == "@index") {
    t.Kind = Term::kIndex;
    return t;
  }
  if (w[0] == '"') {
    if (w.size() < 2 || w.back() != '"') return Fail("unterminated text " + t.Text);
    t.Kind = Term::kText;
    t.Literal = std::string(w.substr(1, w.size() - 2));
    return t;
  }
  if (std::isdigit(static_cast<unsigned char>(w[0])) != 0 || (w[0] == '-' && w.size() > 1)) {
    auto [ptr, ec] = std::from_chars(w.data(), w.data() + w.size(), t.Number);
    if (ec != std::errc() || ptr != w.data() + w.size()) return Fail("bad number " + t.Text);
    t.Kind = Term::kInt;
    return t;
  }
  size_t start = 0;
  while (true) {
    size_t dot = w.find('.', start);
    std::string_view part = w.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (!isIdentifier(part)) return Fail("bad name " + t.Text);
    t.Path.emplace_back(part);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return t;
}

/// Words, quoted texts (no escapes inside) and single parentheses of an action.
std::vector<std::string_view> tokens(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    if (std::isspace(static_cast<unsigned char>(s[i])) != 0) {
      ++i;
      continue;
    }
    if (s[i] == '"') {
      size_t close = s.find('"', i + 1);
      size_t end = close == std::string_view::npos ? s.size() : close + 1;
      out.push_back(s.substr(i, end - i));
      i = end;
      continue;
    }
    if (s[i] == '(' || s[i] == ')') {
      out.push_back(s.substr(i, 1));
      ++i;
      continue;
    }
    size_t j = i;
    while (j < s.size() && std::isspace(static_cast<unsigned char>(s[j])) == 0 && s[j] != '(' &&
           s[j] != ')') {
      ++j;
    }
    out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

class ExprParser {
 public:
  ExprParser(std::string_view text, const FuncMap& funcs) : toks_(tokens(text)), funcs_(funcs) {}

  Result<Expr> Parse() {
    if (toks_.empty()) return Fail("empty action");
    auto e = Call();
    if (!e) return e;
    if (pos_ != toks_.size()) return Fail("unexpected \"" + std::string(toks_[pos_]) + "\"");
    return e;
  }

 private:
  /// A function name with its arguments up to the end or the closing parenthesis, or a
  /// single term.
  Result<Expr> Call() {
    Expr e;
    if (pos_ >= toks_.size() || toks_[pos_] == ")") return Fail("missing operand");
    std::string_view first = toks_[pos_];
    if (first != "(" && funcs_.contains(first)) {
      e.Func = std::string(first);
      e.Text = e.Func;
      ++pos_;
      while (pos_ < toks_.size() && toks_[pos_] != ")") {
        auto a = operand();
        if (!a) return a;
        e.Text += " " + a->Text;
        e.Args.push_back(std::move(*a));
      }
      return e;
    }
    auto a = operand();
    if (!a) return a;
    if (pos_ < toks_.size() && toks_[pos_] != ")") {
      return Fail("function \"" + std::string(first) + "\" not defined");
    }
    return a;
  }

  Result<Expr> operand() {
    std::string_view t = toks_[pos_++];
    if (t == "(") {
      auto inner = Call();
      if (!inner) return inner;
      if (pos_ >= toks_.size() || toks_[pos_] != ")") return Fail("missing )");
      ++pos_;
      inner->Text = "(" + inner->Text + ")";
      return inner;
    }
    if (funcs_.contains(t)) {
      // A bare function name as an argument is a call without arguments.
      Expr e;
      e.Func = std::string(t);
      e.Text = e.Func;
      return e;
    }
    auto term = parseTerm(t);
    if (!term) return std::unexpected(term.error());
    Expr e;
    e.Text = term->Text;
    e.Operand = std::move(*term);
    return e;
  }

  std::vector<std::string_view> toks_;
  const FuncMap& funcs_;
  size_t pos_ = 0;
};

Result<Expr> parseExpr(std::string_view s, const FuncMap& funcs) {
  return ExprParser(s, funcs).Parse();
}

/// The first word of an action, which its closing action repeats.
std::string firstWord(std::string_view s) {
  auto toks = tokens(s);
  return toks.empty() ? std::string() : std::string(toks[0]);
}

Result<Value> builtinLen(std::span<const Value> args) {
  if (args.size() != 1) return Fail("len: wants 1 argument");
  if (const auto* l = args[0].get<List>()) return Value(static_cast<int64_t>(l->size()));
  if (const auto* s = args[0].get<std::string>()) return Value(static_cast<int64_t>(s->size()));
  return Fail("len of " + std::string(args[0].KindName()));
}

Result<Value> builtinNot(std::span<const Value> args) {
  if (args.size() != 1) return Fail("not: wants 1 argument");
  return Value(!args[0].Truthy());
}

/// True when two texts, two integers or two truth values are equal.
Result<Value> builtinEq(std::span<const Value> args) {
  if (args.size() != 2) return Fail("eq: wants 2 arguments");
  const auto& a = args[0].data();
  const auto& b = args[1].data();
  if (a.index() != b.index()) {
    return Fail("eq of a " + std::string(args[0].KindName()) + " and a " +
                std::string(args[1].KindName()));
  }
  if (const auto* s = std::get_if<std::string>(&a)) return Value(*s == std::get<std::string>(b));
  if (const auto* i = std::get_if<int64_t>(&a)) return Value(*i == std::get<int64_t>(b));
  if (const auto* t = std::get_if<bool>(&a)) return Value(*t == std::get<bool>(b));
  return Fail("eq of a " + std::string(args[0].KindName()));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Parsing

struct PageTemplate::Node {
  enum Kind { kText, kSlot, kSection } Kind = kText;
  std::string Text;
  Expr Expression;
  Escape EscapeAs = Escape::kText;
  bool Inverted = false;
  std::vector<Node> Body;
  std::vector<Node> Otherwise;
  int Line = 0;
};

Result<PageTemplate> PageTemplate::Parse(std::string name, std::string_view text, FuncMap funcs) {
  funcs.try_emplace("len", builtinLen);
  funcs.try_emplace("not", builtinNot);
  funcs.try_emplace("eq", builtinEq);

  struct Open {
    Node Opened;
    HtmlContext AtOpen;
    bool InElse = false;
    std::string CloseName;
  };
  std::vector<Node> top;
  std::vector<Open> stack;
  HtmlContext ctx;
  auto current = [&]() -> std::vector<Node>& {
    if (stack.empty()) return top;
    return stack.back().InElse ? stack.back().Opened.Otherwise : stack.back().Opened.Body;
  };
  auto line_at = [&](size_t pos) {
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + pos, '\n'));
  };
  auto fail = [&](size_t pos, const std::string& msg) {
    return Fail("template " + name + ": line " + std::to_string(line_at(pos)) + ": " + msg);
  };

  size_t pos = 0;
  while (pos < text.size()) {
    size_t open = text.find("{{", pos);
    std::string_view literal = text.substr(pos, open == std::string_view::npos ? open : open - pos);
    if (!literal.empty()) {
      ctx.feed(literal);
      Node n;
      n.Kind = Node::kText;
      n.Text = std::string(literal);
      current().push_back(std::move(n));
    }
    if (open == std::string_view::npos) break;
    size_t close = text.find("}}", open + 2);
    if (close == std::string_view::npos) return fail(open, "unclosed action");
    std::string_view action = text.substr(open + 2, close - open - 2);
    while (!action.empty() && std::isspace(static_cast<unsigned char>(action.front())) != 0) {
      action.remove_prefix(1);
    }
    while (!action.empty() && std::isspace(static_cast<unsigned char>(action.back())) != 0) {
      action.remove_suffix(1);
    }
    pos = close + 2;
    const int line = line_at(open);

    if (action.starts_with("!")) continue;
    if (action.starts_with("#") || action.starts_with("^")) {
      auto expr = parseExpr(action.substr(1), funcs);
      if (!expr) return fail(open, expr.error().Message);
      Open o;
      o.Opened.Kind = Node::kSection;
      o.Opened.Inverted = action[0] == '^';
      o.Opened.Line = line;
      o.CloseName = firstWord(action.substr(1));
      o.Opened.Expression = std::move(*expr);
      o.AtOpen = ctx;
      stack.push_back(std::move(o));
      continue;
    }
    if (action == "else") {
      if (stack.empty() || stack.back().InElse) return fail(open, "{{else}} outside a section");
      if (!(ctx == stack.back().AtOpen)) {
        return fail(open, "the block before {{else}} ends in " + ctx.describe() + " but began in " +
                              stack.back().AtOpen.describe());
      }
      stack.back().InElse = true;
      continue;
    }
    if (action.starts_with("/")) {
      std::string closing = firstWord(action.substr(1));
      if (stack.empty()) return fail(open, "{{/" + closing + "}} closes nothing");
      if (stack.back().CloseName != closing) {
        return fail(open,
                    "{{/" + closing + "}} closes the section {{#" + stack.back().CloseName + "}}");
      }
      if (!(ctx == stack.back().AtOpen)) {
        return fail(open, "section " + closing + " ends in " + ctx.describe() + " but began in " +
                              stack.back().AtOpen.describe());
      }
      Node done = std::move(stack.back().Opened);
      stack.pop_back();
      current().push_back(std::move(done));
      continue;
    }
    auto expr = parseExpr(action, funcs);
    if (!expr) return fail(open, expr.error().Message);
    auto escape = escapeFor(ctx);
    if (!escape) return fail(open, "{{" + std::string(action) + "}}: " + escape.error().Message);
    Node n;
    n.Kind = Node::kSlot;
    n.Expression = std::move(*expr);
    n.EscapeAs = *escape;
    n.Line = line;
    current().push_back(std::move(n));
  }
  if (!stack.empty()) {
    return Fail("template " + name + ": line " + std::to_string(stack.back().Opened.Line) +
                ": section " + stack.back().CloseName + " is never closed");
  }

  PageTemplate t;
  t.name_ = std::move(name);
  t.funcs_ = std::move(funcs);
  t.nodes_ = std::make_shared<const std::vector<Node>>(std::move(top));
  return t;
}

// ---------------------------------------------------------------------------------------------
// Rendering

namespace {

struct Scope {
  const Value* Current;
  int64_t Index;  ///< position in the enclosing list, or -1
};

/// A value that is either borrowed from the data or made by a function call.
struct Evaluated {
  const Value* Ref = nullptr;
  Value Owned;
  const Value& get() const { return Ref != nullptr ? *Ref : Owned; }
};

Result<Evaluated> evalTerm(const Term& t, const std::vector<Scope>& scopes) {
  Evaluated out;
  switch (t.Kind) {
    case Term::kInt:
      out.Owned = Value(t.Number);
      return out;
    case Term::kText:
      out.Owned = Value(t.Literal);
      return out;
    case Term::kDot:
      out.Ref = scopes.back().Current;
      return out;
    case Term::kIndex:
      for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
        if (it->Index >= 0) {
          out.Owned = Value(it->Index);
          return out;
        }
      }
      return Fail("@index outside a list");
    case Term::kPath:
      break;
  }
  const Value* v = nullptr;
  for (auto it = scopes.rbegin(); it != scopes.rend() && v == nullptr; ++it) {
    if (const auto* r = it->Current->get<Record>()) v = r->Find(t.Path[0]);
  }
  if (v == nullptr) return Fail("no field " + t.Path[0]);
  for (size_t k = 1; k < t.Path.size(); ++k) {
    const auto* r = v->get<Record>();
    const Value* next = r != nullptr ? r->Find(t.Path[k]) : nullptr;
    if (next == nullptr) return Fail("no field " + t.Path[k] + " in " + t.Text);
    v = next;
  }
  out.Ref = v;
  return out;
}

std::string scalar(const Value& v) {
  struct Visitor {
    std::string operator()(std::monostate) const { return ""; }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(int64_t v) const { return std::to_string(v); }
    std::string operator()(double v) const {
      char buf[32];
      auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
      return std::string(buf, ptr);
    }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(const Markup& m) const { return m.Str(); }
    std::string operator()(const TrustedURL& u) const { return u.Str(); }
    std::string operator()(const List&) const { return ""; }
    std::string operator()(const Record&) const { return ""; }
  };
  return std::visit(Visitor{}, v.data());
}

class Renderer {
 public:
  Renderer(const FuncMap& funcs, const std::string& name, std::string& out)
      : funcs_(funcs), name_(name), out_(out) {}

  Status Run(const std::vector<PageTemplate::Node>& nodes, std::vector<Scope>& scopes) {
    for (const auto& n : nodes) {
      if (auto s = one(n, scopes); !s) return s;
    }
    return {};
  }

 private:
  Result<Evaluated> eval(const Expr& e, const std::vector<Scope>& scopes) {
    if (e.Func.empty()) return evalTerm(e.Operand, scopes);
    std::vector<Value> args;
    args.reserve(e.Args.size());
    for (const auto& a : e.Args) {
      auto v = eval(a, scopes);
      if (!v) return std::unexpected(v.error());
      args.push_back(v->get());
    }
    auto r = funcs_.find(e.Func)->second(args);
    if (!r) return Fail(e.Func + ": " + r.error().Message);
    Evaluated out;
    out.Owned = std::move(*r);
    return out;
  }

  Status Print(const PageTemplate::Node& n, const Value& v) {
    if (v.get<List>() != nullptr || v.get<Record>() != nullptr) {
      return Fail("cannot print a " + std::string(v.KindName()));
    }
    switch (n.EscapeAs) {
      case Escape::kText:
        out_ += v.get<Markup>() != nullptr ? v.get<Markup>()->Str() : EscapeHTML(scalar(v));
        break;
      case Escape::kAttr:
        out_ += EscapeHTML(scalar(v));
        break;
      case Escape::kURLStart:
        out_ += EscapeHTML(v.get<TrustedURL>() != nullptr ? v.get<TrustedURL>()->Str()
                                                          : FilterURL(scalar(v)));
        break;
      case Escape::kURLPart:
        out_ += EscapeHTML(EscapeURLPart(scalar(v)));
        break;
    }
    return {};
  }

  Status one(const PageTemplate::Node& n, std::vector<Scope>& scopes) {
    if (n.Kind == PageTemplate::Node::kText) {
      out_ += n.Text;
      return {};
    }
    auto ev = eval(n.Expression, scopes);
    if (!ev) return located(n, ev.error().Message);
    const Value& v = ev->get();
    if (n.Kind == PageTemplate::Node::kSlot) {
      if (auto s = Print(n, v); !s) return located(n, s.error().Message);
      return {};
    }
    if (const auto* list = v.get<List>()) {
      if (list->empty() != n.Inverted) return Run(n.Otherwise, scopes);
      if (n.Inverted) return Run(n.Body, scopes);
      for (size_t i = 0; i < list->size(); ++i) {
        scopes.push_back({&(*list)[i], static_cast<int64_t>(i)});
        auto s = Run(n.Body, scopes);
        scopes.pop_back();
        if (!s) return s;
      }
      return {};
    }
    if (v.Truthy() == n.Inverted) return Run(n.Otherwise, scopes);
    if (n.Inverted) return Run(n.Body, scopes);
    scopes.push_back({&v, -1});
    auto s = Run(n.Body, scopes);
    scopes.pop_back();
    return s;
  }

  Status located(const PageTemplate::Node& n, const std::string& msg) {
    return Fail("template " + name_ + ": line " + std::to_string(n.Line) + ": {{" +
                n.Expression.Text + "}}: " + msg);
  }

  const FuncMap& funcs_;
  const std::string& name_;
  std::string& out_;
};

}  // namespace

Status PageTemplate::Render(const Value& data, std::string& out) const {
  std::vector<Scope> scopes{{&data, -1}};
  Renderer r(funcs_, name_, out);
  return r.Run(*nodes_, scopes);
}

}  // namespace kwa::report::tpl
