// The compiled part of the Python module raffletest (raffletest._core): the
// data file's reader and the whole test on one data set, both through the
// same functions as the command line, so that the same data, seed, plan and
// random source give the same numbers, the same JSON document and the same
// --table row.
//
// The data reach the test as the text of a data file: the Python part writes
// the columns in the data file's form and parse_data_set reads them with its
// own rules and refusal messages. The test runs on a thread of its own with
// the interpreter's lock released; the calling thread, when it is the main
// one, looks at Python's signals meanwhile, and a pending one (Ctrl+C)
// requests the replicates' stop, which ends them within about a fit's time
// (doc/blocks.md), after which the signal's exception is raised.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "data/data_file_reader.h"
#include "data/data_parser.h"
#include "data/data_set.h"
#include "estimate/instruction_set.h"
#include "estimate/log_likelihood.h"
#include "inference/data_set_analysis.h"
#include "inference/power_analysis.h"
#include "inference/run_warnings.h"
#include "inference/tested_hypotheses.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/processors.h"
#include "replicate/analysis_job.h"
#include "replicate/hypothesis.h"
#include "replicate/memory_plan.h"
#include "replicate/reference_samples.h"
#include "report/batch_table.h"
#include "report/json_report.h"
#include "report/memory_text.h"
#include "report/run_summary.h"
#include "report/warning_text.h"
#include "run/clock_seed.h"
#include "run/data_files.h"
#include "run/run_sequence.h"
#include "run/thread_count.h"
#include "run/version.h"
#include "simulate/generator_choice.h"
#include "simulate/generator_kind.h"
#include "text/quoted_text.h"

namespace py = pybind11;

