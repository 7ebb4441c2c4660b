#include "history/schema.h"

#include <gtest/gtest.h>

#include <vector>

#include "history/rows.h"
#include "history/store.h"
#include "platform/files.h"
#include "postgres_server.h"
#include "search_flow.h"

namespace kwa::history {
namespace {

using platform::SqlValue;

TEST(ForDialect, FillsTheWordsEachDatabaseSpellsItsOwnWay) {
  const std::string sql = "CREATE TABLE t (id {id}, a {blob}, b {blob}) {without_rowid}";
  EXPECT_EQ(ForDialect(sql, platform::SqlDialect::SQLite),
            "CREATE TABLE t (id INTEGER PRIMARY KEY, a BLOB, b BLOB) WITHOUT ROWID");
  EXPECT_EQ(ForDialect(sql, platform::SqlDialect::PostgreSQL),
            "CREATE TABLE t (id BIGSERIAL PRIMARY KEY, a BYTEA, b BYTEA) ");
}

TEST(Migrations, TheirCountIsTheVersionThisProgramWrites) {
  EXPECT_EQ(static_cast<int64_t>(Migrations().size()), kSchemaVersion);
}

class MigrateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::move(*platform::TempDir::Create("kwa-schema-"));
    address_ = "sqlite:" + platform::JoinPath({dir_->Path(), "history.sqlite"});
  }
  std::unique_ptr<platform::Database> Raw() {
    auto db = platform::OpenDatabase(*platform::ParseDatabaseAddress(address_));
    EXPECT_TRUE(db) << db.error().Message;
    return std::move(*db);
  }
  std::optional<platform::TempDir> dir_;
  std::string address_;
};

report::SiteReport OnePage() {
  report::SiteReport r;
  r.Cfg.Domain = "a.example";
  r.Cfg.ReportDir = "/r/a.example_1";
  r.Cfg.AuditDateISO = "2026-12-01T10:00:00Z";
  audit::AuditResult p;
  p.URL = "https://a.example/";
  p.Lighthouse.Audited = true;
  p.Lighthouse.Performance = 0.75;
  r.Pages = {p};
  r.Avg.Performance = 75;
  return r;
}

TEST_F(MigrateTest, ANewStoreIsCreatedAtTheCurrentVersionAndLeftAloneAfter) {
  auto db = Raw();
  EXPECT_EQ(SchemaVersion(*db), 0);
  ASSERT_TRUE(Migrate(*db, Migrations(), "x"));
  EXPECT_EQ(SchemaVersion(*db), kSchemaVersion);
  // A second opener finds it current and neither changes nor fails.
  auto second = Raw();
  ASSERT_TRUE(Migrate(*second, Migrations(), "x"));
  EXPECT_EQ(SchemaVersion(*second), kSchemaVersion);
}

TEST_F(MigrateTest, AnOlderStoreIsMigratedForwardWithItsRuns) {
  {
    auto store = Store::Open(address_);
    ASSERT_TRUE(store) << store.error().Message;
    ASSERT_TRUE(store->Write(OnePage(), RunMeta{}));
  }
  // A later program's step: a new column, filled for the runs already there.
  std::vector<Migration> later(Migrations().begin(), Migrations().end());
  later.push_back({"add notes", [](platform::Database& db) -> Status {
                     if (auto added = db.Exec("ALTER TABLE runs ADD COLUMN note TEXT"); !added) {
                       return added;
                     }
                     return db.Exec("UPDATE runs SET note = 'from ' || folder");
                   }});
  auto db = Raw();
  ASSERT_TRUE(Migrate(*db, later, "x"));
  EXPECT_EQ(SchemaVersion(*db), kSchemaVersion + 1);
  auto rows = db->Query("SELECT site, note, avg_performance FROM runs");
  ASSERT_TRUE(rows) << rows.error().Message;
  EXPECT_EQ(*rows, (std::vector<platform::SqlRow>{
                       {std::string("a.example"), std::string("from a.example_1"), int64_t{75}}}));
  EXPECT_EQ(db->Query("SELECT count(*) FROM lighthouse")->at(0)[0], SqlValue(int64_t{1}));
  // This program's own list no longer reaches the store's version.
  auto refused = Store::Open(address_);
  ASSERT_FALSE(refused);
  EXPECT_NE(
      refused.error().Message.find("has schema version " + std::to_string(kSchemaVersion + 1) +
                                   "; this program knows up to " + std::to_string(kSchemaVersion)),
      std::string::npos)
      << refused.error().Message;
}

