// Process entry: the application, or its crash watcher, by the command line.
#include "src/startup/startup.hpp"

int main(int argc, char** argv) { return vellumark::run_main(argc, argv); }
