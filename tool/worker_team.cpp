// The worker team. A run publishes its job, then one claim word holding the
// run's number, its part count and the next part; members take parts by
// compare-and-swap on that word, so a member that comes late to a run finds
// the number changed and takes nothing. The caller waits for the parts to be
// done, not for the members to arrive.
#include "tool/worker_team.h"

#include <sched.h>
#include <x86intrin.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

namespace {

std::atomic<int> defaultWorkers{0};

// About a tenth of a millisecond of waiting: longer than the gap between
// two merges of a large clustering, short beside a human's wait. After the
// first pauses a waiter yields, so that more members than free cores (a
// shared machine) still get their turns.
constexpr int kSpins = 2000;
constexpr int kPausesBeforeYield = 256;

inline void Pause(int spin)
{
    if (spin < kPausesBeforeYield)
        __builtin_ia32_pause();
    else
        sched_yield();
}

int CoresAvailable(void)
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
    unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? (int)hardware : 1;
}

int EnvironmentWorkers(void)
{
    const char *text = std::getenv("SIGARBOR_THREADS");
    if (!text || !*text) return 0;
    char *end = nullptr;
    long value = std::strtol(text, &end, 10);
    return (*end == '\0' && value > 0 && value <= 4096) ? (int)value : 0;
}

// The claim word: run number (24 bits), part count (20), next part (20).
constexpr int kPartBits = 20;
constexpr uint64_t kPartMask = (1u << kPartBits) - 1;
inline uint64_t Claim(uint64_t run, uint64_t parts, uint64_t next)
{
    return (run & 0xffffff) << (2 * kPartBits) | parts << kPartBits | next;
}
inline uint64_t ClaimRun(uint64_t claim) { return claim >> (2 * kPartBits); }
inline uint64_t ClaimParts(uint64_t claim) { return (claim >> kPartBits) & kPartMask; }
inline uint64_t ClaimNext(uint64_t claim) { return claim & kPartMask; }

// One member's count of ticks spent in parts, on a cache line of its own.
struct alignas(64) BusyTicks {
    std::atomic<uint64_t> ticks{0};
};

}  // namespace

struct WorkerTeam {
    int members;
    std::vector<std::thread> threads;
    std::atomic<uint64_t> run{0};       // advanced once per run
    std::atomic<uint64_t> claim{0};     // see Claim
    std::atomic<int> done{0};           // parts of the current run finished
    std::atomic<int> sleeping{0};       // threads blocked in run.wait
    std::atomic<bool> stopping{false};
    WorkerPart part = nullptr;          // written before claim is published
    void *context = nullptr;
    std::vector<BusyTicks> busy;        // one per member, the caller's first
};

namespace {

// Takes and runs parts of run number `run` until none is left; false when
// the team has moved on to another run.
void TakeParts(WorkerTeam *team, uint64_t run, int member)
{
    uint64_t c = team->claim.load(std::memory_order_acquire);
    for (;;) {
        if (ClaimRun(c) != (run & 0xffffff) || ClaimNext(c) >= ClaimParts(c)) return;
        if (!team->claim.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel, std::memory_order_acquire))
            continue;
        // The run cannot end before this part is done, so its job is still
        // the one published with it.
        uint64_t start = WorkerTicks();
        team->part(team->context, (int)ClaimNext(c));
        // Counted before the part is done, so that the caller sees it when
        // the run is over.
        std::atomic<uint64_t> &busy = team->busy[member].ticks;
        busy.store(busy.load(std::memory_order_relaxed) + (WorkerTicks() - start), std::memory_order_relaxed);
        team->done.fetch_add(1, std::memory_order_release);
        c = team->claim.load(std::memory_order_acquire);
    }
}

