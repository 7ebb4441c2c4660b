#pragma once
/// A stand-in browser for the printing tests, as a bash script. Started with
/// --remote-debugging-pipe it speaks the debugging protocol on its descriptors 3 and 4 (one tab,
/// a load event after each navigation, the end of the virtual time budget as soon as one is
/// set, the PDF `pdf` as the printed document); started with
/// --print-to-pdf=<file> it copies `pdf` there. It appends what it does to `log`:
///   "start <pid>" when started, "print <address>" per print over the pipe, "printed <address>"
///   once that print is answered, "fresh <address>" per print to a file, "close" when asked to
///   close.
/// `beforePrint` is shell text run before each print is answered (a sleep, a hang, a record).

#include <string>

#include "platform/base64.h"

namespace kwa::testing {

inline std::string FakeBrowserScript(const std::string& log, const std::string& pdf,
                                     const std::string& beforePrint = "") {
  const std::string data = platform::Base64Encode(pdf);
  return "#!/bin/bash\n"
         "log='" +
         log +
         "'\n"
         "echo \"start $$\" >> \"$log\"\n"
         "out=; in=; pipe=\n"
         "for a; do case $a in --print-to-pdf=*) out=${a#--print-to-pdf=};; file://*) in=$a;;\n"
         "  --remote-debugging-pipe) pipe=1;; esac; done\n"
         "if [ -n \"$out\" ]; then\n"
         "  echo \"fresh $in\" >> \"$log\"\n" +
         beforePrint + "\n  printf '%s' '" + pdf +
         "' > \"$out\"\n"
         "  exit 0\n"
         "fi\n"
         "[ -n \"$pipe\" ] || exit 1\n"
         "url=\n"
         "while IFS= read -r -d '' msg <&3; do\n"
         "  id=${msg#*\\\"id\\\":}; id=${id%%[,\\}]*}\n"
         "  method=${msg#*\\\"method\\\":\\\"}; method=${method%%\\\"*}\n"
         "  result='{}'\n"
         "  case $method in\n"
         "    Browser.getVersion) result='{\"product\":\"Stand-in/1\"}';;\n"
         "    Target.createTarget) result='{\"targetId\":\"T1\"}';;\n"
         "    Target.attachToTarget) result='{\"sessionId\":\"S1\"}';;\n"
         "    Page.navigate) url=${msg#*\\\"url\\\":\\\"}; url=${url%%\\\"*}; "
         "result='{\"frameId\":\"F1\"}';;\n"
         "    Page.printToPDF) echo \"print $url\" >> \"$log\"\n" +
         beforePrint + "\n      result='{\"data\":\"" + data +
         "\"}';;\n"
         "    Browser.close) echo close >> \"$log\"; printf '{\"id\":%s,\"result\":{}}\\0' \"$id\" "
         ">&4; exit 0;;\n"
         "  esac\n"
         "  printf '{\"id\":%s,\"result\":%s}\\0' \"$id\" \"$result\" >&4\n"
         "  [ \"$method\" = Page.printToPDF ] && echo \"printed $url\" >> \"$log\"\n"
         "  [ \"$method\" = Emulation.setVirtualTimePolicy ] && printf "
         "'{\"method\":\"Emulation.virtualTimeBudgetExpired\",\"sessionId\":\"S1\","
         "\"params\":{}}\\0' >&4\n"
         "  [ \"$method\" = Page.navigate ] && printf "
         "'{\"method\":\"Page.loadEventFired\",\"sessionId\":\"S1\",\"params\":{}}\\0' >&4\n"
         "done\n";
}

}  // namespace kwa::testing
