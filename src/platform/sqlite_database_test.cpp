#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/database.h"
#include "platform/files.h"

namespace kwa::platform {
namespace {

std::unique_ptr<Database> open(const std::string& path) {
  auto db = OpenDatabase(*ParseDatabaseAddress("sqlite:" + path));
  EXPECT_TRUE(db.has_value()) << db.error().Message;
  return db ? std::move(*db) : nullptr;
}

TEST(SQLiteDatabase, EveryKindOfValueComesBackAsItWent) {
  auto dir = *TempDir::Create("kwa-sqlite-");
  auto db = open(JoinPath({dir.Path(), "x.sqlite"}));
  ASSERT_TRUE(db);
  ASSERT_TRUE(
      db->ExecScript("CREATE TABLE t (i BIGINT, d DOUBLE PRECISION, s TEXT, b BLOB, n TEXT)"));
  const std::string bytes(
      "a\0\xff"
      "b",
      4);
  ASSERT_TRUE(
      db->Exec("INSERT INTO t VALUES (?, ?, ?, ?, ?)",
               {int64_t{INT64_MIN}, 0.1, std::string("it's ?"), Blob{bytes}, std::monostate{}}));
  auto rows = db->Query("SELECT i, d, s, b, n FROM t WHERE s = ?", {std::string("it's ?")});
  ASSERT_TRUE(rows) << rows.error().Message;
  ASSERT_EQ(rows->size(), 1u);
  const SqlRow& r = (*rows)[0];
  EXPECT_EQ(std::get<int64_t>(r[0]), INT64_MIN);
  EXPECT_EQ(std::get<double>(r[1]), 0.1);
  EXPECT_EQ(std::get<std::string>(r[2]), "it's ?");
  EXPECT_EQ(std::get<Blob>(r[3]).Bytes, bytes);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(r[4]));
}

TEST(SQLiteDatabase, RollbackDiscardsAndExecManyWritesEveryRow) {
  auto dir = *TempDir::Create("kwa-sqlite-");
  auto db = open(JoinPath({dir.Path(), "x.sqlite"}));
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->ExecScript("CREATE TABLE t (i BIGINT)"));
  ASSERT_TRUE(db->Begin());
  ASSERT_TRUE(db->ExecMany("INSERT INTO t VALUES (?)", {{int64_t{1}}, {int64_t{2}}, {int64_t{3}}}));
  db->Rollback();
  db->Rollback();  // none open: harmless
  EXPECT_EQ(db->Query("SELECT count(*) FROM t")->at(0)[0], SqlValue(int64_t{0}));
  ASSERT_TRUE(db->Begin());
  ASSERT_TRUE(db->ExecMany("INSERT INTO t VALUES (?)", {{int64_t{1}}, {int64_t{2}}}));
  ASSERT_TRUE(db->Commit());
  EXPECT_EQ(db->Query("SELECT sum(i) FROM t")->at(0)[0], SqlValue(int64_t{3}));
}

TEST(SQLiteDatabase, FailuresNameTheFileAndTheReason) {
  auto dir = *TempDir::Create("kwa-sqlite-");
  const std::string path = JoinPath({dir.Path(), "x.sqlite"});
  auto db = open(path);
  ASSERT_TRUE(db);
  auto bad = db->Exec("INSERT INTO missing VALUES (?)", {int64_t{1}});
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().Message.find(path), std::string::npos);
  EXPECT_NE(bad.error().Message.find("no such table: missing"), std::string::npos);
  auto wrongCount = db->Query("SELECT ?", {});
  ASSERT_FALSE(wrongCount);
  EXPECT_NE(wrongCount.error().Message.find("takes 1 parameter(s), given 0"), std::string::npos);

  const std::string notDb = JoinPath({dir.Path(), "not.sqlite"});
  ASSERT_TRUE(WriteFile(notDb, std::string(4096, 'x')));
  auto refused = OpenDatabase(*ParseDatabaseAddress("sqlite:" + notDb));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().Message.find("not a database"), std::string::npos);
  auto noFolder = OpenDatabase(*ParseDatabaseAddress("sqlite:" + dir.Path() + "/no/such/x.sqlite"));
  ASSERT_FALSE(noFolder);
  EXPECT_NE(noFolder.error().Message.find("unable to open"), std::string::npos);
}

TEST(SQLiteDatabase, ASecondWriterWaitsForTheLockThenFails) {
  auto dir = *TempDir::Create("kwa-sqlite-");
  const std::string path = JoinPath({dir.Path(), "x.sqlite"});
  auto first = open(path);
  ASSERT_TRUE(first);
  ASSERT_TRUE(first->ExecScript("CREATE TABLE t (i BIGINT)"));
  ASSERT_TRUE(first->Begin());
  OpenOptions quick;
  quick.BusyTimeout = std::chrono::milliseconds(50);
  auto second = OpenDatabase(*ParseDatabaseAddress("sqlite:" + path), quick);
  ASSERT_TRUE(second) << second.error().Message;
  auto locked = (*second)->Begin();
  ASSERT_FALSE(locked);
  EXPECT_NE(locked.error().Message.find("locked"), std::string::npos) << locked.error().Message;
  // Readers are not held up by the writer (the write-ahead log).
  EXPECT_TRUE((*second)->Query("SELECT count(*) FROM t"));
  first->Rollback();
  EXPECT_TRUE((*second)->Begin());
}

}  // namespace
}  // namespace kwa::platform
