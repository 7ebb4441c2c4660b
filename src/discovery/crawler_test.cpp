#include "discovery/crawler.h"

#include <gtest/gtest.h>

#include "local_site.h"
#include "moved_site.h"
#include "platform/console.h"
#include "report/display.h"
#include "test_support.h"

namespace kwa::discovery {
namespace {

using kwa::testing::CountOf;
using kwa::testing::LocalSite;
using kwa::testing::MovedSite;

TEST(ExtractLinks, ResolvesAgainstThePageAndFiltersLikeABrowser) {
  auto page = ParsedURL::Parse("http://h:8/a/page?q=1");
  ASSERT_TRUE(page.has_value());
  const std::string body =
      R"(<a href="b.html">1</a> <a class="x" href='../up'>2</a> <A HREF="/root#frag">3</A>)"
      R"(<a href="?x=2"> <a href="//other.host/p"> <a href="https://h:8/s"> <a href="  /trim  ">)"
      R"(<a href="#only"> <a href="mailto:a@b"> <a href="tel:1"> <a href="javascript:go">)"
      R"(<a href="/with space"> <a href="/caf)"
      "\xC3\xA9"
      R"("> <a href="/100%"> <a href="/ok%20already"> <a href="/ctrl)"
      "\x01"
      R"(x"> <a href="http://[::1"> <a href="/root#other"> <a href="/t	ab">)"
      R"(<a href=/unquoted> <a href = "/spaced"> <abbr href="/abbr"> <a)"
      "\n"
      R"(href="/newline">)";
  const std::vector<std::string> want = {
      "http://h:8/a/b.html",   "http://h:8/up",           "http://h:8/root",
      "http://h:8/a/page?x=2", "http://other.host/p",     "https://h:8/s",
      "http://h:8/trim",       "http://h:8/with%20space", "http://h:8/caf%C3%A9",
      "http://h:8/100%25",     "http://h:8/ok%20already", "http://h:8/tab",
      "http://h:8/newline",
  };
  EXPECT_EQ(ExtractLinks(body, *page), want);
}

TEST(ExtractLinks, SiteRootBaseWithoutSlash) {
  auto base = ParsedURL::Parse("http://h:8");
  ASSERT_TRUE(base.has_value());
  EXPECT_EQ(ExtractLinks(R"(<a href="b.html"><a href="/">)", *base),
            (std::vector<std::string>{"http://h:8/b.html", "http://h:8/"}));
}

/// A small site: relative links below a folder, a redirect, a 404 page with a link,
/// fragments, queries, assets, another host and anchors that are no links.
void BuildSite(LocalSite& s) {
  const std::string other = "http://localhost:" + std::to_string(s.Port());
  s.Page("/", R"(<a href="/a/page">a</a> <a href="/contact#form">c</a> <a href="/contact">c</a>)"
              R"(<a href="/list?page=1"></a><a href="/list?page=2"></a><a href="/about"></a>)"
              R"(<a href="/about/"></a><a href="/brochure.PDF"></a><a href="/style.css?v=3"></a>)"
              R"(<a href="/missing"></a><a href="/moved"></a><a href=")" +
                  other +
                  R"(/elsewhere"></a><a href=/unquoted></a><a href = "/spaced"></a><a href="/">)"
                  R"(<a href="/away"></a>)");
  // Queued before /moved lands on it: fetched and listed once, under its own name.
  s.Page("/a/page", R"(<a href="b.html">relative to /a/</a><a href="/deep/dir/">deep</a>)");
  // A redirect off the site's hosts: neither listed nor followed further.
  s.Redirect("/away", other + "/gone");
  s.Page("/a/b.html", "<title>B</title>");
  s.Page("/contact", "contact");
  s.Page("/list", "list");
  s.Page("/about", "about");
  s.Page("/about/", "about slash");
  s.Page("/missing", R"(<title>gone</title><a href="/never">x</a>)", "text/html", 404);
  s.Redirect("/moved", "/deep/dir/");
  s.Page("/deep/dir/", R"(<a href="leaf.html">leaf</a>)");
  s.Page("/deep/dir/leaf.html", "leaf");
}

