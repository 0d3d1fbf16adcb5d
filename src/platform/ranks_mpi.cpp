// The build with MPI. A process joins MPI only when mpirun started it (its
// environment names the job), so that the program run alone needs no MPI
// runtime and behaves as the build without it. Every thread may call MPI,
// one at a time (MPI_THREAD_SERIALIZED): the replicate threads tell their
// progress through it, each holding the progress lock; the collective calls
// come from the main thread while no replicate thread runs. Open MPI ends the whole job when one rank dies, so a rank waiting for
// a dead one does not wait for ever; rank 0 writes results only after every
// rank's replicates arrived.
#include "platform/ranks.h"

#include <mpi.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <list>
#include <numeric>
#include <stdexcept>
#include <utility>

namespace raffle {

namespace {

constexpr int COUNT_TAG = 1;
constexpr int VALUES_TAG = 2;

bool joined = false;
bool any_thread = false;
int own_rank = 0;
int ranks = 1;

// Values on their way to rank 0, each kept (at its own address) until its
// send has completed.
struct PendingSend {
    std::vector<double> values;
    MPI_Request request = MPI_REQUEST_NULL;
};
std::list<PendingSend> pending_sends;

bool started_by_mpirun() {
    for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK"})
        if (std::getenv(name) != nullptr) return true;
    return false;
}

// An MPI call that fails cannot be taken in the run's stride: the job ends.
void check(int code, const char* call) {
    if (code == MPI_SUCCESS) return;
    char text[MPI_MAX_ERROR_STRING];
    int length = 0;
    MPI_Error_string(code, text, &length);
    std::fprintf(stderr, "\nraffletest: %s failed on rank %d: %.*s\n", call, own_rank, length, text);
    std::fflush(stderr);
    MPI_Abort(MPI_COMM_WORLD, 1);
    std::abort();
}

}  // namespace

void start_ranks(int& argc, char**& argv) {
    if (!started_by_mpirun()) return;
    int provided = 0;
    check(MPI_Init_thread(&argc, &argv, MPI_THREAD_SERIALIZED, &provided), "MPI_Init_thread");
    joined = true;
    any_thread = provided >= MPI_THREAD_SERIALIZED;
    // Failures are reported and end the job rather than returned unnoticed.
    MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_RETURN);
    check(MPI_Comm_rank(MPI_COMM_WORLD, &own_rank), "MPI_Comm_rank");
    check(MPI_Comm_size(MPI_COMM_WORLD, &ranks), "MPI_Comm_size");
}

void finish_ranks() {
    if (joined) MPI_Finalize();
    joined = false;
}

int rank_index() { return own_rank; }
int rank_count() { return ranks; }

void broadcast_bytes(std::vector<unsigned char>& bytes) {
    if (ranks == 1) return;
    unsigned long long size = bytes.size();
    check(MPI_Bcast(&size, 1, MPI_UNSIGNED_LONG_LONG, 0, MPI_COMM_WORLD), "MPI_Bcast");
    if (size > static_cast<unsigned long long>(std::numeric_limits<int>::max()))
        throw std::length_error("a message to the ranks is too long");
    bytes.resize(static_cast<std::size_t>(size));
    check(MPI_Bcast(bytes.data(), static_cast<int>(size), MPI_UNSIGNED_CHAR, 0, MPI_COMM_WORLD), "MPI_Bcast");
}

void gather_values(std::vector<double>& values, const std::vector<int>& counts) {
    if (ranks == 1) return;
    if (own_rank != 0) {
        check(MPI_Gatherv(values.data(), static_cast<int>(values.size()), MPI_DOUBLE, nullptr, nullptr, nullptr,
                          MPI_DOUBLE, 0, MPI_COMM_WORLD),
              "MPI_Gatherv");
        return;
    }
    std::vector<int> places(counts.size(), 0);
    std::exclusive_scan(counts.begin(), counts.end(), places.begin(), 0);
    values.resize(static_cast<std::size_t>(std::accumulate(counts.begin(), counts.end(), 0LL)));
    check(MPI_Gatherv(MPI_IN_PLACE, 0, MPI_DOUBLE, values.data(), counts.data(), places.data(), MPI_DOUBLE, 0,
                      MPI_COMM_WORLD),
          "MPI_Gatherv");
}

std::int64_t sum_on_first_rank(std::int64_t value) {
    if (ranks == 1) return value;
    std::int64_t sum = 0;
    check(MPI_Reduce(&value, &sum, 1, MPI_INT64_T, MPI_SUM, 0, MPI_COMM_WORLD), "MPI_Reduce");
    return own_rank == 0 ? sum : value;
}

bool ranks_take_calls_from_any_thread() { return ranks > 1 && any_thread; }

void send_count_to_first_rank(int count) {
    check(MPI_Send(&count, 1, MPI_INT, 0, COUNT_TAG, MPI_COMM_WORLD), "MPI_Send");
}

bool receive_count(int& from_rank, int& count, bool wait) {
    if (ranks == 1) return false;
    if (!wait) {
        int waiting = 0;
        check(MPI_Iprobe(MPI_ANY_SOURCE, COUNT_TAG, MPI_COMM_WORLD, &waiting, MPI_STATUS_IGNORE), "MPI_Iprobe");
        if (!waiting) return false;
    }
    MPI_Status status;
    check(MPI_Recv(&count, 1, MPI_INT, MPI_ANY_SOURCE, COUNT_TAG, MPI_COMM_WORLD, &status), "MPI_Recv");
    from_rank = status.MPI_SOURCE;
    return true;
}

void send_values_to_first_rank(std::vector<double> values) {
    if (values.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::length_error("a message to rank 0 is too long");
    // The sends that have gone give their memory back.
    for (auto send = pending_sends.begin(); send != pending_sends.end();) {
        int sent = 0;
        check(MPI_Test(&send->request, &sent, MPI_STATUS_IGNORE), "MPI_Test");
        send = sent ? pending_sends.erase(send) : std::next(send);
    }
    PendingSend& send = pending_sends.emplace_back(PendingSend{std::move(values)});
    check(MPI_Isend(send.values.data(), static_cast<int>(send.values.size()), MPI_DOUBLE, 0, VALUES_TAG, MPI_COMM_WORLD,
                    &send.request),
          "MPI_Isend");
}

void wait_for_sends() {
    for (PendingSend& send : pending_sends) check(MPI_Wait(&send.request, MPI_STATUS_IGNORE), "MPI_Wait");
    pending_sends.clear();
}

void receive_values_from(int from_rank, std::vector<double>& values) {
    MPI_Status status;
    check(MPI_Probe(from_rank, VALUES_TAG, MPI_COMM_WORLD, &status), "MPI_Probe");
    int count = 0;
    check(MPI_Get_count(&status, MPI_DOUBLE, &count), "MPI_Get_count");
    values.resize(static_cast<std::size_t>(count));
    check(MPI_Recv(values.data(), count, MPI_DOUBLE, from_rank, VALUES_TAG, MPI_COMM_WORLD, MPI_STATUS_IGNORE),
          "MPI_Recv");
}

void abort_ranks(const std::string& reason, int status) {
    std::fputs(reason.c_str(), stderr);
    std::fflush(stderr);
    if (joined) MPI_Abort(MPI_COMM_WORLD, status);
    std::exit(status);
}

}  // namespace raffle
