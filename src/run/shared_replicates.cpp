#include "run/shared_replicates.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "estimate/log_likelihood.h"
#include "platform/processors.h"
#include "platform/ranks.h"
#include "run/job_wire.h"

namespace raffle {

namespace {

// A message: its kind, then for a job whether each rank tells its progress
// and the job (run/job_wire.h); for data sets drawn whole, their count and
// each one's rank and job.
enum class Message : unsigned char { stop = 0, job = 1, data_sets = 2 };

// A job read on this rank: where rank 0 was given no thread count, this
// rank's own processors (run/thread_count.h).
AnalysisJob job_for_this_rank(WireReader& in) {
    AnalysisJob job = read_job(in);
    if (job.plan.threads <= 0) job.plan.threads = available_processors().count;
    return job;
}

// The job as the other ranks are told it: on `threads` threads (0: each
// rank its own processors).
AnalysisJob job_told(const AnalysisJob& job, int threads) {
    AnalysisJob told = job;
    told.plan.threads = threads;
    return told;
}

std::vector<unsigned char> job_bytes(const AnalysisJob& job, bool tell_progress) {
    WireWriter out(sizeof(Message) + sizeof tell_progress + job_wire_size(job));
    out.put(Message::job);
    out.put(tell_progress);
    write_job(out, job);
    return out.bytes;
}

// Data sets drawn whole: their count, then each one's rank and job.
std::vector<unsigned char> data_sets_bytes(const std::vector<WholeDataSet>& data_sets) {
    std::size_t size = sizeof(Message) + sizeof(std::uint64_t);
    for (const WholeDataSet& data_set : data_sets) size += sizeof data_set.rank + job_wire_size(*data_set.job);
    WireWriter out(size);
    out.put(Message::data_sets);
    out.put(static_cast<std::uint64_t>(data_sets.size()));
    for (const WholeDataSet& data_set : data_sets) {
        out.put(data_set.rank);
        write_job(out, job_told(*data_set.job, data_set.threads));
    }
    return out.bytes;
}

// The counts of each rank's share, in rank order.
std::vector<int> share_counts(int replicates) {
    std::vector<int> counts;
    for (int rank = 0; rank < rank_count(); ++rank)
        counts.push_back(replicate_share(replicates, rank, rank_count()).count);
    return counts;
}

// On rank 0: the replicates each rank has told it are done.
class RanksProgress {
public:
    explicit RanksProgress(int replicates) : counts_(share_counts(replicates)), done_(counts_.size(), 0) {}

    // This rank's own done, with every count that has come from the others.
    int all_done(int own_done) {
        take_counts(false, nullptr);
        return own_done + others_done();
    }

    // Waits until every other rank has told the end of its share, telling
    // the progress as the counts come.
    void wait_for_all(const ReplicateProgress& progress) {
        while (others_done() < others_share()) take_counts(true, progress);
    }

private:
    void take_counts(bool wait, const ReplicateProgress& progress) {
        int from = 0;
        int count = 0;
        while (receive_count(from, count, wait)) {
            if (from > 0 && static_cast<std::size_t>(from) < done_.size())
                done_[static_cast<std::size_t>(from)] = count;
            if (progress) progress(counts_[0] + others_done());
            wait = false;
        }
    }
    int others_done() const {
        long long sum = 0;
        for (std::size_t rank = 1; rank < done_.size(); ++rank) sum += done_[rank];
        return static_cast<int>(sum);
    }
    int others_share() const {
        long long sum = 0;
        for (std::size_t rank = 1; rank < counts_.size(); ++rank) sum += counts_[rank];
        return static_cast<int>(sum);
    }