TEST(DiscoverCrawler, CrawlsBreadthFirstOverTheSameHost) {
  LocalSite site;
  BuildSite(site);
  config::Config cfg;
  cfg.BaseURL = site.Url();
  console::Capture out;
  auto got = DiscoverCrawler(cfg);
  ASSERT_TRUE(got.has_value()) << got.error().Message;
  const std::string b = site.Url();
  const std::vector<std::string> want = {
      b,
      b + "/a/page",
      b + "/contact",
      b + "/list?page=1",
      b + "/list?page=2",
      b + "/about",
      b + "/about/",
      b + "/missing",
      b + "/deep/dir/",  // reached through /moved, listed where it landed
      b + "/a/b.html",
      b + "/deep/dir/leaf.html",
  };
  EXPECT_EQ(got->URLs, want);
  ASSERT_EQ(got->Metrics.size(), want.size());
  EXPECT_EQ(report::FactText(got->Metrics.at(b + "/missing").StatusCode), "404");
  EXPECT_EQ(report::FactText(got->Metrics.at(b + "/missing").TitleLength), "4");
  EXPECT_EQ(report::FactText(got->Metrics.at(b + "/deep/dir/").StatusCode), "200");
  EXPECT_EQ(site.Hits("/deep/dir/"), 1) << "the queued name is not fetched again";
  EXPECT_EQ(site.Hits("/gone"), 1) << "fetched by the redirect, then left out";
  EXPECT_EQ(site.Hits("/never"), 0) << "links of error pages are not followed";
  EXPECT_EQ(site.Hits("/brochure.PDF") + site.Hits("/style.css"), 0);
  EXPECT_EQ(site.Hits("/contact"), 1);
  EXPECT_EQ(site.Hits("/b.html"), 0);
  EXPECT_EQ(site.Hits("/elsewhere"), 0);
  // The link written "/" names the start page "http://host:port": not listed twice.
  EXPECT_EQ(site.Hits("/"), 1);
  EXPECT_NE(out.Text().find("[OK]   Native crawler discovered & enriched 11 URL(s).\n"),
            std::string::npos);
}

TEST(DiscoverCrawler, FollowsTheHostTheStartRedirectsTo) {
  MovedSite<LocalSite> site;
  const std::string old = site.OldUrl();
  site.Page("/", R"(<a href="/a">a</a> <a href="b/">b</a> <a href=")" + old +
                     R"(/c">c on the old host</a> <a href=")" + site.Url("/a") +
                     R"(">a again</a> <a href="/">home</a>)");
  site.Page("/a", R"(<a href=")" + old + R"(/">home by its old name</a>)");
  site.Page("/b/", R"(<a href="d">d</a>)");
  site.Page("/b/d", "d");
  site.Page("/c", "c");
  config::Config cfg;
  cfg.BaseURL = old;
  console::Capture out;
  auto got = DiscoverCrawler(cfg);
  ASSERT_TRUE(got.has_value()) << got.error().Message;
  // Each page once, under the address it was served from: the home page, reached again by
  // its old name, and /c, linked by its old name, too.
  const std::vector<std::string> want = {site.Url("/"), site.Url("/a"), site.Url("/b/"),
                                         site.Url("/c"), site.Url("/b/d")};
  EXPECT_EQ(got->URLs, want);
  EXPECT_EQ(got->Metrics.size(), want.size());
  EXPECT_EQ(CountOf(out.Text(), "[INFO] The start address " + old + " redirects to "), 1u)
      << out.Text();
  EXPECT_EQ(site.Hits("/"), 2)
      << "the start page is fetched once through its old name; linked again by that name "
         "(with a \"/\" path), it is not fetched again";
  EXPECT_EQ(site.Hits("/c"), 2) << "once on each host";
}

