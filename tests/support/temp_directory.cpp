/*
 * Claims a directory by creating it under a name made of process id, clock reading and counter,
 * trying further names until one is new.
 */
#include "support/temp_directory.h"

#include <atomic>
#include <chrono>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace raffle::testing {

TempDirectory::TempDirectory() {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
#ifdef _WIN32
    const long process = 0;
#else
    const long process = static_cast<long>(getpid());
#endif
    for (;;) {
        path_ = std::filesystem::temp_directory_path() /
                ("raffle-test-" + std::to_string(process) + "-" + std::to_string(stamp) + "-" +
                 std::to_string(counter++));
        // False means the name already exists, so the loop retries with the next counter value;
        // other failures throw.
        if (std::filesystem::create_directory(path_)) return;
    }
}

TempDirectory::~TempDirectory() {
    // With an error code, a failed removal doesn't throw out of the destructor, which would end
    // the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace raffle::testing
