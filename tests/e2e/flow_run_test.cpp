// User flows in a whole run, with a stand-in for the replay: the built program against a
// two-page site on 127.0.0.1, a stand-in Lighthouse for the pages and a `node` that answers
// for our flow script as the script does (its manifest, Lighthouse's flow report from a real
// replay of the same recording) and hands every other script to the real node. What is
// tested here is the run around the replay: its order, the journal, an interrupt and resume,
// shards and merge, the refusals at start. The replay itself is tested for real beside the
// runner.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "http_server.h"
#include "platform/process.h"
#include "started_program.h"
#include "test_support.h"

namespace kwa::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;

constexpr const char* kSkipAll = "observatory,zap,siteone,axe,pa11y,sitespeed";

/// The stand-in's replay, in Python: reads the settings the program wrote, logs
/// "<title> <device>", hangs when the file `hang` names the title (as a run killed in the
/// middle of a flow leaves it), fails at the Recorder step the file `fail` holds, else
/// measures every step of the plan; writes the flow report files and prints the manifest.
constexpr const char* kReplay = R"PY(
import json, os, sys, time
settings = json.load(open(sys.argv[1]))
base = os.environ['KWA_FAKE_FLOW']
title = json.loads(settings['recording'])['title']
open(base + '/flows.log', 'a').write(title + ' ' + settings['device'] + '\n')
if os.path.exists(base + '/hang') and open(base + '/hang').read().strip() == title:
    open(base + '/hung', 'w').close()
    for _ in range(3000):
        if os.path.exists(base + '/release'): break
        time.sleep(0.1)
    sys.exit(1)
report = json.load(open(base + '/flow.report.json'))
plan = settings['plan']
steps = json.loads(settings['recording'])['steps']
fail_at = int(open(base + '/fail').read()) if os.path.exists(base + '/fail') else 0
manifest = {'steps': [], 'failedAt': 0, 'failedType': '', 'error': '', 'flowReport': True}
kept = []
for k, p in enumerate(plan):
    if fail_at and p['first'] <= fail_at <= p['last'] and not manifest['failedAt']:
        manifest['steps'].append({'state': 'failed'})
        manifest.update(failedAt=fail_at, failedType=steps[fail_at - 1]['type'],
                        error='Timed out after waiting 30000ms')
    elif manifest['failedAt']:
        manifest['steps'].append({'state': 'notRun'})
    else:
        manifest['steps'].append({'state': 'measured', 'result': len(kept)})
        kept.append(report['steps'][k])
report['steps'] = kept
out = settings['outBase']
json.dump(report, open(out + '.flow.report.json', 'w'))
open(out + '.flow.report.html', 'w').write('<p>flow report</p>')
for k, s in enumerate(manifest['steps']):
    if s['state'] == 'measured':
        open(out + '.step%d.report.html' % (k + 1), 'w').write('<p>step report</p>')
print(json.dumps(manifest))
)PY";

