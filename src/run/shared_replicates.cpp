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
#include "simulate/random_source.h"

namespace raffle {

namespace {

// A job on the wire: a byte that says whether one follows, then the seed,
// the plan and the data set's values, each as its bytes in this machine's
// order (the ranks of a run are built from one build, on machines alike).
enum class Message : unsigned char { stop = 0, job = 1, data_sets = 2 };

// Writes into bytes sized in advance (GCC 12 warns of growing ones here).
class Writer {
public:
    explicit Writer(std::size_t size) : bytes(size) {}
    template <typename Value>
    void put(const Value& value) {
        static_assert(std::is_trivially_copyable_v<Value>);
        if (bytes.size() - place_ < sizeof value) throw std::logic_error("a job outgrew its bytes");
        std::memcpy(bytes.data() + place_, &value, sizeof value);
        place_ += sizeof value;
    }
    std::vector<unsigned char> bytes;

private:
    std::size_t place_ = 0;
};

class Reader {
public:
    explicit Reader(const std::vector<unsigned char>& bytes) : bytes_(bytes) {}
    template <typename Value>
    Value get() {
        static_assert(std::is_trivially_copyable_v<Value>);
        if (bytes_.size() - place_ < sizeof(Value)) throw std::runtime_error("a job from rank 0 is cut short");
        Value value;
        std::memcpy(&value, bytes_.data() + place_, sizeof value);
        place_ += sizeof value;
        return value;
    }

private:
    const std::vector<unsigned char>& bytes_;
    std::size_t place_ = 0;
};

struct Job {
    std::uint32_t seed = 0;
    SamplingPlan plan;
    DataSet data;
    bool tell_progress = false;  // each rank sends rank 0 its replicates done
};

// A job's bytes after its message byte (and progress flag).
std::size_t job_size(const DataSet& data) {
    return sizeof(std::uint32_t) + 3 * sizeof(int) + sizeof(GeneratorKind) + sizeof(bool) + 2 * sizeof(float) +
           sizeof data.declared_rows + sizeof data.fields_after_rows + sizeof(std::uint64_t) +
           data.rows.size() * sizeof(DataRow);
}

void put_job(Writer& out, std::uint32_t seed, const SamplingPlan& plan, const DataSet& data) {
    out.put(seed);
    out.put(plan.replicates);
    out.put(plan.block_size);
    out.put(plan.threads);
    out.put(plan.generator);
    out.put(plan.free_r_test);
    out.put(data.r0);
    out.put(data.t0);
    out.put(data.declared_rows);
    out.put(data.fields_after_rows);
    out.put(static_cast<std::uint64_t>(data.rows.size()));
    for (const DataRow& row : data.rows) out.put(row);
}

Job get_job(Reader& in) {
    Job job;
    job.seed = in.get<std::uint32_t>();
    job.plan.replicates = in.get<int>();
    job.plan.block_size = in.get<int>();
    job.plan.threads = in.get<int>();
    // None given: this rank's own processors (run/thread_count.h).
    if (job.plan.threads <= 0) job.plan.threads = available_processors().count;
    job.plan.generator = in.get<GeneratorKind>();
    job.plan.free_r_test = in.get<bool>();
    job.data.r0 = in.get<float>();
    job.data.t0 = in.get<float>();
    job.data.declared_rows = in.get<std::int32_t>();
    job.data.fields_after_rows = in.get<long long>();
    const auto rows = in.get<std::uint64_t>();
    if (rows > static_cast<std::uint64_t>(MAX_ROWS)) throw std::runtime_error("a job from rank 0 has too many rows");
    for (std::uint64_t row = 0; row < rows; ++row) job.data.rows.push_back(in.get<DataRow>());
    return job;
}

std::vector<unsigned char> job_bytes(std::uint32_t seed, const SamplingPlan& plan, const DataSet& data,
                                     bool tell_progress) {
    Writer out(sizeof(Message) + sizeof tell_progress + job_size(data));
    out.put(Message::job);
    out.put(tell_progress);
    put_job(out, seed, plan, data);
    return out.bytes;
}

Job job_from(const std::vector<unsigned char>& bytes) {
    Reader in(bytes);
    in.get<Message>();
    const bool tell_progress = in.get<bool>();
    Job job = get_job(in);
    job.tell_progress = tell_progress;
    return job;
}

// Data sets drawn whole: their count, then each one's rank and job.
std::vector<unsigned char> data_sets_bytes(std::uint32_t seed, const std::vector<WholeDataSet>& data_sets) {
    std::size_t size = sizeof(Message) + sizeof(std::uint64_t);
    for (const WholeDataSet& data_set : data_sets) size += sizeof data_set.rank + job_size(*data_set.data);
    Writer out(size);
    out.put(Message::data_sets);
    out.put(static_cast<std::uint64_t>(data_sets.size()));
    for (const WholeDataSet& data_set : data_sets) {
        out.put(data_set.rank);
        put_job(out, seed, data_set.plan, *data_set.data);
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
            if (from > 0 && static_cast<std::size_t>(from) < done_.size()) done_[static_cast<std::size_t>(from)] = count;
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

// Every rank, in the same order: the samples, then the fits stopped by the limit.
void gather_samples(const SamplingPlan& plan, ReferenceSamples& samples, std::int64_t& fits_stopped_by_limit) {
    const std::vector<int> counts = share_counts(plan.replicates);
    gather_values(samples.inputted_r_samples, counts);
    gather_values(samples.inputted_t_samples, counts);
    gather_values(samples.zero_t_samples, counts);
    gather_values(samples.joint_statistic_samples, counts);
    if (plan.free_r_test) gather_values(samples.free_r_zero_t_samples, counts);
    fits_stopped_by_limit = sum_on_first_rank(fits_stopped_by_limit);
}

// One job's share on a rank other than 0.
void serve(const Job& job) {
    RandomSource random;
    seed_random(random, job.seed);
    const LikelihoodModel model(job.data);
    ReferenceSamples samples;
    const ReplicateRange share = replicate_share(job.plan.replicates, rank_index(), rank_count());
    // Each count once: the third set of a free-r test tells the share's
    // count again after each block, which rank 0 no longer waits for.
    int last_told = -1;
    ReplicateProgress progress;
    if (job.tell_progress)
        progress = [&last_told](int done) {
            if (done == last_told) return;
            last_told = done;
            send_count_to_first_rank(done);
        };
    ReplicateSummary summary = draw_reference_samples(model, job.plan, random, share, samples, progress);
    gather_samples(job.plan, samples, summary.fits_stopped_by_limit);
}

// A data set's samples, drawn whole on one rank, as they go to rank 0: each
// sample in turn, then the summary's fits stopped by the limit, threads,
// blocks and block size (each count exact in a double).
void send_whole_samples(const SamplingPlan& plan, ReferenceSamples& samples, const ReplicateSummary& summary) {
    send_values_to_first_rank(std::move(samples.inputted_r_samples));
    send_values_to_first_rank(std::move(samples.inputted_t_samples));
    send_values_to_first_rank(std::move(samples.zero_t_samples));
    send_values_to_first_rank(std::move(samples.joint_statistic_samples));
    if (plan.free_r_test) send_values_to_first_rank(std::move(samples.free_r_zero_t_samples));
    send_values_to_first_rank({static_cast<double>(summary.fits_stopped_by_limit), static_cast<double>(summary.threads),
                               static_cast<double>(summary.blocks), static_cast<double>(summary.block_size)});
}

void receive_whole_samples(int rank, const SamplingPlan& plan, ReferenceSamples& samples, ReplicateSummary& summary) {
    const auto expected = static_cast<std::size_t>(std::max(0, plan.replicates));
    const auto receive = [rank](std::vector<double>& values, std::size_t count) {
        receive_values_from(rank, values);
        if (values.size() != count)
            throw std::runtime_error("rank " + std::to_string(rank) + " sent " + std::to_string(values.size()) +
                                     " values where " + std::to_string(count) + " were due");
    };
    receive(samples.inputted_r_samples, expected);
    receive(samples.inputted_t_samples, expected);
    receive(samples.zero_t_samples, expected);
    receive(samples.joint_statistic_samples, expected);
    if (plan.free_r_test) receive(samples.free_r_zero_t_samples, expected);
    std::vector<double> told;
    receive(told, 4);
    summary.fits_stopped_by_limit += static_cast<std::int64_t>(told[0]);
    summary.threads = static_cast<int>(told[1]);
    summary.blocks = static_cast<int>(told[2]);
    summary.block_size = static_cast<int>(told[3]);
}

// This rank's data sets of a batch shared whole, drawn in the batch's order,
// each on all this rank's threads, and sent to rank 0 as they are done.
void serve_data_sets(const std::vector<unsigned char>& bytes) {
    Reader in(bytes);
    in.get<Message>();
    const auto count = in.get<std::uint64_t>();
    for (std::uint64_t index = 0; index < count; ++index) {
        const int rank = in.get<int>();
        Job job = get_job(in);
        if (rank != rank_index()) continue;
        RandomSource random;
        seed_random(random, job.seed);
        const LikelihoodModel model(job.data);
        ReferenceSamples samples;
        const ReplicateSummary summary =
            draw_reference_samples(model, job.plan, random, {0, job.plan.replicates}, samples, nullptr);
        send_whole_samples(job.plan, samples, summary);
    }
    wait_for_sends();
}

}  // namespace

void share_data_sets(std::uint32_t seed, const std::vector<WholeDataSet>& data_sets) {
    if (rank_count() == 1) return;
    std::vector<unsigned char> bytes = data_sets_bytes(seed, data_sets);
    broadcast_bytes(bytes);
}

SampleSharing samples_from_rank(int rank, const SamplingPlan& plan) {
    return {ReplicateRange{0, 0},
            [rank, plan](ReferenceSamples& samples, ReplicateSummary& summary, const ReplicateProgress&) {
                receive_whole_samples(rank, plan, samples, summary);
            }};
}

std::optional<SampleSharing> share_replicates(std::uint32_t seed, const SamplingPlan& plan, const DataSet& data) {
    if (rank_count() == 1) return std::nullopt;
    const bool tell_progress = ranks_take_calls_from_any_thread();
    std::vector<unsigned char> bytes = job_bytes(seed, plan, data, tell_progress);
    broadcast_bytes(bytes);
    SampleSharing sharing{replicate_share(plan.replicates, 0, rank_count()),
                          [plan](ReferenceSamples& samples, ReplicateSummary& summary, const ReplicateProgress&) {
                              gather_samples(plan, samples, summary.fits_stopped_by_limit);
                          }};
    if (tell_progress) {
        auto progress_of_ranks = std::make_shared<RanksProgress>(plan.replicates);
        sharing.all_done = [progress_of_ranks](int own_done) { return progress_of_ranks->all_done(own_done); };
        sharing.gather = [plan, progress_of_ranks](ReferenceSamples& samples, ReplicateSummary& summary,
                                                   const ReplicateProgress& progress) {
            progress_of_ranks->wait_for_all(progress);
            gather_samples(plan, samples, summary.fits_stopped_by_limit);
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
            if (bytes[0] == static_cast<unsigned char>(Message::job))
                serve(job_from(bytes));
            else if (bytes[0] == static_cast<unsigned char>(Message::data_sets))
                serve_data_sets(bytes);
            else
                return 0;
        }
    } catch (const std::bad_alloc&) {
        abort_ranks(rank + "out of memory for its replicates\n", 1);
    } catch (const std::exception& failure) {
        abort_ranks(rank + failure.what() + "\n", 1);
    }
}

}  // namespace raffle
