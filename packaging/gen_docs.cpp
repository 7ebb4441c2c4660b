/// Writes what the install step puts beside the binary, all made from the flag table:
///   kwa-gen-docs OUTDIR [DATE]
/// gives OUTDIR/korvane-web-audit.1 (the manual page, DATE in its footer) and the bash, zsh and
/// fish completion scripts under the names each shell looks for.

#include <cstdio>
#include <fstream>
#include <string>

#include "cli/completion.h"
#include "cli/flags.h"
#include "cli/manpage.h"

namespace {

bool Write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) std::fprintf(stderr, "kwa-gen-docs: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: kwa-gen-docs OUTDIR [DATE]\n");
    return 1;
  }
  const std::string dir = argv[1];
  const std::string name = kwa::cli::kCommandName;
  const std::string page =
      kwa::cli::RenderManPage(kwa::cli::ProductManual(argc == 3 ? argv[2] : ""));
  bool ok = Write(dir + "/" + name + ".1", page);
  ok = Write(dir + "/" + name + ".bash", *kwa::cli::CompletionScript("bash")) && ok;
  ok = Write(dir + "/_" + name, *kwa::cli::CompletionScript("zsh")) && ok;
  ok = Write(dir + "/" + name + ".fish", *kwa::cli::CompletionScript("fish")) && ok;
  return ok ? 0 : 1;
}
