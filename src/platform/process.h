// What the process sets up before a run, once, in main: signals whose default
// action would end the process in the middle of a file or before the results
// file is written are turned into failed writes that the program reports (a
// file-size limit; a reader of standard output that goes away).
#pragma once

namespace raffle {

void prepare_process();

}  // namespace raffle