class FlowRun : public ::testing::Test {
 protected:
  FlowRun() : fakes_(scratch_) {
    site_.Page("/",
               "<html><head><title>Home</title></head><body><a href=\"/p1\">p1</a>"
               "</body></html>");
    site_.Page("/p1", "<html><head><title>P1</title></head><body>p1</body></html>");
    site_.Page("/sitemap.xml",
               "<?xml version=\"1.0\"?><urlset "
               "xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\"><url><loc>" +
                   site_.Url("/") + "</loc></url><url><loc>" + site_.Url("/p1") +
                   "</loc></url></urlset>",
               "application/xml");
    const std::string port = site_.Url().substr(site_.Url().rfind(':') + 1);
    auto withPort = [&port](std::string text) {
      for (size_t at; (at = text.find("PORT")) != std::string::npos;) text.replace(at, 4, port);
      return text;
    };
    // The same journey under two titles: two flows of the site.
    search_ = scratch_.Write("search.json", withPort(ReadFixture("flows/search.json")));
    Json again = Json::parse(withPort(ReadFixture("flows/search.json")));
    again["title"] = "Search again";
    again_ = scratch_.Write("again.json", again.dump());
    scratch_.Write("flow.report.json", withPort(ReadFixture("flows/search.flow.report.json")));
    scratch_.Write("replay.py", kReplay);

    const std::string lhReport =
        scratch_.Write("lh.json", ReadFixture("lighthouse/about-page.report.json"));
    fakes_.AddScript("lighthouse",
                     "[ \"$1\" = --version ] && { echo 12.8.2; exit 0; }\n"
                     "for a; do case \"$a\" in --output-path=*) out=${a#--output-path=};; "
                     "http://*) url=$a;; esac; done\n"
                     "echo \"$url\" >> '" +
                         scratch_.Path() + "/pages.log'\ncat '" + lhReport +
                         "' > \"$out.report.json\"\necho '<p>report</p>' > \"$out.report.html\"\n");
    const std::string node = platform::LookPath("node");
    fakes_.AddScript("node", "case \"$1\" in */flow_runner.mjs) exec python3 '" + scratch_.Path() +
                                 "/replay.py' \"$2\";; esac\nexec '" + node + "' \"$@\"\n");
    fakes_.AddFailing({"axe", "pa11y", "sitespeed.io", "docker", "wget"});
    fakes_.AddScript("google-chrome", "exit 1");  // no PDF printing: not what is tested here
    env_["PATH"] = fakes_.SearchPath();
    env_["KWA_FAKE_FLOW"] = scratch_.Path();
    fs::create_directories(tmp_);
    env_["TMPDIR"] = tmp_;
    fs::create_directories(work_);
  }

  RunRequest Call(std::vector<std::string> args, const std::string& cwd = "") const {
    RunRequest call;
    call.Args = std::move(args);
    call.Cwd = cwd.empty() ? work_ : cwd;
    call.Env = env_;
    return call;
  }

  std::vector<std::string> Replays() const { return Lines(Slurp(scratch_.Path() + "/flows.log")); }

  /// Each flow of a results.json: "<title>: <state of each step on the first device>".
  static std::vector<std::string> FlowStates(const std::string& dir) {
    Json doc = Json::parse(Slurp(dir + "/results.json"), nullptr, false);
    std::vector<std::string> out;
    if (!doc.is_object() || !doc.contains("flows")) return out;
    for (const Json& flow : doc["flows"]) {
      std::string line = flow.value("title", std::string("?")) + ":";
      if (flow["runs"].empty()) line += " no replay";
      for (const Json& step : flow["runs"].empty() ? Json::array() : flow["runs"][0]["steps"]) {
        line += " " + step.value("state", std::string("?"));
      }
      out.push_back(line);
    }
    return out;
  }

  TestServer site_;
  ScratchDir scratch_;
  FakeBin fakes_;
  std::map<std::string, std::string> env_;
  std::string search_, again_;
  const std::string tmp_ = scratch_.Path() + "/tmp";
  const std::string work_ = scratch_.Path() + "/work";
};