    std::vector<int> counts_;
    std::vector<int> done_;
};

// Every rank, in the same order: the samples, then the fits stopped by the
// limit, then their statistics (each rank's count of them first, since only
// the rank knows it).
void gather_samples(int replicates, ReferenceSamples& samples, ReplicateSummary& summary) {
    const std::vector<int> counts = share_counts(replicates);
    for (ReferenceSample& sample : samples.kept) gather_values(sample.values, counts);
    summary.fits_stopped_by_limit = sum_on_first_rank(summary.fits_stopped_by_limit);
    std::vector<double> sizes{static_cast<double>(summary.stopped.size() * STOPPED_STATISTIC_VALUES)};
    gather_values(sizes, std::vector<int>(static_cast<std::size_t>(rank_count()), 1));
    std::vector<int> stopped_counts;
    for (const double size : sizes) stopped_counts.push_back(static_cast<int>(size));
    std::vector<double> stopped = stopped_statistic_values(summary.stopped);
    gather_values(stopped, stopped_counts);
    if (rank_index() == 0) summary.stopped = stopped_statistics_from(stopped);
}

// One job's share on a rank other than 0.
void serve(const AnalysisJob& job, bool tell_progress) {
    const LikelihoodModel model(job.data);
    ReferenceSamples samples;
    const ReplicateRange share = replicate_share(job.plan.replicates, rank_index(), rank_count());
    // Each count once.
    int last_told = -1;
    ReplicateProgress progress;
    if (tell_progress)
        progress = [&last_told](int done) {
            if (done == last_told) return;
            last_told = done;
            send_count_to_first_rank(done);
        };
    ReplicateSummary summary = draw_reference_samples(job, model, share, samples, progress);
    gather_samples(job.plan.replicates, samples, summary);
}

// A data set's samples, drawn whole on one rank, as they go to rank 0: each
// sample in turn, then the summary's fits stopped by the limit, threads,
// blocks and block size (each count exact in a double), then the stopped
// fits' statistics.
void send_whole_samples(ReferenceSamples& samples, const ReplicateSummary& summary) {
    for (ReferenceSample& sample : samples.kept) send_values_to_first_rank(std::move(sample.values));
    send_values_to_first_rank({static_cast<double>(summary.fits_stopped_by_limit), static_cast<double>(summary.threads),
                               static_cast<double>(summary.blocks), static_cast<double>(summary.block_size)});
    send_values_to_first_rank(stopped_statistic_values(summary.stopped));
}

void receive_whole_samples(int rank, int replicates, ReferenceSamples& samples, ReplicateSummary& summary) {
    const auto expected = static_cast<std::size_t>(std::max(0, replicates));
    const auto receive = [rank](std::vector<double>& values, std::size_t count) {
        receive_values_from(rank, values);
        if (values.size() != count)
            throw std::runtime_error("rank " + std::to_string(rank) + " sent " + std::to_string(values.size()) +
                                     " values where " + std::to_string(count) + " were due");
    };
    for (ReferenceSample& sample : samples.kept) receive(sample.values, expected);
    std::vector<double> told;
    receive(told, 4);
    summary.fits_stopped_by_limit += static_cast<std::int64_t>(told[0]);
    summary.threads = static_cast<int>(told[1]);
    summary.blocks = static_cast<int>(told[2]);
    summary.block_size = static_cast<int>(told[3]);
    std::vector<double> stopped;
    receive_values_from(rank, stopped);
    const std::vector<StoppedStatistic> theirs = stopped_statistics_from(stopped);
    summary.stopped.insert(summary.stopped.end(), theirs.begin(), theirs.end());
}

// This rank's data sets of a batch shared whole, drawn in the batch's order,
// each on all this rank's threads, and sent to rank 0 as they are done.
void serve_data_sets(const std::vector<unsigned char>& bytes) {
    WireReader in(bytes);
    in.get<Message>();
    const auto count = in.get<std::uint64_t>();
    for (std::uint64_t index = 0; index < count; ++index) {
        const int rank = in.get<int>();
        const AnalysisJob job = job_for_this_rank(in);
        if (rank != rank_index()) continue;
        const LikelihoodModel model(job.data);
        ReferenceSamples samples;
        const ReplicateSummary summary = draw_reference_samples(job, model, {0, job.plan.replicates}, samples, nullptr);
        send_whole_samples(samples, summary);
    }
    wait_for_sends();
}

}  // namespace

void share_data_sets(const std::vector<WholeDataSet>& data_sets) {
    if (rank_count() == 1) return;
    std::vector<unsigned char> bytes = data_sets_bytes(data_sets);
    broadcast_bytes(bytes);
}

SampleSharing samples_from_rank(int rank, const AnalysisJob& job) {
    const int replicates = job.plan.replicates;
    return {ReplicateRange{0, 0},
            [rank, replicates](ReferenceSamples& samples, ReplicateSummary& summary, const ReplicateProgress&) {
                receive_whole_samples(rank, replicates, samples, summary);
            }};
}

std::optional<SampleSharing> share_replicates(const AnalysisJob& job, int threads_elsewhere) {
    if (rank_count() == 1) return std::nullopt;
    const bool tell_progress = ranks_take_calls_from_any_thread();
    std::vector<unsigned char> bytes = job_bytes(job_told(job, threads_elsewhere), tell_progress);
    broadcast_bytes(bytes);
    const int replicates = job.plan.replicates;
    SampleSharing sharing{replicate_share(replicates, 0, rank_count()),
                          [replicates](ReferenceSamples& samples, ReplicateSummary& summary, const ReplicateProgress&) {
                              gather_samples(replicates, samples, summary);
                          }};
    if (tell_progress) {
        auto progress_of_ranks = std::make_shared<RanksProgress>(replicates);
        sharing.all_done = [progress_of_ranks](int own_done) { return progress_of_ranks->all_done(own_done); };
        sharing.gather = [replicates, progress_of_ranks](ReferenceSamples& samples, ReplicateSummary& summary,
                                                         const ReplicateProgress& progress) {
            progress_of_ranks->wait_for_all(progress);
            gather_samples(replicates, samples, summary);
        };
    }
    return sharing;
}

void end_shared_replicates() {
    if (rank_count() == 1) return;
    std::vector<unsigned char> bytes{static_cast<unsigned char>(Message::stop)};
    broadcast_bytes(bytes);
}

int serve_replicates() {
    const std::string rank = "\nraffletest: rank " + std::to_string(rank_index()) + ": ";
    try {
        for (;;) {
            std::vector<unsigned char> bytes;
            broadcast_bytes(bytes);
            if (bytes.empty()) return 0;
            if (bytes[0] == static_cast<unsigned char>(Message::job)) {
                WireReader in(bytes);
                in.get<Message>();
                const bool tell_progress = in.get<bool>();
                serve(job_for_this_rank(in), tell_progress);
            } else if (bytes[0] == static_cast<unsigned char>(Message::data_sets)) {
                serve_data_sets(bytes);
            } else {
                return 0;
            }
        }
    } catch (const std::bad_alloc&) {
        abort_ranks(rank + "out of memory for its replicates\n", 1);
    } catch (const std::exception& failure) {
        abort_ranks(rank + failure.what() + "\n", 1);
    }
}

}  // namespace raffle
