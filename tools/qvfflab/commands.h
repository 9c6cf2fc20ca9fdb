// The command groups of qvfflab. Each returns the process exit status: 0 success, 1 failure
// (with a one-line message on stderr), 2 usage error.
#pragma once

namespace qvfflab {
int run_block(int argc, char** argv);
int run_manifest(int argc, char** argv);
int run_controls(int argc, char** argv);
int run_match(int argc, char** argv);
int run_fill(int argc, char** argv);
int run_domain(int argc, char** argv);
int run_shorten(int argc, char** argv);
int run_lookup(int argc, char** argv);
int run_quicklinks(int argc, char** argv);
int run_promptlist(int argc, char** argv);
int run_recognize(int argc, char** argv);
int run_train(int argc, char** argv);
int run_show(int argc, char** argv);
}  // namespace qvfflab
