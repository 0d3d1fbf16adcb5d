// The build without MPI: this process is the run's only rank.
#include "platform/ranks.h"

#include <cstdio>
#include <cstdlib>

namespace raffle {

void start_ranks(int&, char**&) {}
void finish_ranks() {}
int rank_index() { return 0; }
int rank_count() { return 1; }
void broadcast_bytes(std::vector<unsigned char>&) {}
void gather_values(std::vector<double>&, const std::vector<int>&) {}
std::int64_t sum_on_first_rank(std::int64_t value) { return value; }
bool ranks_take_calls_from_any_thread() { return false; }
void send_count_to_first_rank(int) {}
// False at once even when a wait is asked for, as no other rank exists to send; from_rank and
// count stay unset.
bool receive_count(int&, int&, bool) { return false; }
void send_values_to_first_rank(std::vector<double>) {}
void wait_for_sends() {}
// Emptied, so that values left from an earlier use are not taken for received ones.
void receive_values_from(int, std::vector<double>& values) { values.clear(); }

void abort_ranks(const std::string& reason, int status) {
    std::fputs(reason.c_str(), stderr);
    std::fflush(stderr);
    // Ends the process after the static destructors and atexit handlers have run.
    std::exit(status);
}

}  // namespace raffle
