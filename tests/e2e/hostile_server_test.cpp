// Answers a careless or hostile server may give, checked on the built binary: whatever a
// page's server sends costs that page at most, never the run.

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/files.h"
#include "raw_server.h"
#include "test_support.h"

namespace kwa::testing {
namespace {

std::string Page(const std::string& html) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
         std::to_string(html.size()) + "\r\nConnection: close\r\n\r\n" + html;
}

TEST(HostileServer, AContentLengthOfTwoGigabytesWithTenBytesCostsOnePage) {
  RawServer site([](const std::string& path) {
    if (path == "/") {
      return Page(
          "<html><head><title>Home</title></head><body>"
          "<a href=\"/big\">big</a> <a href=\"/ok\">ok</a></body></html>");
    }
    if (path == "/ok") return Page("<html><head><title>Fine</title></head><body>x</body></html>");
    if (path == "/big") {
      return std::string(
          "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 2147483000\r\n"
          "Connection: close\r\n\r\n0123456789");
    }
    return std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  });

  ScratchDir scratch;
  FakeBin bin(scratch);
  for (const char* tool : {"lighthouse", "wget", "sitespeed.io", "axe", "pa11y", "docker"}) {
    bin.AddScript(tool, "exit 0");
  }
  // A memory limit below the announced size makes an allocation of it fail, as it would on a
  // smaller machine or under a ulimit: AddressSanitizer's own limit where it runs (it cannot
  // start under a ulimit), else the shell's ulimit on address space (1.85 GiB: room for the
  // program, none for one block of 2 GiB).
  RunRequest request;
  request.Cwd = scratch.Path();
  request.Env["PATH"] = bin.Path();
  std::vector<std::string> args = {"--discover-only", "--crawler", "crawler", site.Url("/")};
  ProgramRun run;
#if defined(__SANITIZE_ADDRESS__)
  const char* asan = std::getenv("ASAN_OPTIONS");
  request.Env["ASAN_OPTIONS"] =
      std::string(asan != nullptr ? asan : "") + ":max_allocation_size_mb=512";
  request.Args = args;
  run = RunBinary(request);
#else
  request.Args = {"-c", "ulimit -v 1945600 && exec \"$0\" \"$@\"", kBinary};
  request.Args.insert(request.Args.end(), args.begin(), args.end());
  run = RunProgram("/bin/sh", request);
#endif

  EXPECT_EQ(run.Status, 0) << run.Out << run.Err;
  EXPECT_EQ(run.Err.find("AddressSanitizer"), std::string::npos) << run.Err;
  EXPECT_EQ(run.Err.find("terminate"), std::string::npos) << run.Err;
  std::string pages;
  for (const auto& f : platform::WalkFiles(scratch.Path() + "/lighthouse-reports")) {
    if (f.ends_with("/pages.tsv")) pages += Slurp(f);
  }
  EXPECT_NE(pages.find(site.Url("/ok")), std::string::npos) << "the run did not go on\n"
                                                            << pages << run.Out;
  EXPECT_GE(site.Connections(), 3) << "the hostile page was never asked for";
}

}  // namespace
}  // namespace kwa::testing