TEST(DiscoverCrawler, APageThatEndsAtTheLoginPageKeepsItsOwnAddress) {
  LocalSite site;
  // An expired session: both members' pages send the crawler to the login form.
  site.Page("/", R"(<a href="/members">m</a> <a href="/account/">a</a> <a href="/about">x</a>)");
  site.Redirect("/members", "/login?next=/members");
  site.Redirect("/account/", "/login?next=/account/");
  site.Page("/login", R"(<form>login</form><a href="/forgot">forgot</a>)");
  site.Page("/about", "about");
  config::Config cfg;
  cfg.BaseURL = site.Url();
  console::Capture out;
  auto got = DiscoverCrawler(cfg);
  ASSERT_TRUE(got.has_value()) << got.error().Message;
  const std::string b = site.Url();
  // Listed as linked, so their audits say "redirected to login" instead of the pages
  // vanishing behind one login page; the login form's own links are not followed.
  EXPECT_EQ(got->URLs,
            (std::vector<std::string>{b, b + "/members", b + "/account/", b + "/about"}));
  EXPECT_EQ(site.Hits("/forgot"), 0);

  // With a pattern of the user's, the same rule.
  site.Redirect("/members", "/auth/form");
  site.Page("/auth/form", "form");
  cfg.LoginURL = "/auth/";
  got = DiscoverCrawler(cfg);
  ASSERT_TRUE(got.has_value()) << got.error().Message;
  EXPECT_EQ(got->URLs[1], b + "/members");
}

TEST(DiscoverCrawler, BoundsTheQueryStringsOfEachPath) {
  LocalSite site;
  // A calendar that always links the next month, and more session links than the bound.
  site.Handle("/calendar", [](const kwa::testing::TestRequest& r) {
    int month = r.Query.empty() ? 0 : std::stoi(r.Query.substr(r.Query.find('=') + 1));
    return kwa::testing::TestResponse{
        200, "<a href=\"?month=" + std::to_string(month + 1) + "\">next</a>", "text/html", {}};
  });
  std::string home = R"(<a href="/calendar">calendar</a>)";
  for (size_t i = 1; i <= kMaxQueriesPerPath + 20; ++i) {
    home += "<a href=\"/item?sid=" + std::to_string(i) + "\">item</a>";
  }
  site.Page("/", home);
  site.Page("/item", R"(<a href="/item?sid=1000">also beyond the bound</a>)");
  config::Config cfg;
  cfg.BaseURL = site.Url();
  cfg.InfoMode = true;
  std::string text;
  {
    console::Capture out;
    auto got = DiscoverCrawler(cfg);
    ASSERT_TRUE(got.has_value());
    text = out.Text();
    // The bare path and the first kMaxQueriesPerPath queries of each path.
    EXPECT_EQ(got->URLs.size(), 1 + (1 + kMaxQueriesPerPath) + kMaxQueriesPerPath);
    EXPECT_EQ(got->URLs.back(), site.Url("/calendar?month=") + std::to_string(kMaxQueriesPerPath));
  }
  EXPECT_EQ(site.Hits("/calendar"), static_cast<int>(1 + kMaxQueriesPerPath));
  const std::string limit = std::to_string(kMaxQueriesPerPath);
  EXPECT_EQ(CountOf(text, "[WARN] "), 2u) << text;
  EXPECT_EQ(CountOf(text, "[WARN] " + site.Url("/calendar") + " is linked with more than " + limit +
                              " distinct query strings; the rest are not followed.\n"),
            1u);
  EXPECT_EQ(CountOf(text, "[WARN] " + site.Url("/item") + " is linked"), 1u);
  // In info mode every address left out is named once, however often it is linked.
  const std::string left_out = "[DEBUG] Not followed (query limit of its path): ";
  EXPECT_EQ(CountOf(text, left_out), 20u + 1u + 1u) << text;
  EXPECT_EQ(CountOf(text, left_out + site.Url("/item?sid=1000") + "\n"), 1u);
  EXPECT_EQ(CountOf(text, left_out + site.Url("/calendar?month=") +
                              std::to_string(kMaxQueriesPerPath + 1) + "\n"),
            1u);

  // A page limit keeps its meaning under the bound; outside info mode the warning stays
  // and the addresses are not listed.
  cfg.InfoMode = false;
  cfg.MaxURLs = 5;
  console::Capture out;
  EXPECT_EQ(DiscoverCrawler(cfg)->URLs.size(), 5u);
  EXPECT_EQ(CountOf(out.Text(), "[WARN] " + site.Url("/item") + " is linked"), 1u) << out.Text();
  EXPECT_EQ(out.Text().find("[DEBUG]"), std::string::npos);
}

