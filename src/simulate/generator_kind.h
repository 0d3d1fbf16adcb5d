// The run's two random sources:
//  - classic: the 15-bit linear congruential generator (random_source.h),
//    one draw per trial, compared with the row's threshold
//    (count_simulation.h); a run's draws are one sequence, replicate after
//    replicate, and repeat after 2^32 draws;
//  - precise: Philox4x32-10 (philox.h), one stream per replicate, null and
//    row, whose uniforms in double precision give each row's count as an
//    exact binomial draw (binomial_draw.h).
#pragma once

namespace raffle {

enum class GeneratorKind { classic, precise };

inline const char* generator_name(GeneratorKind kind) { return kind == GeneratorKind::precise ? "precise" : "classic"; }

}  // namespace raffle
