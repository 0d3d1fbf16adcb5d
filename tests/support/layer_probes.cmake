# Compiles one-line probes against the layers' views of the headers
# (RAFFLE_LAYER_VIEWS in the top CMakeLists.txt): an include of a layer's own
# header or one below must build, an include of a header above must fail, and
# fail because the header is not found.
#   cmake -DCOMPILER=c++ -DVIEWS=<build>/layer-views -DWORK=<dir> -P layer_probes.cmake
file(MAKE_DIRECTORY ${WORK})

function(probe layer header expect)
  set(source ${WORK}/${layer}_probe.cpp)
  file(WRITE ${source} "#include \"${header}\"\n")
  execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only -I${VIEWS}/${layer} ${source}
                  RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(expect STREQUAL "builds" AND NOT result EQUAL 0)
    message(FATAL_ERROR "${layer} cannot include ${header}:\n${errors}")
  endif()
  if(expect STREQUAL "fails")
    if(result EQUAL 0)
      message(FATAL_ERROR "${layer} includes ${header}, a header of a layer above it")
    endif()
    string(FIND "${errors}" "${header}" named)
    if(named EQUAL -1)
      message(FATAL_ERROR "${layer} including ${header} failed for another reason:\n${errors}")
    endif()
  endif()
endfunction()

probe(text text/number_text.h builds)
probe(text data/data_set.h fails)
probe(data data/data_parser.h builds)
probe(data estimate/fit.h fails)
probe(estimate estimate/fit.h builds)
probe(estimate simulate/null_draws.h fails)
probe(simulate simulate/null_draws.h builds)
probe(simulate replicate/reference_samples.h fails)
probe(replicate replicate/reference_samples.h builds)
probe(replicate inference/tail_tests.h fails)
probe(inference inference/run_warnings.h builds)
probe(inference report/warning_text.h fails)
probe(report report/json_report.h builds)
probe(report run/command_line.h fails)
probe(report platform/files.h fails)
probe(platform platform/files.h builds)
probe(platform run/console.h fails)
probe(run run/run_sequence.h builds)
