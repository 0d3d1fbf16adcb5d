#include "data/replace_file.h"

namespace raffle {

WriteOutcome replace_file(const std::filesystem::path&, std::string_view) { return {false, "not built"}; }

}  // namespace raffle