void WaitForRun(WorkerTeam *team, uint64_t seen)
{
    for (int spin = 0; spin < kSpins; ++spin) {
        if (team->run.load(std::memory_order_acquire) != seen) return;
        Pause(spin);
    }
    // Counted before the check, so a run that advances after the check sees
    // this sleeper and wakes it.
    team->sleeping.fetch_add(1, std::memory_order_seq_cst);
    while (team->run.load(std::memory_order_seq_cst) == seen) team->run.wait(seen, std::memory_order_seq_cst);
    team->sleeping.fetch_sub(1, std::memory_order_seq_cst);
}

void Worker(WorkerTeam *team, int member)
{
    uint64_t seen = 0;
    for (;;) {
        WaitForRun(team, seen);
        seen = team->run.load(std::memory_order_acquire);
        if (team->stopping.load(std::memory_order_acquire)) return;
        TakeParts(team, seen, member);
    }
}

void Advance(WorkerTeam *team)
{
    team->run.fetch_add(1, std::memory_order_seq_cst);
    if (team->sleeping.load(std::memory_order_seq_cst) > 0) team->run.notify_all();
}

}  // namespace

int DefaultWorkerCount(void)
{
    int set = defaultWorkers.load(std::memory_order_relaxed);
    if (set > 0) return set;
    int environment = EnvironmentWorkers();
    return environment > 0 ? environment : CoresAvailable();
}

void SetDefaultWorkerCount(int threads) { defaultWorkers.store(threads > 0 ? threads : 0); }

int ResolveWorkerCount(int threads) { return threads > 0 ? threads : DefaultWorkerCount(); }

int WorkersFor(int threads, double work, double share)
{
    const int resolved = ResolveWorkerCount(threads);
    const double most = work / share;
    return most < 1 ? 1 : most < resolved ? (int)most : resolved;
}

WorkerTeam *WorkerTeamStart(int members)
{
    WorkerTeam *team = nullptr;
    try {  // plain new, paired with the delete in WorkerTeamStop
        team = new WorkerTeam;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    team->members = 1;
    try {
        team->busy = std::vector<BusyTicks>(members > 1 ? members : 1);
        team->threads.reserve(members > 1 ? members - 1 : 0);
        for (int m = 1; m < members; ++m) {
            team->threads.emplace_back(Worker, team, m);
            team->members = m + 1;
        }
    } catch (const std::exception &) {  // no more threads: the team works with those it has
    }
    return team;
}

int WorkerTeamSize(const WorkerTeam *team) { return team ? team->members : 1; }

void WorkerTeamRun(WorkerTeam *team, int parts, WorkerPart part, void *context)
{
    if (!team || team->members == 1 || parts <= 1) {
        for (int index = 0; index < parts; ++index) part(context, index);
        return;
    }
    uint64_t run = team->run.load(std::memory_order_relaxed) + 1;
    team->part = part;
    team->context = context;
    team->done.store(0, std::memory_order_relaxed);
    team->claim.store(Claim(run, (uint64_t)parts, 0), std::memory_order_release);
    Advance(team);
    TakeParts(team, run, 0);
    for (int spin = 0; team->done.load(std::memory_order_acquire) < parts; ++spin) Pause(spin);
}

uint64_t WorkerTeamBusyTicks(const WorkerTeam *team)
{
    uint64_t total = 0;
    if (team)
        for (const BusyTicks &b : team->busy) total += b.ticks.load(std::memory_order_relaxed);
    return total;
}

uint64_t WorkerTicks(void) { return __rdtsc(); }

void WorkerTeamStop(WorkerTeam *team)
{
    if (!team) return;
    team->stopping.store(true, std::memory_order_release);
    Advance(team);
    for (std::thread &t : team->threads) t.join();
    delete team;
}

void RunParts(int threads, int parts, WorkerPart part, void *context)
{
    int members = ResolveWorkerCount(threads);
    if (members > parts) members = parts;
    WorkerTeam *team = members > 1 ? WorkerTeamStart(members) : nullptr;
    WorkerTeamRun(team, parts, part, context);
    WorkerTeamStop(team);
}
