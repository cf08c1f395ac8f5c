// 10,000 cookies set and read back through a network context's cookie
// manager (over its pipe to the service thread, into the store and its
// SQLite file), against the same rows inserted in one transaction and
// selected with SQLite's C API. bench/cookies prints the ratio.
#include <signal.h>
#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <string>

#include "platform/base/run_loop.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/net/cookies/canonical_cookie.h"
#include "platform/net/cookies/cookie_store.h"
#include "platform/net/cookies/sqlite_cookie_store.h"
#include "platform/net/net_errors.h"
#include "platform/net/service/network_service.h"

namespace {

namespace net = platform::net;
namespace base = platform::base;

// Shared by all three benchmarks, so their times compare the same amount of work.
constexpr int kCookies = 10000;

// Cookie i: host h(i % 100).test, name n<i>, a 32-byte value, persistent.
net::CanonicalCookie MakeCookie(int i) {
  net::CookieInclusionStatus status;
  const std::string host = "https://h" + std::to_string(i % 100) + ".test/";
  // For i = 27 this gives host h27.test, name n27 and 32 times 'b' (27 % 26 = 1). The names are
  // distinct, so no cookie replaces another and a full read returns kCookies entries, 100 for each
  // host.
  return *net::CanonicalCookie::CreateSanitizedCookie(
      base::Url(host), "n" + std::to_string(i), std::string(32, 'a' + i % 26), "", "/",
      base::Time(), base::Time::Now() + base::TimeDelta::FromDays(30), base::Time(), true, false,
      net::CookieSameSite::kLax, net::kDefaultCookiePriority, &status);
}

// Measures issuing the sets, the flush and the read until the full list comes back. Creating the
// context and the manager, and shutting the service down, happen while timing is paused.
void BM_CookieManagerSetAndRead(benchmark::State& state) {
  // A write to a pipe whose other end has closed then returns an error instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);
  // The replies and the run loops below need a task executor on this thread, so it outlives every
  // iteration.
  base::SingleThreadTaskExecutor executor;
  std::vector<net::CanonicalCookie> cookies;
  for (int i = 0; i < kCookies; ++i) cookies.push_back(MakeCookie(i));
  size_t read = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A new directory for each iteration, so no pass finds the cookies of the one before.
    base::ScopedTempDir dir;
    (void)dir.CreateUniqueTempDir();
    net::NetworkContextParams params;
    net::NetworkContextFilePaths paths;
    paths.data_directory = dir.GetPath();
    paths.cookie_database_name = "Cookies";
    params.file_paths = paths;
    auto [remote, receiver] = platform::ipc::CreateInterfacePipe<net::NetworkContext>();
    net::service::NetworkServiceHost::Get()->CreateNetworkContext(std::move(receiver),
                                                                 std::move(params));
    platform::ipc::Remote<net::NetworkContext> context(std::move(remote));
    auto [manager_remote, manager_receiver] = platform::ipc::CreateInterfacePipe<net::CookieManager>();
    context->GetCookieManager(std::move(manager_receiver));
    platform::ipc::Remote<net::CookieManager> manager(std::move(manager_remote));
    state.ResumeTiming();

    // The replies write through pointers to this iteration's locals, so none may run once the
    // iteration has ended.
    int answered = 0;
    // The sets are issued one after another without waiting for their replies. Building each URL
    // is part of the measured time.
    for (const net::CanonicalCookie& cookie : cookies) {
      manager->SetCanonicalCookie(
          cookie, base::Url("https://" + cookie.domain + "/"), net::CookieOptions::MakeAllInclusive(),
          base::BindOnce([](int* answered, int32_t, net::CookieAccessResult) { ++*answered; },
                         &answered));
    }
    bool flushed = false;
    manager->FlushCookieStore(
        base::BindOnce([](bool* flushed, int32_t) { *flushed = true; }, &flushed));
    base::RunLoop loop;
    // The reply to this last request ends the loop, so the run below covers the wait for the
    // service. The loop must exist before the request, since the callback holds its address.
    manager->GetAllCookies(base::BindOnce(
        [](base::RunLoop* loop, size_t* read, int32_t, std::vector<net::CanonicalCookie> all) {
          *read = all.size();
          loop->Quit();
        },
        &loop, &read));
    loop.Run();

    state.PauseTiming();
    // The manager goes before the context it came from, and both before the service. The idle run
    // then handles tasks still queued here, so that they do not spill into the next iteration.
    manager.reset();
    context.reset();
    net::service::NetworkServiceHost::Shutdown();
    base::RunLoop().RunUntilIdle();
    state.ResumeTiming();
  }
  // The size of the last iteration's list, not a sum; anything but 10000 means cookies were lost.
  state.counters["read"] = static_cast<double>(read);
}
// Wall time, because much of the work is done on the service thread and this thread's CPU time
// would miss it.
BENCHMARK(BM_CookieManagerSetAndRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: opening the file, creating the table, inserting, selecting and closing are all
// measured.
void BM_SqliteSetAndRead(benchmark::State& state) {
  std::vector<net::CanonicalCookie> cookies;
  for (int i = 0; i < kCookies; ++i) cookies.push_back(MakeCookie(i));
  size_t read = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The table is created without IF NOT EXISTS, so each iteration needs a directory with no
    // database in it.
    base::ScopedTempDir dir;
    (void)dir.CreateUniqueTempDir();
    const std::string file = dir.GetPath().Append("Cookies").value();
    state.ResumeTiming();
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE cookies(creation_utc INTEGER NOT NULL, host_key TEXT NOT NULL,"
                 " name TEXT NOT NULL, value TEXT NOT NULL, path TEXT NOT NULL,"
                 " expires_utc INTEGER NOT NULL, is_secure INTEGER, is_httponly INTEGER,"
                 " samesite INTEGER, UNIQUE(host_key, name, path))",
                 nullptr, nullptr, nullptr);
    // Outside a transaction SQLite would commit each insert separately, and those commits would
    // dominate the time.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    // Prepared once and reused for all rows. The nine placeholders follow the column order of the
    // table above.
    sqlite3_prepare_v2(db, "INSERT INTO cookies VALUES(?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
    for (const net::CanonicalCookie& c : cookies) {
      sqlite3_bind_int64(insert, 1, c.creation.ToDeltaSinceWindowsEpoch().InMicroseconds());
      // SQLITE_STATIC makes SQLite use the string in place without copying it, so the cookies must
      // stay unchanged until the statement is reset or bound anew.
      sqlite3_bind_text(insert, 2, c.domain.data(), static_cast<int>(c.domain.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert, 3, c.name.data(), static_cast<int>(c.name.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert, 4, c.value.data(), static_cast<int>(c.value.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert, 5, c.path.data(), static_cast<int>(c.path.size()), SQLITE_STATIC);
      sqlite3_bind_int64(insert, 6, c.expiry.ToDeltaSinceWindowsEpoch().InMicroseconds());
      sqlite3_bind_int(insert, 7, c.secure);
      sqlite3_bind_int(insert, 8, c.httponly);
      sqlite3_bind_int(insert, 9, static_cast<int>(c.same_site));
      sqlite3_step(insert);
      // A stepped statement must be reset before its parameters can be bound again for the next
      // row.
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM cookies", -1, &select, nullptr);
    // Restarted for each iteration, so the counter reports one pass.
    read = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      // Result columns count from 0 while parameters count from 1: the value bound as 4 is read as
      // 3. DoNotOptimize keeps the otherwise unused read in the program.
      benchmark::DoNotOptimize(sqlite3_column_text(select, 3));
      ++read;
    }
    // Finalized before closing, since sqlite3_close refuses a connection that still has
    // statements.
    sqlite3_finalize(select);
    sqlite3_close(db);
  }
  state.counters["read"] = static_cast<double>(read);
}
BENCHMARK(BM_SqliteSetAndRead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// The store and its file alone, on this thread: what the manager's pipe
// adds is the difference to BM_CookieManagerSetAndRead.
void BM_CookieStoreSetAndRead(benchmark::State& state) {
  std::vector<net::CanonicalCookie> cookies;
  for (int i = 0; i < kCookies; ++i) cookies.push_back(MakeCookie(i));
  size_t read = 0;
  for (auto _ : state) {
    state.PauseTiming();
    base::ScopedTempDir dir;
    (void)dir.CreateUniqueTempDir();
    state.ResumeTiming();
    // Constructed after timing resumes, so setting up the store counts here, unlike the context in
    // the manager's benchmark.
    net::cookies::CookieStore store(std::make_unique<net::cookies::SqliteCookieStore>(
        dir.GetPath().Append("Cookies"), false));
    for (const net::CanonicalCookie& cookie : cookies) {
      store.SetCanonicalCookie(cookie, base::Url("https://" + cookie.domain + "/"),
                               net::CookieOptions::MakeAllInclusive());
    }
    // Flushed before the read, in the same order as the manager's benchmark, so that the two
    // differ in the road taken and not in the steps.
    store.Flush();
    read = store.GetAllCookies().size();
  }
  state.counters["read"] = static_cast<double>(read);
}
// Wall time again, so that the three results can be compared directly.
BENCHMARK(BM_CookieStoreSetAndRead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
