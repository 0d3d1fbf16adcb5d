// The processes of one run: under mpirun, the ranks of MPI_COMM_WORLD (in
// the build with MPI); otherwise this process alone, rank 0 of 1. Rank 0 is
// the one that reads, writes and talks to the user; the others draw
// replicates for it. Every call but start_ranks, rank_index and rank_count
// is collective: all ranks make it, in the same order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace raffle {

// Joins the run's ranks when the process was started by mpirun (and the
// build has MPI); a process started alone stays alone.
void start_ranks(int& argc, char**& argv);

// Leaves the ranks at the end of a normal run (nothing when alone).
void finish_ranks();

int rank_index();
int rank_count();

// Rank 0's bytes, to every rank (their size included).
void broadcast_bytes(std::vector<unsigned char>& bytes);

// On rank 0, `values` holds its own part; each other rank's part is put
// behind it in rank order, `counts[k]` values from rank k. The other ranks
// send `values` (of counts[their rank] values) and keep them.
void gather_values(std::vector<double>& values, const std::vector<int>& counts);

// The sum over all ranks, on rank 0 (elsewhere the own value).
std::int64_t sum_on_first_rank(std::int64_t value);

// Whether any thread may call the point-to-point calls below, one at a time
// (MPI_THREAD_SERIALIZED); false when alone.
bool ranks_take_calls_from_any_thread();

// A count to rank 0, which takes such counts in the order each rank sent
// them, apart from the collective calls.
void send_count_to_first_rank(int count);

// On rank 0: the next count that has come from another rank, waiting for one
// when `wait`; false when none has come (or there are no other ranks).
bool receive_count(int& from_rank, int& count, bool wait);

// Values to rank 0, sent without waiting for it to take them: the values
// are kept until they are sent. Rank 0 takes each rank's sends in the order
// that rank made them, apart from the collective calls and the counts.
void send_values_to_first_rank(std::vector<double> values);

// Waits until every send_values_to_first_rank of this rank has gone.
void wait_for_sends();

// On rank 0: the next values sent by `from_rank`, waiting for them.
void receive_values_from(int from_rank, std::vector<double>& values);

// Ends every rank of the run with `status`, after `reason` on standard error.
[[noreturn]] void abort_ranks(const std::string& reason, int status);

}  // namespace raffle
