#include "run/job_wire.h"

namespace raffle {

namespace {

// A job holds no more hypotheses than this; a message that says it does is
// not one of this program's.
constexpr std::uint64_t MAX_HYPOTHESES = 64;

// The fields of a job on the wire, in order, each handed to `wire`, which
// sizes, writes or reads it: value(x) a trivially copyable field, text(s) a
// string, list(v, most, each) a vector of at most `most` entries, each
// entry's fields handed on by `each`. Job is AnalysisJob, const or not.
template <typename Job, typename Wire>
void job_fields(Job& job, Wire& wire) {
    wire.value(job.seed.value);
    wire.value(job.plan.replicates);
    wire.value(job.plan.block_size);
    wire.value(job.plan.threads);
    wire.value(job.plan.source);
    wire.value(job.plan.fits);
    wire.value(job.plan.classic_start);
    wire.value(job.data.r0);
    wire.value(job.data.t0);
    wire.value(job.data.declared_rows);
    wire.value(job.data.fields_after_rows);
    wire.list(job.data.rows, static_cast<std::uint64_t>(MAX_ROWS), [&](auto& row) { wire.value(row); });
    wire.list(job.hypotheses, MAX_HYPOTHESES, [&](auto& hypothesis) {
        wire.text(hypothesis.name);
        wire.value(hypothesis.null);
        wire.value(hypothesis.stream);
        wire.value(hypothesis.kept);
    });
}

struct Sizer {
    std::size_t size = 0;
    template <typename Value>
    void value(const Value&) {
        static_assert(std::is_trivially_copyable_v<Value>);
        size += sizeof(Value);
    }
    void text(const std::string& text) { size += sizeof(std::uint64_t) + text.size(); }
    template <typename Entry, typename Each>
    void list(const std::vector<Entry>& entries, std::uint64_t, const Each& each) {
        size += sizeof(std::uint64_t);
        for (const Entry& entry : entries) each(entry);
    }
};

struct Writing {
    WireWriter& out;
    template <typename Value>
    void value(const Value& value) {
        out.put(value);
    }
    void text(const std::string& text) { out.put_text(text); }
    template <typename Entry, typename Each>
    void list(const std::vector<Entry>& entries, std::uint64_t, const Each& each) {
        out.put(static_cast<std::uint64_t>(entries.size()));
        for (const Entry& entry : entries) each(entry);
    }
};

struct Reading {
    WireReader& in;
    template <typename Value>
    void value(Value& value) {
        value = in.get<Value>();
    }
    void text(std::string& text) { text = in.get_text(); }
    template <typename Entry, typename Each>
    void list(std::vector<Entry>& entries, std::uint64_t most, const Each& each) {
        const auto count = in.get<std::uint64_t>();
        if (count > most) throw std::runtime_error("a job from rank 0 holds more entries than a job may");
        // Each entry takes at least a byte: a count beyond the bytes left is
        // refused before room is made for it.
        if (count > in.bytes_left()) throw std::runtime_error("a job from rank 0 is cut short");
        entries.resize(static_cast<std::size_t>(count));
        for (Entry& entry : entries) each(entry);
    }
};

}  // namespace

std::size_t job_wire_size(const AnalysisJob& job) {
    Sizer sizer;
    job_fields(job, sizer);
    return sizer.size;
}

void write_job(WireWriter& out, const AnalysisJob& job) {
    Writing writing{out};
    job_fields(job, writing);
}

AnalysisJob read_job(WireReader& in) {
    AnalysisJob job;
    Reading reading{in};
    job_fields(job, reading);
    return job;
}

}  // namespace raffle
