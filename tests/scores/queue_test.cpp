// The verification queue on both databases: workers in several processes take each job once, a
// killed worker's job is taken again, and a journal that keeps failing ends refused.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "backends.h"
#include "journals.h"
#include "running_service.h"
#include "scores/service.h"
#include "scores/workers.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using scores::JobOutcome;

namespace {

// Each test gets its own database, of the kind the parameter names, and its own folder. Jobs go in
// through enqueue, are worked on by separate processes or by an in-process pool, and are watched
// through waitFor, which polls the store. The runs folder is made up front because tests count the
// files left in it by the "count" verifier.
class QueueTest : public testing::TestWithParam<Backend> {
 protected:
  QueueTest() { fs::create_directories(dir_.path() / "runs"); }
  ~QueueTest() override {
    // Runs before the members are destroyed, so no listed worker still uses the database or the
    // folder when they go. A test that has reaped its workers must clear the list, or this would
    // signal process numbers that may belong to others by now.
    for (pid_t p : workers_) {
      kill(p, SIGKILL);
      waitpid(p, nullptr, 0);
    }
  }
  std::string verifier(const std::string& how) { return misbehavingVerifier(dir_.path(), how); }
  // A quorix-scores --worker process on this test's database.
  pid_t startWorker(std::vector<std::string> args) {
    args.insert(args.begin(), {"--worker", "--quiet", "--game", QUORIX_GAME_FOLDER});
    for (const std::string& o : db.programOptions()) args.push_back(o);
    const pid_t pid = startScoresProgram(std::move(args));
    workers_.push_back(pid);
    return pid;
  }
  std::string enqueue(const std::string& bytes, scores::Store* store = nullptr) {
    const std::string hash = scores::journalHash(bytes);
    // The journal must be new to the store, or the result is not Added. The last argument is the
    // queue's limit; 0 sets none, as one test queues 30 jobs this way.
    EXPECT_EQ((store ? *store : db.store()).enqueueJob(hash, bytes, "192.0.2.1", scores::wallMillis(), 0),
              scores::Enqueued::Added);
    return hash;
  }
  // Waits until the job is in one of the states (or two minutes pass).
  JobOutcome waitFor(const std::string& hash, std::initializer_list<JobOutcome::State> states,
                     scores::Store* store = nullptr) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
      // The state is looked at before the clock, so a job that settles during the last pause still
      // counts. Polling can miss a short-lived state: waiting for Running needs a job that stays
      // there.
      auto o = (store ? *store : db.store()).jobOutcome(hash);
      if (o && std::find(states.begin(), states.end(), o->state) != states.end()) return *o;
      if (std::chrono::steady_clock::now() > until) {
        // The failure is not fatal and the last outcome seen is returned, so the caller's own
        // checks still run. A state of -1 in the message means the store does not know the job.
        ADD_FAILURE() << "job " << hash << " stayed in state " << (o ? o->state : -1);
        return o.value_or(JobOutcome{});
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  StoreFixture db{GetParam()};
  testsupport::TempFolder dir_{"queue"};
  std::vector<pid_t> workers_;
};

// Must give the same number that starts the names of the files in runs, since the test finds a
// journal's runs by it. The bytes are taken as unsigned so that those above 0x7f are not
// sign-extended, and the product wraps at 64 bits.
uint64_t fnv(const std::string& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

TEST_P(QueueTest, ClaimsTakeTheOldestFreeJobAndRetakeOnlyALapsedLease) {
  scores::Store& s = db.store();
  // The store is handed its times, so leases run out here by passing later numbers, without any
  // sleeping.
  const int64_t t = 1'000'000;
  ASSERT_EQ(s.enqueueJob("a", "A", "x", t, 0), scores::Enqueued::Added);
  ASSERT_EQ(s.enqueueJob("b", "B", "x", t, 0), scores::Enqueued::Added);
  EXPECT_EQ(s.enqueueJob("a", "A", "x", t, 0), scores::Enqueued::Known) << "the same journal is queued once";

  auto first = s.claimJob("w1", t, t + 100);
  auto second = s.claimJob("w2", t, t + 100);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->hash, "a");
  EXPECT_EQ(first->bytes, "A");
  EXPECT_EQ(second->hash, "b");
  // The leases end at t + 100, so at t + 99 both still hold. The claim at t + 100 below succeeds:
  // the end itself is already outside the lease.
  EXPECT_FALSE(s.claimJob("w3", t + 99, t + 200)) << "both jobs are leased";
  EXPECT_EQ(s.jobOutcome("a")->state, JobOutcome::Running);

  // w1's lease runs out: w3 takes its job, and w1 can no longer settle it.
  auto retaken = s.claimJob("w3", t + 100, t + 200);
  ASSERT_TRUE(retaken);
  EXPECT_EQ(retaken->hash, "a");
  // Tries counts claims, not finished runs: w1 took the job once and w3 a second time.
  EXPECT_EQ(retaken->tries, 2);
  auto answer = [](const scores::JournalStored&) { return scores::StoredAnswer{200, "{}"}; };
  // The stale claim is refused by all three ways of ending a job, so a worker that was too slow
  // cannot overwrite or free what w3 now holds.
  EXPECT_FALSE(s.finishJob(*first, {}, t, answer));
  EXPECT_FALSE(s.refuseJob(*first, 422, "{}", t));
  EXPECT_FALSE(s.releaseJob(*first));
  EXPECT_TRUE(s.finishJob(*retaken, {}, t + 150, answer));
  EXPECT_EQ(s.jobOutcome("a")->state, JobOutcome::Done);
  EXPECT_EQ(s.journal("a"), "A");

  // A job given back is taken again; a settled one never is.
  EXPECT_TRUE(s.releaseJob(*second));
  auto again = s.claimJob("w4", t + 150, t + 300);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->hash, "b");
  EXPECT_TRUE(s.refuseJob(*again, 422, R"({"error":"no"})", t + 160));
  // This time is past every lease given above, so nothing but the jobs being settled keeps them
  // from being claimed.
  EXPECT_FALSE(s.claimJob("w5", t + 10'000, t + 20'000));
  const JobOutcome refused = *s.jobOutcome("b");
  EXPECT_EQ(refused.state, JobOutcome::Refused);
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(refused.body, R"({"error":"no"})");
  EXPECT_FALSE(s.journal("b")) << "a refused journal is not kept";
  // The cutoff is exclusive: the refusal made at t + 160 survives a cutoff of t + 160 and goes at
  // t + 161. The finished job "a" is not touched.
  EXPECT_EQ(s.forgetRefusals(t + 160), 0);
  EXPECT_EQ(s.forgetRefusals(t + 161), 1);
  EXPECT_FALSE(s.jobOutcome("b"));
  EXPECT_TRUE(s.jobOutcome("a"));
}

// Instances racing for the queue's last places: the limit holds exactly.
TEST_P(QueueTest, InstancesQueueingAtOnceNeverPassTheLimit) {
  // The options are a flag and its value, from which each instance opens a store of its own. The
  // limit therefore has to be kept by the database, as a count or lock inside one store object
  // would not see the others.
  const std::vector<std::string> o = db.programOptions();
  std::vector<std::unique_ptr<scores::Store>> instances;
  for (int i = 0; i < 4; ++i)
    instances.push_back(o[0] == "--data" ? scores::openSqliteStore(o[1]) : scores::openPostgresStore(o[1], 2));
  std::atomic<int> added{0}, full{0};
  std::vector<std::thread> threads;
  for (size_t i = 0; i < instances.size(); ++i)
    for (int t = 0; t < 2; ++t)
      threads.emplace_back([&, i, t] {
        for (int k = 0; k < 10; ++k) {
          const std::string hash = std::to_string(i) + "-" + std::to_string(t) + "-" + std::to_string(k);
          const scores::Enqueued e = instances[i]->enqueueJob(hash, "bytes", "x", scores::wallMillis(), 5);
          // The conditional yields one of the two atomics by reference, and that one is
          // incremented. Every hash is different, so Known cannot come up and whatever is not
          // Added means a full queue.
          ++(e == scores::Enqueued::Added ? added : full);
        }
      });
  for (auto& t : threads) t.join();
  EXPECT_EQ(added, 5);
  // 4 instances with 2 threads of 10 tries each make 80 attempts, and 5 places leave 75 turned
  // away.
  EXPECT_EQ(full, 75);
  EXPECT_EQ(db.store().jobsWaiting(), 5);
}

TEST_P(QueueTest, WorkersInSeveralProcessesVerifyEveryJobOnce) {
  std::vector<std::string> journals = {testJournals().played};
  // The seed is fixed, so the junk is the same in each run. Its lengths go from 64 to 92 bytes, so
  // no two journals are equal and each gets its own job.
  std::mt19937 rng(5);
  for (int i = 0; i < 29; ++i) {
    std::string junk(64 + i, '\0');
    for (char& c : junk) c = static_cast<char>(rng());
    journals.push_back(junk);
  }
  std::vector<std::string> hashes;
  for (const std::string& j : journals) hashes.push_back(enqueue(j));
  // Three processes with two verifiers each compete for the 30 jobs, which were all queued
  // beforehand.
  for (int i = 0; i < 3; ++i) startWorker({"--verifiers", "2", "--verifier", verifier("count")});

  for (size_t i = 0; i < hashes.size(); ++i) {
    const JobOutcome o = waitFor(hashes[i], {JobOutcome::Done, JobOutcome::Refused});
    EXPECT_EQ(o.tries, 1) << i;
    // Only index 0 is a real journal; the others are junk and have to be refused as such, with
    // 422.
    EXPECT_EQ(o.status, i == 0 ? 200 : 422) << i << ": " << o.body;
  }
  for (pid_t p : workers_) {
    kill(p, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(p, &status, 0), p);
    // SIGTERM has to end in a normal exit with status 0, not in death by the signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  workers_.clear();
  // One verifier run per journal.
  std::map<uint64_t, int> runs;
  for (const auto& e : fs::directory_iterator(dir_.path() / "runs")) {
    const std::string name = e.path().filename().string();
    ++runs[std::stoull(name.substr(0, name.find('-')))];
  }
  // The lookup adds a missing journal with a count of 0, which fails here. The size check after it
  // catches runs on bytes that were never queued.
  for (size_t i = 0; i < journals.size(); ++i) EXPECT_EQ(runs[fnv(journals[i])], 1) << i;
  EXPECT_EQ(runs.size(), journals.size());
  EXPECT_EQ(db.store().best(testJournals().playedDifficulty, 10).size(), 1u);
}

TEST_P(QueueTest, AKilledWorkersJobIsTakenAgain) {
  // This worker's verifier never answers; the worker is killed while it waits.
  const pid_t stuck = startWorker(
      {"--verifiers", "1", "--verifier", verifier("spin"), "--verify-cpu-seconds", "1", "--job-lease-seconds", "2"});
  const std::string hash = enqueue(testJournals().played);
  // The verifier spins, so the job stays in Running long enough for the polling to see it.
  EXPECT_EQ(waitFor(hash, {JobOutcome::Running}).tries, 1);
  // SIGKILL leaves the worker no chance to give the job back, so only the end of its 2 s lease
  // frees it.
  kill(stuck, SIGKILL);
  waitpid(stuck, nullptr, 0);
  workers_.clear();

  scores::Workers pool(db.store(), inProcessWorkers());
  const JobOutcome o = waitFor(hash, {JobOutcome::Done, JobOutcome::Refused});
  EXPECT_EQ(o.state, JobOutcome::Done) << o.body;
  // One claim by the killed worker and one by the pool.
  EXPECT_EQ(o.tries, 2);
  EXPECT_NE(o.body.find("\"accepted\""), std::string::npos) << o.body;
  EXPECT_EQ(db.store().best(testJournals().playedDifficulty, 10).size(), 1u);
}

// A journal the service keeps failing on ends as the service's fault (503), and that outcome is
// not kept: the next submission of it is queued afresh.
TEST_P(QueueTest, AJournalThatKeepsFailingEndsAsTheServicesFault) {
  struct Case {
    const char* what;
    int deadWorkers;  // workers that took the job and died before the pool started
    const char* verifier;
    // The crash case ends after its 3 allowed runs. In the other, 3 claims are used up by dead
    // workers, and the pool's own claim, the 4th, settles the job without running the verifier.
    int tries;
    const char* says;
  } cases[] = {
      {"the verifier crashes on it every time", 0, "crash", 3, "could not be verified now"},
      {"its worker dies every time", 3, "count", 4, "stopped 3 times"},
  };
  for (const Case& c : cases) {
    // Both cases queue the same journal, so each needs a store that has not seen it.
    StoreFixture fresh(GetParam());
    scores::Store& store = fresh.store();
    const std::string hash = enqueue(testJournals().played, &store);
    for (int i = 0; i < c.deadWorkers; ++i) {
      const int64_t now = scores::wallMillis();
      // The lease ends the moment it starts, so the next claim can take the job at once, as if its
      // worker had died.
      ASSERT_TRUE(store.claimJob("dead", now, now)) << c.what;
    }
    scores::WorkerOptions w = inProcessWorkers(verifier(c.verifier));
    w.tries = 3;
    scores::Workers pool(store, w);
    const JobOutcome o = waitFor(hash, {JobOutcome::Done, JobOutcome::Refused}, &store);
    EXPECT_EQ(o.state, JobOutcome::Refused) << c.what;
    EXPECT_EQ(o.status, 503) << c.what;
    EXPECT_EQ(o.tries, c.tries) << c.what;
    EXPECT_NE(o.body.find(c.says), std::string::npos) << c.what << ": " << o.body;
    EXPECT_EQ(store.latestGameId(), 0) << c.what;
    // The pool has to stop before the journal is queued again, or it could take the job before the
    // check that it is Queued.
    pool.stop();
    EXPECT_EQ(store.enqueueJob(hash, testJournals().played, "a", scores::wallMillis(), 0), scores::Enqueued::Added)
        << c.what;
    EXPECT_EQ(store.jobOutcome(hash)->state, JobOutcome::Queued) << c.what;
  }
  EXPECT_TRUE(fs::is_empty(dir_.path() / "runs")) << "a job its workers died on is not replayed again";
}

// Each test above runs once per database, with backendName supplying the part of the test's name
// that tells them apart.
INSTANTIATE_TEST_SUITE_P(Databases, QueueTest, testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