// The flows run after the pages, in the order given; a flow that fails at a step ends there
// with its reason, and the run, its other flow and its pages stay whole.
TEST_F(FlowRun, FlowsRunAfterThePagesAndAFailingStepEndsOnlyItsFlow) {
  scratch_.Write("fail", "4");
  // A limit on a step measured before the failure passes; one on the failed step is not
  // measured, which fails the budget.
  const std::string budget = scratch_.Write(
      "budget.json", R"([{"flow": "search.json", "step": 1, "minScore": {"performance": 10}},
                         {"flow": "Search again", "step": 3, "maxMetric": {"tbt": 100000}}])");
  ProgramRun ran = RunBinary(Call({site_.Url(), "--crawler", "sitemap", "--skip", kSkipAll,
                                   "--flow", search_, "--flow", again_, "--budget", budget}));
  ASSERT_EQ(ran.Status, 2) << ran.Out << ran.Err;
  EXPECT_EQ(Replays(),
            (std::vector<std::string>{"Search the catalogue mobile", "Search again mobile"}));
  const size_t lastPage = ran.Out.find("[2/2]");
  const size_t firstFlow = ran.Out.find("Flow 1/2: Search the catalogue (search.json)");
  ASSERT_NE(firstFlow, std::string::npos) << ran.Out;
  EXPECT_LT(lastPage, firstFlow) << ran.Out;
  EXPECT_NE(ran.Out.find("✖ step 4 (click) failed: Timed out after waiting 30000ms"),
            std::string::npos)
      << ran.Out;

  auto dirs = Folders(work_ + "/lighthouse-reports");
  ASSERT_EQ(dirs.size(), 1u);
  const std::string dir = dirs[0];
  EXPECT_EQ(FlowStates(dir), (std::vector<std::string>{
                                 "Search the catalogue: measured measured failed not run not run",
                                 "Search again: measured measured failed not run not run"}));
  EXPECT_EQ(ResultsSchemaErrors(dir + "/results.json"), "");
  EXPECT_TRUE(fs::exists(dir + "/flow_search.flow.report.html"));
  EXPECT_TRUE(fs::exists(dir + "/flow_again.step1.report.html"));
  EXPECT_FALSE(fs::exists(dir + "/flow_again.step3.report.html")) << "the failed step has none";
  EXPECT_EQ(Lines(Slurp(scratch_.Path() + "/pages.log")).size(), 2u);
  EXPECT_TRUE(fs::exists(dir + "/journal/flows/1.json"));
  EXPECT_TRUE(fs::exists(dir + "/journal/flows/2.json"));
  const std::string junit = Slurp(dir + "/junit.xml");
  EXPECT_EQ(CountOf(junit, "<testcase "), 2u) << junit;
  EXPECT_EQ(CountOf(junit, "<failure "), 1u) << junit;
  EXPECT_NE(junit.find("flow &quot;Search again&quot;"), std::string::npos) << junit;
  EXPECT_NE(junit.find("not measured"), std::string::npos) << junit;
  const std::string summary = Slurp(dir + "/summary.md");
  EXPECT_NE(summary.find("## Flows"), std::string::npos) << summary;

  // A budget on a flow the run does not have, or a step it does not measure, is refused at start.
  for (const char* rule : {R"([{"flow": "checkout.json", "minScore": {"seo": 90}}])",
                           R"([{"flow": "search.json", "step": 9, "minScore": {"seo": 90}}])"}) {
    const std::string bad = scratch_.Write("bad.json", rule);
    ProgramRun refused =
        RunBinary(Call({site_.Url(), "--skip", kSkipAll, "--flow", search_, "--budget", bad}));
    EXPECT_EQ(refused.Status, 1) << rule << refused.Err;
    EXPECT_NE(refused.Err.find("budget " + bad + ": rule 1"), std::string::npos) << refused.Err;
  }
}

TEST_F(FlowRun, AKilledRunResumesAtTheFirstFlowNotFinished) {
  scratch_.Write("hang", "Search again");
  auto program =
      StartBinary(Call({site_.Url(), "--crawler", "sitemap", "--skip", kSkipAll, "--preset",
                        "mobile,desktop", "--flow", search_, "--flow", again_}));
  ASSERT_TRUE(AppearsWithin(scratch_.Path() + "/hung", 120s)) << program->Out();
  program->Signal(SIGTERM);
  auto ended = program->Wait(60s);
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->Status, 143) << ended->Out << ended->Err;
  scratch_.Write("release", "");
  fs::remove(scratch_.Path() + "/hang");

  auto dirs = Folders(work_ + "/lighthouse-reports");
  ASSERT_EQ(dirs.size(), 1u);
  const std::string dir = dirs[0];
  // The interrupted run's reports hold the flow finished on both devices; the one cut short is
  // there without a replay, never missing.
  EXPECT_EQ(FlowStates(dir),
            (std::vector<std::string>{
                "Search the catalogue: measured measured measured measured measured",
                "Search again: no replay"}));
  EXPECT_EQ(ResultsSchemaErrors(dir + "/results.json"), "");
  EXPECT_TRUE(fs::exists(dir + "/journal/flows/1.json"));
  EXPECT_FALSE(fs::exists(dir + "/journal/flows/2.json"));

  fs::remove(scratch_.Path() + "/flows.log");
  fs::remove(scratch_.Path() + "/pages.log");
  // The recordings come from the journal: --flow is not given again, and refused if it is.
  ProgramRun refused = RunBinary(Call({"--resume", dir, "--flow", search_}));
  EXPECT_EQ(refused.Status, 1);
  EXPECT_NE(refused.Err.find("--flow cannot be given with --resume"), std::string::npos)
      << refused.Err;
  ProgramRun resumed = RunBinary(Call({"--resume", dir, "--skip", kSkipAll}));
  ASSERT_EQ(resumed.Status, 0) << resumed.Out << resumed.Err;
  EXPECT_EQ(Replays(), (std::vector<std::string>{"Search again mobile", "Search again desktop"}));
  EXPECT_FALSE(fs::exists(scratch_.Path() + "/pages.log")) << "every page was finished before";
  EXPECT_EQ(FlowStates(dir).size(), 2u);
  EXPECT_TRUE(fs::exists(dir + "/flow_again.mobile.flow.report.html"));
  EXPECT_TRUE(fs::exists(dir + "/flow_again.desktop.flow.report.html"));
  EXPECT_EQ(Slurp(dir + "/summary.md").find("Interrupted"), std::string::npos);
}

