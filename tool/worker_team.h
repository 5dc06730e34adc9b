// A team of worker threads for the computations that split over the cores:
// the distance matrix and the clustering. A team lives for one computation;
// the calling thread is one of its members, so a team of one starts no
// thread.
#ifndef SIGARBOR_TOOL_WORKER_TEAM_H
#define SIGARBOR_TOOL_WORKER_TEAM_H

#include <cstdint>

struct WorkerTeam;

// The number of threads a computation uses when its caller asks for 0:
// the one set by SetDefaultWorkerCount, else SIGARBOR_THREADS from the
// environment, else every core the process may run on.
int DefaultWorkerCount(void);
// 0 restores the default above; the command line's --threads sets it.
void SetDefaultWorkerCount(int threads);
// threads itself when positive, else DefaultWorkerCount(); never below 1.
int ResolveWorkerCount(int threads);
// ResolveWorkerCount(threads), but no more than one thread per `share`
// units of work (at least one): memory-bound passes gain nothing from
// threads below that, and lose to their start and to page-fault contention.
int WorkersFor(int threads, double work, double share);

// part(context, index): one part of a run; parts of one run write disjoint
// data, so which member runs which part changes nothing in the result.
typedef void (*WorkerPart)(void *context, int index);

// A team of members (at least 1): members-1 threads started, fewer when the
// system refuses more. The caller owns the team and ends it with
// WorkerTeamStop. NULL only when the heap is exhausted (a NULL team works as
// a team of one).
WorkerTeam *WorkerTeamStart(int members);
// The team's size: 1 for a NULL team.
int WorkerTeamSize(const WorkerTeam *team);
// Runs parts 0..parts-1 (at most 2^20), each member taking the next part not
// yet taken, the caller included, and returns when all are done. A member
// the system does not schedule in time takes no part, so a busy machine
// slows a run down but never stalls it. Between runs the threads spin a
// little, so that runs can follow each other microseconds apart, then sleep.
void WorkerTeamRun(WorkerTeam *team, int parts, WorkerPart part, void *context);
// Ticks of WorkerTicks() the members (the caller included) have spent in the
// parts of all the team's shared runs so far: against the wall time of the
// runs, how many members really worked at once. 0 for a team of one.
uint64_t WorkerTeamBusyTicks(const WorkerTeam *team);
// A cheap clock for that comparison (the time-stamp counter), in ticks of
// unspecified length.
uint64_t WorkerTicks(void);
// Joins the threads and frees the team; NULL is ignored.
void WorkerTeamStop(WorkerTeam *team);

// One run on a team of ResolveWorkerCount(threads) members (no more than
// parts), started and stopped around it.
void RunParts(int threads, int parts, WorkerPart part, void *context);

#endif
