// Process entry. The runtime cannot start applications yet; until it can,
// the executable says so plainly instead of pretending to run them.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("brivanel 0.1.0\n");
      return 0;
    }
  }
  std::fprintf(stderr,
               "brivanel: %s needs the runtime to start applications, which this "
               "build does not have yet\n",
               argc > 1 ? argv[1] : "an application");
  return 2;
}
