// A data set's job (replicate/analysis_job.h) as bytes, for the message that
// hands it to the other ranks of a run (run/shared_replicates.h): each field
// as its bytes in this machine's order (the ranks of a run are one build, on
// machines alike), a list as its length and then its entries, a text as its
// length and its bytes. The fields are listed once (job_fields in
// job_wire.cpp), and the size, the writing and the reading all follow that
// one list, so that they cannot fall out of step.
//
// The fields are those the drawing of the replicates reads: the seed, the
// plan's replicates, block size, threads, random source, fitting method and classic start,
// the data set's null, declared rows, fields after the rows and rows, and
// the hypotheses. The plan's memory limit stays with the rank that checked
// it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "replicate/analysis_job.h"

namespace raffle {

// Writes into bytes sized in advance (GCC 12 warns of growing ones here).
class WireWriter {
public:
    explicit WireWriter(std::size_t size) : bytes(size) {}
    template <typename Value>
    void put(const Value& value) {
        static_assert(std::is_trivially_copyable_v<Value>);
        if (bytes.size() - place_ < sizeof value) throw std::logic_error("a message outgrew its bytes");
        std::memcpy(bytes.data() + place_, &value, sizeof value);
        place_ += sizeof value;
    }
    void put_text(const std::string& text) {
        put(static_cast<std::uint64_t>(text.size()));
        if (bytes.size() - place_ < text.size()) throw std::logic_error("a message outgrew its bytes");
        std::memcpy(bytes.data() + place_, text.data(), text.size());
        place_ += text.size();
    }
    std::vector<unsigned char> bytes;

private:
    std::size_t place_ = 0;
};

// Reads what a WireWriter wrote; a message cut short throws std::runtime_error.
class WireReader {
public:
    explicit WireReader(const std::vector<unsigned char>& bytes) : bytes_(bytes) {}
    template <typename Value>
    Value get() {
        static_assert(std::is_trivially_copyable_v<Value>);
        if (bytes_.size() - place_ < sizeof(Value)) throw std::runtime_error("a message from rank 0 is cut short");
        Value value;
        std::memcpy(&value, bytes_.data() + place_, sizeof value);
        place_ += sizeof value;
        return value;
    }
    std::string get_text() {
        const auto size = get<std::uint64_t>();
        if (bytes_.size() - place_ < size) throw std::runtime_error("a message from rank 0 is cut short");
        std::string text(reinterpret_cast<const char*>(bytes_.data() + place_), static_cast<std::size_t>(size));
        place_ += static_cast<std::size_t>(size);
        return text;
    }
    bool at_end() const { return place_ == bytes_.size(); }
    std::size_t bytes_left() const { return bytes_.size() - place_; }

private:
    const std::vector<unsigned char>& bytes_;
    std::size_t place_ = 0;
};

// The job's bytes.
std::size_t job_wire_size(const AnalysisJob& job);
void write_job(WireWriter& out, const AnalysisJob& job);
// std::runtime_error for bytes cut short, or for more rows or hypotheses
// than a job may hold.
AnalysisJob read_job(WireReader& in);

}  // namespace raffle