TEST_F(MigrateTest, AFailingStepLeavesTheStoreAtItsVersion) {
  auto db = Raw();
  ASSERT_TRUE(Migrate(*db, Migrations(), "x"));
  std::vector<Migration> later(Migrations().begin(), Migrations().end());
  later.push_back({"break halfway", [](platform::Database& d) -> Status {
                     if (auto made = d.Exec("CREATE TABLE extra (x BIGINT)"); !made) return made;
                     return d.Exec("INSERT INTO missing VALUES (1)");
                   }});
  auto failed = Migrate(*db, later, "sqlite:h");
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().Message.find("history store sqlite:h: cannot migrate from version " +
                                        std::to_string(kSchemaVersion) + " (break halfway)"),
            std::string::npos)
      << failed.error().Message;
  EXPECT_EQ(SchemaVersion(*db), kSchemaVersion);
  // The step's first statement went with it.
  EXPECT_EQ(db->Query("SELECT count(*) FROM sqlite_master WHERE name = 'extra'")->at(0)[0],
            SqlValue(int64_t{0}));
}

TEST_F(MigrateTest, AStoreTakenByAnotherWriterFailsToMigrate) {
  auto holder = Raw();
  ASSERT_TRUE(holder->ExecScript("CREATE TABLE other (x BIGINT)"));
  ASSERT_TRUE(holder->Begin());
  platform::OpenOptions quick;
  quick.BusyTimeout = std::chrono::milliseconds(50);
  auto db = platform::OpenDatabase(*platform::ParseDatabaseAddress(address_), quick);
  ASSERT_TRUE(db);
  auto locked = Migrate(**db, Migrations(), "x");
  ASSERT_FALSE(locked);
  EXPECT_NE(locked.error().Message.find("locked"), std::string::npos) << locked.error().Message;
  holder->Rollback();
  ASSERT_TRUE(Migrate(**db, Migrations(), "x"));
}

/// Writes `report` as a program of schema version 1 did: its run and the tables it had.
void WriteAsVersionOne(platform::Database& db, const report::SiteReport& report) {
  RunRows rows = RowsOf(report, RunMeta{}, 1000);
  auto id = db.Query(rows.InsertRun, rows.Run);
  ASSERT_TRUE(id) << id.error().Message;
  for (auto& table : rows.Children) {
    if (table.Table == "flow_steps" || table.Rows.empty()) continue;
    for (auto& row : table.Rows) row[0] = id->front().front();
    ASSERT_TRUE(db.ExecMany(table.Insert, table.Rows)) << table.Table;
  }
}

/// A store of version 1 with a run in it, opened by this program: brought to the current
/// version in place, its run kept, and a run with flow steps written into it.
void MigratesAStoreOfVersionOneInPlace(const std::string& address) {
  {
    auto db = platform::OpenDatabase(*platform::ParseDatabaseAddress(address));
    ASSERT_TRUE(db) << db.error().Message;
    ASSERT_TRUE(Migrate(**db, Migrations().first(1), "x"));
    ASSERT_EQ(SchemaVersion(**db), 1);
    WriteAsVersionOne(**db, OnePage());
  }
  auto store = Store::Open(address);
  ASSERT_TRUE(store) << store.error().Message;
  auto db = platform::OpenDatabase(*platform::ParseDatabaseAddress(address));
  ASSERT_TRUE(db);
  EXPECT_EQ(SchemaVersion(**db), kSchemaVersion);
  auto runs = store->Runs("a.example", 0);
  ASSERT_TRUE(runs) << runs.error().Message;
  ASSERT_EQ(runs->size(), 1u);
  EXPECT_EQ(runs->front().Folder, "a.example_1");
  EXPECT_EQ((**db).Query("SELECT count(*) FROM lighthouse")->at(0)[0], SqlValue(int64_t{1}));
  EXPECT_EQ((**db).Query("SELECT count(*) FROM flow_steps")->at(0)[0], SqlValue(int64_t{0}));

  report::SiteReport next = OnePage();
  next.Cfg.ReportDir = "/r/a.example_2";
  next.Cfg.AuditDateISO = "2026-12-02T10:00:00Z";
  next.Flows = {kwa::testing::SearchFlow({kwa::testing::SearchReplay(config::Device::Mobile)})};
  ASSERT_TRUE(store->Write(next, RunMeta{}));
  auto steps = (**db).Query(
      "SELECT f.mode, f.state FROM flow_steps f JOIN runs r ON r.id = f.run_id WHERE r.folder = "
      "? ORDER BY f.step",
      {std::string("a.example_2")});
  ASSERT_TRUE(steps) << steps.error().Message;
  EXPECT_EQ(*steps,
            (std::vector<platform::SqlRow>{{std::string("navigation"), std::string("measured")},
                                           {std::string("timespan"), std::string("measured")},
                                           {std::string("navigation"), std::string("measured")},
                                           {std::string("snapshot"), std::string("measured")}}));
}

TEST_F(MigrateTest, AStoreOfVersionOneGetsTheFlowStepsInPlace) {
  MigratesAStoreOfVersionOneInPlace(address_);
}

TEST(MigratePostgres, AStoreOfVersionOneGetsTheFlowStepsInPlace) {
  kwa::testing::PostgresServer server;
  if (!server.Missing().empty()) GTEST_SKIP() << server.Missing();
  ASSERT_TRUE(server.Running()) << server.Failure();
  MigratesAStoreOfVersionOneInPlace(server.Address());
}

}  // namespace
}  // namespace kwa::history