TEST_F(FlowRun, FlowsRunInTheFirstShardOnlyAndMergeKeepsThem) {
  const std::string listed = scratch_.Path() + "/listed";
  fs::create_directories(listed);
  ProgramRun discovered =
      RunBinary(Call({site_.Url(), "--crawler", "sitemap", "--discover-only"}, listed));
  ASSERT_EQ(discovered.Status, 0) << discovered.Out << discovered.Err;
  const std::string tsv = Folders(listed + "/lighthouse-reports").at(0) + "/pages.tsv";
  for (const char* shard : {"1/2", "2/2"}) {
    ProgramRun ran =
        RunBinary(Call({"--pages", tsv, "--shard", shard, "--skip", kSkipAll, "--flow", search_}));
    ASSERT_EQ(ran.Status, 0) << ran.Out << ran.Err;
  }
  EXPECT_EQ(Replays(), std::vector<std::string>{"Search the catalogue mobile"});
  auto shards = Folders(work_ + "/lighthouse-reports");
  ASSERT_EQ(shards.size(), 2u);
  // Given second, the first shard's folder still gives the merged run its flows.
  const std::string merged = scratch_.Path() + "/merged";
  ProgramRun merge = RunBinary(Call({"merge", merged, shards[1], shards[0]}));
  ASSERT_EQ(merge.Status, 0) << merge.Out << merge.Err;
  EXPECT_EQ(FlowStates(merged),
            std::vector<std::string>{"Search the catalogue: measured measured measured measured "
                                     "measured"});
  EXPECT_TRUE(fs::exists(merged + "/flow_search.flow.report.html"));
  EXPECT_TRUE(fs::exists(merged + "/flow_search.step5.report.html"));
}

TEST_F(FlowRun, AFlowThatCannotRunIsRefusedAtStartNamingTheFile) {
  const std::string elsewhere =
      scratch_.Write("elsewhere.json", R"({"title": "x", "steps": [{"type": "navigate",
      "url": "http://localhost:1/"}]})");
  const std::string broken = scratch_.Write("broken.json", R"({"title": "x", "steps": [)");
  struct Case {
    std::vector<std::string> Flags;
    std::string Says;
  } cases[] = {
      {{"--flow", elsewhere},
       "flow " + elsewhere +
           ": its first navigation (http://localhost:1/) "
           "is on none of the sites given"},
      {{"--flow", broken}, "flow " + broken + ": "},
      {{"--flow", scratch_.Path() + "/missing.json"},
       "flow " + scratch_.Path() + "/missing.json: cannot be read"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {site_.Url(), "--skip", kSkipAll};
    args.insert(args.end(), c.Flags.begin(), c.Flags.end());
    ProgramRun ran = RunBinary(Call(args));
    EXPECT_EQ(ran.Status, 1) << ran.Out << ran.Err;
    EXPECT_NE(ran.Err.find(c.Says), std::string::npos) << ran.Err;
  }
  EXPECT_FALSE(fs::exists(work_ + "/lighthouse-reports")) << "nothing ran";
  EXPECT_TRUE(Replays().empty());
}

}  // namespace
}  // namespace kwa::testing