namespace {

using namespace raffle;

// How often the calling thread looks for a signal while the test runs.
constexpr std::chrono::milliseconds SIGNAL_CHECK_INTERVAL{50};

std::string without_line_end(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Raises a Python exception of the given type with the message.
[[noreturn]] void raise_error(PyObject* type, const std::string& message) {
    PyErr_SetString(type, message.c_str());
    throw py::error_already_set();
}

py::array_t<double> double_array(const std::vector<double>& values) {
    return py::array_t<double>(static_cast<py::ssize_t>(values.size()), values.data());
}

// The data set's columns, quantities widened exactly to double as the model
// uses them.
py::dict data_columns(const DataSet& data) {
    const auto rows = static_cast<py::ssize_t>(data.rows.size());
    py::array_t<double> x(rows), y(rows);
    py::array_t<std::int64_t> a(rows), b(rows);
    auto x_view = x.mutable_unchecked<1>();
    auto y_view = y.mutable_unchecked<1>();
    auto a_view = a.mutable_unchecked<1>();
    auto b_view = b.mutable_unchecked<1>();
    for (py::ssize_t i = 0; i < rows; ++i) {
        const DataRow& row = data.rows[static_cast<std::size_t>(i)];
        x_view(i) = row.x;
        y_view(i) = row.y;
        a_view(i) = row.a;
        b_view(i) = row.b;
    }
    py::dict columns;
    columns["x"] = x;
    columns["y"] = y;
    columns["a"] = a;
    columns["b"] = b;
    columns["r0"] = static_cast<double>(data.r0);
    columns["t0"] = static_cast<double>(data.t0);
    return columns;
}

// read_data(path, shown, columns, null, by) -> (data, warning message or
// None): the file read as the command line reads a data file it is given,
// in either form (data/data_file_reader.h). path is the name's bytes as the
// system takes them (os.fsencode), so that a name which is not UTF-8 is
// opened as it is; messages name the file as shown. columns (four names),
// null (the texts of r0 and t0) and by are --columns, --null and --by, each
// None when not given. data is the columns of the one data set, or with by a
// list of (value, columns) for the groups in order. A name with a zero byte,
// which no file has, raises ValueError as open() does (the system would see
// only the part before it); so do settings that --columns, --null and --by
// would refuse. A file that cannot be read raises OSError, one that is
// refused ValueError, each with the program's message.
py::tuple read_data(const py::bytes& path_bytes, const std::string& shown,
                    const std::optional<std::vector<std::string>>& columns,
                    const std::optional<std::pair<std::string, std::string>>& null,
                    const std::optional<std::string>& by) {
    const std::string path = path_bytes;
    if (path.find('\0') != std::string::npos) raise_error(PyExc_ValueError, "embedded null byte");
    DataReading reading;
    if (columns) {
        if (const std::optional<std::string> refused = column_names_refusal(*columns))
            raise_error(PyExc_ValueError, "invalid columns: " + *refused);
        for (std::size_t i = 0; i < reading.columns.size(); ++i) reading.columns[i] = (*columns)[i];
    }
    if (null) {
        const GivenNullReading given = read_null_hypothesis(null->first, null->second);
        if (!given.null) raise_error(PyExc_ValueError, "invalid null: " + given.refusal);
        reading.null = given.null;
    }
    if (by) {
        if (by->empty()) raise_error(PyExc_ValueError, "invalid by: an empty column name");
        reading.by = *by;
    }
    std::vector<DataGroup> groups;
    FileText file;
    {
        py::gil_scoped_release release;
        file = read_file_beginning(std::filesystem::path(path), DATA_TEXT_LIMIT);
    }
    const LoadOutcome load = data_sets_from_file(file, shown, reading, groups);
    if (!file.opened || !file.read) raise_error(PyExc_OSError, without_line_end(load.message));
    if (!load.loaded) raise_error(PyExc_ValueError, without_line_end(load.message));
    py::object warning = py::none();
    const DataSet& first = groups.front().data;
    if (first.fields_after_rows > 0) {
        RunWarning unread{WarningKind::fields_after_rows, {}};
        unread.count = static_cast<std::uint64_t>(first.fields_after_rows);
        unread.total = static_cast<std::uint64_t>(first.row_count());
        unread.count_is_lower_bound = first.fields_after_rows_is_lower_bound;
        warning = py::str(shown + ": " + warning_message(unread));
    }
    if (!by) return py::make_tuple(data_columns(first), warning);
    py::list found;
    for (const DataGroup& group : groups) {
        // A value that is not UTF-8 keeps its other bytes as escapes (\\xff), as names do.
        const py::object value = py::reinterpret_steal<py::object>(
            PyUnicode_DecodeUTF8(group.value.data(), static_cast<py::ssize_t>(group.value.size()), "backslashreplace"));
        if (!value) throw py::error_already_set();
        found.append(py::make_tuple(value, data_columns(group.data)));
    }
    return py::make_tuple(found, warning);
}

// One test's work, owned together by the calling thread and the thread that
// runs it: when the interpreter ends the calling thread (a daemon thread at
// the interpreter's exit), the runner still holds everything it reads, ends,
// and frees it.
struct AnalysisWork {
    AnalysisWork(AnalysisJob analysis_job, PowerRequest power_request)
        : job(std::move(analysis_job)), model(job.data), power(std::move(power_request)) {}

    const AnalysisJob job;
    const LikelihoodModel model;  // over job.data
    const PowerRequest power;     // the alternatives whose power is found (none: no power)
    std::stop_source stop;

    std::mutex mutex;
    std::condition_variable finished_signal;
    bool finished = false;  // guarded by mutex; the fields below are set before it
    std::optional<DataSetAnalysis> found;
    std::exception_ptr failure;
};

void run_analysis(AnalysisWork& work) {
    try {
        work.found = analyse_data_set(work.job, work.model, {}, nullptr, work.stop.get_token());
        if (work.found && !work.power.alternatives.empty()) {
            try {
                work.found->power = power_of_tests(work.job, work.found->samples,
                                                   power_job(work.job, work.power.alternatives, work.power.replicates),
                                                   work.power, nullptr, work.stop.get_token());
            } catch (const std::bad_alloc&) {
                work.found.reset();
            }
        }
    } catch (const ReplicatesStopped&) {
        work.found.reset();
    } catch (...) {
        work.failure = std::current_exception();
    }
    {
        const std::lock_guard<std::mutex> lock(work.mutex);
        work.finished = true;
    }
    work.finished_signal.notify_all();
}

// Requests the stop when it goes: also when the interpreter ends this thread
// by unwinding it, so that the runner does not go on alone.
struct StopWhenLeft {
    std::stop_source& stop;
    ~StopWhenLeft() { stop.request_stop(); }
};

bool on_main_thread() {
    const auto main_ident = py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
    return PyThread_get_thread_ident() == main_ident;
}

// Waits for the work to finish, holding the interpreter's lock on entry and
// on return but not meanwhile. Only the main thread receives signals: it
// takes the lock every SIGNAL_CHECK_INTERVAL to look for one, and on a
// pending one (its handler raised) requests the stop and waits for the
// runner to end. Another thread takes the lock again only once the work is
// done. The lock is released and taken here by plain calls, never by a
// destructor: while the interpreter ends, taking it ends the thread by an
// unwinding that must not pass a destructor, which cannot throw. True when a
// signal's handler raised (its exception is then set).
bool wait_watching_signals(AnalysisWork& work, bool main_thread) {
    bool interrupted = false;
    PyThreadState* const thread_state = PyEval_SaveThread();
    {
        std::unique_lock<std::mutex> lock(work.mutex);
        const auto finished = [&work] { return work.finished; };
        if (!main_thread) work.finished_signal.wait(lock, finished);
        while (!work.finished_signal.wait_for(lock, SIGNAL_CHECK_INTERVAL, finished)) {
            if (interrupted) continue;
            lock.unlock();
            PyEval_RestoreThread(thread_state);
            interrupted = PyErr_CheckSignals() != 0;
            PyEval_SaveThread();
            if (interrupted) work.stop.request_stop();
            lock.lock();
        }
    }
    PyEval_RestoreThread(thread_state);
    return interrupted;
}

// analyse(text, name, replicates, seed, threads, generator, free_r_test, fit,
//         alternatives, power_replicates, alpha)
//   -> (JSON document, --summary's text, samples by test name, --table's row)
// text is a data file's, refused with messages that name it `name`, which is
// also the table row's file; generator is "" for the default rule; fit is
// "simplex" or "newton" (--fit's words); the alternatives (r1, t1) ask for
// the tests' power, in the document's "power".
py::tuple analyse(const std::string& text, const std::string& name, int replicates, std::uint32_t seed, int threads,
                  const std::string& generator_name_asked, bool free_r_test, const std::string& fit,
                  const std::vector<std::pair<double, double>>& alternatives, int power_replicates, double alpha) {
    const auto started = std::chrono::steady_clock::now();
    ParseOutcome parsed = parse_data_set(text, true, name);
    if (!parsed.data) raise_error(PyExc_ValueError, without_line_end(parsed.refusal));

    SamplingPlan plan;
    plan.replicates = replicates;
    // threads 0: one for each processor the process may use.
    const ThreadCount asked_threads = thread_count(threads, available_processors());
    plan.threads = asked_threads.threads;
    const std::optional<FitMethod> method = fit_method_of_word(fit);
    if (!method) raise_error(PyExc_ValueError, "invalid fit '" + fit + "': expected 'simplex' or 'newton'");
    plan.fits = *method;
    const TestOptions options{free_r_test, !alternatives.empty()};
    // Refused before anything is allocated when it would not fit, counting
    // the NumPy arrays the samples are copied into: every sample kept.
    const MemoryLimit limit = memory_limit();
    plan.memory_limit = limit.available();
    plan.memory_per_thread = limit.per_thread;
    plan.copied_bytes_per_replicate = kept_sample_count(tested_hypotheses(*parsed.data, options)) * sizeof(double);
    std::optional<GeneratorKind> asked;
    if (generator_name_asked == "classic") asked = GeneratorKind::classic;
    if (generator_name_asked == "precise") asked = GeneratorKind::precise;

    const bool main_thread = on_main_thread();
    PowerRequest power{{}, power_replicates, alpha, std::nullopt};
    for (const auto& [r, t] : alternatives) power.alternatives.push_back({r, t});
    const auto work = std::make_shared<AnalysisWork>(
        analysis_job(RunSeed{seed}, plan, asked, options, std::move(*parsed.data)), std::move(power));
    const StopWhenLeft stop_when_left{work->stop};
    std::thread([work] { run_analysis(*work); }).detach();
    if (wait_watching_signals(*work, main_thread)) throw py::error_already_set();
    if (work->failure) std::rethrow_exception(work->failure);
    if (!work->found) raise_error(PyExc_MemoryError, samples_failure_text(replicates));
    const AnalysisJob& job = work->job;
    const DataSet& data = job.data;
    const std::optional<DataSetAnalysis>& found = work->found;

    const double wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    RunReport report = analysis_report(PROGRAM_VERSION, job, *found, wall_seconds);
    report.threads_reason = threads_reason(asked_threads, found->replicates.threads);
    const std::string document = json_report_text(report);
    // Named as the tests that read them are in the document, and "joint".
    py::dict samples;
    for (const MonteCarloTest& test : found->tests.tests)
        samples[py::str(std::string(test.name))] = double_array(found->samples.of(test.hypothesis, test.statistic));
    samples["joint"] = double_array(
        found->samples.of(*hypothesis_index(job.hypotheses, JOINT_TEST_HYPOTHESIS), Statistic::likelihood_ratio));
    const std::string summary = run_summary_text({data,
                                                  found->tests,
                                                  found->statistics,
                                                  found->joint,
                                                  found->warnings,
                                                  job.seed.value,
                                                  generator_name(job.plan.source.kind),
                                                  {},
                                                  job.plan.fits});
    BatchTableEntry entry;
    entry.file = name;
    entry.seed = job.seed.value;
    entry.replicates = job.plan.replicates;
    entry.data = &data;
    entry.tests = &found->tests;
    entry.statistics = &found->statistics;
    entry.joint = &found->joint;
    entry.warnings = &found->warnings;
    entry.generator = job.plan.source;
    entry.fit = job.plan.fits;
    return py::make_tuple(document, summary, samples, batch_table_row(entry, tail_test_names(options)));
}

}  // namespace

PYBIND11_MODULE(_core, module) {
    module.doc() = "The compiled part of raffletest: use the functions of the raffletest package.";
    // A plan that does not fit in memory is MemoryError, with the program's words.
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const MemoryShortfall& shortfall) {
            const MemoryLimit limit = memory_limit();
            PyErr_SetString(
                PyExc_MemoryError,
                memory_shortfall_text(shortfall, {memory_limit_name(limit.kind), limit.bytes, limit.held}).c_str());
        }
    });
    module.attr("__version__") = PROGRAM_VERSION;
    module.attr("MAX_ROWS") = MAX_ROWS;
    module.def("read_data", &read_data, py::arg("path"), py::arg("shown"), py::arg("columns"), py::arg("null"),
               py::arg("by"));
    module.def("analyse", &analyse, py::arg("text"), py::arg("name"), py::arg("replicates"), py::arg("seed"),
               py::arg("threads"), py::arg("generator"), py::arg("free_r_test"), py::arg("fit"),
               py::arg("alternatives") = std::vector<std::pair<double, double>>{}, py::arg("power_replicates") = 10000,
               py::arg("alpha") = 0.05);
    module.def("clock_seed", &clock_seed);
    // The instruction sets whose kernels are built and that this processor
    // runs, in INSTRUCTION_SETS' order: the kernels taken are the last's.
    module.def("instruction_sets", [] {
        py::list names;
        for (const InstructionSet set : INSTRUCTION_SETS)
            if (processor_runs(set))
                names.append(set == InstructionSet::scalar ? "scalar"
                             : set == InstructionSet::avx2 ? "avx2"
                                                           : "avx512");
        return names;
    });
    // A name quoted for a message as the data file's readers quote one (ASCII).
    module.def(
        "quoted_text", [](const py::bytes& text) { return quoted_text(std::string(text)); }, py::arg("text"));
    // The header of --table, whose rows analyse gives.
    module.def(
        "table_header",
        [](bool with_free_r_test) { return batch_table_header(tail_test_names(TestOptions{with_free_r_test})); },
        py::arg("with_free_r_test"));
}