TEST(DiscoverCrawler, StopsAtTheLimitOfRecordedPages) {
  LocalSite site;
  std::string links;
  for (int i = 1; i <= 9; ++i) links += "<a href=\"/p" + std::to_string(i) + "\"></a>";
  site.Page("/", "<a href=\"/gone.png\"></a>" + links);
  for (int i = 1; i <= 9; ++i) site.Page("/p" + std::to_string(i), "page");
  config::Config cfg;
  cfg.BaseURL = site.Url();
  cfg.MaxURLs = 3;
  console::Capture out;
  auto got = DiscoverCrawler(cfg);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->URLs, (std::vector<std::string>{site.Url(), site.Url("/p1"), site.Url("/p2")}));
  EXPECT_EQ(site.Requests().size(), 3u);
}

TEST(DiscoverCrawler, FollowsAndListsOnlyWhatTheGateKeeps) {
  LocalSite site;
  site.Page("/", R"(<a href="/skip/1"></a><a href="/moved"></a><a href="/p1"></a>)"
                 R"(<a href="/p2"></a><a href="/p3"></a>)");
  site.Page("/skip/1", R"(<a href="/p9">only linked from a page left out</a>)");
  site.Redirect("/moved", "/skip/2");
  for (const char* p : {"/skip/2", "/p1", "/p2", "/p3", "/p9"}) site.Page(p, "page");
  config::Config cfg;
  cfg.BaseURL = site.Url();
  console::Capture out;
  struct Case {
    std::vector<std::string> include, exclude;
    int64_t max;
    std::vector<std::string> want;
    int64_t leftOut;
  } cases[] = {
      // A link left out is not fetched; a redirect that lands on one is not listed; the page
      // cap counts listed pages only.
      {{}, {"/skip/"}, 2, {site.Url(), site.Url("/p1")}, 2},
      {{}, {"/skip/"}, 0, {site.Url(), site.Url("/p1"), site.Url("/p2"), site.Url("/p3")}, 2},
      // The start page left out is still read for its links.
      {{"/p"}, {}, 0, {site.Url("/p1"), site.Url("/p2"), site.Url("/p3")}, 3},
      // Everything left out is an empty answer, not a failure.
      {{"nowhere"}, {}, 0, {}, 6},
  };
  for (const auto& c : cases) {
    cfg.MaxURLs = c.max;
    PageGate gate(*UrlFilter::Make(c.include, c.exclude), PageGate::RobotsSource(), false);
    auto got = DiscoverCrawler(cfg, ResolveStart(cfg.BaseURL), gate);
    ASSERT_TRUE(got.has_value()) << got.error().Message;
    EXPECT_EQ(got->URLs, c.want);
    EXPECT_EQ(got->Metrics.size(), c.want.size());
    EXPECT_EQ(gate.LeftOutCounts().Total(), c.leftOut) << gate.LeftOutCounts().Text();
  }
  EXPECT_EQ(site.Hits("/skip/1"), 0);
  EXPECT_EQ(site.Hits("/p9"), 0);
}

TEST(DiscoverCrawler, FailsWhenNothingCanBeFetched) {
  config::Config cfg;
  cfg.BaseURL = "http://127.0.0.1:1";
  cfg.InfoMode = true;
  console::Capture out;
  auto got = DiscoverCrawler(cfg);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message, "crawler found no URLs");
  EXPECT_NE(out.Text().find("[DEBUG] Failed to fetch http://127.0.0.1:1: "), std::string::npos);

  cfg.BaseURL = "http://127.0.0.1:1/file.pdf";
  EXPECT_EQ(DiscoverCrawler(cfg).error().Message, "crawler found no URLs");
  cfg.BaseURL = "no url at all";
  EXPECT_TRUE(DiscoverCrawler(cfg).error().Message.starts_with("invalid base URL: "));
}

}  // namespace
}  // namespace kwa::discovery
